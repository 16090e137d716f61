/*
 * Fills a caller's map from code byte to description and turns codes into text for the user.
 * Built-in texts and overrides assign to the same keys, so addBuiltInErrorTexts has to run before
 * readErrorTextOverrides, or it would undo the overrides. The override reader walks one position
 * through the text, alternating readNumber and readLine. Descriptions stay raw bytes in the map;
 * errorCodeText makes them UTF-8 at lookup, just before translation.
 */
#include "app/core/App_error_texts.h"

#include <cstdint>

namespace {

// These texts are also the ids handed to translate, so a reworded one needs its translation entry
// changed too. Codes in the gaps, such as 8 to 11, show as "Unknown error" unless an override
// names them.
const struct {
    unsigned char code;
    const char* text;
} builtIn[] = {
    {1, "RPM sensor signal level"},
    {2, "Reducer temperature sensor malfunction"},
    {3, "Reducer temperature too high"},
    {4, "Gas rail temperature sensor malfunction"},
    {5, "Gas rail temperature too high"},
    {6, "MAP sensor signal level too low"},
    {7, "MAP sensor signal level too high"},
    {12, "TPS sensor signal level too low"},
    {13, "TPS sensor signal level too high"},
    {14, "ECU temperature too low"},
    {15, "ECU temperature too high"},
    {16, "Power voltage too low"},
    {17, "Power voltage too high"},
    {21, "No signal from petrol injector 1"},
    {22, "No signal from petrol injector 2"},
    {23, "No signal from petrol injector 3"},
    {24, "No signal from petrol injector 4"},
    {25, "No signal from petrol injector 5"},
    {26, "No signal from petrol injector 6"},
    {27, "No signal from petrol injector 7"},
    {28, "No signal from petrol injector 8"},
    {30, "Gas pressure too low"},
    {41, "Gas injector 1 malfunction"},
    {42, "Gas injector 2 malfunction"},
    {43, "Gas injector 3 malfunction"},
    {44, "Gas injector 4 malfunction"},
    {45, "Gas injector 5 malfunction"},
    {46, "Gas injector 6 malfunction"},
    {47, "Gas injector 7 malfunction"},
    {48, "Gas injector 8 malfunction"},
    {49, "Gas injector 9 malfunction"},
    {50, "Gas injector 10 malfunction"},
    {51, "Gas injector 11 malfunction"},
    {52, "Gas injector 12 malfunction"},
};

// The line feed counts as space, so readNumber skips blank lines between entries. CR needs no
// place here because asTextMode has dropped it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The file as a text-mode stream delivers it: without CRs, up to a Ctrl-Z.
std::string asTextMode(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\x1a') break;
        if (c != '\r') text.push_back(c);
    }
    return text;
}

// An unsigned decimal number after white space, with an optional sign; a
// minus sign is allowed before zero only (a negative number is no code).
bool readNumber(std::string_view text, std::size_t& pos, std::uint32_t& number) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos >= text.size() || !isDigit(text[pos])) return false;
    std::uint64_t value = 0;
    bool tooLarge = false;
    // Digits are consumed to the end even after an overflow. Clamping to 0xFFFFFFFF keeps the next
    // value * 10 + 9 well inside 64 bits, however long the number is.
    while (pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        if (value > 0xFFFFFFFFu) {
            tooLarge = true;
            value = 0xFFFFFFFFu;
        }
    }
    // "-0" passes as 0, while "-5" and 4294967296 fail, which ends the reading of the file.
    if (tooLarge || (negative && value != 0)) return false;
    number = static_cast<std::uint32_t>(value);
    return true;
}

// The rest of the line, its line feed consumed; fails at the end of the text
// before anything was consumed and for a line of more than the limit.
bool readLine(std::string_view text, std::size_t& pos, std::string& line) {
    // A number that ends the text fails here and stores nothing. "7" followed by a line feed
    // succeeds with an empty line, which replaces the built-in text of 7 and makes it "Unknown
    // error".
    if (pos >= text.size()) return false;
    line.clear();
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n') {
            ++pos;
            return true;
        }
        // Tested before the append, so a line of exactly maxErrorTextLength bytes still passes and
        // one byte more fails.
        if (line.size() == maxErrorTextLength) return false;
        line.push_back(c);
        ++pos;
    }
    return true;
}

// Decodes each character as well as checking its byte pattern, because overlong forms and
// surrogates show only in the decoded value.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte stands at i + more, so that index must exist: a three-byte
        // character at 0 needs a size of at least 3.
        if (i + static_cast<std::size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

}  // namespace

void addBuiltInErrorTexts(tErrorTextMap& map) {
    for (const auto& entry : builtIn) map[entry.code] = entry.text;
}

int readErrorTextOverrides(std::string_view bytes, tErrorTextMap& map) {
    const std::string text = asTextMode(bytes);
    std::size_t pos = 0;
    int stored = 0;
    std::string line;
    for (;;) {
        std::uint32_t number = 0;
        if (!readNumber(text, pos, number)) break;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (!readLine(text, pos, line)) break;
        // Number 263 is 0x107, so it lands on code 7.
        map[static_cast<unsigned char>(number & 0xFFu)] = line;
        ++stored;
    }
    return stored;
}

std::string errorTextAsUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A Latin-1 byte becomes at most two bytes of UTF-8, so this never has to grow.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes
            // C3 A9.
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string errorCodeText(int code, const tErrorTextMap& map, const tTranslate& translate) {
    // Must come before the subtraction, which would turn 200 into the return of error 100.
    if (code == 200) return translate("Unauthorized access");
    const auto base = static_cast<unsigned char>(code > 100 ? code - 100 : code);
    if (base == 0) return translate("No errors");
    const auto entry = map.find(base);
    const std::string text =
        entry != map.end() && !entry->second.empty() ? errorTextAsUtf8(entry->second) : std::string("Unknown error");
    // Code 7 gives its description alone; 107 gives the same one followed by the return text. Code
    // 100 itself counts as an error, not as a return.
    if (code <= 100) return translate(text);
    return translate(text) + " -> " + translate("Return to OK");
}
