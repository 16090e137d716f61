/*
 * Plays the controller's own responses to writes: fuel changeover, reset, terminal mode and the
 * storing of settings. The constructor takes a snapshot of the memory as factory settings and
 * registers hooks that refuse writes, react to them once applied, and finish a delayed changeover
 * on a later tick. The state is shared with those hooks, so the public functions reach it through
 * withModel(), which runs on the emulator's lock.
 */
#include "controller_emulator_reactions.h"

#include <algorithm>

namespace {

constexpr unsigned kFirstControlByteFirmware = 10600;

enum eFuel { fuelWaiting = 1, fuelGas = 2, fuelPetrol = 3 };
enum eCommand { commandReset = 1, commandTerminal = 3 };
enum eStore { storeSettings = 1, storeFactorySettings = 2 };

// The branches that factory settings leave alone: identity, counters and
// password, and what the engine shows.
constexpr const char* kKeptByFactorySettings[] = {"controller", "display"};

}  // namespace

cControllerReactions::cControllerReactions(cControllerEmulator& emu) : emu_(emu) {
    emu_.withModel([&](cControllerModel& m) { factory_ = m.memory().image(); });
    sModelHook hook;
    hook.acceptWrite = [this](cControllerModel&, const sNodeAccess& a) {
        // touches() also matches a write to a branch that contains a refused node, so the refusal
        // cannot be bypassed by writing the parent.
        return std::none_of(refused_.begin(), refused_.end(), [&](const std::string& p) { return a.touches(p); });
    };
    hook.afterWrite = [this](cControllerModel& m, const sNodeAccess& a) { afterWrite(m, a); };
    hook.onTick = [this](cControllerModel& m) { onTick(m); };
    emu_.addHook(std::move(hook));
}

// Uses covers(), so a command also takes effect when it arrives within a write of the whole
// branch. The values are read back from memory, where the write is already applied, and set() runs
// no hooks, so clearing a command does not trigger this function again.
void cControllerReactions::afterWrite(cControllerModel& m, const sNodeAccess& a) {
    if (a.covers("controller.control") && m.firmwareVersion() >= kFirstControlByteFirmware) {
        const long long control = m.get("controller.control");
        if (control & 0x01) {
            switch (m.get("display.currFuel")) {
            case fuelPetrol:
                m.set("display.currFuel", fuelWaiting);
                // Petrol changes to gas in two steps: waiting now, gas from onTick() once this
                // tick is reached. Gas changes to petrol at once.
                gasAtTick_ = m.tick() + fuelWaitTicks_;
                break;
            case fuelGas:
                m.set("display.currFuel", fuelPetrol);
                gasAtTick_ = -1;
                break;
            default:   // waiting: the controller is busy changing over
                break;
            }
            // Only the request bit is cleared; the others stay: 0x05 becomes 0x04.
            m.set("controller.control", control & ~0x01LL);
        }
    }
    if (a.covers("controller.command")) {
        switch (m.get("controller.command")) {
        case commandReset:
            ++resets_;
            m.silenceLine(resetSilenceMs_);
            // Wraps within 16 bits, so 65535 is followed by 0 rather than by a value set() might
            // reject.
            m.set("controller.ecuStartupCnt", (m.get("controller.ecuStartupCnt") + 1) & 0xFFFF);
            m.set("controller.ecuUptime", 0);
            m.set("controller.command", 0);
            break;
        case commandTerminal:
            m.enterTerminalMode();
            break;
        default:
            break;
        }
    }
    if (a.covers("controller.eepromMemSet")) {
        const long long command = m.get("controller.eepromMemSet");
        if (command == storeSettings || command == storeFactorySettings) {
            storeCommands_.push_back(static_cast<int>(command));
            if (command == storeFactorySettings) restoreFactorySettings(m);
            // Must follow the restore, which puts the saved bytes of "controller" back, the
            // command among them.
            m.set("controller.eepromMemSet", 0);
        }
    }
}

// A negative tick means no changeover is pending. The fuel is checked again because it may have
// changed during the wait; gas is set only if the state is still waiting.
void cControllerReactions::onTick(cControllerModel& m) {
    if (gasAtTick_ < 0 || m.tick() < gasAtTick_) return;
    gasAtTick_ = -1;
    if (m.has("display.currFuel") && m.get("display.currFuel") == fuelWaiting) m.set("display.currFuel", fuelGas);
}

void cControllerReactions::restoreFactorySettings(cControllerModel& m) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> kept;
    for (const char* path : kKeptByFactorySettings) {
        // Copied out before the image is replaced, as setImage() overwrites these branches too.
        // Branches the memory does not have are skipped.
        if (m.has(path)) kept.emplace_back(path, m.bytes(path));
    }
    m.memory().setImage(factory_);
    for (const auto& [path, bytes] : kept) m.setBytes(path, bytes);
}

void cControllerReactions::setFuelWaitTicks(int ticks) {
    emu_.withModel([&](cControllerModel&) { fuelWaitTicks_ = ticks; });
}

void cControllerReactions::setResetSilenceMs(int ms) {
    emu_.withModel([&](cControllerModel&) { resetSilenceMs_ = ms; });
}

void cControllerReactions::refuseWritesTo(const std::string& path) {
    emu_.withModel([&](cControllerModel& m) {
        // layout() is called only for its exception, which leaves the list unchanged.
        m.layout(path);   // a path the firmware lacks is a test's mistake
        refused_.push_back(path);
    });
}

void cControllerReactions::allowWritesTo(const std::string& path) {
    // Removes each entry equal to the path, so one call undoes repeated refusals of it.
    emu_.withModel([&](cControllerModel&) { std::erase(refused_, path); });
}

// Returns a copy made under the lock, so the caller can examine it while the hooks keep recording.
std::vector<int> cControllerReactions::storeCommands() const {
    std::vector<int> out;
    emu_.withModel([&](cControllerModel&) { out = storeCommands_; });
    return out;
}

int cControllerReactions::resets() const {
    int n = 0;
    emu_.withModel([&](cControllerModel&) { n = resets_; });
    return n;
}

void cControllerReactions::keepAsFactorySettings() {
    emu_.withModel([&](cControllerModel& m) { factory_ = m.memory().image(); });
}

cControllerReactions& controllerReactions(cControllerEmulator& emu) {
    cControllerReactions* r = emu.attached<cControllerReactions>();
    if (!r) throw cEmulatorError("no controller reactions on this emulator");
    return *r;
}
