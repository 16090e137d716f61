#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_velmora.h"

namespace {

// The flags of a state as digits: features, OBD features, rails by list
// position, plus. "1111111 100 11111111 0" is a fresh object.
std::string flagsOf(const cVelmora::sState& s) {
    std::string text;
    for (bool f : s.features) text += f ? '1' : '0';
    text += ' ';
    for (bool f : s.obdFeatures) text += f ? '1' : '0';
    text += ' ';
    for (bool f : s.railSupport) text += f ? '1' : '0';
    text += ' ';
    text += s.plus ? '1' : '0';
    return text;
}

// The same flags read only through the public accessors.
std::string flagsThroughAccessors(const cVelmora& v) {
    static constexpr unsigned char feature3IndexOfPosition[] = {0, 1, 2, 3, 6, 5, 4, 7};
    std::string text;
    for (unsigned char i = 0; i < 7; ++i) text += v.feature(i) ? '1' : '0';
    text += ' ';
    for (unsigned char i = 0; i < 3; ++i) text += v.feature2(i) ? '1' : '0';
    text += ' ';
    for (unsigned char index : feature3IndexOfPosition) text += v.feature3(index) ? '1' : '0';
    text += ' ';
    text += v.isPlus() ? '1' : '0';
    return text;
}

const std::string freshFlags = "1111111 100 11111111 0";
const std::string oldFirmwareFlags = "1111111 100 11111000 0";

}  // namespace

TEST(Velmora, AFreshObjectSupportsEverythingButTheOptionalObdFlags) {
    cVelmora v;
    EXPECT_EQ(flagsOf(v.snapshot()), freshFlags);
    EXPECT_EQ(flagsThroughAccessors(v), freshFlags);
    // Before the first update: no extra cylinder entries, the oldest series.
    EXPECT_EQ(v.getVariant(), 0u);
    EXPECT_EQ(v.modelSeries(), 5);
}

TEST(Velmora, IdentityByteSplitsIntoVariantAndTypeWithFifteenMapped) {
    struct Case {
        unsigned char id;
        unsigned variant;
        unsigned type;
    };
    const Case cases[] = {
        {0xFF, 4, 0}, {0x7F, 4, 7}, {0x0F, 4, 0}, {0xF2, 2, 0}, {0x34, 4, 3},
        {0x83, 3, 8}, {0xE1, 1, 14}, {0x0E, 14, 0}, {0x00, 0, 0},
    };
    for (unsigned fw : {10600u, 1220000u}) {
        for (const Case& c : cases) {
            cVelmora v;
            v.update(fw, c.id, 0, 0);
            const cVelmora::sState s = v.snapshot();
            EXPECT_EQ(s.variant, c.variant) << std::hex << int(c.id);
            EXPECT_EQ(v.getVariant(), c.variant) << std::hex << int(c.id);
            EXPECT_EQ(s.type, c.type) << std::hex << int(c.id);
            EXPECT_EQ(s.softwareVer, fw);
        }
    }
}

TEST(Velmora, FirmwareBelow1200000GivesTheOldSetWhateverTheType) {
    for (unsigned fw : {0u, 10600u, 1101336u, 1199999u}) {
        for (unsigned type = 0; type < 16; ++type) {
            for (unsigned char hw : {0, 3, 4, 255}) {
                cVelmora v;
                v.update(fw, static_cast<unsigned char>(type << 4 | 2), 0x08, hw);
                EXPECT_EQ(flagsOf(v.snapshot()), oldFirmwareFlags) << fw << " type " << type << " hw " << int(hw);
                EXPECT_EQ(flagsThroughAccessors(v), oldFirmwareFlags);
            }
        }
    }
}

TEST(Velmora, OldFirmwareLeavesTheTrimsFlagAsAnEarlierUpdateSetIt) {
    cVelmora v;
    v.update(1220000, 0x00, 0, 0);   // type 0 sets the trims flag
    ASSERT_TRUE(v.feature2(VELMORA_OBD_FEATURE_TRIMS));
    v.update(1199999, 0x00, 0, 0);
    EXPECT_TRUE(v.feature2(VELMORA_OBD_FEATURE_TRIMS));
    EXPECT_EQ(flagsOf(v.snapshot()), "1111111 101 11111000 0");

    v.update(1220000, 0x30, 0, 0);   // type 3 clears it
    v.update(1000000, 0x00, 0, 0);
    EXPECT_FALSE(v.feature2(VELMORA_OBD_FEATURE_TRIMS));
}

