#include "controller_emulator_bootloader.h"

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

cControllerBootloaderSide::~cControllerBootloaderSide() { controller_.setRawStreamHook({}); }

void cControllerBootloaderSide::enter() {
    inBootloader_ = true;
    controller_.setRawStreamHook([this](std::uint8_t byte, int baud, std::chrono::steady_clock::time_point at) {
        bootloader_->take(cPtyPeer::sByte{byte, baud, at});
    });
}

void cControllerBootloaderSide::runProgram() {
    std::uint32_t version = 0;
    for (std::uint32_t i = 0; i < 4; ++i) version = version << 8 | bootloader_->flashAt(versionAddress_ + i);
    controller_.set("controller.softwareVer", static_cast<long long>(version));
    startedVersion_ = version;
    controller_.setRawStreamHook({});
    inBootloader_ = false;
}
