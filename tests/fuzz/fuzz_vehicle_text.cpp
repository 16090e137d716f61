// The plain text of a vehicle data file: parsed, checked and imported into
// a private tree at the file's own version. Any text is parsed and imported
// without fault; a text the check accepts imports into a tree whose own file
// passes the check again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/Dev_tarvos.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sVehicleFile file;
    if (stageVehicleFile(text, file) != eVehicleFileFault::none) return 0;
    const bool accepted = checkVehicleFile(file) == eVehicleFileFault::none;

    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    importVehicleFile(file, tree, size > 0 ? data[0] % 16 : 0);   // even a file the check refuses
    if (!accepted) return 0;

    cDevTarvos copy;
    setVehicleFileIdentity(file, copy);
    importVehicleFile(file, copy, 0);
    sVehicleFile again;
    if (stageVehicleFile(vehicleDataText(copy), again) != eVehicleFileFault::none) std::abort();
    if (checkVehicleFile(again) != eVehicleFileFault::none) std::abort();
    return 0;
}
