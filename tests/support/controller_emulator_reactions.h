#pragma once

#include <string>
#include <vector>

#include "controller_emulator.h"

// What a controller does with the commands that several windows give, built
// on the model hook. makeTarvosControllerEmulator attaches it; reach it with
// controllerReactions(*emu).
//
// - Fuel switch (firmware 10600 on): a write of controller.control with bit
//   0 set moves display.currFuel 3 -> 1 and, fuelWaitTicks live ticks later,
//   1 -> 2; or 2 -> 3. Requests are ignored while the state is 1. Bit 0 is
//   cleared in memory afterwards (the other bits stay). Older firmware takes
//   the fuel state written into display.currFuel, which simply stands.
// - controller.command = 1 (reset): the write is acknowledged, then the line
//   is silent for resetSilenceMs; the restarted controller has
//   ecuStartupCnt + 1, ecuUptime 0 and command 0.
// - controller.command = 3 (terminal mode): no memory-access frame is
//   answered until the other side closes the line and opens it again.
// - controller.eepromMemSet = 1 (store) or 2 (factory settings): recorded;
//   2 restores the memory the controller had when this was attached (or at
//   the last keepAsFactorySettings), except the controller and display
//   branches. The byte returns to 0 once done.
// - Writes to chosen nodes can be refused (0x67), the memory left as it was.
class cControllerReactions : public cEmulatorAttachment {
public:
    explicit cControllerReactions(cControllerEmulator& emu);

    static constexpr int defaultFuelWaitTicks = 10;
    static constexpr int defaultResetSilenceMs = 300;

    void setFuelWaitTicks(int ticks);
    void setResetSilenceMs(int ms);

    // Refuses every write that touches the node at path (the node, a branch
    // above it or a node below it); allowWritesTo takes it back.
    void refuseWritesTo(const std::string& path);
    void allowWritesTo(const std::string& path);

    // The eepromMemSet commands written, oldest first.
    std::vector<int> storeCommands() const;
    int resets() const;
    // The current memory becomes what factory settings restore.
    void keepAsFactorySettings();

private:
    void afterWrite(cControllerModel& m, const sNodeAccess& a);
    void onTick(cControllerModel& m);
    void restoreFactorySettings(cControllerModel& m);

    cControllerEmulator& emu_;
    // Below: on the emulator's lock.
    int fuelWaitTicks_ = defaultFuelWaitTicks;
    int resetSilenceMs_ = defaultResetSilenceMs;
    long long gasAtTick_ = -1;   // when waiting (state 1), the tick that brings gas
    std::vector<std::string> refused_;
    std::vector<int> storeCommands_;
    int resets_ = 0;
    std::vector<std::uint8_t> factory_;
};

// The reactions attached to an emulator; throws cEmulatorError when none are.
cControllerReactions& controllerReactions(cControllerEmulator& emu);
