/*
 * Simulates a petrol engine converted to gas and writes what the controller would measure into its
 * model. On a tick, onTick takes the operating point from the drive script, adds noise, and has
 * compute work out fuelling, trim and lambda before store puts the results into the display and
 * diagnosis nodes. Reads of those nodes run compute and store again without moving the lags, so
 * changed calibration shows without waiting for a tick. The public methods reach the shared state
 * through withModel, and compute must run before store, which reads the state it leaves behind.
 */
#include "controller_emulator_engine.h"

#include <algorithm>
#include <cmath>

namespace {

// Firmware below this counts the calibration factor k in 1/1024, later firmware in 1/1000: a raw
// 1100 is about 1.074 on the former and 1.1 on the latter.
constexpr unsigned kFirstThousandthKFirmware = 10900;
constexpr double kAtmosphereBar = 1.0;
constexpr double kLambdaRichVolts = 0.8;
constexpr double kLambdaLeanVolts = 0.1;
constexpr double kVoltsPerRaw = 1.0 / 51;     // lambda and throttle bytes
constexpr double kBatteryStandingV = 12.4;   // no alternator with the engine off
constexpr double kIdleDefaultRpm = 800;
// The petrol controller's power enrichment with the throttle wide open.
constexpr double kFullLoadLambda = 0.95;
// A mixture this far off shows as a probe stuck rich or lean.
constexpr double kMixtureOff = 0.02;

enum { fuelGas = 2 };

// A value that is not finite becomes the lower limit, since llround has no defined result for it.
long long clampRound(double v, long long least, long long most) {
    if (!std::isfinite(v)) return least;
    return std::clamp<long long>(std::llround(v), least, most);
}

// A share of the way to a target per tick for a first-order lag of `ticks`.
double lagStep(int ticks) { return ticks <= 0 ? 1.0 : 1.0 - std::exp(-1.0 / ticks); }

}  // namespace

// The factor kB works per millisecond of petrol time. With density 1, k 1.2, kB 0.01 and 4000 us
// of petrol, the base is 4800 * 1.04 = 4992 us, to which the interpolated characteristic and tau
// are added.
double standardGasLaw(const sGasLawInputs& in) {
    const double base = in.densityFactor * in.k * in.petrolUs * (1.0 + in.kB * in.petrolUs / 1000.0);
    // The characteristic's points stand 0.5 ms apart; beyond the last one it holds.
    const double at = std::clamp(base / 500.0, 0.0, 40.0);
    // The index stops at 39 so that i + 1 is at most 40; from 20000 us on, the fraction is 1 and
    // the last point applies in full.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(at), 39);
    const double correction =
        in.characteristicUs[i] + (in.characteristicUs[i + 1] - in.characteristicUs[i]) * (at - static_cast<double>(i));
    return base + correction + in.tauUs;
}

// The constant term keeps the load above zero, which compute relies on when it divides by the load
// at idle. At 1 bar the load is 0.74. A negative pressure counts as 0, because pow would give NaN
// for it.
double engineLoad(double mapBar) { return 0.7 * std::pow(std::max(0.0, mapBar), 1.6) + 0.04; }

// The factor is 1 at 2 bar and 60 degrees (333 K), and doubles to 2 at 1 bar. The negated test
// also catches a NaN pressure.
double gasDensityFactor(double gasPressBar, double gasTempC) {
    if (!(gasPressBar > 0)) return 1.0;
    return std::sqrt(std::max(0.0, gasTempC + 273.0) / 333.0) * 2.0 / gasPressBar;
}

// From the knee on, the pulse is the base plus the offset; below it, a straight line joins 1 ms at
// 1 ms to the knee. With offset 0.5 and knee 3, a base of 2.5 gives 3.0 and a base of 1.75 gives 2
// * 0.75 / 1.5 + 1 = 2.0.
double railPulseMs(double baseMs, double offsetMs, double kneeMs) {
    const double beyond = baseMs + offsetMs;
    if (beyond >= kneeMs) return beyond;
    const double run = kneeMs - offsetMs - 1.0;
    // Where the line would have no length, or the base lies below its start, the time passes
    // unchanged; this also keeps the division from a zero run.
    if (kneeMs <= 1.0 || run <= 0.0 || baseMs < 1.0) return baseMs;
    return (kneeMs - 1.0) * (baseMs - 1.0) / run + 1.0;
}

