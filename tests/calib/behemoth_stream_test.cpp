// The current-generation calibration over whole synthetic drives: the
// petrol controller's short-term trim swings in a triangle, the petrol time
// holds a level per half-cycle and the controller's gas time follows a known
// law, so stop() must find that law again.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "obd_drive_rig.h"

namespace {

using Calib = cBehemothDriveCalib;

// The law of the controller: (K x (1 + KB x) + OFF) ms at petrol time x.
constexpr double lawK = 1.2, lawKB = 0.02, lawOffset = 0.3;

class BehemothStream : public ::testing::Test {
protected:
    BehemothStream() {
        *rig.tree.config.pressSensor.sensorType.value() = 2;
        *rig.tree.display.gasPress.value() = 100;   // 2.0 bar absolute
        *rig.tree.config.engine.pgNom.value() = 100;
        *rig.tree.calib.autoCalib.k.value() = 1000;
        *rig.tree.calib.autoCalib.kB.value() = 50;
        *rig.tree.calib.autoCalib.tau.value() = -20;
        settle(rig.tree);
    }

    // Half-cycle s holds petBase levels[s]; the petrol time carries the
    // half-cycle's mean trims, the gas time the law at the petBase the
    // calibration will see (whole microseconds both).
    void drive(const sTrimTriangle& tri, const std::vector<double>& levels, std::function<float(long)> longTrim) {
        rig.stream = [=, this](long t) {
            const long s = tri.halfCycleOf(t);
            const long level = s < 0 ? 0 : std::min<long>(s, static_cast<long>(levels.size()) - 1);
            const float longPct = longTrim(s);
            rig.trims(tri.at(t), longPct);
            const double c = 1.0 + (s < 0 ? 0.0 : tri.meanOf(s)) * 0.01 + longPct * 0.01;
            const long petUs = std::lround(levels[level] * c * 1000);
            const double x = petUs * 0.001 / c;
            *rig.tree.display.petInjTime.value() = static_cast<unsigned short>(petUs);
            *rig.tree.display.gasInjTime.value() =
                static_cast<unsigned short>(std::lround((lawK * x * (1 + lawKB * x) + lawOffset) * 1000));
        };
        rig.started();
        while (rig.ticks <= tri.endOf(static_cast<long>(levels.size()) - 1)) rig.tick();
    }

    sObdDriveRig<Calib> rig{1220000};
};

// Bins 3 to 12, six levels each.
std::vector<double> sweep(int perBin) {
    std::vector<double> levels;
    for (int b = 3; b <= 12; ++b) {
        for (int i = 0; i < perBin; ++i) levels.push_back(b + 0.2 + 0.1 * i);
    }
    return levels;
}

}  // namespace

TEST_F(BehemothStream, AFullDriveFindsKKBAndTheOffsetAgain) {
    const std::vector<double> levels = sweep(6);
    drive(sTrimTriangle{2.0, 8}, levels, [](long) { return 3.0f; });
    Calib& c = *rig.calib;
    ASSERT_EQ(c.points.size(), levels.size());
    for (int b = 3; b <= 12; ++b) EXPECT_EQ(c.binCounts[b], 6.0f) << b;
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "60");
    c.stop();
    EXPECT_NEAR(*rig.tree.calib.autoCalib.k.value(), 1200, 1);
    const unsigned kB = *rig.tree.calib.autoCalib.kB.value();
    EXPECT_TRUE(kB >= 198 && kB <= 201) << kB;
    EXPECT_NEAR(*rig.tree.calib.autoCalib.tau.value(), 150, 1);
    EXPECT_EQ(rig.tree.calib.userMap.value()[7][3], 100);
}

TEST_F(BehemothStream, ADriveOf49PointsWritesNothing) {
    std::vector<double> levels = sweep(5);
    levels.resize(49);
    rig.tree.calib.userMap.value()[0][0] = 80;
    drive(sTrimTriangle{2.0, 8}, levels, [](long) { return 3.0f; });
    ASSERT_EQ(rig.calib->points.size(), 49u);
    rig.calib->stop();
    EXPECT_EQ(*rig.tree.calib.autoCalib.k.value(), 1000);
    EXPECT_EQ(*rig.tree.calib.autoCalib.kB.value(), 50);
    EXPECT_EQ(*rig.tree.calib.autoCalib.tau.value(), -20);
    EXPECT_EQ(rig.tree.calib.userMap.value()[0][0], 80);
    EXPECT_TRUE(writeRequested(rig.tree).empty());
}

TEST_F(BehemothStream, APetBaseOfExactly15MsIsKeptButNotBinned) {
    // Half-cycles of two samples; the long-term trim cancels the short one's
    // mean, so the petrol time is the petBase to the bit.
    const sTrimTriangle tri{2.0, 2};
    drive(tri, {15.0, 14.5, 15.0, 6.0}, [tri](long s) { return s < 0 ? 0.0f : static_cast<float>(-tri.meanOf(s)); });
    Calib& c = *rig.calib;
    ASSERT_EQ(c.points.size(), 4u);
    EXPECT_EQ(c.points[0].petBase, 15.0f);
    EXPECT_EQ(c.binCounts[14], 1.0f);
    EXPECT_EQ(c.binCounts[6], 1.0f);
    float total = 0;
    for (float n : c.binCounts) total += n;
    EXPECT_EQ(total, 2.0f);
    EXPECT_EQ(rig.view.labels[eDriveLabel::PointCountLL], "2");
}
