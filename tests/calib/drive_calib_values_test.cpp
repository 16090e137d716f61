// The drive calibration interface's defaults, the calibration values as
// factors, the values saved for a restore, the lambda axis and the choice of
// calibration by window and controller.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calib/Calib_drive.h"
#include "calib/Calib_drive_factory.h"
#include "calib/Calib_drive_values.h"
#include "calib/Calib_saturate.h"
#include "calib_form_tree.h"

namespace {

// Gives empty bodies to start, stop and onSample and overrides nothing else, so that isDone,
// isFuelReached, multiplierFactor and abandon answer from the base class.
class Bare : public cDriveCalib {
public:
    Bare() : cDriveCalib(nullptr) {}
    void start() override {}
    void stop() override {}
    void onSample() override {}
};

// A device tree on firmware 1220000, where k is stored in thousandths, settled so that a test can
// tell its own changes from those of the setup.
class DriveValues : public ::testing::Test {
protected:
    DriveValues() {
        setFirmware(tree, 1220000);
        settle(tree);
    }
    cDevTarvos tree;
};

}  // namespace

TEST(DriveCalibBase, AFreshCalibrationIsNotDoneHasItsFuelAndNoFactor) {
    Bare calib;
    EXPECT_FALSE(calib.isDone());
    // True is the answer that keeps the runner's fuel timer quiet for a calibration that doesn't
    // wait for fuel.
    EXPECT_TRUE(calib.isFuelReached());
    EXPECT_EQ(calib.multiplierFactor(), 1.0f);
    calib.abandon();   // nothing to let go of
    EXPECT_FALSE(calib.isDone());
}

