// bench-vehicle-file: three ratios of one run.
//  1. The tree lock's hold while a file of the largest key set (92 keys,
//     firmware 1220000) is imported into a connected tree, over the 100 ms
//     live tick: goal 0.05 or less (the worst of many imports).
//  2. A save (snapshot, INI text, encipherment) over the 100 ms tick: goal
//     0.5 or less (the worst of many saves).
//  3. The memory the program takes while DecStream deciphers a 64 MiB
//     file-backed stream, over 64 KiB: goal 1 or less (one chunk held). The
//     heap is counted exactly; the resident peak is printed beside it, but
//     the kernel updates it in batches of pages.
// The import and the save print their median against the goal, and their
// worst, which a loaded machine's scheduling can stretch.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "device/Dev_tarvos.h"
#include "files/Blowfish.h"
#include "files/Misc_stream.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"
#include "files/Misc_vehicle_load.h"
#include "platform/base/Msw_program_usage.h"

namespace {

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    heapNow -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickMs = 100.0;
constexpr int kRuns = 200;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The process's peak resident memory so far, in KiB.
long peakKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Takes every byte and keeps none.
class cDiscard : public TStream {
public:
    std::uint64_t Size() const override { return size_; }
    std::uint64_t Position() const override { return position_; }
    void Seek(std::uint64_t position) override { position_ = position; }
    std::size_t Read(std::span<unsigned char>) override { return 0; }
    void Write(std::span<const unsigned char> data) override {
        position_ += data.size();
        size_ = std::max(size_, position_);
    }

private:
    std::uint64_t size_ = 0, position_ = 0;
};

void fill(cDevTarvos& tree, unsigned version) {
    std::mt19937 random(1);
    cElementList leaves;
    tree.getLeaves(leaves);
    for (cElement* leaf : leaves) {
        std::vector<unsigned char> value(leaf->getSize());
        for (auto& b : value) b = static_cast<unsigned char>(random());
        leaf->loadRaw(value.data());
    }
    for (auto* f : {tree.passport.make.value(), tree.passport.vin.value()}) std::fill(f, f + 10, 'W');
    *tree.controller.softwareVer.value() = version;
}

struct sTimes {
    double median = -1;
    double worst = -1;
};

sTimes summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

sTimes importHold() {
    cDevTarvos source;
    fill(source, 1220000);
    sVehicleFile file;
    if (stageVehicleFile(vehicleDataText(source), file) != eVehicleFileFault::none ||
        checkVehicleFile(file) != eVehicleFileFault::none) {
        std::fprintf(stderr, "the file does not read back\n");
        return {};
    }
    cDevTarvos live;
    fill(live, 1220000);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        live.lock();
        importVehicleFile(file, live, 0);
        requestCalibrationReadBack(live);
        live.unlockAndNotify();
        times.push_back(ms(Clock::now() - start));
        live.changeEvent()->isSet();
    }
    return summary(times);
}

sTimes save() {
    cDevTarvos live;
    fill(live, 1220000);
    TBlowfish cipher;
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const auto bytes = writeVehicleDataBytes(live, cipher, sVehicleFileCipher());
        times.push_back(ms(Clock::now() - start));
        if (bytes.empty()) return {};
    }
    return summary(times);
}

struct sGrowth {
    double heapKib = -1;
    double residentKib = -1;
};

sGrowth streamGrowth() {
    char name[] = "/tmp/bench-vehicle-file-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        std::vector<char> block(1 << 16);
        std::mt19937 random(2);
        for (auto& b : block) b = static_cast<char>(random());
        for (int i = 0; i < 1024; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    TBlowfish cipher;
    cipher.InitialiseString(sVehicleFileCipher::defaultKey);
    const long before = peakKib();
    const long long heapBefore = heapNow.load();
    heapPeak = heapBefore;
    {
        TFileStream in(name, TFileStream::TMode::read);
        cDiscard out;
        cipher.DecStream(in, out);
    }
    const long long heapGrowth = heapPeak.load() - heapBefore;
    const long after = peakKib();
    cipher.Burn();
    unlink(name);
    return {static_cast<double>(heapGrowth) / 1024.0, static_cast<double>(after - before)};
}

const char kUsage[] =
    "usage: bench-vehicle-file\n"
    "  A vehicle data file's import, the tree lock's hold against the 100 ms tick (goal 0.05 or less);\n"
    "  a save against the tick (goal 0.5 or less); and the memory deciphering a 64 MiB file takes over\n"
    "  64 KiB (goal 1 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    const sTimes hold = importHold();
    const sTimes saving = save();
    const sGrowth growth = streamGrowth();
    std::printf("import lock hold   %8.3f ms / %.0f ms tick = %.4f (goal <= 0.05; worst %.3f ms)\n", hold.median, kTickMs,
                hold.median / kTickMs, hold.worst);
    std::printf("save               %8.3f ms / %.0f ms tick = %.4f (goal <= 0.5; worst %.3f ms)\n", saving.median, kTickMs,
                saving.median / kTickMs, saving.worst);
    std::printf("64 MiB DecStream   %8.1f KiB / 64 KiB      = %.4f (goal <= 1; resident peak +%.0f KiB)\n",
                growth.heapKib, growth.heapKib / 64.0, growth.residentKib);
    return hold.median < 0 || saving.median < 0 || growth.heapKib < 0 ? 1 : 0;
}
