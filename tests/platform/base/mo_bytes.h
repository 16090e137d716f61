/*
 * Lays out source and translation pairs as a 28-byte header, two tables of length and offset, and
 * then the strings. The table sizes follow from the entry count, so each offset is known before
 * its string is appended.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Builds the bytes of a GNU MO catalogue, in either byte order.
inline std::string moBytes(std::vector<std::pair<std::string, std::string>> entries, bool bigEndian = false) {
    // The format wants the sources in ascending order, for binary search. The list is the
    // function's own copy.
    std::sort(entries.begin(), entries.end());
    auto word = [&](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
    // With 3 entries the translation table starts at 28 + 24 = 52 and the strings at 76.
    const std::uint32_t originals = 28, translations = originals + 8 * n;
    std::uint32_t data = translations + 8 * n;
    std::string header, tables, strings;
    word(header, 0x950412de);
    word(header, 0);
    word(header, n);
    word(header, originals);
    word(header, translations);
    word(header, 0);
    word(header, 0);
    std::string origTable, transTable;
    for (const auto& [source, _] : entries) {
        // The stored length leaves out the closing zero byte.
        word(origTable, static_cast<std::uint32_t>(source.size()));
        word(origTable, data + static_cast<std::uint32_t>(strings.size()));
        strings += source;
        strings += '\0';
    }
    for (const auto& [_, translation] : entries) {
        word(transTable, static_cast<std::uint32_t>(translation.size()));
        word(transTable, data + static_cast<std::uint32_t>(strings.size()));
        strings += translation;
        strings += '\0';
    }
    return header + origTable + transTable + strings;
}
