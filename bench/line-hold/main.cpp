// bench-line-hold: the whole of Karsolin, started as the run command starts it
// (offscreen, private settings, the controller's port chosen), connected to
// the emulated installed controller on an idling engine at firmware 1220000
// over a pseudo-terminal paced as a real 9600 bit/s line in both directions,
// left alone with the live view running for minutes while busy processes
// (endless loops at the normal priority) share the machine with it.
//
// The emulator answers every request at once; its threads and the line's run
// at a raised priority (farEnd::raiseCallingThread: real-time where the
// system permits, else a low nice value), so that the far end answers within
// the allowance however busy the machine is. Karsolin runs as a workshop user's
// program does, without the privilege to raise a thread's priority (dropped
// when the benchmark runs as root, unless --privileged is given).
//
// It prints, from the requests the emulator saw after the first live read:
//   - re-identifications: live views that gave way to an identification (the
//     program thought the controller silent; goal 0), each counted once
//     however often the pass that follows reads the identification node
//     (connection_counts.h)
//   - lost connections: a new connection after three failed identifications
//     (the requests of the other protocol version that follow one)
//   - the longest gaps on the line, the program's turns (from a reply's end to
//     the next request) and the far end's (a request's end to the end of its
//     reply, less the reply's own wire time), each with when it ended; taken
//     on the program's side of the wire, so that a far end that runs late
//     books its lateness as its own (line_turns.h)
//   - the live ticks a second against the wire's limit for them, with the
//     figures it comes from: a 9600 bit/s line's bytes a second (every byte
//     10 bits), less the bytes a second of the program's requests and
//     replies outside the ticks in the same run, in ticks of the size the
//     run measured. A tick is all one refresh of the live view sends: the
//     read of the display branch and the reads of the other nodes the live
//     daemon marks with it, requests and replies, framing included
//     (live_tick_traffic.h, live_tick_limit.h)
//   - the machine's load average at the start and the end.
//
// --plain-far-end leaves the far end at the normal priority (nice 0, no
// real-time policy), as the emulator had it before it raised its threads.
// --stop-far-end MS stops the far end outright for MS milliseconds halfway
// through the measurement (far_end_stop.h): a check of the figures, which
// should show it as one re-identification and a far end's turn of that
// length, none of Karsolin's.
//
//   bench-line-hold [--minutes N] [--seconds N] [--busy N] [--privileged]
//                   [--plain-far-end] [--stop-far-end MS] [--program FILE]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/connection_counts.h"
#include "../support/far_end_stop.h"
#include "../support/karsolin_process.h"
#include "../support/line_turns.h"
#include "../support/live_read_requests.h"
#include "../support/live_tick_traffic.h"
#include "../support/paced_relay.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "far_end_priority.h"
#include "platform/base/Msw_program_usage.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr unsigned kFirmware = 1220000;
constexpr double kBitsPerSecond = 9600.0;
constexpr double kBytesPerSecond = kBitsPerSecond / 10.0;
// The program's allowance for a reply: the port's time-outs (constant and
// multiplier, 100 ms each).
constexpr double kAllowanceMs = 200.0;
constexpr std::size_t kGapsShown = 5;

std::atomic<bool> gInterrupted{false};

void onInterrupt(int) { gInterrupted = true; }

struct sOptions {
    int seconds = 600;
    int busy = 8;
    bool privileged = false;
    bool plainFarEnd = false;
    int stopFarEndMs = 0;
    std::string program = KARSOLIN_PROGRAM;
};

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

using bench::endProcess;

// Endless loops at the normal priority, ended with the benchmark.
class cBusyProcesses {
public:
    explicit cBusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::setpriority(PRIO_PROCESS, 0, 0);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~cBusyProcesses() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    cBusyProcesses(const cBusyProcesses&) = delete;
    cBusyProcesses& operator=(const cBusyProcesses&) = delete;

private:
    std::vector<pid_t> pids_;
};

