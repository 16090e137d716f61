// The diagnostics window's geometry rules on plain numbers.

#include <gtest/gtest.h>

#include <string>

#include "gui/diag/core/App_diag_layout.h"

namespace {

// The injector pictures as the window is designed: two groups of four.
constexpr std::array<sSpan, 8> designPictures = {{
    {450, 36}, {505, 36}, {560, 36}, {615, 36}, {718, 36}, {773, 36}, {828, 36}, {883, 36},
}};

std::string positionsText(const sCylinderLayout& l) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        if (l.inUse[i]) s += char('1' + i);
    }
    return s;
}

}  // namespace

TEST(DiagMarkers, SizeIsAFifthOfTheBandTimesTheDoubleBelow0Point6Truncated) {
    const std::pair<int, int> cases[] = {
        {123, 14},  // q 24: 14.4
        {125, 14},  // q 25: exactly 15 in decimals, 14 with the double below 0.6
        {150, 17},  // q 30
        {154, 17},  // q 30 still
        {155, 18},  // q 31: 18.6
        {5, 0},     // q 1: 0.6
        {10, 1},    // q 2: 1.2
        {4, 0},     // no fifth at all
        {0, 0},
    };
    for (const auto& [height, size] : cases) {
        SCOPED_TRACE(height);
        EXPECT_EQ(markerSize(height), size);
    }
    // The rule agrees with the exact product for every height a screen has.
    for (int h = 0; h < 5000; ++h) {
        const long q = h / 5;
        // trunc(q * 0.59999999999999997779553950749686919152736663818359375)
        const long exact = q == 0 ? 0 : (q * 6 - 1) / 10;
        ASSERT_EQ(markerSize(h), exact) << h;
        if (q % 5 != 0) {
            ASSERT_EQ(markerSize(h), q * 6 / 10) << h;
        }
    }
}

TEST(DiagCylinders, TheLayoutTableForEveryCount) {
    struct Case {
        unsigned count;
        int stripes;
        const char* positions;
        int first, last;
    } cases[] = {
        {0, 0, "", -1, -1},         {1, 2, "12", 0, 1},          {2, 3, "234", 1, 3},
        {3, 3, "123", 0, 2},        {4, 4, "1234", 0, 3},        {5, 5, "12356", 0, 5},
        {6, 6, "123567", 0, 6},     {7, 7, "234678", 1, 7},      {8, 8, "12345678", 0, 7},
        {9, 8, "12345678", 0, 7},   {255, 8, "12345678", 0, 7},  {0xFFFFFFFF, 8, "12345678", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const sCylinderLayout l = positionsInUse(c.count);
        EXPECT_EQ(l.stripes, c.stripes);
        EXPECT_EQ(positionsText(l), c.positions);
        EXPECT_EQ(l.first, c.first);
        EXPECT_EQ(l.last, c.last);
    }
}

TEST(DiagCylinders, TheRailBarAndTheBandSpanTheFirstAndLastPictureInUse) {
    const sRailGeometry before{{1, 2}, {3, 4}};
    struct Case {
        unsigned count;
        sRailGeometry after;
    } cases[] = {
        // No cylinders: left edges to picture 1, widths as they were.
        {0, {{468, 2}, {440, 4}}},
        {1, {{468, 55}, {440, 111}}},      // picture 1 to picture 2
        {2, {{523, 110}, {495, 166}}},     // picture 2 to picture 4
        {5, {{468, 323}, {440, 379}}},     // picture 1 to picture 6
        {6, {{468, 378}, {440, 434}}},     // to picture 7
        {7, {{523, 378}, {495, 434}}},     // picture 2 to picture 8
        {8, {{468, 433}, {440, 489}}},     // the designed band: 489 wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(railGeometry(designPictures, before, positionsInUse(c.count)), c.after);
    }
    // Odd widths halve toward zero.
    std::array<sSpan, 8> odd = designPictures;
    odd[0] = {451, 37};
    odd[7] = {884, 37};
    const sRailGeometry l = railGeometry(odd, before, positionsInUse(8));
    EXPECT_EQ(l.petrolBar, (sSpan{469, 433}));
    EXPECT_EQ(l.band, (sSpan{441, 490}));
}

TEST(DiagStripes, SingleStepsAndTruncatedTops) {
    struct Case {
        int top, height, n;
        std::vector<int> tops;
        int end;   // where the last stripe ends
    } cases[] = {
        {0, 123, 8, {0, 15, 30, 46, 61, 76, 92, 107}, 123},
        // 123 / 7 in single precision is 17.5714283, below the exact value,
        // so 7 steps end at 122.99999... and the seventh stripe a pixel short.
        {0, 123, 7, {0, 17, 35, 52, 70, 87, 105}, 122},
        {0, 123, 3, {0, 41, 82}, 123},
        {0, 123, 2, {0, 61}, 123},
        {338, 123, 8, {338, 353, 368, 384, 399, 414, 430, 445}, 461},
        {0, 123, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.height << " " << c.n);
        const std::vector<sStripe> s = stripes(c.top, c.height, c.n);
        ASSERT_EQ(s.size(), c.tops.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].top, c.tops[i]) << i;
            // Each stripe ends where the next one starts: no gap, no overlap.
            if (i + 1 < s.size()) {
                EXPECT_EQ(s[i].top + s[i].height, s[i + 1].top) << i;
            }
        }
        if (!s.empty()) {
            EXPECT_EQ(s.back().top + s.back().height, c.end);
        }
    }
    EXPECT_FLOAT_EQ(123.0f / 7.0f, 17.5714283f);
    EXPECT_LT(double(123.0f / 7.0f), 123.0 / 7.0);
}
