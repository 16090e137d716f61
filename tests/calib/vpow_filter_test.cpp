// The Vpow field's filter: digits and commas stay, everything else goes and
// moves the caret back by one each, never below 0.

#include <gtest/gtest.h>

#include <string>

#include "calib/Calib_vpow_filter.h"

TEST(VpowFilter, KeepsDigitsAndCommasAndMovesTheCaretBackPerRemoval) {
    struct Case {
        std::u16string text;
        int caret;
        std::u16string kept;
        int caretAfter;
    };
    const Case cases[] = {
        {u"12.", 3, u"12", 2},          // a point as it is typed
        {u"125", 3, u"125", 3},
        {u"1,2,3", 5, u"1,2,3", 5},     // any number of commas
        {u",,", 1, u",,", 1},
        {u"1a2b3", 5, u"123", 3},       // pasted letters before the caret
        {u"12ab", 1, u"12", 0},         // after the caret: the caret still moves back
        {u"ab", 1, u"", 0},             // never below 0
        {u"-1 2", 4, u"12", 2},         // minus and blank
        {u"3\u00e94", 3, u"34", 2},     // a letter above 127
        {u"7\u20ac", 2, u"7", 1},
        {u"", 0, u"", 0},
    };
    for (const Case& c : cases) {
        const sVpowFiltered f = filterVpowText(c.text, c.caret);
        EXPECT_TRUE(f.text == c.kept) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(f.caret, c.caretAfter) << std::string(c.text.begin(), c.text.end());
    }
}