pid_t startKarsolin(const fs::path& work, const std::string& port, const sOptions& options) {
    return bench::startKarsolin({options.program, work, port, {{"QT_QPA_PLATFORM", "offscreen"}}, options.privileged});
}

double msOf(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The longest turns of one side, with when they ended, after from.
void printLongestTurns(const std::vector<bench::sLineTurn>& turns, bool farEnd, Clock::time_point from,
                       Clock::time_point start) {
    std::vector<bench::sLineTurn> side;
    double sum = 0;
    for (const auto& t : turns) {
        if (t.farEnd != farEnd || t.at < from) continue;
        side.push_back(t);
        sum += msOf(t.length);
    }
    if (side.empty()) return;
    std::sort(side.begin(), side.end(), [](const auto& a, const auto& b) { return a.length > b.length; });
    const std::size_t over = static_cast<std::size_t>(std::count_if(
        side.begin(), side.end(), [](const auto& t) { return msOf(t.length) > kAllowanceMs; }));
    std::printf("line-hold:   %s turns: %zu, mean %.2f ms, %zu longer than the allowance (%.0f ms); longest:",
                farEnd ? "the far end's" : "Karsolin's", side.size(), sum / static_cast<double>(side.size()), over,
                kAllowanceMs);
    for (std::size_t i = 0; i < std::min(kGapsShown, side.size()); ++i) {
        std::printf(" %.1f ms at %.1f s%s", msOf(side[i].length), secondsOf(side[i].at - start),
                    i + 1 < std::min(kGapsShown, side.size()) ? "," : "\n");
    }
}

// The live ticks against the wire's limit for them, and the figures the
// limit comes from.
void printLiveTickLimit(const bench::sLiveTickLimit& l, const bench::sLiveTickTraffic& t) {
    using eState = bench::sLiveTickLimit::eState;
    std::printf("line-hold:   the wire: %.0f bytes/s at %.0f bit/s; the traffic outside the ticks: %.1f bytes/s "
                "(%zu bytes)\n",
                l.wireBytesPerSecond, kBitsPerSecond, l.otherBytesPerSecond, t.otherBytes);
    if (t.ticks == 0) {
        std::printf("line-hold:   a live tick: none measured\n");
    } else {
        std::printf("line-hold:   a live tick: the live read and the %.1f reads that come with it, %.1f bytes with "
                    "requests, replies and framing (%zu bytes in %zu reads of %zu ticks)\n",
                    static_cast<double>(t.tickReads) / static_cast<double>(t.ticks) - 1.0, l.bytesPerTick,
                    t.tickBytes, t.tickReads, t.ticks);
    }
    switch (l.state) {
    case eState::measured:
        std::printf("line-hold:   the limit (%.0f - %.1f) / %.1f = %.2f ticks/s; achieved %.2f/s: %.3f of the limit\n",
                    l.wireBytesPerSecond, l.otherBytesPerSecond, l.bytesPerTick, l.limit, l.achieved, l.ratio);
        break;
    case eState::wireFull:
        std::printf("line-hold:   the limit 0 ticks/s: the traffic outside the ticks alone filled the wire; achieved %.2f/s, "
                    "no ratio\n",
                    l.achieved);
        break;
    case eState::noTicks:
        std::printf("line-hold:   no limit without a tick to size one by; achieved %.2f/s, no ratio\n", l.achieved);
        break;
    }
}

int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::max(0, std::atoi(argv[i + 1]));
    }
    return fallback;
}

const char* textArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return nullptr;
}

