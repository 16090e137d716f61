// The unified calibration's sample record: the full-load time and the
// manifold estimate, the absolute gas pressure, the load, the pressure map,
// the injector curve, the density factor and the lambda state.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "unified_rig.h"

namespace {

class UnifiedSampling : public ::testing::Test {
protected:
    void SetUp() override { rig.make(); }
    cUnifiedDriveCalib::sSnapshot sample() { return *rig.calib->takeSnapshot(); }

    sUnifiedRig rig;
    cDevTarvos& tree = rig.tree;
};

}  // namespace

TEST_F(UnifiedSampling, TheFullLoadTimeAndTheManifoldEstimate) {
    struct Case {
        const char* what;
        unsigned bMax;
        unsigned engineType;
        unsigned petUs;
        float manifold;
    };
    // rpm 0: the turbo law is 1.83 x c / t + 0.1, the atmospheric 1.22 x c / t + 0.07.
    const Case cases[] = {
        {"bMax 0 is 15 ms", 0, 1, 2000, float(1.83 * 2 / 15 + 0.1)},
        {"5 ms is held at 8", 5000, 1, 2000, float(1.83 * 2 / 8 + 0.1)},
        {"25 ms is held at 20", 25000, 1, 2000, float(1.83 * 2 / 20 + 0.1)},
        {"turbo at full load: 1.93 held at 1.5", 0, 1, 15000, 1.5f},
        {"atmospheric at full load: 1.29 held at 1.0", 0, 0, 15000, 1.0f},
        {"no petrol time: 0.2 on a turbo", 0, 1, 0, 0.2f},
        {"no petrol time: 0.2 atmospheric", 0, 0, 0, 0.2f},
    };
    *tree.config.pressSensor.sensorType.value() = 7;
    // In a drive phase the estimate stays (the idle phases replace it by 0.325).
    rig.calib->phase = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *tree.calib.autoCalib.bMax.value() = c.bMax;
        *tree.config.engine.engineType.value() = c.engineType;
        *tree.display.rpm.value() = 0;
        *tree.display.petInjTime.value() = c.petUs;
        EXPECT_NEAR(sample().manifoldPress, c.manifold, 1e-5);
    }
}

TEST_F(UnifiedSampling, TrimsCorrectThePetrolTimeOfTheEstimate) {
    // A trim sum of -1 would divide by 0: the time is taken as it is.
    rig.calib->phase = 6;
    rig.ecu.setHasShortTrim(true);
    rig.ecu.setShortTrim(-100);
    *tree.display.petInjTime.value() = 3000;
    const auto s = sample();
    EXPECT_FLOAT_EQ(s.trimSum, -1.0f);
    EXPECT_NEAR(s.manifoldPress, 1.22 * 3 / 15 + 0.07, 1e-5);
    rig.ecu.setShortTrim(25);
    EXPECT_NEAR(sample().manifoldPress, 1.22 * 3 / 1.25 / 15 + 0.07, 1e-5);
}

TEST_F(UnifiedSampling, GasPressureByTheSensorType) {
    struct Case {
        unsigned type;
        bool idleOnly;
        float gasPress;
        float manifold;
    };
    // rpm 0, no petrol time: the manifold estimate is 0.2 before the idle phases set 0.325.
    const Case cases[] = {
        {0, false, 1.2f + 0.2f, 0.325f},
        {1, false, 1.2f + 0.2f, 0.325f},
        {2, false, 2.2f, 0.325f},
        {3, false, 2.4f, 0.325f},
        {7, false, 1.2f, 0.325f},
        {3, true, 1.325f, 0.325f},   // without a pressure sensor: the pressure above 0.325
    };
    *tree.display.gasPress.value() = 120;
    *tree.display.petInjTime.value() = 0;
    rig.calib->pressure = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        *tree.config.pressSensor.sensorType.value() = c.type;
        rig.calib->idleOnly = c.idleOnly;
        const auto s = sample();
        EXPECT_NEAR(s.gasPress, c.gasPress, 1e-6);
        EXPECT_FLOAT_EQ(s.manifoldPress, c.manifold);
        EXPECT_NEAR(s.load, 15.5907, 1e-3);   // the idle law at 0.325 bar
    }
}

TEST_F(UnifiedSampling, DriveLoadFromTheGasPressureNeverNotANumber) {
    rig.calib->phase = 7;
    rig.calib->pressure = 1.2f;
    *tree.config.pressSensor.sensorType.value() = 2;
    *tree.display.gasPress.value() = 100;   // 2.0 bar: 0.8 above the pressure
    EXPECT_NEAR(sample().load, (std::pow(0.8, 1.6) * 0.7 + 0.04) * 100, 1e-3);
    *tree.display.gasPress.value() = 10;    // 1.1 bar, below the pressure: no power, x = 0
    const auto s = sample();
    EXPECT_FLOAT_EQ(s.load, 4.0f);
    EXPECT_FALSE(std::isnan(s.gasTimeRef));
    EXPECT_FALSE(std::isnan(s.densityFactor));
}

TEST_F(UnifiedSampling, ReducerTemperatureIsLoweredInTheDrivePhases) {
    *tree.display.reducerTemp.value() = 40;
    for (int phase : {1, 5, 6, 11}) {
        rig.calib->phase = phase;
        EXPECT_FLOAT_EQ(sample().reducerTemp, phase >= 6 ? 19.0f : 40.0f) << phase;
    }
}

