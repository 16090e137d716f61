// Programs paced bootloader emulators (10 bits a byte both ways) with the real
// workers and port time-outs, and prints for each run the wall time from the
// bootloader's answer to the last request over the wire time of every byte
// moved plus the fixed waits the protocols ask for. Goal: at most 1.15.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "files/Misc_stream.h"
#include "flasher/Io_comport.h"
#include "flasher/Mt_worker_messages.h"
#include "flasher/workers/Mt_worker_pemra2.h"
#include "flasher/workers/Mt_worker_pemra3.h"
#include "flasher/workers/Mt_worker_tarvo.h"
#include "pemra_bootloader_emulator.h"
#include "platform/base/Msw_program_usage.h"
#include "recording_window.h"
#include "srecord_text_builder.h"
#include "tarvo_bootloader_emulator.h"

using namespace pyrelle;
using namespace std::chrono;
using Clock = steady_clock;

namespace {

std::unique_ptr<cComPort> openPort(const std::string& path, int baud, int interval, int constant, int multiplier) {
    auto port = std::make_unique<cComPort>();
    port->setName(path);
    port->setBaudRate(baud);
    port->setTimeouts(interval, constant, multiplier);
    port->setAbortOnError(false);
    if (port->open() != cComPort::rOk) return nullptr;
    return port;
}

TMemoryStream stream(const std::string& text) { return TMemoryStream(std::vector<unsigned char>(text.begin(), text.end())); }

// Waits for the worker's end message.
void waitForEnd(RecordingWindow& window) {
    for (;;) {
        for (const auto& m : window.messages()) {
            if (m.message == WM_WORKER_DONE) return;
        }
        window.waitFor(window.messages().size() + 1, seconds(1));
    }
}

// turns: the requests, each a round trip between the worker and the
// bootloader; what the run took beyond the line is shown per turn.
void report(const char* name, int result, Clock::duration wall, microseconds expected, std::size_t turns) {
    const double w = duration<double>(wall).count(), e = duration<double>(expected).count();
    std::printf("%-28s result %d  wall %7.2f s  wire+waits %7.2f s  ratio %.3f  %zu turns, %.0f us over each\n",
                name, result, w, e, w / e, turns, turns ? (w - e) * 1e6 / static_cast<double>(turns) : 0.0);
}

void pemra(int family, std::size_t bytes) {
    // A range wide enough for 16 KB below the marker page.
    cPemraBootloaderEmulator::sGeometry geometry;
    geometry.rangeStart = 0x8000;
    cPemraBootloaderEmulator emu(family, geometry);
    emu.setPacing(true);
    emu.powerCycle();
    TMemoryStream text = stream(sRecordText({{0x8000, countingBytes(bytes)}}, 32));
    RecordingWindow window;
    std::unique_ptr<cPemraWorker> worker;
    if (family == 3) {
        worker = std::make_unique<nPemra3::cWorker>(openPort(emu.path(), 9600, 50, 100, 50), &text, window.handle());
    } else {
        worker = std::make_unique<nPemra2::cWorker>(openPort(emu.path(), 2400, 200, 300, 200), &text, window.handle());
    }
    worker->start();
    waitForEnd(window);
    emu.waitForRun(seconds(5));
    const Clock::time_point end = Clock::now();
    worker->finish();
    const auto t = emu.traffic();
    const microseconds wire((t.bytesIn + t.bytesOut) * 10'000'000ull / static_cast<unsigned>(emu.baud()));
    const microseconds waits = family == 2 ? milliseconds(100) : milliseconds(0);   // the pause before identify
    const std::string name = "pemra" + std::to_string(family) + " " + std::to_string(bytes / 1024) + " KB";
    report(name.c_str(), worker->getResult(), end - t.handshakeAt, wire + waits, emu.requests().size());
}

void tarvo(int speed, std::size_t bytes) {
    cTarvoBootloaderEmulator emu;
    emu.setPacing(true);
    TMemoryStream text = stream(sRecordText({{0x8000, countingBytes(bytes)}}, 32));
    RecordingWindow window;
    nTarvo::cWorker worker(openPort(emu.path(), 9600, 50, 100, 50), wmProgram, &text, window.handle(), 4, "", speed);
    worker.start();
    waitForEnd(window);
    emu.waitForStart(seconds(5));
    const Clock::time_point end = Clock::now();
    worker.finish();
    const auto t = emu.traffic();
    // The worker waits 20 ms after the wake-up answer.
    const std::string name = "tarvo " + std::to_string(bytes / 1024) + " KB at " + std::to_string(speed);
    report(name.c_str(), worker.getResult(), end - t.wokenAt, t.wireTime + milliseconds(20), emu.requests().size());
}

const char kUsage[] =
    "usage: bench-flasher-run [pemra2|pemra3|tarvo115200|tarvo9600]\n"
    "  Programs paced bootloader emulators with the real workers: each run's wall time against the\n"
    "  wire time and the protocols' fixed waits (goal at most 1.15). The run named, else all four.\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    // One run by name (pemra2, pemra3, tarvo115200, tarvo9600), or all.
    const std::string only = argc > 1 ? argv[1] : "";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (only.empty() || only == "pemra2") pemra(2, 2 * 1024);
    if (only.empty() || only == "pemra3") pemra(3, 16 * 1024);
    if (only.empty() || only == "tarvo115200") tarvo(115200, 32 * 1024);
    if (only.empty() || only == "tarvo9600") tarvo(9600, 32 * 1024);
    return 0;
}
