#pragma once

#include <optional>
#include <string>

#include "device/Dd_write_ledger.h"

class cDevTarvos;

// Asks the controller to change between gas and petrol; the new fuel state
// comes back with the live reads of display.currFuel. From firmware 10600 the
// command byte controller.control gets bit 0 (bit 7 kept, bits 1-6 cleared)
// and an explicit write request, so every press is written even when the
// byte already holds that value. Older firmware takes the next fuel state
// written into display.currFuel (1 -> 2 -> 3 -> 1; other values stay), which
// the device daemon's write phase finds by comparing tree and image. The
// daemon is woken in every case. Takes the tree's lock.
void switchFuel(cDevTarvos& tree);

// The program's own fuel switch (the automatic calibrations): the live
// tree's switchFuel, only while a device daemon is connected and ready.
// Without a live connection a press changes nothing, so it cannot wait in the
// tree and reach the controller unasked when a connection becomes live.
// Window thread. True when the command was given.
bool requestFuelSwitch();

// The user's fuel switch ("Gas / Petrol" and F12 in the windows that carry
// it): the same command, asked for through the write ledger under asker,
// named setting as the window labels it, so that the window hears whether
// the controller took it. None when no command was given (no ready
// connection); else the ledger's ticket (0 without a ledger, or when older
// firmware's fuel state had no next one and nothing changed). Window thread.
std::optional<cWriteLedger::tTicket> requestFuelSwitch(const void* asker, const std::string& setting);
