// Coefficients, smooth change-over and commands of the calibration window.

#include <gtest/gtest.h>

#include <string>

#include "calib/Calib_form_coeffs.h"
#include "calib_form_tree.h"

namespace {

// Turns coefficients, heating levels and commands from the window into raw tree values and checks
// how they are requested. K and tau are limited, scaled and truncated; K gets no write request,
// because its change is found by comparison. A heating level, the memo command and the injOffset
// read are requested explicitly on their leaves. The tests settle the tree where a new request has
// to be told from an earlier one.
class Coefficients : public ::testing::Test {
protected:
    Coefficients() {
        setFirmware(tree, 1220000);
        settle(tree);
    }
    cDevTarvos tree;
};

}  // namespace

TEST_F(Coefficients, KIsClampedAndScaledInSinglePrecision) {
    struct Case {
        float entered;
        unsigned firmware;
        float stored;
        unsigned short raw;
    };
    // K is held within 0.1 to 3.0 and multiplied by 1000 from firmware 10900 on, by 1024 below it,
    // dropping the fraction. 0.11 gives 109 at 10900; at 10899 the product is 112.64 and 112 is
    // stored.
    const Case cases[] = {
        {2.5f, 1100000, 2.5f, 2500}, {2.5f, 10800, 2.5f, 2560}, {5.0f, 10900, 3.0f, 3000}, {0.0f, 10900, 0.1f, 100},
        {0.11f, 10900, 0.11f, 109},  {0.11f, 10899, 0.11f, 112}, {-4.0f, 1220000, 0.1f, 100}, {1.0f, 10899, 1.0f, 1024},
        {3.0f, 10800, 3.0f, 3072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entered << " on " << c.firmware);
        setFirmware(tree, c.firmware);
        EXPECT_EQ(storeK(tree, c.entered), c.stored);
        EXPECT_EQ(*tree.calib.autoCalib.k.value(), c.raw);
        // kRaw applies the limits itself: it is given the entered 5.0, not the clamped 3.0, and
        // still returns 3000.
        EXPECT_EQ(kRaw(c.entered, c.firmware), c.raw);
        EXPECT_TRUE(tree.changeEvent()->isSet());
        EXPECT_TRUE(writeRequested(tree).empty());   // found by comparing with the controller's image
    }
    // Why the product is taken from the single-precision K: the float 0.11
    // lies just below 0.11.
    EXPECT_LT(static_cast<double>(0.11f) * 1000.0, 110.0);
}

TEST_F(Coefficients, TauIsClampedAndStoredInMicroseconds) {
    // Limited to -5 to 5, then multiplied by 1000 with the fraction cut towards zero: -0.0015
    // becomes -1.5 and is stored as -1, where rounding down would give -2.
    const struct {
        float entered, stored;
        short raw;
    } cases[] = {{-7.0f, -5.0f, -5000}, {1.5f, 1.5f, 1500}, {9.0f, 5.0f, 5000}, {-0.0015f, -0.0015f, -1}, {0.0f, 0.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        EXPECT_EQ(storeTau(tree, c.entered), c.stored);
        EXPECT_EQ(*tree.calib.autoCalib.tau.value(), c.raw);
    }
}

TEST_F(Coefficients, HeatingLevelsWriteModeAndFourParametersEachMarked) {
    struct Case {
        int index;
        unsigned short p1, p2, period, intensity;
    };
    const Case cases[] = {{0, 5000, 30, 20, 2500}, {1, 5000, 30, 20, 2500}, {2, 4000, 20, 20, 3500}, {3, 3000, 20, 20, 5000}};
    auto& adv = tree.calib.advanced;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Levels 0 and 1 share the same four parameters, so clearing the marks here lets level 1
        // show that unchanged values are marked too.
        settle(tree);
        storeHeatingLevel(tree, c.index);
        EXPECT_EQ(*adv.mode.value(), c.index);
        EXPECT_EQ(*adv.phaseOneCycles.value(), c.p1);
        EXPECT_EQ(*adv.phaseTwoCycles.value(), c.p2);
        EXPECT_EQ(*adv.period.value(), c.period);
        EXPECT_EQ(*adv.intensity.value(), c.intensity);
        EXPECT_EQ(writeRequested(tree),
                  (std::vector<std::string>{"calib.advanced.mode", "calib.advanced.phaseOneCycles",
                                            "calib.advanced.phaseTwoCycles", "calib.advanced.period",
                                            "calib.advanced.intensity"}));
        EXPECT_TRUE(tree.changeEvent()->isSet());
    }
    settle(tree);
    // Indexes just outside 0 to 3 mark nothing and raise no event.
    storeHeatingLevel(tree, -1);
    storeHeatingLevel(tree, 4);
    EXPECT_TRUE(writeRequested(tree).empty());
    EXPECT_FALSE(tree.changeEvent()->isSet());
}

TEST_F(Coefficients, TheTauFilterKeepsDigitsSeparatorAndMinus) {
    struct Case {
        std::u16string text;
        char16_t separator;
        int caret;
        std::u16string kept;
        int caretAfter;
    };
    // The caret moves back by the number of characters dropped in front of it: in "1a,2b" with the
    // caret at 5 two letters go and it lands at 3, while a caret at 0 stays there.
    const Case cases[] = {
        {u"1a,2b", u',', 5, u"1,2", 3},   {u"1a,2b", u',', 0, u"1,2", 0},   {u"-0,50", u',', 3, u"-0,50", 3},
        {u"1.5", u',', 3, u"15", 2},      {u"1.5", u'.', 3, u"1.5", 3},     {u"x", u',', 1, u"", 0},
        {u"ab1", u',', 0, u"1", 0},       {u"1ü2€", u',', 4, u"12", 2},     {u"", u',', 0, u"", 0},
    };
    for (const Case& c : cases) {
        const sFilteredText f = filterTauText(c.text, c.separator, c.caret);
        EXPECT_EQ(f.text, c.kept);
        EXPECT_EQ(f.caret, c.caretAfter);
    }
}

TEST_F(Coefficients, TheMemoCommandKeepsBit7AndIsMarkedEveryTime) {
    // Bit 7 of the old byte is combined with 0x02 and the other bits are dropped: 0x85 keeps 0x80
    // and becomes 0x82, and so does 0xFF.
    const std::pair<unsigned char, unsigned char> cases[] = {{0x01, 0x02}, {0x85, 0x82}, {0x00, 0x02}, {0xFF, 0x82}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(int(before));
        settle(tree);
        *tree.controller.control.value() = before;
        sendPetrolMemo(tree);
        EXPECT_EQ(*tree.controller.control.value(), after);
        EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"controller.control"});
        EXPECT_TRUE(tree.changeEvent()->isSet());
    }
    setFirmware(tree, 10500);   // the firmware is not asked
    *tree.controller.control.value() = 0x01;
    sendPetrolMemo(tree);
    EXPECT_EQ(*tree.controller.control.value(), 0x02);
}

TEST_F(Coefficients, TheMemorisedTimeIsAskedForWithOneRead) {
    requestInjOffsetRead(tree);
    EXPECT_EQ(tree.calib.injOffset.getReadRequest(), 1);
    cElementList reads;
    tree.collectReadRequests(reads);
    // Ends the test on a wrong count, because front() on an empty list is undefined.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads.front()->getPath(), "calib.injOffset");
    EXPECT_TRUE(tree.changeEvent()->isSet());
}