// Sleeps until the moment unless interrupted; false when interrupted or the program ended.
bool waitUntil(Clock::time_point when, pid_t program) {
    while (Clock::now() < when) {
        if (gInterrupted || ::waitpid(program, nullptr, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(when - Clock::now(), std::chrono::milliseconds(200)));
    }
    return true;
}

int run(const sOptions& options) {
    auto emu = makeRunningCarEmulator(eMaVersion::V1, kFirmware);
    emu->setPacedAt9600(false);   // the paced line paces
    if (emu->start() != 0) {
        std::fprintf(stderr, "line-hold: cannot open a pseudo-terminal\n");
        return 1;
    }
    bench::cPacedRelay relay;
    if (!relay.start(emu->portName())) {
        std::fprintf(stderr, "line-hold: cannot join the line to the emulator\n");
        return 1;
    }
    char workTemplate[] = "/tmp/karsolin-line-hold.XXXXXX";
    if (!::mkdtemp(workTemplate)) {
        std::fprintf(stderr, "line-hold: no temporary folder\n");
        return 1;
    }
    const fs::path work = workTemplate;
    const std::vector<std::uint8_t> display = bench::displayAddress(kFirmware);

    const std::string load0 = loadAverage();
    cBusyProcesses busy(options.busy);
    const auto launched = Clock::now();
    const pid_t pid = startKarsolin(work, relay.line.portName(), options);

    // The live view's first read ends the connection; the measurement starts there.
    Clock::time_point connected{};
    while (connected == Clock::time_point{} && Clock::now() - launched < std::chrono::seconds(120) && !gInterrupted &&
           ::waitpid(pid, nullptr, WNOHANG) == 0) {
        for (const auto& r : emu->requests()) {
            if (bench::isLiveRead(r, display)) {
                connected = r.receivedAt;
                break;
            }
        }
        if (connected == Clock::time_point{}) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (connected == Clock::time_point{}) {
        std::fprintf(stderr, "line-hold: Karsolin did not reach the live view (log in %s)\n", work.c_str());
        endProcess(pid);
        return 1;
    }
    std::printf("line-hold: connected %.1f s after the start; measuring %d s\n", secondsOf(connected - launched),
                options.seconds);
    std::fflush(stdout);

    const auto end = connected + std::chrono::seconds(options.seconds);
    bench::cFarEndStop farEndStop;
    if (options.stopFarEndMs > 0 &&
        !farEndStop.start(connected + std::chrono::seconds(options.seconds) / 2,
                          std::chrono::milliseconds(options.stopFarEndMs))) {
        std::fprintf(stderr, "line-hold: cannot make the helper that stops the far end\n");
    }
    bool completed = true;
    // Taken a minute's requests at a time: a copy of the whole log would
    // cost the far end time while it is measured.
    std::vector<sEmulatorRequest> seen;
    for (auto next = connected + std::chrono::seconds(60); completed; next += std::chrono::seconds(60)) {
        completed = waitUntil(std::min(next, end), pid);
        if (!completed || next >= end) break;
        for (auto& r : emu->requestsSince(seen.size())) seen.push_back(std::move(r));
        const auto counts = bench::countConnections(seen, connected, display);
        std::printf("line-hold:   %.0f s: %zu re-identifications, %zu lost connections, load %s\n",
                    secondsOf(Clock::now() - connected), counts.reidentifications, counts.lostConnections,
                    loadAverage().c_str());
        std::fflush(stdout);
    }
    const auto stopped = std::min(Clock::now(), end);
    const std::string load1 = loadAverage();
    const bool programEnded = ::waitpid(pid, nullptr, WNOHANG) != 0;
    farEndStop.finish();
    endProcess(pid);
    relay.stop();
    emu->stop();

    const auto all = emu->requests();
    const auto counts = bench::countConnections(all, connected, display);
    const double wall = secondsOf(stopped - connected);
    const bench::sLiveTickTraffic traffic =
        bench::liveTickTraffic(all, connected, stopped, bench::liveTickAddresses(kFirmware));
    const bench::sLiveTickLimit limit = bench::liveTickLimit(traffic, wall, kBytesPerSecond);

    std::printf("line-hold: %s, %d busy processes, the far end %s, %.1f s measured%s\n",
                options.program.c_str(), options.busy, options.plainFarEnd ? "at the normal priority" : "raised", wall,
                completed ? "" : programEnded ? " (Karsolin ended early)" : " (interrupted)");
    std::printf("line-hold:   load average %s before the busy processes, %s at the end\n", load0.c_str(),
                load1.c_str());
    if (const auto stop = farEndStop.stopped()) {
        std::printf("line-hold:   the far end stopped for %.1f ms at %.1f s (--stop-far-end)\n",
                    msOf(stop->second - stop->first), secondsOf(stop->first - connected));
    }
    std::printf("line-hold:   re-identifications %zu (%zu identification requests at their start; goal 0), "
                "lost connections %zu\n",
                counts.reidentifications, counts.identifyAttempts, counts.lostConnections);
    // Each with the request before it: when it came, whether it was
    // answered, and how long after it the identification came (the request's
    // and the reply's bytes take a few ms of that).
    for (std::size_t i = 0; i < std::min<std::size_t>(counts.reidentified.size(), 10); ++i) {
        const std::size_t at = counts.reidentified[i];
        if (at == 0) continue;
        const sEmulatorRequest& r = all[at];
        const sEmulatorRequest& before = all[at - 1];
        std::printf("line-hold:     re-identified at %.3f s (%lld ms on the clock), %.1f ms after the request "
                    "before it (%s, %zu + %zu bytes, %s)\n",
                    secondsOf(r.receivedAt - connected),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               r.receivedAt.time_since_epoch()).count()),
                    msOf(r.receivedAt - before.receivedAt), before.path().c_str(), before.frame.size(),
                    before.sent.size(), before.answered ? "answered" : "unanswered");
    }
    const auto turns = relay.turns();
    printLongestTurns(turns, false, connected, connected);
    printLongestTurns(turns, true, connected, connected);
    printLiveTickLimit(limit, traffic);
    if (counts.reidentifications == 0 && counts.lostConnections == 0) fs::remove_all(work);
    else std::printf("line-hold:   Karsolin's output in %s\n", (work / "karsolin.log").c_str());
    return 0;
}

