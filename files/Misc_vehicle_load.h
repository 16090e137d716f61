#pragma once

#include <functional>
#include <span>
#include <vector>

#include "files/Misc_vehicle_file.h"

class TBlowfish;
class cDevDaemon;
class cDevTarvos;
class cSearchHold;
class cVelmora;

// Saving and loading a vehicle data file against the live tree.

// A snapshot of the tree (taken under its lock) as an enciphered file.
std::vector<unsigned char> writeVehicleDataBytes(cDevTarvos& tree, TBlowfish& cipher, const sVehicleFileCipher& keys);

// Where a load goes, by the device daemon of the connection.
enum class eVehicleLoadTarget {
    offline,     // no daemon, its thread has ended, or nothing answers it: the tree takes the file's identity
    connected,   // the daemon has read the controller: it writes what differs
    busy,        // an answering controller is being identified or read, or the daemon cannot tell: no load
};
// A daemon that searches while nothing answers is offline only with a hold
// on its search, kept in searchHold for as long as the load runs (the
// import and the windows' refresh), so that a controller that answers
// meanwhile is identified and read after the load, never mixed into it.
// Without searchHold such a daemon is busy.
eVehicleLoadTarget vehicleLoadTarget(cDevDaemon* daemon, cSearchHold* searchHold = nullptr);

enum class eVehicleLoadResult { loaded, damaged, busy };

struct sVehicleLoadReport {
    eVehicleLoadResult result = eVehicleLoadResult::damaged;
    eVehicleFileFault fault = eVehicleFileFault::none;
};

// Run with the tree's lock held right before and right after the import,
// so that a window can note what the file changed (as the user's writes).
struct sVehicleImportWatch {
    std::function<void()> before;
    std::function<void()> after;
};

// Deciphers, parses and checks the whole file before the tree is touched;
// a file that fails changes nothing. Then, in one hold of the tree's lock:
// offline the file's identity first (and the capabilities from it, before
// the lock), so the import converts against the file's own version; the
// import (between the watch's two calls); the calibration's read-back
// requests; released with unlockAndNotify.
sVehicleLoadReport loadVehicleData(std::span<const unsigned char> bytes, cDevTarvos& tree, eVehicleLoadTarget target,
                                   TBlowfish& cipher, const sVehicleFileCipher& keys, cVelmora* velmora,
                                   const sVehicleImportWatch& watch = {});
