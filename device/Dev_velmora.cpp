/*
 * Works out which features a controller offers and supplies default correction curves for its gas
 * injectors. update turns the firmware version, controller id, sensor byte and hardware version
 * into a new state, building on the previous one. The state is shared between threads under a
 * mutex, and the query methods answer from a copy taken by snapshot. The curve functions stand
 * apart: they use only their arguments and constant tables.
 */
#include "device/Dev_velmora.h"

#include <algorithm>
#include <iterator>

// Null at start, so it may be dereferenced only once an object has been assigned.
cVelmora* gVelmora = nullptr;

namespace {

constexpr unsigned firstNewFirmware = 1200000;

// One column of the capability tables: a hardware type on new firmware.
struct sTypeColumn {
    unsigned type;
    bool features[cVelmora::featureCount];   // index 2 is replaced by P
    // H means hardwareVer of 4 or more, and P above means that the pressure sensor is connected;
    // computeState works out both.
    bool obdCalib;                           // OBD 0; H where hardware decides
    bool obdTrims;                           // OBD 2; H where hardware decides
    bool plus;                               // H where hardware decides
    bool railSupport[cVelmora::railPositionCount];
    bool hardwareDecides;                    // type 4: OBD 0, OBD 2, plus and rail 3 follow H
};

// Types 1, 2, 5, 6 and 9 to 14 have no row. The last list in a row goes by rail position, not by
// feature3 index.
constexpr sTypeColumn typeColumns[] = {
    {0, {1, 1, 0, 1, 1, 1, 1}, true, true, false, {1, 1, 1, 1, 1, 0, 0, 1}, false},
    {3, {0, 1, 0, 1, 1, 0, 0}, false, false, false, {0, 0, 1, 0, 0, 0, 0, 0}, false},
    {4, {0, 1, 0, 0, 1, 0, 1}, false, false, false, {1, 1, 1, 0, 0, 0, 0, 0}, true},
    {7, {0, 1, 0, 0, 1, 1, 1}, true, true, false, {1, 1, 1, 1, 1, 1, 0, 1}, false},
    {8, {0, 1, 0, 1, 1, 1, 1}, true, true, false, {1, 1, 1, 1, 1, 1, 1, 1}, false},
};

constexpr bool oldFirmwareRails[cVelmora::railPositionCount] = {1, 1, 1, 1, 1, 0, 0, 0};

// Rail support position of each feature3 index: Keihin and Valtek 3 swap.
constexpr unsigned feature3Position[cVelmora::railPositionCount] = {0, 1, 2, 3, 6, 5, 4, 7};

}  // namespace

// Firmware 1099999 gives 5 and 1100000 gives 6. From 1200000 the type itself is the answer, except
// that type 0 also gives 6.
int cVelmora::sState::modelSeries() const {
    if (softwareVer < 1100000) return 5;
    if (softwareVer < firstNewFirmware) return 6;
    return type == 0 ? 6 : static_cast<int>(type);
}

// An index past the end gives false instead of reading outside the array; feature2 and feature3 do
// the same.
bool cVelmora::sState::feature(const unsigned char& index) const { return index < featureCount && features[index]; }

bool cVelmora::sState::feature2(const unsigned char& index) const {
    return index < obdFeatureCount && obdFeatures[index];
}

bool cVelmora::sState::feature3(const unsigned char& index) const {
    return index < railPositionCount && railSupport[feature3Position[index]];
}

cVelmora::cVelmora() {
    std::fill(std::begin(state_.features), std::end(state_.features), true);
    state_.obdFeatures[VELMORA_OBD_FEATURE_CALIB] = true;
    state_.obdFeatures[VELMORA_OBD_FEATURE_1] = false;
    // This start value matters beyond the first update, since an update for old firmware leaves
    // the trims flag alone.
    state_.obdFeatures[VELMORA_OBD_FEATURE_TRIMS] = false;
    std::fill(std::begin(state_.railSupport), std::end(state_.railSupport), true);
    state_.plus = false;
    // Before the first update: variant 0 keeps the configuration window's
    // lists short, and firmware 0 reads as the oldest model series.
    state_.softwareVer = 0;
    state_.variant = 0;
    state_.type = 0;
}