// The way back through the same line: with offset 0.5 and knee 3, a pulse of 2.0 gives 1 + 1.0 *
// 1.5 / 2 = 1.75. A change to one of the two functions needs the matching change in the other.
double railBaseMs(double pulseMs, double offsetMs, double kneeMs) {
    if (pulseMs >= kneeMs) return pulseMs - offsetMs;
    const double run = kneeMs - offsetMs - 1.0;
    if (kneeMs <= 1.0 || run <= 0.0 || pulseMs < 1.0) return pulseMs;
    return 1.0 + (pulseMs - 1.0) * run / (kneeMs - 1.0);
}

cEnginePlant::cEnginePlant(cControllerEmulator& emu, sEngineSettings settings)
    : emu_(emu), settings_(settings), random_(settings.seed) {
    // With 0 ticks the idle lasts until drive replaces the script.
    script_.segments.push_back({sDriveSegment::Idle, kIdleDefaultRpm, 0, 0});
    rpm_ = kIdleDefaultRpm;
    mapBar_ = settings_.idleMapBar;
    start_ = {rpm_, mapBar_};
    sModelHook hook;
    hook.onTick = [this](cControllerModel& m) { onTick(m); };
    hook.beforeRead = [this](cControllerModel& m, const sNodeAccess& a) {
        // Passing false keeps the lags tied to ticks, so the rate at which a client polls does not
        // change the engine's course.
        if (a.touches("display") || a.touches("diagn2")) {
            compute(m, false);
            store(m);
        }
    };
    // The first values are stored before the hook is added, so the display is filled before the
    // first tick.
    emu_.withModel([&](cControllerModel& m) {
        compute(m, true);
        store(m);
    });
    emu_.addHook(std::move(hook));
}

double cEnginePlant::jitter(double amplitude) {
    if (!settings_.jitter || amplitude <= 0) return 0;
    // The generator's raw output is fixed by the standard; the library's
    // distributions are not, and runs must repeat everywhere.
    const double u = static_cast<double>(random_()) / 4294967296.0;
    // Maps u from 0..1 to -amplitude..amplitude: 0.75 with amplitude 10 gives 5. With jitter off
    // or no amplitude, no number is drawn.
    return amplitude * (2.0 * u - 1.0);
}

void cEnginePlant::onTick(cControllerModel& m) {
    const sOperatingPoint point = drivePointAt(script_, m.tick() - scriptStart_, settings_.idleMapBar, start_);
    const bool running = point.rpm > 0;
    // The noise is drawn in a fixed order, rpm, pressure, petrol; another order would change what
    // a given seed produces. A stopped engine gets none, so its rpm stays exactly 0.
    rpm_ = running ? std::max(0.0, point.rpm + jitter(settings_.rpmJitter)) : 0;
    mapBar_ = running ? point.mapBar + jitter(settings_.mapJitterBar) : point.mapBar;
    petrolNoiseUs_ = running ? jitter(settings_.petrolJitterUs) : 0;
    ++lambdaPhase_;
    compute(m, true);
    store(m);
    ecu_.tick = m.tick();
    // The sink is called after store, so its values belong to the same tick as the display.
    if (sink_) sink_(ecu_);
}

