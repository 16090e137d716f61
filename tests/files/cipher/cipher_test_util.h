/*
 * Converts between hex text, byte vectors and strings so that tests can write and compare binary
 * data as readable text. The toHex overloads for vectors and strings both end in the pointer
 * version, so output is upper case with no separators.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cipher_test {

inline std::vector<unsigned char> fromHex(std::string_view hex) {
    std::vector<unsigned char> bytes;
    // Setting bit 0x20 folds upper case to lower, so 'B' and 'b' both give 11.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // An odd last digit has no partner and is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return bytes;
}

inline std::string toHex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::string toHex(const std::vector<unsigned char>& bytes) { return toHex(bytes.data(), bytes.size()); }

inline std::string toHex(const std::string& bytes) {
    return toHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

inline std::vector<unsigned char> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Reads the exception's message, or "" when nothing was thrown.
template <class Exception, class Call>
std::string messageOf(Call&& call) {
    // An exception of another type passes through to the caller.
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace cipher_test
