// Settings files may be edited by hand: any text must read, and what is
// written back must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cIniFile ini("/nonexistent/fuzz.ini");
    ini.setText(text);
    ini.readInteger("Config", "Baudrate", 9600);
    ini.readFloat("Config", "Ratio", 0);
    const std::string written = ini.text();
    cIniFile again("/nonexistent/fuzz.ini");
    again.setText(written);
    if (again.text() != written) std::abort();
    if (cUserStore::unescape(cUserStore::escape(text)) != text) std::abort();
    return 0;
}
