// Error code descriptions: the built-in table, the override file and the
// text of a code as the error list shows it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/core/App_error_texts.h"

namespace {

// Identity translation: the descriptions and the suffix come back as they are, so the expectations
// can be written with the table's own English strings.
std::string untranslated(const std::string& id) { return id; }

tErrorTextMap builtIn() {
    tErrorTextMap map;
    addBuiltInErrorTexts(map);
    return map;
}

// The built-in texts go in first, so a code found in the file has to replace an existing entry,
// while a code the file leaves out keeps its built-in text.
tErrorTextMap withFile(const std::string& file) {
    tErrorTextMap map = builtIn();
    readErrorTextOverrides(file, map);
    return map;
}

}  // namespace

TEST(ErrorTexts, TheBuiltInTable) {
    const tErrorTextMap map = builtIn();
    EXPECT_EQ(map.size(), 34u);
    const std::string unknown = "Unknown error -> Return to OK";
    // Codes from 101 to 199 show the text of the code 100 lower plus the suffix: 130 gives the
    // text of 30, 152 that of 52. 100 and 200 stand outside that rule.
    const std::map<int, std::string> expected = {
        {0, "No errors"},
        {1, "RPM sensor signal level"},
        {8, "Unknown error"},
        {28, "No signal from petrol injector 8"},
        {30, "Gas pressure too low"},
        {100, "Unknown error"},
        {101, "RPM sensor signal level -> Return to OK"},
        {108, unknown},
        {130, "Gas pressure too low -> Return to OK"},
        {152, "Gas injector 12 malfunction -> Return to OK"},
        {200, "Unauthorized access"},
    };
    for (const auto& [code, text] : expected) EXPECT_EQ(errorCodeText(code, map, untranslated), text) << code;
    // The reduction by 100 happens once only: 201 leads to 101, which must not be resolved further
    // to the text of code 1.
    for (int code = 201; code <= 255; ++code) EXPECT_EQ(errorCodeText(code, map, untranslated), unknown) << code;
}

TEST(ErrorTexts, EachPieceIsTranslatedOnItsOwn) {
    const tErrorTextMap map = builtIn();
    // A catalogue that knows only "Return to OK" and one description.
    const tTranslate partial = [](const std::string& id) -> std::string {
        if (id == "Return to OK") return "Wieder OK";
        if (id == "Gas pressure too low") return "Gasdruck zu niedrig";
        return id;
    };
    // Description and suffix have to reach the translator separately. The joined string is no
    // entry of this catalogue, so looking it up whole would return the English text unchanged.
    EXPECT_EQ(errorCodeText(101, map, partial), "RPM sensor signal level -> Wieder OK");
    EXPECT_EQ(errorCodeText(130, map, partial), "Gasdruck zu niedrig -> Wieder OK");
    EXPECT_EQ(errorCodeText(30, map, partial), "Gasdruck zu niedrig");
}

// Codes wrap at 256, so 300 is stored as 44 (300 - 256). A code needs no blank after it (60abc), a
// later line for the same code wins, and -5 ends the reading before 61. Blanks at the end of a
// text are kept, which is why 107 shows three spaces before the arrow: two from the file, one from
// the suffix.
TEST(ErrorTexts, TheOverrideFileOfTheWorkedExample) {
    const tErrorTextMap map = withFile(
        "  7\t\t text with two trailing  \r\n\r\n300 Override for 44\r\n12\r\n30\tGas pressure low (file)\n"
        "60abc\n30 second wins\n-5 stops here\n61 never read\n");
    const std::map<int, std::string> expected = {
        {7, "text with two trailing  "},
        {107, "text with two trailing   -> Return to OK"},
        {44, "Override for 44"},
        {12, "Unknown error"},
        {112, "Unknown error -> Return to OK"},
        {30, "second wins"},
        {60, "abc"},
        {61, "Unknown error"},
        {1, "RPM sensor signal level"},   // untouched built-in text
    };
    for (const auto& [code, text] : expected) EXPECT_EQ(errorCodeText(code, map, untranslated), text) << code;
}

