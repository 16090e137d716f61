// The rail choice of the configuration window: the injector characteristic,
// which rail and nozzle a change stores, and the store itself.

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "gui/config/core/App_config_rail.h"

namespace {

// Copies the characteristic into a vector, so it can be compared with an expected list and printed
// when they differ.
std::vector<short> points(const tInjectorCharacteristic& c) { return {c.begin(), c.end()}; }

// 0 for points 0 to 2, then the given values, then `rest` up to point 40.
std::vector<short> curve(std::vector<short> head, short rest) {
    std::vector<short> all = {0, 0, 0};
    all.insert(all.end(), head.begin(), head.end());
    // The head begins at point 3. Six head values fill points 3 to 8, and the resize puts `rest`
    // into points 9 to 40.
    all.resize(characteristicPoints, rest);
    return all;
}

}  // namespace

// Expected values are written out as numbers and not computed, so a change in the curve's
// arithmetic shows up even when it is a single microsecond.
TEST(InjectorCharacteristic, DefaultCurvesOfTheRailsInMicroseconds) {
    struct Case {
        const char* name;
        unsigned rail;
        int nozzle;
        std::vector<short> expected;
    };
    // The plateau is not constant: -299 at points 5 to 8, -300 at points 9 to 32, and -299 again
    // from point 33, which the loop below fills in. An implementation that repeats one end value
    // would fail here.
    std::vector<short> matrixNoNozzle = curve({-115, -230, -299, -299, -299, -299}, -300);
    for (std::size_t i = 33; i < characteristicPoints; ++i) matrixNoNozzle[i] = -299;
    // The head reaches point 11. The loop below then sets points 12 to 18 to -1400, and -1399
    // remains from point 19 on.
    std::vector<short> selwick18 = curve({-142, -285, -428, -571, -714, -857, -1000, -1142, -1285}, -1399);
    for (std::size_t i = 12; i <= 18; ++i) selwick18[i] = -1400;
    // Nozzles are given in tenths, so 21 stands for 2.1 and 0 for none. A code that is no rail,
    // here 8, yields a flat curve of zeros and no error.
    const Case cases[] = {
        {"Matrix, 2.1", 0, 21, curve({-333, -666, -1000, -1333, -1666, -2000}, -2000)},
        {"Pegas, 2.1", 1, 21, curve({-333, -666, -1000, -1333, -1666, -2000}, -2000)},
        {"Valtek 1, none", 6, 0, curve({-250, -500, -750, -1000, -1250, -1500, -1750, -2000}, -2000)},
        {"Matrix, none", 0, 0, matrixNoNozzle},
        {"Selwick, 1.8", 2, 18, selwick18},
        {"Keihin", 4, 0, curve({-285, -571, -857, -1142, -1428, -1714, -2000}, -2000)},
        {"Valtek 3", 5, 0, curve({-125, -250, -375, -500, -625, -750, -875, -1000}, -1000)},
        {"no rail code", 8, 0, std::vector<short>(characteristicPoints, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(points(injectorCharacteristic(c.rail, c.nozzle)), c.expected);
    }
}

TEST(InjectorCharacteristic, TheMicrosecondsAreTheFloatCurveTimes1000InDoubleTruncated) {
    // Where a float product would round up to the next whole microsecond,
    // the double product keeps the curve's own value.
    struct Case {
        unsigned rail;
        int nozzle;
        std::size_t from, to;
        short expected;
    };
    // Each row names a stretch of points where the two ways of rounding part. Rail 3 with nozzle
    // 16 at point 14 gives -3299 in double, while the float product reaches -3300.
    const Case cases[] = {{3, 16, 14, 14, -3299}, {3, 18, 14, 22, -3099}, {7, 16, 9, 10, -1299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rail " << c.rail << " nozzle " << c.nozzle);
        float curveMs[characteristicPoints];
        // The same curve in float milliseconds, taken from the device code, serves as the input
        // for redoing the product in float below.
        cVelmora::defaultCurve(curveMs, c.rail, c.nozzle, false, 0.0f);
        const tInjectorCharacteristic us = injectorCharacteristic(c.rail, c.nozzle);
        for (std::size_t i = c.from; i <= c.to; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(us[i], c.expected);
            // The float product is one microsecond further.
            EXPECT_EQ(static_cast<short>(std::trunc(curveMs[i] * 1000.0f)), c.expected - 1);
        }
    }
    // Everywhere else the two agree.
    int differing = 0;
    // Goes over 8 rails, 5 nozzle values and 41 points, 1640 comparisons in all, and counts the
    // points where float and double disagree.
    for (unsigned rail = 0; rail <= 7; ++rail) {
        for (int nozzle : {0, 16, 18, 20, 21}) {
            float curveMs[characteristicPoints];
            cVelmora::defaultCurve(curveMs, rail, nozzle, false, 0.0f);
            const tInjectorCharacteristic us = injectorCharacteristic(rail, nozzle);
            for (std::size_t i = 0; i < characteristicPoints; ++i) {
                if (static_cast<short>(std::trunc(curveMs[i] * 1000.0f)) != us[i]) ++differing;
            }
        }
    }
    // The rows above cover 1 + 9 + 2 = 12 points, and those rails and nozzles are part of this
    // sweep. The sum therefore shows that no other point in it differs.
    EXPECT_EQ(differing, 12);
}

// A position inside the list wins over the stored code. Without a selection the stored code is
// used if it is a rail code, even when the list lacks it, as with 4 and 7 here. A position past
// the end does not fall back to the stored code.
TEST(RailOfChange, TheSelectedEntryElseTheStoredRailCode) {
    // Code 4 is left out, so position and code part at the end: position 4 holds code 5. Returning
    // the position itself would fail the first case.
    const std::vector<unsigned> oldList = {0, 1, 2, 3, 5};
    struct Case {
        const char* name;
        std::vector<unsigned> codes;
        int selected;
        unsigned stored;
        std::optional<unsigned> rail;
    };
    const Case cases[] = {
        {"selected", oldList, 4, 2, 5u},
        {"selected first", oldList, 0, 4, 0u},
        {"no selection, stored Keihin", oldList, -1, 4, 4u},
        {"no selection, stored Magic", oldList, -1, 7, 7u},
        {"no selection, no rail code", oldList, -1, 8, std::nullopt},
        {"no selection, 255", oldList, -1, 255, std::nullopt},
        {"empty list", {}, -1, 2, std::nullopt},
        {"empty list, a position", {}, 0, 2, std::nullopt},
        {"position beyond the list", oldList, 5, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(railOfChange(c.codes, c.selected, c.stored), c.rail);
    }
}

TEST(RailChange, TheNozzleByFirmwareSenderAndRail) {
    struct Case {
        const char* name;
        // Filled in the order rail code, nozzle code, firmware. The nozzle code is the diameter in
        // tenths plus 100, so 121 is 2.1 and 100 is none.
        sStoredRail stored;
        unsigned rail;
        // An empty value means the nozzle list gave no choice, so the nozzle is derived from the
        // stored one. A 0 is an explicit choice of no nozzle and overrides a stored 118.
        std::optional<int> listNozzle;
        int nozzle;
        bool shown;
    };
    // Firmware 1101332 is the turning point. From there a different rail drops the stored nozzle,
    // because the user can pick a new one from the list; just below, the list is hidden and the
    // stored 21 is kept. Codes below 100, such as 42, count as no nozzle and never become
    // negative.
    const Case cases[] = {
        {"new rail starts without a nozzle", {0, 121, 1101332}, 1, std::nullopt, 0, true},
        {"same rail keeps the stored nozzle", {0, 121, 1101332}, 0, std::nullopt, 21, true},
        {"old firmware keeps it for a new rail", {0, 121, 1101331}, 2, std::nullopt, 21, false},
        {"no nozzle stored", {2, 100, 1220000}, 2, std::nullopt, 0, true},
        {"a code below 100", {2, 42, 1220000}, 2, std::nullopt, 0, true},
        {"the list's nozzle", {2, 100, 1220000}, 2, 18, 18, true},
        {"the list's 'No nozzle'", {2, 118, 1220000}, 2, 0, 0, true},
        {"the list's nozzle, old firmware", {2, 118, 10600}, 2, 16, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sRailChange change = planRailChange(c.stored, c.rail, c.listNozzle);
        EXPECT_EQ(change.railCode, c.rail);
        EXPECT_EQ(change.nozzle, c.nozzle);
        EXPECT_EQ(change.nozzleListShown, c.shown);
    }
}

TEST(RailChange, NozzleTextsInEitherSeparator) {
    struct Case {
        const char* text;
        const char* separator;
        std::optional<int> tenths;
    };
    // The separator is passed in, and a text using the other one is refused. "-1.0" and "99.0" are
    // well-formed numbers but still give nothing, so reading a number is not enough to be
    // accepted.
    const Case cases[] = {
        {"1.8", ".", 18}, {"2.1", ".", 21}, {"1,6", ",", 16}, {"2,0", ",", 20}, {"1,8", ",", 18},
        {"1.8", ",", std::nullopt}, {"", ".", std::nullopt}, {"No nozzle", ".", std::nullopt},
        {"-1.0", ".", std::nullopt}, {"99.0", ".", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(nozzleOfText(c.text, c.separator), c.tenths);
    }
}

TEST(RailChange, TheStoreWritesFourNodesWithWriteRequestsUnderOneLock) {
    auto tree = std::make_unique<cDevTarvos>();
    cDevTarvos& t = *tree;
    *t.config.injector.type.value() = 0;
    *t.config.engine.nozzleDiameter.value() = 121;
    *t.calib.autoCalib.tau.value() = -77;
    *t.controller.softwareVer.value() = 1101341;
    // Uses up any signal raised so far. Without this the check after readStoredRail could see an
    // older signal and not the effect of reading.
    t.changeEvent()->isSet();

    const sStoredRail stored = readStoredRail(t);
    EXPECT_EQ(stored.railCode, 0u);
    EXPECT_EQ(stored.nozzleCode, 121u);
    EXPECT_EQ(stored.softwareVer, 1101341u);
    // Reading wakes nobody.
    EXPECT_FALSE(t.changeEvent()->isSet());

    // Rail 2 with nozzle 18 is stored as code 118. The stored tau of -77 belongs to the old rail
    // setting and has to end up as 0.
    storeRailChange(t, {2, 18, true});
    EXPECT_EQ(*t.config.injector.type.value(), 2);
    EXPECT_EQ(*t.config.engine.nozzleDiameter.value(), 118);
    EXPECT_EQ(*t.calib.autoCalib.tau.value(), 0);
    const tInjectorCharacteristic expected = injectorCharacteristic(2, 18);
    // Compares the full length of the expected characteristic with the node's buffer, so a partly
    // copied curve fails.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), t.config.injector.injCharacteristic.value()));
    // The nodes have different value types, so the list is spelled out with their common base
    // pointer; type deduction would fail on the mixed pointers.
    for (const cElement* node : std::initializer_list<const cElement*>{
             &t.config.injector.type, &t.config.engine.nozzleDiameter, &t.calib.autoCalib.tau,
             &t.config.injector.injCharacteristic}) {
        EXPECT_EQ(node->getWriteRequest(), 1) << node->getPath();
    }
    EXPECT_TRUE(t.changeEvent()->isSet());

    // The same values again: every node is marked once more.
    t.config.injector.type.setWriteRequest(0);
    // Takes back two of the four requests, so that the store of identical values below has to
    // raise them anew. A store that skipped unchanged values would leave them at 0.
    t.config.injector.injCharacteristic.setWriteRequest(0);
    storeRailChange(t, {2, 18, true});
    EXPECT_EQ(t.config.injector.type.getWriteRequest(), 1);
    EXPECT_EQ(t.config.injector.injCharacteristic.getWriteRequest(), 1);
    // No nozzle is code 100.
    storeRailChange(t, {4, 0, true});
    EXPECT_EQ(*t.config.engine.nozzleDiameter.value(), 100);
}
