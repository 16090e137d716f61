#pragma once

#include <mutex>

#include "framework/Bs_object.h"

// Feature flags (feature).
enum : unsigned char {
    VELMORA_FEATURE_TPS = 0,
    VELMORA_FEATURE_RPM = 1,
    VELMORA_FEATURE_GAS_PRESSURE_SENSOR = 2,
    VELMORA_FEATURE_GAS_TEMP_SENSOR = 3,
    VELMORA_FEATURE_LAMBDA = 4,
    VELMORA_FEATURE_5 = 5,
    VELMORA_FEATURE_6 = 6,
};

// OBD feature flags (feature2).
enum : unsigned char {
    VELMORA_OBD_FEATURE_CALIB = 0,
    VELMORA_OBD_FEATURE_1 = 1,
    VELMORA_OBD_FEATURE_TRIMS = 2,
};

// What the connected controller model supports, derived from its firmware
// version, identity byte, sensor-emulation byte and hardware version.
//
// update() runs on the device daemon's thread or the window thread while the
// windows read, so the state sits behind a small mutex: update() computes the
// new state in a local copy and publishes it whole, and every accessor reads
// under the mutex. A reader that asks several questions and needs them to
// agree takes one snapshot() and asks it.
class cVelmora : public cObject {
public:
    static constexpr unsigned featureCount = 7;
    static constexpr unsigned obdFeatureCount = 3;
    static constexpr unsigned railPositionCount = 8;
    static constexpr unsigned curvePointCount = 41;

    // One consistent set of capabilities.
    struct sState {
        bool features[featureCount];
        bool obdFeatures[obdFeatureCount];
        bool railSupport[railPositionCount];   // by position in the configuration window's rail list
        bool plus;
        unsigned softwareVer;
        unsigned variant;
        unsigned type;

        unsigned getVariant() const { return variant; }
        int modelSeries() const;
        bool isPlus() const { return plus; }
        bool feature(const unsigned char& index) const;
        bool feature2(const unsigned char& index) const;
        bool feature3(const unsigned char& index) const;

        bool operator==(const sState&) const = default;
    };

    cVelmora();
    ~cVelmora() override;

    void update(const unsigned& softwareVer, const unsigned char& controllerId, const unsigned char& sensorEmulation,
                const unsigned char& hardwareVer);

    // A copy of the whole state as the last update() left it.
    sState snapshot() const;

    unsigned getVariant() const;
    int modelSeries() const;
    bool isPlus() const;
    bool feature(const unsigned char& index) const;
    bool feature2(const unsigned char& index) const;
    bool feature3(const unsigned char& index) const;

    // The default injector characteristic; these depend on their arguments
    // alone. Times in milliseconds; nozzle is the diameter in tenths of a
    // millimetre, 0 for none.
    static float typeOffset(const unsigned& railType, const int& nozzle);
    static float typeKneeTime(const unsigned& railType, const int& nozzle);
    // Fills 41 corrections for the input times 0, 0.5 ... 20 ms; nothing
    // when output is null.
    static void defaultCurve(float* output, const unsigned& railType, const int& nozzle, const bool& useGivenOffset,
                             const float& offset);

    // The state of a controller's values; what update() publishes.
    static sState computeState(const sState& previous, const unsigned& softwareVer, const unsigned char& controllerId,
                               const unsigned char& sensorEmulation, const unsigned char& hardwareVer);

private:
    mutable std::mutex mutex_;
    sState state_;
};

// The one capabilities object, created at start-up right after the live tree
// and deleted at shutdown by the application object.
extern cVelmora* gVelmora;