TEST(Velmora, NewFirmwareTypesSetTheirWholeColumn) {
    // P: bit 3 of the sensor emulation clear; H: hardware version 4 or more.
    struct Case {
        unsigned firmware;
        unsigned char id;
        unsigned char sensorEmulation;
        unsigned char hardwareVer;
        const char* flags;
        int series;
    };
    const Case cases[] = {
        {1200000, 0x00, 0x00, 0, "1111111 111 11111001 0", 6},
        {1200000, 0x00, 0x08, 0, "1101111 111 11111001 0", 6},
        {1220000, 0xF4, 0xF7, 9, "1111111 111 11111001 0", 6},   // type 15 reads as 0
        {1220000, 0x31, 0x00, 7, "0111100 010 00100000 0", 3},
        {1220000, 0x31, 0x08, 7, "0101100 010 00100000 0", 3},
        {1220000, 0x44, 0x00, 3, "0110101 010 11100000 0", 4},
        {1220000, 0x44, 0x00, 4, "0110101 111 11110000 1", 4},
        {1220000, 0x44, 0x08, 255, "0100101 111 11110000 1", 4},
        {1210000, 0x74, 0x08, 0, "0100111 111 11111101 0", 7},
        {1210000, 0x74, 0x00, 0, "0110111 111 11111101 0", 7},
        {1220000, 0x84, 0x00, 0, "0111111 111 11111111 0", 8},
        {1220000, 0x84, 0x08, 4, "0101111 111 11111111 0", 8},
    };
    for (const Case& c : cases) {
        cVelmora v;
        v.update(c.firmware, c.id, c.sensorEmulation, c.hardwareVer);
        SCOPED_TRACE(::testing::Message() << c.firmware << " id " << std::hex << int(c.id) << " emu " << int(c.sensorEmulation)
                                          << " hw " << std::dec << int(c.hardwareVer));
        EXPECT_EQ(flagsOf(v.snapshot()), c.flags);
        EXPECT_EQ(flagsThroughAccessors(v), c.flags);
        EXPECT_EQ(v.modelSeries(), c.series);
    }
}

TEST(Velmora, TypesWithoutAColumnKeepEveryFlagButClearPlus) {
    for (unsigned type : {1u, 2u, 5u, 6u, 9u, 10u, 11u, 12u, 13u, 14u}) {
        cVelmora v;
        v.update(1220000, 0x44, 0x00, 4);   // type 4 on new hardware: a Plus model
        const std::string before = flagsOf(v.snapshot());
        ASSERT_TRUE(v.isPlus());
        v.update(1220000, static_cast<unsigned char>(type << 4 | 3), 0x08, 0);
        std::string expected = before;
        expected.back() = '0';
        EXPECT_EQ(flagsOf(v.snapshot()), expected) << "type " << type;
        EXPECT_FALSE(v.isPlus());
        EXPECT_EQ(v.getVariant(), 3u);
        EXPECT_EQ(v.modelSeries(), static_cast<int>(type));
    }
    // A fresh object keeps its constructed flags.
    cVelmora fresh;
    fresh.update(1220000, 0x50, 0x08, 0);
    EXPECT_EQ(flagsOf(fresh.snapshot()), freshFlags);
    EXPECT_EQ(fresh.modelSeries(), 5);
}

TEST(Velmora, ModelSeriesFollowsFirmwareThenType) {
    struct Case {
        unsigned firmware;
        unsigned char id;
        int series;
    };
    const Case cases[] = {
        {1099999, 0x80, 5}, {1100000, 0x80, 6}, {1199999, 0x80, 6}, {1200000, 0x00, 6},
        {1200000, 0x80, 8}, {1200000, 0xF0, 6}, {1220000, 0x30, 3}, {1220000, 0xE0, 14},
    };
    for (const Case& c : cases) {
        cVelmora v;
        v.update(c.firmware, c.id, 0, 0);
        EXPECT_EQ(v.modelSeries(), c.series) << c.firmware << " id " << std::hex << int(c.id);
    }
}

TEST(Velmora, IndexesOutsideTheTablesAreFalseAndRailIndexesFourAndSixSwap) {
    cVelmora v;
    for (unsigned char i : {7, 8, 100, 255}) EXPECT_FALSE(v.feature(i)) << int(i);
    for (unsigned char i : {3, 4, 255}) EXPECT_FALSE(v.feature2(i)) << int(i);
    for (unsigned char i : {8, 9, 255}) EXPECT_FALSE(v.feature3(i)) << int(i);

    // Type 7: Valtek 3 (position 4) offered, Keihin (position 6) not.
    v.update(1220000, 0x70, 0, 0);
    EXPECT_TRUE(v.feature3(6));    // rail code 6 lives at position 4
    EXPECT_FALSE(v.feature3(4));   // rail code 4 lives at position 6
    EXPECT_TRUE(v.feature3(5));
    // Old firmware: Valtek 1, Keihin and Magic are not offered.
    v.update(1199999, 0x70, 0, 0);
    EXPECT_TRUE(v.feature3(6));
    EXPECT_FALSE(v.feature3(4));
    EXPECT_FALSE(v.feature3(5));
    EXPECT_FALSE(v.feature3(7));
}