// Goes from the petrol the engine needs to the trim factor that supplies it, then to the gas time
// and the lambda signal. With advance set, the lagged values move one tick towards their targets;
// otherwise they stay, unless their lag is 0.
void cEnginePlant::compute(cControllerModel& m, bool advance) {
    sEngineState s;
    s.tick = m.tick();
    s.fuel = static_cast<int>(m.get("display.currFuel"));
    const long long cylCount = m.has("config.engine.cylCount") ? m.get("config.engine.cylCount") : 4;
    // A count outside 1 to 8 falls back to 4, which also keeps the divisions by the cylinder count
    // from zero.
    s.cylinders = static_cast<unsigned>(cylCount >= 1 && cylCount <= 8 ? cylCount : 4);
    const long long gasMask = m.has("config.injector.enableMaskOnGas") ? m.get("config.injector.enableMaskOnGas") : 0xFF;
    const long long petMask = m.has("config.injector.enableMaskOnPet") ? m.get("config.injector.enableMaskOnPet") : 0xFF;
    // Bit c of a mask belongs to cylinder c. On gas with a gas mask of 0x0D, cylinder 1 has its
    // bit clear and runs on petrol, or gets no fuel if its petrol bit is clear too.
    for (unsigned c = 0; c < s.cylinders; ++c) {
        // On gas a section without gas falls back to petrol where its petrol
        // is enabled; on petrol the controller leaves the petrol injectors be.
        if (s.fuel != fuelGas) {
            ++s.petrolCylinders;
        } else if (gasMask >> c & 1) {
            ++s.gasCylinders;
        } else if (petMask >> c & 1) {
            ++s.petrolCylinders;
        } else {
            ++s.unfuelledCylinders;
        }
    }

    const bool running = rpm_ > 0;
    // With a drop setting of 0.4 and one of four cylinders unfuelled, the speed falls by a tenth,
    // 800 rpm to 720.
    s.rpm = running ? rpm_ * (1.0 - settings_.misfireRpmDrop * s.unfuelledCylinders / s.cylinders) : 0;
    s.mapBar = mapBar_;
    if (running) {
        const double enrichment = mapBar_ >= settings_.wotMapBar ? 1.0 / kFullLoadLambda : 1.0;
        // Scaled so that the idle pressure gives idlePetrolUs, before noise and enrichment.
        const double perLoad = settings_.idlePetrolUs / engineLoad(settings_.idleMapBar);
        s.basePetrolUs = std::max(0.0, perLoad * engineLoad(mapBar_) * enrichment + petrolNoiseUs_);
    }
    s.gasPressBar = s.mapBar + settings_.reducerAboveMapBar;
    s.reducerTempC = settings_.reducerTempC;
    s.railTempC = settings_.railTempC;
    // The controller measures the gas as the injectors get it.
    s.densityFactor = gasDensityFactor(s.gasPressBar, s.railTempC);

    sGasLawInputs in;
    in.firmware = m.firmwareVersion();
    in.k = static_cast<double>(m.get("calib.autoCalib.k")) / (in.firmware < kFirstThousandthKFirmware ? 1024.0 : 1000.0);
    in.kB = m.has("calib.autoCalib.kB") ? static_cast<double>(m.get("calib.autoCalib.kB")) / 10000.0 : 0.0;
    in.tauUs = static_cast<double>(m.get("calib.autoCalib.tau"));
    in.densityFactor = s.densityFactor;
    if (m.has("config.injector.injCharacteristic")) {
        const std::vector<long long> points = m.getAll("config.injector.injCharacteristic");
        for (std::size_t i = 0; i < in.characteristicUs.size() && i < points.size(); ++i) {
            in.characteristicUs[i] = static_cast<double>(points[i]);
        }
    }
    // Works on a copy of the inputs, so trial petrol times share one calibration. The search below
    // calls this many times in one compute, so a law set from outside must not count on one call
    // per tick.
    auto gasFor = [&](double petrolUs) {
        sGasLawInputs at = in;
        at.petrolUs = petrolUs;
        return law_ ? law_(m, at) : standardGasLaw(at);
    };
    // The petrol time whose fuel a gas pulse gives the engine: its effective
    // time through the rail's characteristic is D k x (1 + kB x).
    const double trueK = settings_.trueK, trueKB = settings_.trueKB;
    auto petrolOfGas = [&](double gasUs) {
        const double effectiveUs =
            1000.0 * railBaseMs(gasUs / 1000.0, settings_.railOffsetMs, settings_.railKneeMs);
        const double linear = s.densityFactor * trueK;
        if (!(effectiveUs > 0) || !(linear > 0)) return 0.0;
        const double square = linear * trueKB / 1000.0;
        if (square == 0) return effectiveUs / linear;
        // The positive root of square * x * x + linear * x = effectiveUs, in the form that does
        // not divide by square. With linear 1 and square 0.00001, 5250 us gives 10500 / (1 + 1.1)
        // = 5000 us of petrol.
        return 2.0 * effectiveUs / (linear + std::sqrt(linear * linear + 4.0 * square * effectiveUs));
    };

    // The fuel delivered against what the engine needs, with the petrol
    // controller's factor c: a petrol cylinder gets c, a gas cylinder the
    // petrol time its gas pulse is worth.
    const double n = s.cylinders;
    // A result of 1 is the right mixture, less is lean. One petrol cylinder at c = 1 and three gas
    // cylinders worth 0.9 each give (1 + 2.7) / 4 = 0.925. With no petrol needed it returns 1, so
    // nothing is divided by zero and the search ends at once.
    auto delivered = [&](double c) {
        if (s.basePetrolUs <= 0) return 1.0;
        const double gasShare = petrolOfGas(gasFor(s.basePetrolUs * c)) / s.basePetrolUs;
        return (s.petrolCylinders * c + s.gasCylinders * gasShare) / n;
    };
    // The factor that delivers what the engine needs, held within the trim
    // limits: the controller's fixed point c / delivered(c), which lands at
    // once where the gas follows the petrol time in proportion; where it
    // does not settle, halving (more petrol time never gives less fuel).
    const double least = 1.0 - settings_.trimLimit, most = 1.0 + settings_.trimLimit;
    double target = 1.0;
    if (running) {
        // A factor held at a limit also counts as settled when the mixture still asks for more in
        // that direction. The exact comparison works because clamp returns the limit itself.
        auto settled = [&] {
            const double f = delivered(target);
            return std::fabs(f - 1.0) < 1e-12 || (target == most && f < 1.0) || (target == least && f > 1.0);
        };
        for (int i = 0; i < 60 && !settled(); ++i) {
            const double f = delivered(target);
            // If delivery is 0.925 times the factor, the first step goes from 1 to about 1.081,
            // which already delivers 1. With no fuel at all the factor goes to the upper limit.
            target = f > 0 ? std::clamp(target / f, least, most) : most;
        }
        if (!settled()) {
            double low = least, high = most;
            for (int i = 0; i < 60; ++i) {
                // A lean middle raises the lower bound, any other lowers the upper one.
                target = (low + high) / 2;
                (delivered(target) < 1.0 ? low : high) = target;
            }
            target = (low + high) / 2;
        }
    }
    if (settings_.trimLagTicks <= 0) {
        correction_ = target;
    } else if (advance) {
        // With a lag of 10 ticks the step is about 0.095, so a gap of 0.1 closes by about 0.0095
        // on this tick.
        correction_ += (target - correction_) * lagStep(settings_.trimLagTicks);
    }
    s.petrolUs = s.basePetrolUs * correction_;

    const double gasTarget = running ? std::clamp(gasFor(s.petrolUs), 0.0, 65535.0) : 0.0;
    // The target is never below 0, so a negative value means that no gas time has been worked out
    // yet; the first one is taken without lag.
    if (settings_.gasLagTicks <= 0 || gasShownUs_ < 0) {
        gasShownUs_ = gasTarget;
    } else if (advance) {
        gasShownUs_ += (gasTarget - gasShownUs_) * lagStep(settings_.gasLagTicks);
    }
    s.gasUs = gasShownUs_;

    // Uses the lagged factor and not the target, so the probe sticks lean or rich while the trim
    // is still catching up.
    const double mixture = delivered(correction_);
    if (!running) {
        s.lambdaVolts = 0;
    } else if (std::fabs(mixture - 1.0) > kMixtureOff) {
        s.lambdaVolts = mixture < 1.0 ? kLambdaLeanVolts : kLambdaRichVolts;
    } else {
        const long long half = std::max(1, settings_.lambdaHalfPeriodTicks);
        // With a half period of 5, phases 0 to 4 read rich and 5 to 9 lean. The phase moves in
        // onTick, so reads do not disturb the rhythm.
        s.lambdaVolts = (lambdaPhase_ / half) % 2 == 0 ? kLambdaRichVolts : kLambdaLeanVolts;
    }
    state_ = s;

    // A factor of 1.08 is reported as a trim of +8 percent.
    ecu_.shortTrim = static_cast<float>((correction_ - 1.0) * 100.0);
    ecu_.longTrim = 0;
    ecu_.lambdaVolts = static_cast<float>(s.lambdaVolts);
    ecu_.obdMapKpa = static_cast<float>(s.mapBar * 100.0);
    ecu_.rpm = static_cast<float>(s.rpm);
}