const char kUsage[] =
    "usage: bench-line-hold [--minutes N] [--seconds N] [--busy N] [--privileged] [--plain-far-end]\n"
    "                       [--stop-far-end MS] [--program FILE]\n"
    "  The whole of Karsolin against the emulated controller over a line paced at 9600 bit/s, left\n"
    "  with the live view running while busy processes share the machine: re-identifications (goal\n"
    "  0), lost connections, the longest gaps on the line and the live ticks against the wire's limit.\n"
    "  --minutes N, --seconds N  how long (default 10 minutes)\n"
    "  --busy N                  busy processes beside it (default 8)\n"
    "  --privileged              Karsolin keeps the privilege to raise its threads' priority (as root)\n"
    "  --plain-far-end           the emulator's threads at the normal priority\n"
    "  --stop-far-end MS         the emulator stops for MS milliseconds halfway through\n"
    "  --program FILE            another build of Karsolin, in the folder of this build's\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    sOptions options;
    options.seconds = argument(argc, argv, "--minutes", options.seconds / 60) * 60;
    options.seconds = argument(argc, argv, "--seconds", options.seconds);
    options.busy = argument(argc, argv, "--busy", options.busy);
    options.stopFarEndMs = argument(argc, argv, "--stop-far-end", 0);
    for (int i = 1; i < argc; ++i) options.plainFarEnd = options.plainFarEnd || std::strcmp(argv[i], "--plain-far-end") == 0;
    for (int i = 1; i < argc; ++i) options.privileged = options.privileged || std::strcmp(argv[i], "--privileged") == 0;
    if (const char* program = textArgument(argc, argv, "--program")) {
        options.program = (fs::path(KARSOLIN_PROGRAM).parent_path() / program).string();
    }
    if (options.seconds <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // The far end's threads raise themselves as they start, unless told not to.
    if (options.plainFarEnd) farEnd::keepNormalPriority();
    return run(options);
}
