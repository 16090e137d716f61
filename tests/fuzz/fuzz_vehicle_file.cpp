// A vehicle data file as the load reads it, from raw bytes: deciphered,
// checked and imported into a private tree, or refused with the tree and its
// requests untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/Dev_tarvos.h"
#include "files/Blowfish.h"
#include "files/Misc_vehicle_keys.h"
#include "files/Misc_vehicle_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    const std::string before = vehicleDataText(tree);
    TBlowfish cipher;
    const sVehicleLoadReport report = loadVehicleData(std::span(data, size), tree, eVehicleLoadTarget::offline, cipher,
                                                      sVehicleFileCipher(), nullptr);
    if (cipher.KeySet()) std::abort();
    if (report.result != eVehicleLoadResult::loaded && vehicleDataText(tree) != before) std::abort();
    return 0;
}