void cEnginePlant::store(cControllerModel& m) {
    auto put = [&](const char* path, double value) {
        // Nodes absent from this firmware's layout are skipped, and scripted ones keep their own
        // values.
        if (!m.has(path) || m.isScripted(path)) return;
        const sNodeLayout n = m.layout(path);
        // The limits follow from the element's width, -128 to 127 for a signed byte and 0 to 65535
        // for two unsigned bytes, so a large value stops at the limit and does not wrap. The
        // shifts need elements narrower than 8 bytes.
        const long long least = n.isSigned ? -(1LL << (8 * n.elementSize - 1)) : 0;
        const long long most = n.isSigned ? (1LL << (8 * n.elementSize - 1)) - 1 : (1LL << (8 * n.elementSize)) - 1;
        m.set(path, clampRound(value, least, most));
    };
    const sEngineState& s = state_;
    const bool running = s.rpm > 0;
    put("display.rpm", s.rpm);
    put("display.map", s.mapBar * 100);
    put("display.petInjTime", s.petrolUs);
    put("display.gasInjTime", s.gasUs);
    put("display.estGasInjTime", s.gasUs);
    const double k = static_cast<double>(m.get("calib.autoCalib.k")) /
                     (m.firmwareVersion() < kFirstThousandthKFirmware ? 1024.0 : 1000.0);
    // Just k times the petrol time, without density, kB, characteristic or tau.
    put("display.rawGasInjTime", running ? k * s.petrolUs : 0);

    // The sensor reports against its reference: the manifold (types 0 and 1),
    // the atmosphere (2), half the absolute pressure (3), else absolute.
    const long long sensorType = m.has("config.pressSensor.sensorType") ? m.get("config.pressSensor.sensorType") : 1;
    // With the manifold at 0.4 bar and the gas at 1.4 bar absolute, types 0 and 1 store 100, type
    // 2 stores 40, type 3 stores 70 and the others 140.
    double shown = s.gasPressBar;
    switch (sensorType) {
    case 0:
    case 1: shown -= s.mapBar; break;
    case 2: shown -= kAtmosphereBar; break;
    case 3: shown /= 2; break;
    default: break;
    }
    put("display.gasPress", shown * 100);
    put("display.reducerTemp", s.reducerTempC);
    put("display.railTemp", s.railTempC);
    put("display.ecuTemp", settings_.ecuTempC);
    put("display.lambda", s.lambdaVolts / kVoltsPerRaw);
    // Idle pressure counts as a closed throttle and 1 bar as wide open, giving 0.5 to 4.2 V. The
    // idle pressure must stay below 1 bar, as it sets the divisor.
    const double load = std::clamp((s.mapBar - settings_.idleMapBar) / (1.0 - settings_.idleMapBar), 0.0, 1.0);
    put("display.tps", (0.5 + (running ? 3.7 * load : 0.0)) / kVoltsPerRaw);
    put("display.accuVoltage", (running ? settings_.batteryV : kBatteryStandingV) * 10);
    put("display.vccVoltage", settings_.vccV * 10);

    if (m.has("diagn2.petInjTime") && m.has("diagn2.gasInjTime")) {
        const long long fuel = s.fuel;
        const long long gasMask =
            m.has("config.injector.enableMaskOnGas") ? m.get("config.injector.enableMaskOnGas") : 0xFF;
        for (unsigned c = 0; c < 8; ++c) {
            const std::string i = "[" + std::to_string(c) + "]";
            const bool fired = running && c < s.cylinders;
            const bool onGas = fired && fuel == fuelGas && (gasMask >> c & 1);
            // A cylinder on gas still shows its petrol time, from which the gas time is worked
            // out; cylinders beyond the count show 0 in both.
            put(("diagn2.petInjTime" + i).c_str(), fired ? s.petrolUs : 0);
            put(("diagn2.gasInjTime" + i).c_str(), onGas ? s.gasUs : 0);
        }
    }
}

