// A capture file as the replay reads it: any bytes give a header search and
// records without fault, and every sample stores into a tree.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/core/App_sim_vis_daemon_reader.h"
#include "app/core/App_sim_vis_daemon_values.h"
#include "device/Dev_tarvos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    cCaptureFileReader reader(in);
    if (!reader.readHeader()) return 0;
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = size > 0 && data[0] % 2 ? 1220000 : 1101335;
    for (int records = 0; records < 10000 && reader.readRecord(); ++records) {
        storeReplaySample(tree, reader.sample());
    }
    return 0;
}
