// Pyrelle's handler of the module driver's reports takes any report: texts
// of any content, any numbers, any type.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "flasher/workers/Tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pyrelle;
    static cObdModule module;   // never loaded: the handler needs no driver
    if (size < 20) return 0;
    ObdModuleMessage m{};
    std::int32_t type;
    std::memcpy(&type, data, 4);
    m.type = type % 12;
    std::int64_t a, b;
    std::memcpy(&a, data + 4, 8);
    std::memcpy(&b, data + 12, 8);
    const std::string text(reinterpret_cast<const char*>(data + 20), size - 20);
    if (m.type == ZENTRIX_REPORT_PROGRESS) {
        m.field1.number = static_cast<intptr_t>(a % 1000000);
        m.field2.number = static_cast<intptr_t>(b % 1000000);
    } else {
        m.field1.text = (a & 1) ? text.c_str() : nullptr;
        m.field2.text = (b & 1) ? text.c_str() : nullptr;
    }
    cObdModule::onModuleMessage(0, &m, &module);
    (void)module.moduleVersion();
    return 0;
}
