// The sensor table reader on arbitrary bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/core/App_sensor_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    sSensorTableEntry entry;
    sSensorTableProblem problem;
    if (parseSensorTable(in, entry.values41, entry.values201, &problem)) {
        // Stream extraction never yields infinities or NaN.
        for (float v : entry.values41) {
            if (!std::isfinite(v)) __builtin_trap();
        }
        for (float v : entry.values201) {
            if (!std::isfinite(v)) __builtin_trap();
        }
    } else {
        // A refusal always says where and why, and the line exists (one past
        // the last line when the text ends early).
        namespace reason = sensor_table_reason;
        const bool known = problem.reason == reason::numberExpected || problem.reason == reason::endsEarly ||
                           problem.reason == reason::separatorNotEmpty;
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        if (!known || problem.line < 1 || problem.line > lines + 1) __builtin_trap();
    }
    return 0;
}