TEST_F(UnifiedSampling, ThePressureMapCellAndItsFactor) {
    // Atmospheric at rpm 0: 1.22 x 5.902 / 15 + 0.07 = 0.55 bar; the sensor
    // against the manifold adds it to 1.25 bar, 1.8 absolute.
    *tree.config.engine.engineType.value() = 0;
    *tree.config.pressSensor.sensorType.value() = 0;
    *tree.display.rpm.value() = 0;
    *tree.display.petInjTime.value() = 5902;
    *tree.display.gasPress.value() = 125;
    rig.ecu.setHasShortTrim(false);
    auto* map = tree.calib.psiMap.value();
    for (int r = 0; r < 14; ++r) {
        for (int c = 0; c < 11; ++c) map[r][c] = 2000;   // every other cell would show
    }
    // Outside the idle phases of an OBD-less run the manifold stays the estimate.
    rig.calib->phase = 6;
    rig.calib->pressure = 0.1f;
    for (const auto& [entry, factor] : {std::pair{999u, 1.0f}, {1000u, 1.0f}, {1250u, 1.25f}}) {
        map[3][7] = static_cast<unsigned short>(entry);
        const auto s = sample();
        EXPECT_NEAR(s.manifoldPress, 0.55f, 1e-4);
        EXPECT_NEAR(s.gasPress, 1.8f, 1e-4);
        EXPECT_FLOAT_EQ(s.pressFactor, factor) << entry;
    }
}

TEST_F(UnifiedSampling, TheInjectorCurvePosition) {
    for (int j = 0; j <= 200; ++j) rig.calib->injCurve[j] = static_cast<float>(j * j) * 0.001f;
    const auto& curve = rig.calib->injCurve;
    struct Case {
        const char* what;
        unsigned gasUs;
        float tauMs;
        float curveTime;
    };
    const Case cases[] = {
        {"beyond the end: the last entry", 25000, 0.0f, curve[200]},
        {"a quarter of the way", 1225, 0.0f, curve[12] + (curve[13] - curve[12]) * 0.25f},
        {"before the start: extrapolated", 0, 0.05f, curve[0] - (curve[1] - curve[0]) * 0.5f},
        // The offset counts in the curve's 0.1 ms steps: 5000 us less 0.5 ms is position 45.
        {"the offset in steps", 5000, 0.5f, curve[45]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.calib->tauMs = c.tauMs;
        *tree.display.gasInjTime.value() = c.gasUs;
        const auto s = sample();
        EXPECT_NEAR(s.curveTime, c.curveTime, 1e-5);
        EXPECT_NEAR(s.gasTimeNet, c.gasUs * 0.001f - c.curveTime, 1e-5);
    }
}

TEST_F(UnifiedSampling, DensityFactorAndReferenceGasTime) {
    *tree.config.pressSensor.sensorType.value() = 2;
    *tree.display.reducerTemp.value() = 60;
    *tree.display.gasPress.value() = 100;   // 2.0 bar
    *tree.display.gasInjTime.value() = 6000;
    rig.calib->tauMs = 1.0f;
    auto s = sample();
    EXPECT_EQ(s.densityFactor, 1.0f);
    EXPECT_FLOAT_EQ(s.gasTimeRef, 5.0f);
    // Gas pressure 0 or below in bar: 2.0 is used.
    *tree.config.pressSensor.sensorType.value() = 7;
    *tree.display.gasPress.value() = 0;
    EXPECT_EQ(sample().densityFactor, 1.0f);
    *tree.config.pressSensor.sensorType.value() = 2;
    *tree.display.gasPress.value() = 0;   // 1.0 bar: twice the factor
    EXPECT_NEAR(sample().densityFactor, 2.0f, 1e-6);
}

TEST_F(UnifiedSampling, LambdaStateAndVolts) {
    struct Case {
        unsigned type;
        unsigned raw;
        int useLambda;
        int state;
        float volts;
    };
    const Case cases[] = {
        {4, 62, 0, 1, 62 / 51.0f},    // (1.216 - 0.8) / 0.8 = 0.52
        {4, 61, 0, -1, 61 / 51.0f},   // 0.495
        {0, 30, 0, 1, 30 / 51.0f},
        {2, 30, 0, -1, 30 / 51.0f},
        {1, 200, 0, 1, 200 / 51.0f},
        {3, 200, 0, -1, 200 / 51.0f},
        {5, 62, 0, 0, 0.0f},          // wide-band
        {6, 62, 0, 0, 0.0f},          // no probe
        {4, 62, 1, 0, 62 / 51.0f},    // "Don't use": no state, the volts still shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.raw));
        *tree.config.lambdaSensor.type.value() = c.type;
        *tree.display.lambda.value() = c.raw;
        rig.view.useLambda = c.useLambda;
        const auto s = sample();
        EXPECT_EQ(s.lambdaState, c.state);
        EXPECT_FLOAT_EQ(s.lambdaVolts, c.volts);
    }
}

TEST_F(UnifiedSampling, TheRingKeepsThreeHundredAndReturnsTheNewest) {
    for (int i = 1; i <= 301; ++i) {
        *tree.display.rpm.value() = i;
        const auto* s = rig.calib->takeSnapshot();
        ASSERT_EQ(s, rig.calib->ring.get(0));
        ASSERT_EQ(s->rpm, i);
    }
    EXPECT_EQ(rig.calib->ring.get(299)->rpm, 2);
    EXPECT_EQ(tree.getWriteRequest(), 0);   // sampling writes nothing
}
