#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "controller_emulator.h"
#include "tarvo_bootloader_emulator.h"

// The bootloader of an emulated controller: a Tarvo bootloader on the
// controller emulator's own line. While the controller is in it, the
// bootloader takes the raw stream and the controller's program is deaf; its
// password is the controller's lock password (none while unlocked).
// When the programmed firmware is started, the controller runs it again and
// reports as its firmware version the 4 bytes (high byte first) at
// versionAddress of the new flash. The tree's layout stays the one the
// emulator was made with, so the two versions should share a layout.
class cControllerBootloaderSide {
public:
    cControllerBootloaderSide(cControllerEmulator& controller, std::uint32_t versionAddress,
                              pyrelle::sBootloaderConstants constants = pyrelle::defaultBootloaderConstants());
    ~cControllerBootloaderSide();
    cControllerBootloaderSide(const cControllerBootloaderSide&) = delete;
    cControllerBootloaderSide& operator=(const cControllerBootloaderSide&) = delete;

    cTarvoBootloaderEmulator& bootloader() { return *bootloader_; }

    // The controller restarts into its bootloader (as after the ignition is
    // switched on with a programming run waiting).
    void enter();
    // From now on the program hands the line to the bootloader when the
    // wake-up packet comes at a speed the bootloader listens at (the program
    // hears the line too until then), and takes it back when the new
    // firmware is started; so on every later wake-up.
    void enterOnWakeUp();
    bool inBootloader() const { return inBootloader_; }
    // The firmware version the started program took over (0 before).
    std::uint32_t startedVersion() const { return startedVersion_; }

private:
    void hookLine();
    bool onLineByte(std::uint8_t byte, int baud, std::chrono::steady_clock::time_point at);
    void takeLockPassword();
    void runProgram();

    cControllerEmulator& controller_;
    const std::uint32_t versionAddress_;
    std::atomic<bool> inBootloader_{false};
    std::atomic<bool> onWakeUp_{false};
    std::atomic<std::uint32_t> startedVersion_{0};
    std::unique_ptr<cTarvoBootloaderEmulator> bootloader_;
};
