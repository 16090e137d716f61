// bench-idle-cpu: the whole of Karsolin, started as the run command starts it
// (every workspace created, private settings) against the emulated installed
// controller on an idling engine at firmware 1220000, over a pseudo-terminal
// paced as a real 9600 bit/s line in both directions, and left alone with the
// live view running. Two cases, each a fresh start:
//
//   connected  offscreen, the main window shown (goal 0.015 of a core or less)
//   shown      on an X display, the visualisation workspace shown (opened
//              with F4 from the main window; goal 0.03 or less)
//
// After the program has settled, each case measures (1) the CPU time the
// whole program used divided by the wall time, and (2) the live reads it
// achieved per second (reads of the display branch, one per live tick)
// divided by what the wire allows for one tick's traffic, every byte 10 bits
// long (goal 0.95 or more). It also prints each thread's share and wake-ups
// (voluntary context switches), the transactions a second, the program's
// resident memory at the start and end of the measurement, and the machine's
// load average (other programs share the machine: compare runs at a like load).
//
// The display of the shown case: --display NAME, else DISPLAY when it is set,
// else a private Xvfb that the benchmark starts (1366 x 768, 24 bit, no
// window manager) and ends. F4 goes to the main window through xdotool. The
// case is left out, with the reason, when neither is there.
//
// Karsolin runs as a workshop user's program does: without the privilege to
// raise a thread's priority (dropped when the benchmark runs as root, unless
// --privileged is given). The far end's threads ask for a high priority, so
// that the line keeps its pace on a busy machine (best effort). Run it on
// cores of its own for steadier figures (taskset -c 6,7 bench-idle-cpu).
//
// --program runs another build of Karsolin (one kept for comparison), from
// a file beside the usual one.
//
//   bench-idle-cpu [--seconds N] [--settle N] [--case connected|shown|both]
//                  [--display NAME] [--privileged] [--program FILE]

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "paced_line.h"
#include "../support/karsolin_process.h"
#include "../support/live_read_requests.h"
#include "../support/paced_relay.h"
#include "platform/base/Msw_program_usage.h"
#include "tree_probe.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr unsigned kFirmware = 1220000;
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
// The live tick's nominal period: nine 10 ms sleeps. Where the wire would
// allow more, the tick is the limit.
constexpr double kTickSeconds = 0.090;
constexpr double kConnectedGoal = 0.015;
constexpr double kShownGoal = 0.03;
constexpr double kLiveReadsGoal = 0.95;

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// User and system time from a stat file (the process's or a thread's), in seconds.
double cpuSecondsOf(const fs::path& statFile) {
    const std::string all = readAll(statFile);
    const auto close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double cpuSeconds(pid_t pid) { return cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat"); }

// A number from a status file ("VmRSS:", "voluntary_ctxt_switches:"); -1 when missing.
long statusValue(const fs::path& statusFile, const std::string& key) {
    std::ifstream status(statusFile);
    std::string k;
    while (status >> k) {
        if (k == key) {
            long v = -1;
            status >> v;
            return v;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

// Per thread: CPU seconds and voluntary context switches (its wake-ups).
struct sThreadUse {
    double cpu = 0;
    long wakeUps = 0;
};

std::map<long, sThreadUse> threadUse(pid_t pid) {
    std::map<long, sThreadUse> use;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        const long tid = std::atol(task.path().filename().c_str());
        sThreadUse u;
        u.cpu = cpuSecondsOf(task.path() / "stat");
        u.wakeUps = statusValue(task.path() / "status", "voluntary_ctxt_switches:");
        if (u.cpu >= 0) use[tid] = u;
    }
    return use;
}

std::string loadAverage() {
    std::istringstream in(readAll("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Runs a program with the arguments and the extra environment; its exit
// code, or -1.
int runTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::setpriority(PRIO_PROCESS, 0, 0);   // not the far end's priority
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

using bench::endProcess;

// A private X server: Xvfb picks a free display and names it.
class cPrivateX {
public:
    ~cPrivateX() { endProcess(pid_); }
    bool start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::close(fds[0]);
            ::setpriority(PRIO_PROCESS, 0, 0);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct sCaseSetup {
    std::string name;
    std::string platform;   // QT_QPA_PLATFORM
    std::string display;    // for "xcb"
    bool showVisualisation = false;
    double goal = 0;
};

struct sOptions {
    int seconds = 45;
    int settle = 5;
    bool privileged = false;
    bool traffic = false;   // the transactions by kind and node
    std::string program = KARSOLIN_PROGRAM;
};

pid_t startKarsolin(const fs::path& work, const std::string& port, const sCaseSetup& setup, const sOptions& options) {
    std::vector<std::pair<std::string, std::string>> env = {{"QT_QPA_PLATFORM", setup.platform}};
    if (!setup.display.empty()) env.emplace_back("DISPLAY", setup.display);
    return bench::startKarsolin({options.program, work, port, env, options.privileged});
}

// F4 to the program's main window opens the visualisation; true once a
// window of that name is visible. Only the program's own windows are meant.
bool showVisualisation(const std::string& display, pid_t program) {
    const std::vector<std::string> env = {"DISPLAY=" + display};
    const std::string pid = std::to_string(program);
    for (int attempt = 0; attempt < 5; ++attempt) {
        runTool({"xdotool", "search", "--pid", pid, "--onlyvisible", "--name", "^Karsolin$", "windowfocus", "--sync",
                 "key", "F4"},
                env);
        for (int i = 0; i < 20; ++i) {
            if (runTool({"xdotool", "search", "--pid", pid, "--onlyvisible", "--name", "^Visualisation$"}, env) == 0) {
                // On a loaded machine the X server sometimes goes on
                // repeating F4 after its release, 25 times a second for the
                // whole case, and the program's handling of those keys would
                // be measured too. A second release ends the repeat; a key
                // that is up already stays so.
                runTool({"xdotool", "keyup", "F4"}, env);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    return false;
}

// Runs one case; false when it could not be measured.
bool runCase(const sCaseSetup& setup, const sOptions& options, pid_t xServer) {
    std::printf("idle-cpu: case %s\n", setup.name.c_str());
    auto emu = makeRunningCarEmulator(eMaVersion::V1, kFirmware);
    emu->setPacedAt9600(false);   // the paced line paces
    if (emu->start() != 0) {
        std::fprintf(stderr, "idle-cpu: cannot open a pseudo-terminal\n");
        return false;
    }
    bench::cPacedRelay relay;
    if (!relay.start(emu->portName())) {
        std::fprintf(stderr, "idle-cpu: cannot join the line to the emulator\n");
        return false;
    }
    char workTemplate[] = "/tmp/karsolin-idle-cpu.XXXXXX";
    if (!::mkdtemp(workTemplate)) {
        std::fprintf(stderr, "idle-cpu: no temporary folder\n");
        return false;
    }
    const fs::path work = workTemplate;
    const std::vector<std::uint8_t> display = bench::displayAddress(kFirmware);

    const pid_t pid = startKarsolin(work, relay.line.portName(), setup, options);
    auto liveReads = [&] {
        const auto all = emu->requests();
        return std::count_if(all.begin(), all.end(), [&](const sEmulatorRequest& r) { return bench::isLiveRead(r, display); });
    };
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "idle-cpu: %s (log in %s)\n", what, work.c_str());
        endProcess(pid);
        relay.stop();
        emu->stop();
        return false;
    };
    const auto launched = Clock::now();
    while (liveReads() < 3 && Clock::now() - launched < std::chrono::seconds(90) && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (liveReads() < 3) return fail("Karsolin did not reach the live view");
    if (setup.showVisualisation && !showVisualisation(setup.display, pid)) return fail("the visualisation did not show");
    std::this_thread::sleep_for(std::chrono::seconds(options.settle));

    const std::string procStatus = "/proc/" + std::to_string(pid) + "/status";
    const std::string load0 = loadAverage();
    const long rss0 = statusValue(procStatus, "VmRSS:");
    const double x0 = xServer > 0 ? cpuSeconds(xServer) : 0;
    const auto t0 = Clock::now();
    const double cpu0 = cpuSeconds(pid);
    const auto threads0 = threadUse(pid);
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    const auto threads1 = threadUse(pid);
    const double cpu1 = cpuSeconds(pid);
    const auto t1 = Clock::now();
    const double x1 = xServer > 0 ? cpuSeconds(xServer) : 0;
    const long rss1 = statusValue(procStatus, "VmRSS:");
    const std::string load1 = loadAverage();
    const double wall = std::chrono::duration<double>(t1 - t0).count();

    std::size_t reads = 0, transactions = 0, bytes = 0;
    std::map<std::string, std::size_t> byKind;   // "read display", "write diagn.tests", ...
    for (const auto& r : emu->requests()) {
        if (r.receivedAt < t0 || r.receivedAt > t1) continue;
        ++transactions;
        bytes += r.frame.size() + r.sent.size();
        if (bench::isLiveRead(r, display)) ++reads;
        if (options.traffic) {
            const char* kind = r.payload.empty() ? "bad frame" : r.payload[0] == 0x12 ? "read" : r.payload[0] == 0x10 ? "write" : "other";
            ++byKind[std::string(kind) + " " + r.path()];
        }
    }
    if (reads == 0 || cpu0 < 0 || cpu1 < 0) return fail("no live reads while measuring");
    endProcess(pid);
    relay.stop();
    emu->stop();
    fs::remove_all(work);

    const double cpu = (cpu1 - cpu0) / wall;
    const double achieved = static_cast<double>(reads) / wall;
    const double tickBytes = static_cast<double>(bytes) / static_cast<double>(reads);
    const double wireLimit = kBaud / kBitsPerByte / tickBytes;
    const double limit = std::min(wireLimit, 1.0 / kTickSeconds);
    std::printf("idle-cpu:   load average %s at the start, %s at the end\n", load0.c_str(), load1.c_str());
    std::printf("idle-cpu:   CPU %.2f s in %.1f s, %.4f of a core (goal %.3f or less)\n", cpu1 - cpu0, wall, cpu,
                setup.goal);
    std::printf("idle-cpu:   %zu live reads in %zu transactions (%.1f a second), %.1f bytes on the line a tick; "
                "%.2f live reads/s, the wire allows %.2f/s\n",
                reads, transactions, static_cast<double>(transactions) / wall, tickBytes, achieved, wireLimit);
    for (const auto& [tid, after] : threads1) {
        const auto before = threads0.find(tid);
        if (before == threads0.end()) continue;
        const double threadCpu = (after.cpu - before->second.cpu) / wall;
        const double wakeUps = static_cast<double>(after.wakeUps - before->second.wakeUps) / wall;
        if (threadCpu < 0.0005 && wakeUps < 1) continue;
        std::printf("idle-cpu:     thread %ld%s: %.4f of a core, %.0f wake-ups/s\n", tid,
                    tid == pid ? " (window)" : "", threadCpu, wakeUps);
    }
    for (const auto& [kind, count] : byKind) {
        std::printf("idle-cpu:     %-40s %.2f a second\n", kind.c_str(), static_cast<double>(count) / wall);
    }
    // Where the line stood still: the turns of each side, as shares of the
    // wall time (what the live reads lose against the wire's limit).
    for (const bool farEnd : {false, true}) {
        std::vector<double> ms;
        for (const auto& turn : relay.turns()) {
            if (turn.farEnd == farEnd && turn.at >= t0 && turn.at <= t1) {
                ms.push_back(std::chrono::duration<double, std::milli>(turn.length).count());
            }
        }
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double m : ms) sum += m;
        std::printf("idle-cpu:   %s turns: %zu, mean %.2f ms, median %.2f ms, 90th percentile %.2f ms, "
                    "%.3f of the time\n",
                    farEnd ? "the far end's" : "Karsolin's", ms.size(), sum / static_cast<double>(ms.size()),
                    ms[ms.size() / 2], ms[ms.size() * 9 / 10], sum / 1000.0 / wall);
    }
    std::printf("idle-cpu:   resident memory %ld kB at the start, %ld kB at the end\n", rss0, rss1);
    if (xServer > 0) std::printf("idle-cpu:   the X server: %.4f of a core\n", (x1 - x0) / wall);
    std::printf("idle-cpu:   live reads %.3f of the wire's limit (goal %.2f or more)\n", achieved / limit,
                kLiveReadsGoal);
    std::printf("idle-cpu: %s: %.4f of a core, live reads %.3f of the wire's limit\n", setup.name.c_str(), cpu,
                achieved / limit);
    return true;
}

int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

const char* textArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return nullptr;
}

const char kUsage[] =
    "usage: bench-idle-cpu [--seconds N] [--settle N] [--case connected|shown|both]\n"
    "                      [--display NAME] [--privileged] [--traffic] [--program FILE]\n"
    "  The whole of Karsolin against the emulated controller over a line paced at 9600 bit/s, left\n"
    "  with the live view running: the CPU it uses (goal 0.015 of a core offscreen, 0.03 with the\n"
    "  visualisation shown on an X display) and its live reads against the wire's limit (goal 0.95 or\n"
    "  more).\n"
    "  --seconds N     measured per case (default 45), after --settle N seconds (default 5)\n"
    "  --case          connected (offscreen), shown (on an X display), or both (the default)\n"
    "  --display NAME  the X display of the shown case; else DISPLAY, else a private Xvfb\n"
    "  --privileged    Karsolin keeps the privilege to raise its threads' priority (as root)\n"
    "  --traffic       also prints the transactions by kind and node\n"
    "  --program FILE  another build of Karsolin, in the folder of this build's\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    sOptions options;
    options.seconds = argument(argc, argv, "--seconds", options.seconds);
    options.settle = argument(argc, argv, "--settle", options.settle);
    for (int i = 1; i < argc; ++i) {
        options.privileged = options.privileged || std::strcmp(argv[i], "--privileged") == 0;
        options.traffic = options.traffic || std::strcmp(argv[i], "--traffic") == 0;
    }
    if (const char* program = textArgument(argc, argv, "--program")) {
        options.program = (fs::path(KARSOLIN_PROGRAM).parent_path() / program).string();
    }
    const std::string which = textArgument(argc, argv, "--case") ? textArgument(argc, argv, "--case") : "both";
    if (which != "connected" && which != "shown" && which != "both") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Inherited by the far end's threads made below.
    ::setpriority(PRIO_PROCESS, 0, -10);
    std::printf("idle-cpu: %s, %d s measured per case after %d s settling\n", options.program.c_str(),
                options.seconds, options.settle);

    bool ok = true;
    if (which != "shown") {
        ok = runCase({"connected", "offscreen", "", false, kConnectedGoal}, options, -1) && ok;
    }
    if (which != "connected") {
        cPrivateX privateX;
        std::string display;
        std::string from;
        if (const char* given = textArgument(argc, argv, "--display")) {
            display = given;
            from = "given by --display";
        } else if (const char* inherited = std::getenv("DISPLAY"); inherited && *inherited) {
            display = inherited;
            from = "from DISPLAY";
        } else if (onPath("Xvfb") && privateX.start()) {
            display = privateX.display();
            from = "a private Xvfb, 1366 x 768";
        }
        if (display.empty()) {
            std::printf("idle-cpu: case shown left out: no display given, DISPLAY unset and no Xvfb to start\n");
            ok = false;
        } else if (!onPath("xdotool")) {
            std::printf("idle-cpu: case shown left out: xdotool, which opens the visualisation, is missing\n");
            ok = false;
        } else {
            std::printf("idle-cpu: the shown case's display: %s (%s)\n", display.c_str(), from.c_str());
            ok = runCase({"shown", "xcb", display, true, kShownGoal}, options, privateX.pid()) && ok;
        }
    }
    return ok ? 0 : 1;
}
