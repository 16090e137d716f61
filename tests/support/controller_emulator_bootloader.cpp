/*
 * Bytes on the emulated controller's line reach onLineByte through a raw stream hook, which feeds
 * them to the bootloader emulator and by its result decides whether the program hears them too.
 * Entry comes at once through enter or with a wake-up packet after enterOnWakeUp; both lead to a
 * session that ends in runProgram, which reports the new version and gives the line back.
 */
#include "controller_emulator_bootloader.h"

#include <string>

cControllerBootloaderSide::cControllerBootloaderSide(cControllerEmulator& controller, std::uint32_t versionAddress,
                                                     pyrelle::sBootloaderConstants constants)
    : controller_(controller), versionAddress_(versionAddress) {
    cTarvoBootloaderEmulator::sHostLine line;
    line.send = [this](const std::vector<std::uint8_t>& bytes) { controller_.sendRaw(bytes); };
    line.lineSpeed = [this] { return controller_.lineSpeed(); };
    // Called on the controller's serving thread, outside both locks.
    line.started = [this] { runProgram(); };
    bootloader_ = std::make_unique<cTarvoBootloaderEmulator>(std::move(line), constants);
}

// The hook captures this object, so it must be gone before the members are.
cControllerBootloaderSide::~cControllerBootloaderSide() { controller_.setRawStreamHook({}); }

void cControllerBootloaderSide::enter() {
    takeLockPassword();
    inBootloader_ = true;
    hookLine();
}

void cControllerBootloaderSide::enterOnWakeUp() {
    onWakeUp_ = true;
    hookLine();
}

void cControllerBootloaderSide::hookLine() {
    controller_.setRawStreamHook([this](std::uint8_t byte, int baud, std::chrono::steady_clock::time_point at) {
        return onLineByte(byte, baud, at);
    });
}

bool cControllerBootloaderSide::onLineByte(std::uint8_t byte, int baud, std::chrono::steady_clock::time_point at) {
    if (!inBootloader_) {
        if (!onWakeUp_) return false;
        // The lock may have changed while the program ran.
        takeLockPassword();
        bootloader_->take(cPtyPeer::sByte{byte, baud, at});
        // Bytes before the session opens reach both sides; the one that opens it is kept from the
        // program.
        if (!bootloader_->inSession()) return false;
        inBootloader_ = true;
        return true;
    }
    bootloader_->take(cPtyPeer::sByte{byte, baud, at});
    return true;
}

void cControllerBootloaderSide::takeLockPassword() {
    std::string password;
    if (controller_.isLocked()) {
        password = controller_.password();
        password.resize(password.find('\0') == std::string::npos ? password.size() : password.find('\0'));
    }
    bootloader_->setLockPassword(password);
}

void cControllerBootloaderSide::runProgram() {
    std::uint32_t version = 0;
    // The high byte comes first: 00 01 02 03 gives 0x00010203.
    for (std::uint32_t i = 0; i < 4; ++i) version = version << 8 | bootloader_->flashAt(versionAddress_ + i);
    controller_.set("controller.softwareVer", static_cast<long long>(version));
    startedVersion_ = version;
    // In wake-up mode the hook stays, or later wake-ups would go unheard.
    if (!onWakeUp_) controller_.setRawStreamHook({});
    inBootloader_ = false;
}
