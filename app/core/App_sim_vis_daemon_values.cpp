#include "app/core/App_sim_vis_daemon_values.h"

#include <cmath>
#include <type_traits>

#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned char doubledPressureSensorType = 3;

template <typename T>
void storeTruncated(cVariable<T>& node, float v) {
    using Unsigned = std::make_unsigned_t<T>;
    *node.value() = static_cast<T>(static_cast<Unsigned>(truncatedLowBits(v)));
}

}  // namespace

unsigned truncatedLowBits(float v) {
    if (!std::isfinite(v)) return 0;
    // fmod of a whole number by 2^32 is exact, so even values far outside
    // the 32-bit range keep their true low bits.
    constexpr double span = 4294967296.0;
    double m = std::fmod(std::trunc(static_cast<double>(v)), span);
    if (m < 0) m += span;
    return static_cast<unsigned>(m);
}

void storeReplaySample(cDevTarvos& tree, const sReplaySample& s) {
    cDisplay& d = tree.display;
    // Single-precision products: the recording's six digits come back as the
    // whole number they were written from (2.3 ms gives 2300 us, not 2299).
    float pressure = s.gasPress * 100.0f;
    if (*tree.config.pressSensor.sensorType.value() == doubledPressureSensorType) pressure /= 2.0f;

    storeTruncated(d.currFuel, s.currFuel);
    storeTruncated(d.rpm, s.rpm);
    storeTruncated(d.tps, s.tps * 51.0f);
    storeTruncated(d.petInjTime, s.petInjTime * 1000.0f);
    storeTruncated(d.gasInjTime, s.gasInjTime * 1000.0f);
    storeTruncated(d.gasPress, pressure);
    storeTruncated(d.lambda, s.lambda * 51.0f);
    storeTruncated(d.railTemp, s.railTemp);
    storeTruncated(d.reducerTemp, s.reducerTemp);
    storeTruncated(d.accuVoltage, s.accuVoltage);
    storeTruncated(d.ecuTemp, s.ecuTemp);
    storeTruncated(d.status1, s.status1);
}
