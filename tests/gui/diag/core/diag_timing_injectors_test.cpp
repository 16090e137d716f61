// The plain rules of the diagnostics window's injection timing, rail
// section tests, gas enable masks and corrections.

#include <gtest/gtest.h>

#include <utility>

#include "gui/diag/core/App_diag_injectors.h"
#include "gui/diag/core/App_diag_timing.h"

TEST(DiagCapture, KeepsBit7SetsBit2AndNeverReplacesAWaitingCommand) {
    EXPECT_EQ(captureControlValue(0xFF), 0x84);
    EXPECT_EQ(captureControlValue(0x01), 0x04);
    EXPECT_EQ(captureControlValue(0x7B), 0x04);
    EXPECT_EQ(captureControlValue(0x80), 0x84);
    struct Case {
        unsigned char control;
        int request;
        bool mayReplace;
    } cases[] = {
        {0x01, 1, false},   // a fuel switch not yet written
        {0x81, 1, false},
        {0x02, 1, false},   // the petrol injection memo
        {0x01, 0, true},    // written already: the byte only remembers it
        {0x04, 1, true},    // the last capture
        {0x84, 1, true},    {0x00, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captureMayReplace(c.control, c.request), c.mayReplace) << int(c.control) << " " << c.request;
    }
}

TEST(DiagTiming, StackEntriesAreExchangedBelow1100000AndTheCycleZeroCountsAsOne) {
    EXPECT_EQ(stackValue(0x0100, 1099999), 1);
    EXPECT_EQ(stackValue(0x0100, 1100000), 256);
    EXPECT_EQ(stackValue(0x3412, 10901), 0x1234);
    EXPECT_EQ(stackValue(0xFFFF, 10901), 0xFFFF);
    EXPECT_EQ(cycleLength(0), 1.0f);
    EXPECT_EQ(cycleLength(1000), 1000.0f);
}

TEST(DiagTiming, MarkerTopFollowsTheCycleTruncatedAndUnclamped) {
    struct Case {
        unsigned short value;
        float cycle, height, top;
        int marker, expected;
    } cases[] = {
        {0, 1000, 123.0f, 200.0f, 14, 193},        {250, 1000, 123.0f, 200.0f, 14, 223},
        {1000, 1000, 123.0f, 200.0f, 14, 316},     {2000, 1000, 123.0f, 200.0f, 14, 439},   // below the band
        {0, 1000, 123.0f, 200.9f, 14, 193},        // the centre on trunc(top)
        {999, 1000, 100.0f, 0.0f, 15, 99 - 7},     // 99.9 truncated, not rounded
        {3, 1.0f, 10.0f, 5.0f, 4, 35 - 2},         // a cycle of 0 taken as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markerTop(c.value, c.cycle, c.height, c.top, c.marker), c.expected) << c.value;
    }
}

TEST(DiagTiming, DataOnlyFromShownPositions) {
    tInjStack stack{};
    std::array<bool, 8> shown{};
    shown[0] = shown[1] = true;
    EXPECT_FALSE(hasData(stack, shown));
    stack[5][2] = 77;   // a hidden position
    EXPECT_FALSE(hasData(stack, shown));
    stack[1][4] = 1;
    EXPECT_TRUE(hasData(stack, shown));
}

TEST(DiagTests, TheTestsNodeFollowsTheSelection) {
    struct Case {
        int selected;
        unsigned char current;
        sTestsStep expected;
    } cases[] = {
        {13, 255, {13, true}},    // chosen: requested at the next tick
        {13, 13, {13, true}},     // and on every tick after
        {15, 13, {255, true}},    // another: the old one ends first
        {15, 255, {15, true}},
        {255, 15, {255, true}},   // ended: 255 once
        {255, 255, {255, false}},   // then nothing
        {5, 255, {5, true}},      // the lambda test
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextTestsValue(c.selected, c.current), c.expected) << c.selected << " " << int(c.current);
    }
}

TEST(DiagTests, ARailSectionsTestCodeNamesItsSectionAndNoOtherCodeDoes) {
    const std::pair<int, int> cases[] = {
        {11, 1}, {14, 4}, {18, 8},             // 10 + N: section N
        {10, 0}, {19, 0}, {5, 0}, {255, 0},    // no section: the lambda test and no test among them
    };
    for (const auto& [code, section] : cases) EXPECT_EQ(sectionOfTest(code), section) << code;
}

TEST(DiagMasks, DefaultsAndTheRunningThreshold) {
    EXPECT_FALSE(engineIsRunning(200, 200));
    EXPECT_TRUE(engineIsRunning(201, 200));
    EXPECT_FALSE(engineIsRunning(0, 200));
    EXPECT_EQ(defaultMasks(true, 2), (sMaskPair{0xFF, 0x00}));
    for (unsigned fuel : {0u, 1u, 3u, 4u}) EXPECT_EQ(defaultMasks(true, fuel), (sMaskPair{0x00, 0xFF})) << fuel;
    for (unsigned fuel : {1u, 2u, 3u}) EXPECT_EQ(defaultMasks(false, fuel), (sMaskPair{0x00, 0xFF})) << fuel;
}

TEST(DiagCorrections, NumbersAreStoredAsSignedBytesAndBoxesWithoutOneKeepTheirElement) {
    EXPECT_EQ(correctionOf("-10"), -10);
    EXPECT_EQ(correctionOf("10"), 10);
    EXPECT_EQ(correctionOf("0"), 0);
    for (const char* bad : {"", " ", "5x", "x", "--1", "1.5"}) EXPECT_FALSE(correctionOf(bad)) << bad;

    signed char elements[8] = {1, 2, 3, 4, -100, 6, 7, 8};
    storeCorrections({-10, 10, std::nullopt, -4, std::nullopt, -4, 0, 300}, elements);
    const unsigned char expected[8] = {0xF6, 0x0A, 3, 0xFC, static_cast<unsigned char>(-100), 0xFC, 0, 300 & 0xFF};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<unsigned char>(elements[i]), expected[i]) << i;
}

TEST(DiagCorrections, ALinkClickTakesTheHighestOtherLinkedPosition) {
    std::array<bool, 8> ticked{};
    EXPECT_FALSE(linkSource(ticked, 4));
    ticked[4] = true;   // only the clicked one
    EXPECT_FALSE(linkSource(ticked, 4));
    ticked[1] = ticked[2] = true;
    EXPECT_EQ(linkSource(ticked, 4), 2);
    ticked[7] = true;   // a hidden position still counts
    EXPECT_EQ(linkSource(ticked, 4), 7);
    EXPECT_EQ(linkSource(ticked, 7), 4);
}
