/*
 * Reads byte constants from the settings file, falling back to the caller's defaults. Parsing is
 * strict, and a missing, malformed or wrongly sized value yields the whole default, never a mix.
 */
#include "flasher/Fl_protocol_settings.h"

#include "platform/base/Msw_ini_file.h"

namespace pyrelle {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        // A last digit without a partner rejects the whole text, as in "41 4".
        if (i + 1 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        // Also catches a blank inside a pair: "4 1" gives low = -1.
        if (high < 0 || low < 0) return std::nullopt;
        // "41" gives 4 * 16 + 1 = 65; the largest pair, "FF", gives 255 and still fits.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::vector<std::uint8_t> readProtocolBytes(const cIniFile& settings, const std::string& key,
                                            const std::vector<std::uint8_t>& defaultBytes) {
    if (!settings.valueExists(protocolSection, key)) return defaultBytes;
    const auto bytes = parseHexBytes(settings.readString(protocolSection, key, ""));
    if (!bytes || bytes->size() != defaultBytes.size()) return defaultBytes;
    return *bytes;
}

}  // namespace pyrelle
