#pragma once

#include <span>
#include <vector>

#include "files/Misc_vehicle_file.h"

class TBlowfish;
class cDevDaemon;
class cDevTarvos;
class cVelmora;

// Saving and loading a vehicle data file against the live tree.

// A snapshot of the tree (taken under its lock) as an enciphered file.
std::vector<unsigned char> writeVehicleDataBytes(cDevTarvos& tree, TBlowfish& cipher, const sVehicleFileCipher& keys);

// Where a load goes, by the device daemon of the connection.
enum class eVehicleLoadTarget {
    offline,     // no daemon, or its thread has ended: the tree takes the file's identity
    connected,   // the daemon has read the controller: it writes what differs
    busy,        // the daemon is identifying or reading, or cannot tell: no load
};
eVehicleLoadTarget vehicleLoadTarget(cDevDaemon* daemon);

enum class eVehicleLoadResult { loaded, damaged, busy };

struct sVehicleLoadReport {
    eVehicleLoadResult result = eVehicleLoadResult::damaged;
    eVehicleFileFault fault = eVehicleFileFault::none;
};

// Deciphers, parses and checks the whole file before the tree is touched;
// a file that fails changes nothing. Then, in one hold of the tree's lock:
// offline the file's identity first (and the capabilities from it, before
// the lock), so the import converts against the file's own version; the
// import; the calibration's read-back requests; released with
// unlockAndNotify.
sVehicleLoadReport loadVehicleData(std::span<const unsigned char> bytes, cDevTarvos& tree, eVehicleLoadTarget target,
                                   TBlowfish& cipher, const sVehicleFileCipher& keys, cVelmora* velmora);
