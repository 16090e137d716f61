/*
 * Turns raw controller readings into physical units and works out the numbers the idle calibration
 * shows and stores. makeIdleSample() feeds the averages, and those go into idleFinalK() for the
 * multiplier and into idleResults() for the idle settings. Nothing here keeps state between calls
 * except one cached square root, so each result depends on its arguments alone.
 */
#include "calib/Calib_idle_behemoth_math.h"

#include <cmath>

#include "calib/Calib_saturate.h"

std::uint32_t idleWindowMs(unsigned rpm) {
    // Signed: an engine below 800 rpm (a stopped one too) gives more than
    // the upper limit, never a wrapped difference.
    const long double ms = 1500.0L + (1200.0L - (static_cast<long double>(rpm) - 800.0L)) * 3500.0L / 1200.0L;
    // Truncated before the limits are applied: 850 rpm gives 4854.17 and so 4854 ms, and a stopped
    // engine gives 7333, held to 5000.
    const long double whole = std::trunc(ms);
    if (whole < 1500.0L) return 1500;
    if (whole > 5000.0L) return 5000;
    return static_cast<std::uint32_t>(whole);
}

double idleReferenceMs(unsigned bMax) {
    // The result is at least 8, so makeIdleSample() can divide by it without a check.
    double b = bMax > 0 ? bMax * 0.001 : 15.0;
    if (b < 8.0) b = 8.0;
    if (b > 20.0) b = 20.0;
    return b;
}

namespace {

float sqrtOf333() {
    static const float root = static_cast<float>(std::sqrt(333.15));
    return root;
}

float lambdaOnOneVoltScale(unsigned raw, unsigned probeType) {
    // 51 counts make one volt. Type 1 spreads 5 V over the scale (raw 255 gives 1.0), types 2 and
    // 3 are the falling versions of 0 and 1, and type 4 maps 0.8 to 1.6 V onto 0 to 1.
    const double v = raw / 51.0;
    switch (probeType) {
    case 0: return static_cast<float>(v);
    case 1: return static_cast<float>(v * 0.2);
    case 2: return static_cast<float>(1.0 - v);
    case 3: return static_cast<float>(1.0 - v * 0.2);
    case 4: return static_cast<float>((v - 0.8) * 1.25);
    case 5: return 0.0f;
    default: return static_cast<float>(v);
    }
}

}  // namespace

sIdleSample makeIdleSample(const sIdleSampleRaw& raw) {
    sIdleSample s;
    if (raw.trimsAvailable) {
        s.shortTrim = static_cast<float>(raw.shortTrimPercent * 0.01);
        s.longTrim = static_cast<float>(raw.longTrimPercent * 0.01);
    }
    s.trimSum = static_cast<float>(static_cast<double>(s.shortTrim) + s.longTrim);
    s.petMs = static_cast<float>(raw.petInjTime * 0.001);
    s.gasMs = static_cast<float>(raw.gasInjTime * 0.001);
    s.reducerTemp = static_cast<float>(raw.reducerTemp);
    s.rpm = static_cast<float>(raw.rpm);

    // The factor is 1 at 60 degrees, where both roots are equal, and falls as the reducer gets
    // warmer.
    const float r = static_cast<float>(std::sqrt(static_cast<double>(s.reducerTemp) + 273.15));
    s.tempFactor = static_cast<float>(static_cast<double>(sqrtOf333()) / r);

    // Trims that add up to -100 % would make the divisor zero; the petrol time is then taken
    // uncorrected.
    const double divisor = static_cast<double>(s.trimSum) + 1.0;
    const float q = static_cast<float>(divisor == 0.0 ? s.petMs / 1.0 : s.petMs / divisor);
    const double b = idleReferenceMs(raw.bMax);
    if (raw.engineType & 1u) {
        s.mapEstimate = static_cast<float>((1.83 - 0.66 * s.rpm / 6000.0) * q / b + 0.1);
        if (s.mapEstimate > 1.5f) s.mapEstimate = 1.5f;
    } else {
        // With 4 ms, no trims, 800 rpm and bMax 0 (15 ms) this gives 1.161 x 4 / 15 + 0.07, about
        // 0.38 bar.
        s.mapEstimate = static_cast<float>((1.22 - 0.44 * s.rpm / 6000.0) * q / b + 0.07);
        if (s.mapEstimate > 1.0f) s.mapEstimate = 1.0f;
    }
    if (s.mapEstimate < 0.2f) s.mapEstimate = 0.2f;

    const double press = raw.gasPress * 0.01;
    // Types 0 and 1 add the manifold estimate, so this must come after the estimate has been
    // limited.
    switch (raw.sensorType) {
    case 0:
    case 1: s.gasPress = static_cast<float>(static_cast<double>(static_cast<float>(press)) + s.mapEstimate); break;
    case 2: s.gasPress = static_cast<float>(static_cast<double>(static_cast<float>(press)) + 1.0); break;
    case 3: s.gasPress = static_cast<float>(static_cast<double>(static_cast<float>(press)) * 2.0); break;
    default: s.gasPress = static_cast<float>(press); break;
    }
    s.lambda = lambdaOnOneVoltScale(raw.lambda, raw.probeType);
    return s;
}

