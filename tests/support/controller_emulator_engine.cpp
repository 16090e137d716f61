#include "controller_emulator_engine.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kFirstThousandthKFirmware = 10900;
constexpr double kAtmosphereBar = 1.0;
constexpr double kLambdaRichVolts = 0.8;
constexpr double kLambdaLeanVolts = 0.1;
constexpr double kVoltsPerRaw = 1.0 / 51;     // lambda and throttle bytes
constexpr double kBatteryStandingV = 12.4;   // no alternator with the engine off
constexpr double kIdleDefaultRpm = 800;
// A mixture this far off shows as a probe stuck rich or lean.
constexpr double kMixtureOff = 0.02;

enum { fuelGas = 2 };

long long clampRound(double v, long long least, long long most) {
    if (!std::isfinite(v)) return least;
    return std::clamp<long long>(std::llround(v), least, most);
}

// A share of the way to a target per tick for a first-order lag of `ticks`.
double lagStep(int ticks) { return ticks <= 0 ? 1.0 : 1.0 - std::exp(-1.0 / ticks); }

}  // namespace

double standardGasLaw(const sGasLawInputs& in) {
    return in.k * in.petrolUs * (1.0 + in.kB * in.petrolUs / 1000.0) + in.tauUs;
}

cEnginePlant::cEnginePlant(cControllerEmulator& emu, sEngineSettings settings)
    : emu_(emu), settings_(settings), random_(settings.seed) {
    script_.segments.push_back({sDriveSegment::Idle, kIdleDefaultRpm, 0, 0});
    rpm_ = kIdleDefaultRpm;
    mapBar_ = settings_.idleMapBar;
    start_ = {rpm_, mapBar_};
    sModelHook hook;
    hook.onTick = [this](cControllerModel& m) { onTick(m); };
    hook.beforeRead = [this](cControllerModel& m, const sNodeAccess& a) {
        if (a.touches("display") || a.touches("diagn2")) {
            compute(m, false);
            store(m);
        }
    };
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
    return amplitude * (2.0 * u - 1.0);
}

void cEnginePlant::onTick(cControllerModel& m) {
    const sOperatingPoint point = drivePointAt(script_, m.tick() - scriptStart_, settings_.idleMapBar, start_);
    const bool running = point.rpm > 0;
    rpm_ = running ? std::max(0.0, point.rpm + jitter(settings_.rpmJitter)) : 0;
    mapBar_ = running ? point.mapBar + jitter(settings_.mapJitterBar) : point.mapBar;
    petrolNoiseUs_ = running ? jitter(settings_.petrolJitterUs) : 0;
    ++lambdaPhase_;
    compute(m, true);
    store(m);
    ecu_.tick = m.tick();
    if (sink_) sink_(ecu_);
}

