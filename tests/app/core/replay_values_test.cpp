// Storing a replayed record into the live tree's display branch.

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "app/core/App_sim_vis_daemon_values.h"
#include "device/Dev_tarvos.h"

TEST(ReplayValues, ConvertsToRawUnitsByTruncation) {
    cDevTarvos tree;
    sReplaySample s;
    s.currFuel = 2;
    s.rpm = 2450;
    s.tps = 1.96078f;          // 99.99978 V*51: 99, not 100
    s.petInjTime = 2.3f;       // 2300 us
    s.gasInjTime = 3.125f;
    s.gasPress = 1.5f;
    s.lambda = 0.5f;           // 25.5: 25
    s.railTemp = -5;           // two's complement byte 0xFB
    s.reducerTemp = 57.9f;     // toward zero: 57
    s.accuVoltage = 138;
    s.ecuTemp = -0.7f;         // toward zero: 0
    s.status1 = 0x81;
    storeReplaySample(tree, s);
    const cDisplay& d = tree.display;
    EXPECT_EQ(*d.currFuel.constValue(), 2);
    EXPECT_EQ(*d.rpm.constValue(), 2450);
    EXPECT_EQ(*d.tps.constValue(), 99);
    EXPECT_EQ(*d.petInjTime.constValue(), 2300);
    EXPECT_EQ(*d.gasInjTime.constValue(), 3125);
    EXPECT_EQ(*d.gasPress.constValue(), 150);
    EXPECT_EQ(*d.lambda.constValue(), 25);
    EXPECT_EQ(static_cast<std::uint8_t>(*d.railTemp.constValue()), 0xFB);
    EXPECT_EQ(*d.reducerTemp.constValue(), 57);
    EXPECT_EQ(*d.accuVoltage.constValue(), 138);
    EXPECT_EQ(*d.ecuTemp.constValue(), 0);
    EXPECT_EQ(*d.status1.constValue(), 0x81);
}

// The recorder doubles the pressure of sensor type 3.
TEST(ReplayValues, PressureHalvedForSensorTypeThree) {
    const std::pair<unsigned char, int> cases[] = {{0, 150}, {1, 150}, {2, 150}, {3, 75}, {4, 150}};
    for (const auto& [type, want] : cases) {
        cDevTarvos tree;
        *tree.config.pressSensor.sensorType.value() = type;
        sReplaySample s;
        s.gasPress = 1.5f;
        storeReplaySample(tree, s);
        EXPECT_EQ(*tree.display.gasPress.constValue(), want) << int(type);
    }
}

// Values outside a node's range keep their low bits, whatever their size.
TEST(ReplayValues, NodeWidthKeepsTheLowBits) {
    cDevTarvos tree;
    sReplaySample s;
    s.rpm = 70000;             // 0x11170: 0x1170
    s.currFuel = 300;          // 0x12C: 0x2C
    s.railTemp = 200;          // 0xC8 as a signed byte
    s.accuVoltage = -1;        // 0xFF
    s.status1 = 1e12f;         // far beyond 32 bits
    storeReplaySample(tree, s);
    EXPECT_EQ(*tree.display.rpm.constValue(), 0x1170);
    EXPECT_EQ(*tree.display.currFuel.constValue(), 0x2C);
    EXPECT_EQ(static_cast<std::uint8_t>(*tree.display.railTemp.constValue()), 0xC8);
    EXPECT_EQ(*tree.display.accuVoltage.constValue(), 0xFF);
    EXPECT_EQ(*tree.display.status1.constValue(), static_cast<std::uint8_t>(truncatedLowBits(1e12f)));
}

TEST(ReplayValues, TruncatedLowBits) {
    const std::pair<float, unsigned> cases[] = {
        {99.99978f, 99u}, {-5.0f, 0xFFFFFFFBu}, {-0.5f, 0u}, {0.9999f, 0u},
        {4294967296.0f, 0u}, {4294967296.0f * 3 + 65536, 65536u},
        {-4294967296.0f - 1024, 0xFFFFFC00u},
        {std::numeric_limits<float>::quiet_NaN(), 0u}, {std::numeric_limits<float>::infinity(), 0u},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(truncatedLowBits(v), want) << v;
    // 1e12 as a float is 0xE8_D4A5_0000: low 32 bits 0xD4A50000.
    EXPECT_EQ(truncatedLowBits(1e12f), 0xD4A50000u);
}

// Absent nodes get their values too: the replay does not depend on the
// firmware version last applied to the tree.
TEST(ReplayValues, StoredWhetherOrNotPresent) {
    cDevTarvos tree;
    tree.setVersion(1000000);
    ASSERT_FALSE(tree.display.status1.isPresent());
    sReplaySample s;
    s.status1 = 7;
    storeReplaySample(tree, s);
    EXPECT_EQ(*tree.display.status1.constValue(), 7);
}