int idlePhaseBarColour(float progress, bool petrol) {
    // 255 at the start and 0 at the end; it fills the two channels that fade, while the third
    // stays at 255.
    const unsigned c = static_cast<unsigned char>(static_cast<int>((1.0 - progress) * 255.0));
    return petrol ? static_cast<int>(c * 65536u + c * 256u + 255u) : static_cast<int>(c * 65536u + 65280u + c);
}

int idlePhaseBarHeight(float progress, int backgroundHeight) {
    return static_cast<int>(static_cast<double>(progress) * backgroundHeight);
}

int idleCentredTop(float y, int labelHeight) { return static_cast<int>(static_cast<double>(y) - labelHeight / 2); }

float idleGasLabelY(float petMsOnGas, float petMsOnPetrol, int backgroundTop, int backgroundHeight) {
    const double gas = petMsOnGas;
    const double pet = petMsOnPetrol;
    // For a reference of 4.0 ms and 4.4 ms on gas the fraction is 0.75, so the label stands a
    // quarter of the height below the top. The reference must not be 0.
    const float offset = static_cast<float>((1.0 - (gas - 0.8 * pet) / (1.2 * pet - 0.8 * pet)) * backgroundHeight);
    return static_cast<float>(backgroundTop + static_cast<double>(offset));
}

sIdleResults idleResults(float t, float p, float r, bool turbocharged) {
    sIdleResults out;
    const float b = turbocharged ? 1.5f : 1.0f;
    const double speed = r > 0.0f ? static_cast<double>(r) : 750.0;
    const float a = static_cast<float>(4.0 * t * 750.0 * b / speed);
    float B = static_cast<float>(1.38 * a + 2.0 - 0.032 * a * a);
    // Negated so that a NaN also ends up at the lower limit.
    if (!(B >= 8.0f)) B = 8.0f;
    if (B > 20.0f) B = 20.0f;
    out.bMax = saturatedTrunc<std::uint16_t>(static_cast<double>(B) * 1000.0).value_or(0);

    const double wholeMs = std::trunc(static_cast<double>(t));
    for (int i = 0; i < 15; ++i) {
        const float half = static_cast<float>(i + 0.5);
        float x = static_cast<float>((static_cast<double>(p) - 1.0) - (static_cast<double>(B) - half) / B * b);
        // Cells below 0.1 bar become 0 up to the whole milliseconds of t and 0.1 above: with t =
        // 4.6 cells 0 to 3 get 0, later ones 0.1.
        if (!(x >= 0.1f)) x = wholeMs < i + 1 ? 0.1f : 0.0f;
        out.pressOffTab[i] = saturatedTrunc<std::uint8_t>(static_cast<double>(x) * 100.0).value_or(0);
    }
    out.pgNom = saturatedTrunc<std::uint16_t>((static_cast<double>(p) - 0.3) * 100.0).value_or(0);
    return out;
}

float idleFinalK(const sIdlePair* pairs, int count, float petMsOnPetrol) {
    if (count <= 0) return 0.0f;
    const int m = count < 4 ? count : 4;
    float sum = 0.0f;
    // Pairs (1.00, 4.20) and (1.05, 4.00) against 4.00 ms both give 4.20, so the result is 1.05.
    for (int i = count - m; i < count; ++i) sum += pairs[i].k * pairs[i].petMsOnGas;
    return static_cast<float>(sum / (m * static_cast<double>(petMsOnPetrol)));
}

std::uint16_t idleRawK(float k) { return saturatedTrunc<std::uint16_t>(static_cast<double>(k) * 1000.0).value_or(0); }
