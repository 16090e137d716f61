#include "app/core/App_fuel_switch.h"

#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"

namespace {

// The fuel states of display.currFuel in the order older firmware cycles them.
unsigned char nextFuelState(unsigned char state) {
    switch (state) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return state;
    }
}

constexpr unsigned firstControlByteFirmware = 10600;

}  // namespace

void switchFuel(cDevTarvos& tree) {
    tree.lock();
    if (*tree.controller.softwareVer.value() >= firstControlByteFirmware) {
        unsigned char& control = *tree.controller.control.value();
        control = static_cast<unsigned char>((control & 0x80) | 0x01);
        tree.controller.control.setWriteRequest(1);
    } else {
        unsigned char& fuel = *tree.display.currFuel.value();
        fuel = nextFuelState(fuel);
    }
    tree.unlockAndNotify();
}

bool requestFuelSwitch() {
    if (!gDevice || !gDevDaemon || !gDevDaemon->isReady()) return false;
    switchFuel(*gDevice);
    return true;
}
