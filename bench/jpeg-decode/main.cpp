// bench-jpeg-decode: the memory a decode of a 4000 x 3000 picture adds.
//
// The picture (baseline and progressive, written by the tests' builder) is
// held in memory; measured is the resident set before the decode and its
// high-water mark during it (reset through /proc/self/clear_refs). Printed:
// the added peak against width x height x 4 bytes; the goal is 1.5 or less.

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "jpeg_file_builder.h"
#include "platform/base/Msw_jpeg.h"
#include "platform/base/Msw_program_usage.h"

namespace {

// The resident set now, in bytes.
long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// The high-water mark of the resident set, in bytes.
long peakBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    }
    return 0;
}

// Sets the high-water mark back to the resident set now.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

const char kUsage[] =
    "usage: bench-jpeg-decode\n"
    "  The memory a decode of a 4000 x 3000 picture adds, baseline and progressive, against\n"
    "  width x height x 4 bytes (goal 1.5 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    constexpr unsigned width = 4000, height = 3000;
    const double basis = static_cast<double>(width) * height * 4;
    for (eJpegKind kind : {eJpegKind::baseline, eJpegKind::progressive}) {
        const std::string bytes = makeJpeg(width, height, kind);
        resetPeak();
        const long before = residentBytes();
        long added = 0;
        {
            const sJpegPicture p = decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            if (!p.ok()) {
                std::fprintf(stderr, "decode failed: %s\n", p.error.c_str());
                return 1;
            }
            added = peakBytes() - before;
        }
        const double ratio = added / basis;
        std::printf("jpeg-decode: %s %ux%u (%zu bytes of file): peak added %.1f MB, ratio to width x height x 4 "
                    "%.3f (goal 1.5 or less) %s\n",
                    kind == eJpegKind::baseline ? "baseline" : "progressive", width, height, bytes.size(),
                    added / 1048576.0, ratio, ratio <= 1.5 ? "ok" : "MISSED");
    }
    return 0;
}
