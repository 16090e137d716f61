// The error-text override reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/App_error_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tErrorTextMap map;
    const int stored = readErrorTextOverrides(bytes, map);
    if (stored < 0 || map.size() > 256 || static_cast<std::size_t>(stored) < map.size()) __builtin_trap();
    for (const auto& [code, text] : map) {
        // No line end and no CR ever reaches a description, nor too long a one.
        if (text.size() > maxErrorTextLength || text.find('\n') != text.npos || text.find('\r') != text.npos) {
            __builtin_trap();
        }
        const std::string shown = errorCodeText(code + 100 > 255 ? code : code + 100, map,
                                                [](const std::string& id) { return id; });
        if (shown.empty()) __builtin_trap();
    }
    return 0;
}
