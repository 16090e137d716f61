// The fault-code description file parser on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "obd/Obd_elm_dtcdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<DtcDatabase::Dtc> entries;
    const bool ok = DtcDatabase::parse(std::string_view(reinterpret_cast<const char*>(data), size), entries);
    for (const auto& e : entries) {
        if (e.code < 0 || e.codeEnd < 0 || e.description.size() > DtcDatabase::maxDescriptionLength) __builtin_trap();
    }
    // A text the parser refuses has to leave the list empty, so that a caller cannot take the
    // first part of a broken file for the whole; an accepted text may yield none.
    if (!ok && !entries.empty()) __builtin_trap();
    return 0;
}
