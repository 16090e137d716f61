#pragma once

// One settings text as different editors save it: byte-order marks, UTF-16
// and the three kinds of line end.

#include <string>
#include <vector>

namespace settings_test {

struct sTextVariant {
    std::string name;
    std::string bytes;
};

// text with LF line ends, its line ends replaced.
inline std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

// UTF-8 text as UTF-16 code units (surrogate pairs above U+FFFF), each unit
// in the byte order asked for.
inline std::string utf16(const std::string& utf8, bool bigEndian) {
    std::string out;
    auto unit = [&](unsigned u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        unsigned cp = b;
        std::size_t n = 1;
        if (b >= 0xF0) {
            cp = b & 0x07u, n = 4;
        } else if (b >= 0xE0) {
            cp = b & 0x0Fu, n = 3;
        } else if (b >= 0xC0) {
            cp = b & 0x1Fu, n = 2;
        }
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += n;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// The text (written with LF line ends) in every form a settings file must read.
inline std::vector<sTextVariant> textVariants(const std::string& text) {
    const std::string crlf = withLineEnds(text, "\r\n");
    return {
        {"plain LF", text},
        {"CR LF", crlf},
        {"CR only", withLineEnds(text, "\r")},
        {"UTF-8 byte-order mark, LF", "\xEF\xBB\xBF" + text},
        {"UTF-8 byte-order mark, CR LF", "\xEF\xBB\xBF" + crlf},
        {"UTF-16 little-endian with mark, CR LF", "\xFF\xFE" + utf16(crlf, false)},
        {"UTF-16 big-endian with mark, LF", "\xFE\xFF" + utf16(text, true)},
    };
}

}  // namespace settings_test