cVelmora::~cVelmora() = default;

cVelmora::sState cVelmora::computeState(const sState& previous, const unsigned& softwareVer,
                                        const unsigned char& controllerId, const unsigned char& sensorEmulation,
                                        const unsigned char& hardwareVer) {
    // Starting from a copy lets any flag that a path below does not set keep its previous value.
    sState next = previous;
    next.softwareVer = softwareVer;
    next.variant = controllerId & 0x0Fu;
    next.type = (controllerId & 0xF0u) >> 4;
    // Cleared before the early returns, so old firmware and types without a column end with plus
    // off, whatever it was before.
    next.plus = false;
    // An id of 0xFF splits into 15 and 15 and becomes variant 4, type 0. This has to happen before
    // the table search, which has no column for type 15.
    if (next.variant == 15) next.variant = 4;
    if (next.type == 15) next.type = 0;

    if (softwareVer < firstNewFirmware) {
        std::fill(std::begin(next.features), std::end(next.features), true);
        next.obdFeatures[VELMORA_OBD_FEATURE_CALIB] = true;
        next.obdFeatures[VELMORA_OBD_FEATURE_1] = false;
        // The trims flag keeps what it had.
        std::copy(std::begin(oldFirmwareRails), std::end(oldFirmwareRails), std::begin(next.railSupport));
        return next;
    }

    const sTypeColumn* column = nullptr;
    // The search runs to the end without a break, so types must stay unique; with a duplicate the
    // last row would win.
    for (const sTypeColumn& c : typeColumns) {
        if (c.type == next.type) column = &c;
    }
    if (column == nullptr) return next;   // a type without a column keeps every flag

    // A set bit 3 means not connected: 0x08 gives false and 0x07 gives true.
    const bool pressureSensorConnected = (sensorEmulation & 0x08u) == 0;
    const bool newHardware = hardwareVer >= 4;
    std::copy(std::begin(column->features), std::end(column->features), std::begin(next.features));
    // Must follow the copy, which would otherwise put the table's placeholder 0 back.
    next.features[VELMORA_FEATURE_GAS_PRESSURE_SENSOR] = pressureSensorConnected;
    std::copy(std::begin(column->railSupport), std::end(column->railSupport), std::begin(next.railSupport));
    next.obdFeatures[VELMORA_OBD_FEATURE_CALIB] = column->obdCalib;
    next.obdFeatures[VELMORA_OBD_FEATURE_1] = true;
    next.obdFeatures[VELMORA_OBD_FEATURE_TRIMS] = column->obdTrims;
    next.plus = column->plus;
    // Runs after the column values so that it can override them. With type 4, hardware 3 leaves
    // rail positions 0 to 2 on, and hardware 4 adds position 3, plus and the two OBD flags.
    if (column->hardwareDecides) {
        next.obdFeatures[VELMORA_OBD_FEATURE_CALIB] = newHardware;
        next.obdFeatures[VELMORA_OBD_FEATURE_TRIMS] = newHardware;
        next.plus = newHardware;
        next.railSupport[3] = newHardware;
    }
    return next;
}

void cVelmora::update(const unsigned& softwareVer, const unsigned char& controllerId,
                      const unsigned char& sensorEmulation, const unsigned char& hardwareVer) {
    // Held across the computation too: two updates (daemon and window
    // thread) must not both start from the same previous state.
    std::lock_guard<std::mutex> guard(mutex_);
    state_ = computeState(state_, softwareVer, controllerId, sensorEmulation, hardwareVer);
}

// Each query below takes its own copy, so an update can fall between two calls. Answers that must
// agree should come from one snapshot. The mutex is not recursive: do not call this while holding
// it.
cVelmora::sState cVelmora::snapshot() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return state_;
}

unsigned cVelmora::getVariant() const { return snapshot().getVariant(); }