void cEnginePlant::setOperatingPoint(double rpm, double mapBar) {
    sDriveScript s;
    s.segments.push_back({sDriveSegment::Point, rpm, mapBar, 0});
    drive(s);
}

void cEnginePlant::idle(double rpm) {
    sDriveScript s;
    s.segments.push_back({sDriveSegment::Idle, rpm, 0, 0});
    drive(s);
}

void cEnginePlant::stall() {
    sDriveScript s;
    s.segments.push_back({sDriveSegment::Stall, 0, 0, 0});
    drive(s);
}

void cEnginePlant::drive(const sDriveScript& script) {
    emu_.withModel([&](cControllerModel& m) {
        // The new script sets off from where the engine is.
        start_ = drivePointAt(script_, m.tick() - scriptStart_, settings_.idleMapBar, start_);
        script_ = script;
        // The next tick is tick 0 of the new script; until then the display keeps the old point.
        scriptStart_ = m.tick() + 1;
    });
}

void cEnginePlant::setSettings(const sEngineSettings& settings) {
    emu_.withModel([&](cControllerModel& m) {
        // Reseeding just on a changed seed lets other settings change without restarting the noise
        // sequence.
        if (settings.seed != settings_.seed) random_.seed(settings.seed);
        settings_ = settings;
        compute(m, false);
        store(m);
    });
}