void cEnginePlant::compute(cControllerModel& m, bool advance) {
    sEngineState s;
    s.tick = m.tick();
    s.fuel = static_cast<int>(m.get("display.currFuel"));
    const long long cylCount = m.has("config.engine.cylCount") ? m.get("config.engine.cylCount") : 4;
    s.cylinders = static_cast<unsigned>(cylCount >= 1 && cylCount <= 8 ? cylCount : 4);
    const long long gasMask = m.has("config.injector.enableMaskOnGas") ? m.get("config.injector.enableMaskOnGas") : 0xFF;
    const long long petMask = m.has("config.injector.enableMaskOnPet") ? m.get("config.injector.enableMaskOnPet") : 0xFF;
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

    sGasLawInputs in;
    in.firmware = m.firmwareVersion();
    in.k = static_cast<double>(m.get("calib.autoCalib.k")) / (in.firmware < kFirstThousandthKFirmware ? 1024.0 : 1000.0);
    in.kB = m.has("calib.autoCalib.kB") ? static_cast<double>(m.get("calib.autoCalib.kB")) / 10000.0 : 0.0;
    in.tauUs = static_cast<double>(m.get("calib.autoCalib.tau"));
    auto gasFor = [&](double petrolUs) {
        sGasLawInputs at = in;
        at.petrolUs = petrolUs;
        return law_ ? law_(m, at) : standardGasLaw(at);
    };

    const bool running = rpm_ > 0;
    s.rpm = running ? rpm_ * (1.0 - settings_.misfireRpmDrop * s.unfuelledCylinders / s.cylinders) : 0;
    s.mapBar = mapBar_;
    s.basePetrolUs = running ? std::max(0.0, settings_.petrolBaseUs + settings_.petrolPerBarUs * mapBar_ + petrolNoiseUs_)
                             : 0;

    // The fuel delivered against what the engine needs, with the petrol
    // controller's factor c: a petrol cylinder gets c, a gas cylinder what
    // its gas time gives against the gas time the engine really needs.
    const double n = s.cylinders;
    auto delivered = [&](double c) {
        if (s.basePetrolUs <= 0) return 1.0;
        const double p = s.basePetrolUs * c;
        const double gasShare = gasFor(p) / (settings_.trueK * s.basePetrolUs);
        return (s.petrolCylinders * c + s.gasCylinders * gasShare) / n;
    };
    const double least = 1.0 - settings_.trimLimit, most = 1.0 + settings_.trimLimit;
    double target = 1.0;
    if (running) {
        for (int i = 0; i < 12; ++i) {
            const double f = delivered(target);
            target = f > 0 ? std::clamp(target / f, least, most) : most;
        }
    }
    if (settings_.trimLagTicks <= 0) {
        correction_ = target;
    } else if (advance) {
        correction_ += (target - correction_) * lagStep(settings_.trimLagTicks);
    }
    s.petrolUs = s.basePetrolUs * correction_;

    const double gasTarget = running ? std::clamp(gasFor(s.petrolUs), 0.0, 65535.0) : 0.0;
    if (settings_.gasLagTicks <= 0 || gasShownUs_ < 0) {
        gasShownUs_ = gasTarget;
    } else if (advance) {
        gasShownUs_ += (gasTarget - gasShownUs_) * lagStep(settings_.gasLagTicks);
    }
    s.gasUs = gasShownUs_;

    s.gasPressBar = s.mapBar + settings_.reducerAboveMapBar;
    s.reducerTempC = settings_.reducerTempC;
    s.railTempC = settings_.railTempC;
    const double mixture = delivered(correction_);
    if (!running) {
        s.lambdaVolts = 0;
    } else if (std::fabs(mixture - 1.0) > kMixtureOff) {
        s.lambdaVolts = mixture < 1.0 ? kLambdaLeanVolts : kLambdaRichVolts;
    } else {
        const long long half = std::max(1, settings_.lambdaHalfPeriodTicks);
        s.lambdaVolts = (lambdaPhase_ / half) % 2 == 0 ? kLambdaRichVolts : kLambdaLeanVolts;
    }
    state_ = s;

    ecu_.shortTrim = static_cast<float>((correction_ - 1.0) * 100.0);
    ecu_.longTrim = 0;
    ecu_.lambdaVolts = static_cast<float>(s.lambdaVolts);
    ecu_.obdMapKpa = static_cast<float>(s.mapBar * 100.0);
    ecu_.rpm = static_cast<float>(s.rpm);
}

void cEnginePlant::store(cControllerModel& m) {
    auto put = [&](const char* path, double value) {
        if (!m.has(path) || m.isScripted(path)) return;
        const sNodeLayout n = m.layout(path);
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
    put("display.rawGasInjTime", running ? k * s.petrolUs : 0);

    // The sensor reports against its reference: the manifold (types 0 and 1),
    // the atmosphere (2), half the absolute pressure (3), else absolute.
    const long long sensorType = m.has("config.pressSensor.sensorType") ? m.get("config.pressSensor.sensorType") : 1;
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
        scriptStart_ = m.tick() + 1;
    });
}

void cEnginePlant::setSettings(const sEngineSettings& settings) {
    emu_.withModel([&](cControllerModel& m) {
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
    emu_.withModel([&](cControllerModel&) { settings_.jitter = on; });
}

void cEnginePlant::setGasLaw(std::function<double(cControllerModel&, const sGasLawInputs&)> law) {
    emu_.withModel([&](cControllerModel&) { law_ = std::move(law); });
}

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

cEnginePlant& enginePlant(cControllerEmulator& emu) {
    cEnginePlant* p = emu.attached<cEnginePlant>();
    if (!p) throw cEmulatorError("no engine on this emulator");
    return *p;
}