TEST(SaturatedTrunc, TruncatesTowardZeroAndHoldsToTheRange) {
    struct Case {
        double x;
        std::optional<int> asShort;
        std::optional<int> asUnsignedShort;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The value has to be held to the range before it is converted, since C++ leaves the
    // conversion of an out-of-range double undefined. So 1e9 gives 32767 as a short, while -0.9 is
    // cut to 0 and not to -1. Infinities go to the nearer limit, but not-a-number has no nearest
    // value and gives an empty result.
    const Case cases[] = {
        {699.99, 699, 699},   {-250.7, -250, 0},       {-0.9, 0, 0},
        {1e9, 32767, 65535},  {-1e9, -32768, 0},       {65535.9, 32767, 65535},
        {inf, 32767, 65535},  {-inf, -32768, 0},       {nan, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const auto s = saturatedTrunc<short>(c.x);
        const auto u = saturatedTrunc<unsigned short>(c.x);
        // Both results are widened to int, so one table can hold the expectations for the signed
        // and the unsigned type.
        EXPECT_EQ(s ? std::optional<int>(*s) : std::nullopt, c.asShort);
        EXPECT_EQ(u ? std::optional<int>(*u) : std::nullopt, c.asUnsignedShort);
    }
    // With explicit limits the range is theirs and not the type's: 12.9 is held to 10, -3.5 to 0,
    // and 7.99 inside the range is just cut to 7.
    EXPECT_EQ(saturatedTrunc<int>(12.9, 0, 10), 10);
    EXPECT_EQ(saturatedTrunc<int>(-3.5, 0, 10), 0);
    EXPECT_EQ(saturatedTrunc<int>(7.99, 0, 10), 7);
    EXPECT_EQ(saturatedTrunc<int>(nan, 0, 10), std::nullopt);
}

TEST_F(DriveValues, KFollowsItsNodesScaleOnBothSidesOf10900) {
    struct Case {
        unsigned firmware;
        float k;
        unsigned short raw;
    };
    // From 10900 on, raw is k x 1000, below it k x 1024, and the fraction is cut off: 0.7 gives
    // 699 on one side and 716 (from 716.8) on the other. Results outside the node are held to 0
    // and 65535, as for -1.0 and 100.0.
    const Case cases[] = {
        {10900, 1.0f, 1000},   {10900, 0.7f, 699},     // the float 0.7 lies below 0.7
        {1220000, 1.234f, 1233}, {10899, 1.0f, 1024},  {10899, 0.7f, 716},
        {10600, 2.5f, 2560},   {1220000, -1.0f, 0},    {1220000, 100.0f, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " on " << c.firmware);
        setFirmware(tree, c.firmware);
        setDriveK(tree, c.k);
        EXPECT_EQ(*tree.calib.autoCalib.k.value(), c.raw);
        EXPECT_TRUE(tree.changeEvent()->isSet());
        EXPECT_TRUE(writeRequested(tree).empty());   // found by comparing with the controller's image
    }
}

TEST_F(DriveValues, GetKReadsByTheScaleAndSetKOfItTruncates) {
    struct Case {
        unsigned firmware;
        unsigned short raw;
        float k;
        unsigned short rawAfterRoundTrip;
    };
    // A read followed by a write may lose one step on the 0.001 scale, as 1234 becomes 1233. The
    // 1/1024 scale is a power of two, so 1234 / 1024 is exact as a float and comes back as 1234.
    // Code that reads k and stores it unchanged can therefore still alter the node.
    const Case cases[] = {
        {1220000, 1234, 1.234f, 1233},   // raw x 0.001 as a float lies below 1.234: truncation loses one
        {10900, 1000, 1.0f, 1000},
        {10899, 1024, 1.0f, 1024},
        {10899, 1234, 1234.0f / 1024.0f, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " on " << c.firmware);
        setFirmware(tree, c.firmware);
        *tree.calib.autoCalib.k.value() = c.raw;
        // Setting the raw value by hand must not count as a change, or the check that a read
        // leaves the event unset would mean nothing.
        settle(tree);
        const float k = driveK(tree);
        EXPECT_EQ(k, c.k);
        EXPECT_FALSE(tree.changeEvent()->isSet());   // a read wakes nothing
        setDriveK(tree, k);
        EXPECT_EQ(*tree.calib.autoCalib.k.value(), c.rawAfterRoundTrip);
    }
}

TEST_F(DriveValues, KBTauAndBMaxTruncateTheirProducts) {
    auto& ac = tree.calib.autoCalib;
    // kB is stored in ten-thousandths, so 0.5 becomes 5000 and 7.0 would be 70000, which is held
    // to 65535. tau and bMax use thousandths.
    setDriveKB(tree, 0.5f);
    EXPECT_EQ(*ac.kB.value(), 5000);
    EXPECT_EQ(driveKB(tree), 0.5f);
    setDriveKB(tree, 7.0f);   // beyond the node: its limit
    EXPECT_EQ(*ac.kB.value(), 65535);

    setDriveTau(tree, -0.25f);
    EXPECT_EQ(*ac.tau.value(), -250);
    // tau is signed and is cut toward zero: 0.0017 makes 1.7 and is stored as 1, while -40.0 makes
    // -40000 and is held to -32768.
    setDriveTau(tree, 0.0017f);
    EXPECT_EQ(*ac.tau.value(), 1);
    setDriveTau(tree, -40.0f);
    EXPECT_EQ(*ac.tau.value(), -32768);

    *ac.bMax.value() = 4321;
    EXPECT_EQ(driveBMax(tree), 4.321f);
    setDriveBMax(tree, 2.5f);
    EXPECT_EQ(*ac.bMax.value(), 2500);
    EXPECT_TRUE(writeRequested(tree).empty());
}

TEST_F(DriveValues, NothingIsStoredForNotANumberOrABMaxNotAboveZero) {
    auto& ac = tree.calib.autoCalib;
    *ac.k.value() = 1111;
    *ac.kB.value() = 2222;
    *ac.tau.value() = 333;
    *ac.bMax.value() = 4444;
    // After this the change event is unset, so the last check shows that a refused value wakes
    // nobody, besides leaving the node alone.
    settle(tree);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    setDriveK(tree, nan);
    setDriveKB(tree, nan);
    setDriveTau(tree, nan);
    // bMax differs from k here: a negative k is stored as 0, but a bMax of zero or below isn't
    // stored at all and the old 4444 stays.
    for (float bMax : {0.0f, -1.0f, nan}) setDriveBMax(tree, bMax);
    EXPECT_EQ(*ac.k.value(), 1111);
    EXPECT_EQ(*ac.kB.value(), 2222);
    EXPECT_EQ(*ac.tau.value(), 333);
    EXPECT_EQ(*ac.bMax.value(), 4444);
    EXPECT_FALSE(tree.changeEvent()->isSet());
}

TEST_F(DriveValues, TheRestorePutsBackEveryNodeACalibrationMayWriteWithARequest) {
    auto& ac = tree.calib.autoCalib;
    // Fills every saved node from one base, with a different offset or step for most of them, so
    // values put back into the wrong node or cell would show. The two bases also differ in the
    // algorithm type, 10 % 7 being 3 and 100 % 7 being 2. The map is walked as 15 rows of 6.
    auto fill = [&](int base) {
        *ac.k.value() = static_cast<unsigned short>(base + 1);
        *ac.tau.value() = static_cast<short>(-base - 2);
        *ac.kB.value() = static_cast<unsigned short>(base + 3);
        *ac.bMax.value() = static_cast<unsigned short>(base + 4);
        for (int i = 0; i < 15; ++i) tree.calib.changeOver.pressOffTab.value()[i] = static_cast<unsigned char>(base + i);
        for (int i = 0; i < 41; ++i) tree.config.injector.injCharacteristic.value()[i] = static_cast<short>(base - i);
        *tree.config.injector.typeOfAlgorithm.value() = static_cast<unsigned char>(base % 7);
        for (int i = 0; i < 90; ++i) tree.calib.userMap.value()[i / 6][i % 6] = static_cast<unsigned char>(base + i);
    };
    fill(10);
    const sDriveCalibSaved saved = saveDriveCalibValues(tree);
    EXPECT_FALSE(tree.changeEvent()->isSet());
    fill(100);   // what a calibration wrote meanwhile
    // Makes sure the second fill really changed something, or the equality after the restore would
    // hold without any restore.
    EXPECT_NE(saveDriveCalibValues(tree), saved);

    restoreDriveCalibValues(tree, saved);
    EXPECT_EQ(saveDriveCalibValues(tree), saved);
    // Two values are worked out by hand from base 10, apart from the comparison of the structs:
    // tau is -10 - 2 = -12, and the last point of the characteristic is 10 - 40 = -30. A node left
    // out of the save itself would not show in the struct comparison.
    EXPECT_EQ(*ac.tau.value(), -12);
    EXPECT_EQ(tree.config.injector.injCharacteristic.value()[40], -30);
    EXPECT_TRUE(tree.changeEvent()->isSet());
    std::vector<std::string> requested = writeRequested(tree);
    // Sorted so that the check is about which nodes were requested and not about the order in
    // which the tree is walked.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"calib.autoCalib.bMax", "calib.autoCalib.k", "calib.autoCalib.kB",
                                                   "calib.autoCalib.tau", "calib.changeOver.pressOffTab",
                                                   "calib.userMap", "config.injector.injCharacteristic",
                                                   "config.injector.typeOfAlgorithm"}));
    // The enable masks are not among them: the calibration's stop owns them.
    EXPECT_EQ(tree.config.injector.enableMaskOnPet.getWriteRequest(), 0);
}