TEST(Velmora, TypeOffsetByRailAndNozzle) {
    struct Row {
        std::vector<unsigned> rails;
        float byNozzle[5];   // nozzle 16, 18, 20, 21, other
    };
    const Row rows[] = {
        {{0, 1}, {-0.3f, -0.3f, -0.3f, -2.0f, -0.3f}},
        {{2}, {-1.6f, -1.4f, -1.2f, -1.0f, -1.0f}},
        {{3}, {-3.3f, -3.1f, -3.0f, -2.7f, -2.7f}},
        {{4, 6}, {-2.0f, -2.0f, -2.0f, -2.0f, -2.0f}},
        {{5}, {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}},
        {{7}, {-1.3f, -1.1f, -0.9f, -0.5f, -0.5f}},
        {{8, 9, 255, 0xFFFFFFFFu}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    const int nozzles[] = {16, 18, 20, 21};
    for (const Row& row : rows) {
        for (unsigned rail : row.rails) {
            for (int n = 0; n < 4; ++n) {
                EXPECT_EQ(cVelmora::typeOffset(rail, nozzles[n]), row.byNozzle[n]) << rail << "/" << nozzles[n];
            }
            for (int other : {0, 1, 15, 17, 19, 22, 40, -16, 116}) {
                EXPECT_EQ(cVelmora::typeOffset(rail, other), row.byNozzle[4]) << rail << "/" << other;
            }
        }
    }
}

TEST(Velmora, KneeTimeDependsOnTheRailAlone) {
    const float knees[] = {2.0f, 2.0f, 4.5f, 3.5f, 2.5f, 4.0f, 3.0f, 3.0f, 0.0f, 0.0f};
    for (unsigned rail = 0; rail < 10; ++rail) {
        for (int nozzle : {0, 16, 18, 20, 21, 99}) {
            EXPECT_EQ(cVelmora::typeKneeTime(rail, nozzle), knees[rail]) << rail << "/" << nozzle;
        }
    }
    EXPECT_EQ(cVelmora::typeKneeTime(0xFFFFFFFFu, 16), 0.0f);
}

TEST(Velmora, DefaultCurveMatchesTheReferencePointsInSinglePrecision) {
    float c[41];

    // Rail 0, nozzle 21: offset -2.0, knee 2.0.
    cVelmora::defaultCurve(c, 0, 21, false, 123.0f);
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(c[i], 0.0f) << i;
    EXPECT_NEAR(c[3], -0.3333f, 5e-5);
    EXPECT_NEAR(c[4], -0.6667f, 5e-5);
    EXPECT_NEAR(c[7], -1.6667f, 5e-5);
    for (int i = 8; i <= 40; ++i) EXPECT_EQ(c[i], -2.0f) << i;
    // Each step rounded to float, not carried in double.
    EXPECT_EQ(c[3], -0x1.555558p-2f);

    // Rail 2, nozzle 18: offset -1.4, knee 4.5.
    cVelmora::defaultCurve(c, 2, 18, false, 0.0f);
    EXPECT_NEAR(c[3], -0.1429f, 5e-5);
    EXPECT_NEAR(c[11], -1.2857f, 5e-5);
    for (int i = 12; i <= 40; ++i) EXPECT_NEAR(c[i], -1.4f, 1e-6) << i;
    EXPECT_EQ(c[3], -0x1.24925p-3f);
    EXPECT_EQ(c[11], -0x1.49249p+0f);
    EXPECT_EQ(c[12], -0x1.666668p+0f);
    EXPECT_EQ(c[40], -0x1.66666p+0f);

    // Rail codes 8 and above: no correction anywhere.
    for (unsigned rail : {8u, 200u}) {
        std::fill(std::begin(c), std::end(c), 9.0f);
        cVelmora::defaultCurve(c, rail, 16, false, 0.0f);
        for (int i = 0; i <= 40; ++i) EXPECT_EQ(c[i], 0.0f) << rail << " " << i;
    }
}

TEST(Velmora, DefaultCurveUsesTheGivenOffsetOnlyWhenAskedTo) {
    float given[41];
    float typed[41];
    // Rail 0, nozzle 21 has offset -2.0 of its own; given -2.0 must match it.
    cVelmora::defaultCurve(given, 0, 16, true, -2.0f);
    cVelmora::defaultCurve(typed, 0, 21, false, 5.0f);
    for (int i = 0; i <= 40; ++i) EXPECT_EQ(given[i], typed[i]) << i;

    // Knee minus offset equal to 1 ms: the line has no run, v stays t + O.
    cVelmora::defaultCurve(given, 0, 16, true, 1.0f);
    for (int i = 0; i <= 40; ++i) EXPECT_EQ(given[i], 1.0f) << i;
}

TEST(Velmora, DefaultCurveWithoutOutputWritesNothing) {
    cVelmora::defaultCurve(nullptr, 0, 21, false, 0.0f);
    SUCCEED();
}

TEST(Velmora, UpdatePublishesWhatComputeStateGives) {
    cVelmora v;
    const cVelmora::sState start = v.snapshot();
    const cVelmora::sState expected = cVelmora::computeState(start, 1220000, 0x44, 0x08, 4);
    v.update(1220000, 0x44, 0x08, 4);
    EXPECT_EQ(v.snapshot(), expected);
}

TEST(Velmora, TheGlobalIsLeftToTheApplication) { EXPECT_EQ(gVelmora, nullptr); }

// A reader racing update() sees one whole state or another, never a mixture.
TEST(VelmoraThreads, ReadersNeverSeeAHalfUpdatedObject) {
    struct Update {
        unsigned firmware;
        unsigned char id, sensorEmulation, hardwareVer;
    };
    // Every column sets all its flags, so the state after each update does
    // not depend on the one before it (the trims flag is set by all three).
    const Update updates[] = {
        {1220000, 0x00, 0x00, 0},   // type 0: nearly all on
        {1220000, 0x31, 0x08, 0},   // type 3: nearly all off
        {1220000, 0x4F, 0x00, 4},   // type 4, Plus
    };
    std::vector<cVelmora::sState> allowed;
    {
        cVelmora probe;
        allowed.push_back(probe.snapshot());
        for (const Update& u : updates) {
            cVelmora one;
            one.update(u.firmware, u.id, u.sensorEmulation, u.hardwareVer);
            allowed.push_back(one.snapshot());
        }
    }

    cVelmora v;
    std::atomic<bool> writing{true};
    std::atomic<int> readersStarted{0};
    std::atomic<long> mixtures{0};
    std::atomic<long> reads{0};
    auto reader = [&] {
        ++readersStarted;
        long seen = 0;
        while (writing.load() || seen < 100) {
            const cVelmora::sState s = v.snapshot();
            bool known = false;
            for (const cVelmora::sState& a : allowed) known = known || s == a;
            if (!known) ++mixtures;
            // The single-answer accessors must be safe on their own too.
            (void)v.feature(VELMORA_FEATURE_TPS);
            (void)v.feature3(4);
            (void)v.modelSeries();
            ++seen;
        }
        reads += seen;
    };
    std::thread r1(reader);
    std::thread r2(reader);
    while (readersStarted.load() < 2) std::this_thread::yield();
    for (int round = 0; round < 100000; ++round) {
        const Update& u = updates[round % 3];
        v.update(u.firmware, u.id, u.sensorEmulation, u.hardwareVer);
    }
    writing = false;
    r1.join();
    r2.join();
    EXPECT_EQ(mixtures.load(), 0);
    EXPECT_GE(reads.load(), 200);
}

TEST(VelmoraThreads, UpdatesFromTwoThreadsEachStartFromAWholeState) {
    // The daemon and a window both update; each result must be a state one
    // of them computed from a whole previous state.
    cVelmora v;
    std::thread daemon([&] {
        for (int i = 0; i < 2000; ++i) v.update(1220000, 0x44, 0x00, 4);
    });
    std::thread window([&] {
        for (int i = 0; i < 2000; ++i) v.update(1220000, 0x52, 0x08, 0);   // type 5 keeps the flags
    });
    daemon.join();
    window.join();
    const cVelmora::sState s = v.snapshot();
    // Type 5 after type 4 keeps type 4's flags without Plus; type 4 last is Plus.
    if (s.type == 4) {
        EXPECT_EQ(flagsOf(s), "0110101 111 11110000 1");
    } else {
        EXPECT_EQ(s.type, 5u);
        EXPECT_EQ(flagsOf(s), "0110101 111 11110000 0");
    }
}