sEngineSettings cEnginePlant::settings() const {
    sEngineSettings s;
    emu_.withModel([&](cControllerModel&) { s = settings_; });
    return s;
}

void cEnginePlant::setJitter(bool on) {
    // Noise already in the current point stays until the next tick draws anew.
    emu_.withModel([&](cControllerModel&) { settings_.jitter = on; });
}

// An empty function brings back standardGasLaw.
void cEnginePlant::setGasLaw(std::function<double(cControllerModel&, const sGasLawInputs&)> law) {
    emu_.withModel([&](cControllerModel&) { law_ = std::move(law); });
}

// Copies what the last compute left, without working it out again.
sEngineState cEnginePlant::state() const {
    sEngineState s;
    emu_.withModel([&](cControllerModel&) { s = state_; });
    return s;
}

sPetrolEcuValues cEnginePlant::petrolEcu() const {
    sPetrolEcuValues v;
    emu_.withModel([&](cControllerModel&) { v = ecu_; });
    return v;
}

void cEnginePlant::setPetrolEcuSink(std::function<void(const sPetrolEcuValues&)> sink) {
    emu_.withModel([&](cControllerModel&) { sink_ = std::move(sink); });
}

cEnginePlant& attachEngine(cControllerEmulator& emu, sEngineSettings settings) {
    return emu.attach<cEnginePlant>(settings);
}

// Throws when no engine is attached, so callers can use the reference without a check.
cEnginePlant& enginePlant(cControllerEmulator& emu) {
    cEnginePlant* p = emu.attached<cEnginePlant>();
    if (!p) throw cEmulatorError("no engine on this emulator");
    return *p;
}
