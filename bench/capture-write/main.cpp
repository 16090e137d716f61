// bench-capture-write: capture files written and read back as a recording
// makes and a replay reads them.
//
// - One record formatted from a tree snapshot, written and flushed to the
//   file, against the 100 ms live sample period; goal 0.01 or less.
// - An eight-hour recording at ten records a second (288,000 records):
//   resident memory grows by 1 MiB or less.
// - The replay reader parses that file in 0.001 or less of its recorded
//   duration.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/App_sim_vis_daemon_reader.h"
#include "device/Dev_tarvos.h"
#include "files/Misc_capture_format.h"
#include "files/Misc_line_file.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double samplePeriodSeconds = 0.100;
constexpr int recordsPerSecond = 10;
constexpr int eightHours = 8 * 3600 * recordsPerSecond;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The second number in statm is the resident size in pages. With 4096-byte pages each counts 4
// KiB, so the goal of 1024 KiB equals 256 pages.
long residentKiB() {
    std::ifstream in("/proc/self/statm");
    long size = 0, pages = 0;
    in >> size >> pages;
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// A sample whose values change from record to record.
void vary(cDevTarvos& t, int i) {
    *t.display.rpm.value() = static_cast<unsigned short>(800 + i % 5000);
    *t.display.tps.value() = static_cast<unsigned char>(i % 256);
    *t.display.petInjTime.value() = static_cast<unsigned short>(2000 + i % 9000);
    *t.display.gasInjTime.value() = static_cast<unsigned short>(2500 + i % 9000);
    *t.display.gasPress.value() = static_cast<unsigned char>(100 + i % 50);
    *t.display.railTemp.value() = static_cast<signed char>(i % 90);
    *t.calib.advanced.counter1.value() = static_cast<unsigned>(i);
}

const char kUsage[] =
    "usage: bench-capture-write\n"
    "  Capture files written and read back: one record's write against the 100 ms sample period (goal\n"
    "  0.01 or less), the memory an eight-hour recording adds (goal 1 MiB or less), and the replay\n"
    "  reader's time against the recording's duration (goal 0.001 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X letters, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/bench-capture-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/eight-hours.dat";

    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    *tree.config.pressSensor.sensorType.value() = 1;
    const std::vector<unsigned char> image(7000 / 2, 0xA5);
    cLineFile file;
    if (file.create(path, captureHeader(image, {"Workshop\r\n", "Mechanic", "Contact", "Comment"})) != errOk) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return 1;
    }

    std::string line;
    sCaptureContext context;
    context.firmware = 1220000;
    // Warm up: the line buffer reaches its size.
    for (int i = 0; i < 1000; ++i) {
        // appendCaptureRecord adds to the line, so the previous record has to go first. Clearing
        // leaves the string's buffer in place for the next record.
        line.clear();
        vary(tree, i);
        context.elapsedMs = static_cast<std::uint32_t>(i * 100);
        appendCaptureRecord(line, tree, context);
        // These 1000 records go into the same file as the measured ones and are counted again when
        // it is read back.
        file.write(line);
    }
    // Taken after the warm-up, so that memory claimed once for the first records does not count as
    // growth.
    const long residentBefore = residentKiB();
    const auto start = Clock::now();
    for (int i = 0; i < eightHours; ++i) {
        line.clear();
        vary(tree, i);
        // The largest value is 287,999 * 100 = 28,799,900, which fits well in 32 bits.
        context.elapsedMs = static_cast<std::uint32_t>(i * 100);
        // 36,000 records make one hour at ten a second, so the phase runs from 0 to 7.
        context.phase = i / 36000;
        appendCaptureRecord(line, tree, context);
        if (!file.write(line)) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
    }
    // The time includes changing the tree in vary as well as formatting and writing.
    const double perRecord = seconds(Clock::now() - start) / eightHours;
    // Read before the file is closed and the reader exists, so only the recording's own growth
    // shows.
    const long growthKiB = residentKiB() - residentBefore;
    // The file must be complete before the reader opens it.
    file.close();

    std::ifstream in(path, std::ios::binary);
    cCaptureFileReader reader(in);
    const auto readStart = Clock::now();
    long records = 0;
    // If the column line is not found, records stays 0 and the count check at the end fails.
    if (reader.readHeader()) {
        while (reader.readRecord()) ++records;
    }
    const double readSeconds = seconds(Clock::now() - readStart);
    // 288,000 / 10 = 28,800 seconds, so the reader's goal allows 28.8 seconds. The warm-up records
    // add to the time read but not to this duration.
    const double recordedSeconds = static_cast<double>(eightHours) / recordsPerSecond;

    // The goal of 0.01 allows 1 ms for a record.
    const double writeRatio = perRecord / samplePeriodSeconds;
    const double readRatio = readSeconds / recordedSeconds;
    std::printf("record formatted, written and flushed / sample period: %.6f (goal <= 0.01)\n", writeRatio);
    std::printf("resident growth over %d records: %ld KiB (goal <= 1024)\n", eightHours, growthKiB);
    std::printf("reader time / recorded duration: %.6f (goal <= 0.001), %ld records read\n", readRatio, records);
    std::printf("file size: %.1f MiB\n", static_cast<double>(fs::file_size(path)) / (1024 * 1024));
    // Comes after the size is printed, since file_size needs the file.
    fs::remove_all(folder);
    // The exact count of 289,000 keeps a reader that stops early from passing on speed alone.
    const bool met = writeRatio <= 0.01 && growthKiB <= 1024 && readRatio <= 0.001 && records == eightHours + 1000;
    // 2 means a missed goal, while 1 is kept for a run that could not be carried out.
    return met ? 0 : 2;
}
