// The sensor table reader on arbitrary bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/core/App_sensor_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    sSensorTableEntry entry;
    if (parseSensorTable(in, entry.values41, entry.values201)) {
        // Stream extraction never yields infinities or NaN.
        for (float v : entry.values41) {
            if (!std::isfinite(v)) __builtin_trap();
        }
        for (float v : entry.values201) {
            if (!std::isfinite(v)) __builtin_trap();
        }
    }
    return 0;
}