// The suffix starts above 100, so 100 is looked up under its own number, and there the file does
// count.
TEST(ErrorTexts, FixedCodesIgnoreTheFileAndOneHundredGetsNoSuffix) {
    const tErrorTextMap map = withFile("0 zero\n200 two hundred\n100 hundred\n");
    EXPECT_EQ(errorCodeText(0, map, untranslated), "No errors");
    EXPECT_EQ(errorCodeText(200, map, untranslated), "Unauthorized access");
    EXPECT_EQ(errorCodeText(100, map, untranslated), "hundred");
}

TEST(ErrorTexts, WhereReadingStops) {
    struct Case {
        const char* name;
        std::string file;
        // The key is one byte wide: 4294967295, the largest 32-bit number, lands on 255, and 256
        // on 0.
        std::map<unsigned char, std::string> stored;
    } cases[] = {
        {"last line without a line feed counts", "5 a\n6 b", {{5, "a"}, {6, "b"}}},
        {"a final code alone is not stored", "5 a\n6", {{5, "a"}}},
        {"a final code with blanks only is not stored", "5 a\n6  ", {{5, "a"}}},
        {"a letter ends the reading", "5 a\n# comment\n6 b\n", {{5, "a"}}},
        {"minus zero is zero", "-0 zero\n", {{0, "zero"}}},
        {"a plus sign", "+9 nine\n", {{9, "nine"}}},
        {"a lone sign ends it", "- x\n5 a\n", {}},
        {"the largest number", "4294967295 max\n", {{255, "max"}}},
        {"beyond 32 bits ends it", "4294967296 over\n5 a\n", {}},
        {"Ctrl-Z ends the file", "5 a\n\x1a" "6 b\n", {{5, "a"}}},
        {"Ctrl-Z inside a line ends it there", "5 a\x1a" "bc\n6 b\n", {{5, "a"}}},
        {"CR anywhere is dropped", "5 a\rb\r\n6\r c\n", {{5, "ab"}, {6, "c"}}},
        {"inner tabs stay", "5 a\tb \n", {{5, "a\tb "}}},
        {"256 is code 0", "256 zero\n", {{0, "zero"}}},
        {"an empty file", "", {}},
        {"white space only", " \n\t\n", {}},
    };
    for (const Case& c : cases) {
        // Starts empty instead of from the built-in table, so comparing whole maps also catches an
        // entry that should not have been stored.
        tErrorTextMap map;
        readErrorTextOverrides(c.file, map);
        EXPECT_EQ(map, tErrorTextMap(c.stored.begin(), c.stored.end())) << c.name;
    }
}

TEST(ErrorTexts, TheLongestDescription) {
    const std::string longest(maxErrorTextLength, 'x');
    tErrorTextMap map;
    readErrorTextOverrides("5 " + longest + "\n6 b\n", map);
    EXPECT_EQ(map[5], longest);
    EXPECT_EQ(map[6], "b");
    // One character more: that line is not stored and reading stops.
    map.clear();
    // Without the clearing, codes 5 and 6 from the first reading would still be in the map and
    // hide what this one stores. An overlong text is dropped whole, not cut to the limit, and the
    // entry for 4 stays.
    readErrorTextOverrides("4 a\n5 " + longest + "y\n6 b\n", map);
    EXPECT_EQ(map, (tErrorTextMap{{4, "a"}}));
}

TEST(ErrorTexts, FileBytesAreShownAsUtf8WhenValidElseAsLatin1) {
    EXPECT_EQ(errorTextAsUtf8("Ci\xc5\x9bnienie"), "Ci\xc5\x9bnienie");
    // The byte FC cannot occur in UTF-8, so the text is taken as Latin-1 and U+00FC becomes C3 BC.
    // The literal is split because b and e are hex digits and would otherwise extend the escape.
    EXPECT_EQ(errorTextAsUtf8("Druck \xfc" "ber"), "Druck \xc3\xbc" "ber");
    EXPECT_EQ(errorTextAsUtf8("\xc5"), "\xc3\x85");              // cut short
    EXPECT_EQ(errorTextAsUtf8("\xc0\x80"), "\xc3\x80\xc2\x80");  // overlong
    const tErrorTextMap map = withFile("9 Druck \xfc" "ber\n");
    EXPECT_EQ(errorCodeText(109, map, untranslated), "Druck \xc3\xbc" "ber -> Return to OK");
}