int cVelmora::modelSeries() const { return snapshot().modelSeries(); }

bool cVelmora::isPlus() const { return snapshot().isPlus(); }

bool cVelmora::feature(const unsigned char& index) const { return snapshot().feature(index); }

bool cVelmora::feature2(const unsigned char& index) const { return snapshot().feature2(index); }

bool cVelmora::feature3(const unsigned char& index) const { return snapshot().feature3(index); }

// Rail type 2 with nozzle 18 uses row 1, column 1 and gives -1.4. A nozzle not listed uses the
// last column, and a rail type above 7 gives 0.
float cVelmora::typeOffset(const unsigned& railType, const int& nozzle) {
    // Columns: nozzle 16, 18, 20, 21, any other.
    static constexpr float offsets[][5] = {
        {-0.3f, -0.3f, -0.3f, -2.0f, -0.3f},   // 0, 1
        {-1.6f, -1.4f, -1.2f, -1.0f, -1.0f},   // 2
        {-3.3f, -3.1f, -3.0f, -2.7f, -2.7f},   // 3
        {-2.0f, -2.0f, -2.0f, -2.0f, -2.0f},   // 4, 6
        {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f},   // 5
        {-1.3f, -1.1f, -0.9f, -0.5f, -0.5f},   // 7
    };
    // Rail types 0 and 1 share a row, as do 4 and 6; each entry must be a valid row of offsets.
    static constexpr int rowOfRail[] = {0, 0, 1, 2, 3, 4, 3, 5};
    if (railType >= std::size(rowOfRail)) return 0.0f;
    int column = 4;
    switch (nozzle) {
        case 16: column = 0; break;
        case 18: column = 1; break;
        case 20: column = 2; break;
        case 21: column = 3; break;
        default: break;
    }
    return offsets[rowOfRail[railType]][column];
}

// The nozzle has no influence on the result; a rail type above 7 gives 0.
float cVelmora::typeKneeTime(const unsigned& railType, const int& /*nozzle*/) {
    static constexpr float knees[] = {2.0f, 2.0f, 4.5f, 3.5f, 2.5f, 4.0f, 3.0f, 3.0f};
    if (railType >= std::size(knees)) return 0.0f;
    return knees[railType];
}

// Fills curvePointCount floats, so output must have room for that many. Each one is the correction
// to add to time t, not the corrected time. From the knee upwards the corrected time is t plus the
// offset; below it, a straight line runs from the point (1, 1) to the knee. An unknown rail type
// without a given offset yields all zeros.
void cVelmora::defaultCurve(float* output, const unsigned& railType, const int& nozzle, const bool& useGivenOffset,
                            const float& offset) {
    if (output == nullptr) return;
    const float o = useGivenOffset ? offset : typeOffset(railType, nozzle);
    const float k = typeKneeTime(railType, nozzle);
    // Every step rounds to single precision: the controller gets these
    // points in microseconds and must see the same values on every build.
    for (unsigned i = 0; i < curvePointCount; ++i) {
        const float t = 0.5f * static_cast<float>(i);
        float v = t + o;
        if (!(v >= k)) {
            // With rail type 2 and nozzle 18, k is 4.5, o is -1.4 and d is 4.9. At t = 3 the line
            // gives 3.5 * 2 / 4.9 + 1, about 2.43, so the output is about -0.57; at t = 6 it is
            // about -1.4.
            const float d = k - o - 1.0f;
            // d is zero when the knee falls at t = 1, for example k = 2 with o = 1. The line has
            // no slope then, and v stays t + o.
            if (d != 0.0f) {
                const float rise = k - 1.0f;
                const float run = t - 1.0f;
                const float scaled = rise * run;
                const float slope = scaled / d;
                v = slope + 1.0f;
                // Where the line drops below 1 the time is left unchanged, so the correction is 0,
                // as at t = 0.5 in the same example.
                if (v < 1.0f) v = t;
            }
        }
        output[i] = v - t;
    }
}