TEST(LambdaAxis, FollowsTheProbeType) {
    struct Case {
        unsigned type;
        double maximum, minimum;
    };
    // Types 3 and 4 are the ones whose axis doesn't begin at 0. Numbers such as 9 and 255 still
    // get an axis, from 0 to 5, so a controller's odd value doesn't leave the chart without a
    // range.
    const Case cases[] = {{0, 1, 0}, {1, 5, 0}, {2, 1, 0},  {3, 5, 1},  {4, 1.6, 0.8},
                          {5, 5, 0}, {6, 5, 0}, {9, 5, 0}, {255, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(lambdaAxisFor(c.type).maximum, c.maximum);
        EXPECT_EQ(lambdaAxisFor(c.type).minimum, c.minimum);
    }
}

TEST(DriveCalibKind, ByPageModeFirmwareAndThePetrolController) {
    using K = eDriveCalibKind;
    struct Case {
        bool chartPage;
        int mode;
        unsigned firmware;
        bool petEcu, feature;
        std::optional<K> kind;
    };
    // Mode 4 on the chart page decides before anything else. After that, firmware below 1100000
    // gives the obsolete kind, and from 1100000 on both the petrol controller and the feature are
    // needed. The OBD page gives mode 4 no meaning: on 10600 it leads to the obsolete kind, on
    // 1220000 without a petrol controller to none.
    const Case cases[] = {
        {true, 4, 10500, false, false, K::unified},   // mode 4 whatever the firmware
        {true, 4, 1220000, true, true, K::unified},
        {true, 2, 1099999, false, false, K::obsolete},
        {true, 0, 1100000, true, true, K::behemoth},
        {true, 3, 1100000, false, true, std::nullopt},   // no petrol controller: nothing starts
        {true, 2, 1100000, true, false, std::nullopt},   // the model lacks the calibration
        {false, 4, 1220000, false, false, std::nullopt},   // the OBD page has no unified run
        {false, 4, 10600, false, false, K::obsolete},
        {false, 1, 1220000, true, true, K::behemoth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chartPage << " mode " << c.mode << " fw " << c.firmware);
        // Everything the choice depends on is passed in, so the rows need no device or model; the
        // runner's own test covers the same choice with the globals in place.
        EXPECT_EQ(driveCalibKindFor(c.chartPage, c.mode, c.firmware, c.petEcu, c.feature), c.kind);
    }
}
