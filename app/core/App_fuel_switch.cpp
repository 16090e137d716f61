/*
 * Puts the fuel command into the live tree and wakes the device daemon to carry it out. Every
 * entry point goes through switchFuelLocked, which picks the command by firmware version and needs
 * the tree's lock held. The ticketed variant also uses the node it returns to record the ask.
 */
#include "app/core/App_fuel_switch.h"

#include "app/core/App_asked_edits.h"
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

// The command on a locked tree; the node it changed or marked for writing,
// null when nothing changed.
cElement* switchFuelLocked(cDevTarvos& tree) {
    if (*tree.controller.softwareVer.value() >= firstControlByteFirmware) {
        unsigned char& control = *tree.controller.control.value();
        // Keeps bit 7 and sets bit 0: 0x86 becomes 0x81.
        control = static_cast<unsigned char>((control & 0x80) | 0x01);
        tree.controller.control.setWriteRequest(1);
        return &tree.controller.control;
    }
    unsigned char& fuel = *tree.display.currFuel.value();
    const unsigned char next = nextFuelState(fuel);
    // A state outside 1 to 3 maps to itself, so null tells the caller there is nothing to ask for.
    if (next == fuel) return nullptr;
    fuel = next;
    return &tree.display.currFuel;
}

bool connectionReady() { return gDevice && gDevDaemon && gDevDaemon->isReady(); }

}  // namespace

void switchFuel(cDevTarvos& tree) {
    tree.lock();
    switchFuelLocked(tree);
    tree.unlockAndNotify();
}

bool requestFuelSwitch() {
    if (!connectionReady()) return false;
    switchFuel(*gDevice);
    return true;
}

std::optional<cWriteLedger::tTicket> requestFuelSwitch(const void* asker, const std::string& setting) {
    if (!connectionReady()) return std::nullopt;
    gDevice->lock();
    cWriteLedger::tTicket ticket = 0;
    if (cElement* node = switchFuelLocked(*gDevice); node && gWriteLedger) {
        // Asked before the unlock wakes the daemon, so the ledger knows of the write first.
        ticket = gWriteLedger->ask(asker, {node}, setting, std::string(), controllerAnswers());
    }
    gDevice->unlockAndNotify();
    return ticket;
}
