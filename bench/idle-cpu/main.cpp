// bench-idle-cpu: Karsolin, started offscreen with private settings, connects
// to an emulated controller at firmware 1220000 over a pseudo-terminal paced
// as a real 9600 bit/s line in both directions, and is left alone with the
// live view running. After it has settled, the benchmark measures over 30 s
// (1) the CPU time the whole program used divided by the wall time (goal
// 0.02 or less), and (2) the live reads it achieved per second (reads of the
// display branch, one per live tick) divided by what the wire allows for
// one tick's traffic, every byte 10 bits long (goal 0.95 or more).
//
// Karsolin runs as a workshop user's program does: without the privilege to
// raise a thread's priority (dropped when the benchmark runs as root, unless
// --privileged is given). The far end's threads ask for a high priority, so
// that the line keeps its pace on a busy machine (best effort).
//
// --program runs another build of Karsolin (one kept for comparison), from
// a file beside the usual one.
//
//   bench-idle-cpu [--seconds N] [--settle N] [--privileged] [--program FILE]

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "paced_line.h"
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

// The emulator speaks on its own pseudo-terminal; the relay joins it to the
// paced line that Karsolin opens. The emulator answers at once and the
// paced line alone paces the reply as the wire does, so each reply byte
// reaches Karsolin when its stop bit ends (pacing it twice would add the
// emulator's own sleeping jitter to every reply).
class cRelay {
public:
    bool start(const std::string& emulatorPort) {
        fd_ = ::open(emulatorPort.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        termios raw{};
        ::tcgetattr(fd_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
        stopFd_ = ::eventfd(0, EFD_CLOEXEC);
        if (line.start([this](std::uint8_t b, Clock::time_point) { toEmulator(b); }) != 0) return false;
        thread_ = std::thread([this] { fromEmulator(); });
        return true;
    }
    void stop() {
        const std::uint64_t one = 1;
        if (stopFd_ >= 0) (void)!::write(stopFd_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        line.stop();
        for (int* fd : {&fd_, &stopFd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    cPacedLine line;

private:
    void toEmulator(std::uint8_t b) {
        while (::write(fd_, &b, 1) < 0 && (errno == EAGAIN || errno == EINTR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void fromEmulator() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) line.send(std::vector<std::uint8_t>(buf, buf + n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int fd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

// The display branch's address at the benchmark's firmware, as request bytes.
std::vector<std::uint8_t> displayAddress() {
    cDevTarvos tree;
    tree.setVersion(kFirmware);
    cTreeMap map(&tree);
    map.build();
    std::istringstream text(addressText(map, &tree.display));
    std::vector<std::uint8_t> address;
    unsigned part;
    char dot;
    while (text >> part) {
        address.push_back(static_cast<std::uint8_t>(part));
        text >> dot;
    }
    return address;
}

bool isLiveRead(const sEmulatorRequest& r, const std::vector<std::uint8_t>& display) {
    return r.frameOk && r.payload.size() == 5 && r.payload[0] == 0x12 && r.answered &&
           std::equal(display.begin(), display.end(), r.payload.begin() + 2);
}

// User and system time of every thread of the process, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
        std::ifstream stat(task.path() / "stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = all.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(all.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoull(f);
            if (i == 15) stime = std::stoull(f);
        }
        sThreadUse u;
        u.cpu = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
        std::ifstream status(task.path() / "status");
        std::string key;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:") status >> u.wakeUps;
            status.ignore(4096, '\n');
        }
        use[tid] = u;
    }
    return use;
}

pid_t startKarsolin(const fs::path& work, const std::string& port, bool privileged, const std::string& programFile) {
    const fs::path config = work / "config", runtime = work / "runtime";
    fs::create_directories(config / "karsolin");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The controller's port chosen, so that no other port is tried first.
    std::ofstream(config / "karsolin" / "Karsolin.ini") << "[Config]\nEcuInterface=" << port << "\nLanguage=en\n";

    auto setHere = [](const std::string& v) {
        for (const char* own : {"QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "KARSOLIN_EXTRA_PORTS="}) {
            if (v.rfind(own, 0) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!setHere(*e)) env.push_back(*e);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_CONFIG_HOME=" + config.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("KARSOLIN_EXTRA_PORTS=" + port);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string log = (work / "karsolin.log").string();
    std::string program = programFile;

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        ::setpriority(PRIO_PROCESS, 0, 0);   // not the far end's priority
        if (!privileged) ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        char* argv[] = {program.data(), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

void endKarsolin(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argument(argc, argv, "--seconds", 30);
    const int settle = argument(argc, argv, "--settle", 5);
    bool privileged = false;
    std::string program = KARSOLIN_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        privileged = privileged || std::strcmp(argv[i], "--privileged") == 0;
        if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
            program = (fs::path(KARSOLIN_PROGRAM).parent_path() / argv[i + 1]).string();
        }
    }
    // Inherited by the far end's threads made below.
    ::setpriority(PRIO_PROCESS, 0, -10);

    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, kFirmware, [](cDevTarvos& t) {
        *t.controller.sciBaudrate.value() = 3;   // 9600: no change of speed
    });
    emu->setPacedAt9600(false);   // the paced line paces
    if (emu->start() != 0) {
        std::fprintf(stderr, "idle-cpu: cannot open a pseudo-terminal\n");
        return 1;
    }
    cRelay relay;
    if (!relay.start(emu->portName())) {
        std::fprintf(stderr, "idle-cpu: cannot join the line to the emulator\n");
        return 1;
    }
    char workTemplate[] = "/tmp/karsolin-idle-cpu.XXXXXX";
    if (!::mkdtemp(workTemplate)) {
        std::fprintf(stderr, "idle-cpu: no temporary folder\n");
        return 1;
    }
    const fs::path work = workTemplate;
    const std::vector<std::uint8_t> display = displayAddress();

    const pid_t pid = startKarsolin(work, relay.line.portName(), privileged, program);
    auto liveReads = [&] {
        const auto all = emu->requests();
        return std::count_if(all.begin(), all.end(), [&](const sEmulatorRequest& r) { return isLiveRead(r, display); });
    };
    const auto launched = Clock::now();
    while (liveReads() < 3 && Clock::now() - launched < std::chrono::seconds(90) && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (liveReads() < 3) {
        std::fprintf(stderr, "idle-cpu: Karsolin did not reach the live view (log in %s)\n", work.c_str());
        endKarsolin(pid);
        relay.stop();
        emu->stop();
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle));

    const auto t0 = Clock::now();
    const double cpu0 = cpuSeconds(pid);
    const auto threads0 = threadUse(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto threads1 = threadUse(pid);
    const double cpu1 = cpuSeconds(pid);
    const auto t1 = Clock::now();
    const double wall = std::chrono::duration<double>(t1 - t0).count();

    std::size_t reads = 0, transactions = 0, bytes = 0;
    for (const auto& r : emu->requests()) {
        if (r.receivedAt < t0 || r.receivedAt > t1) continue;
        ++transactions;
        bytes += r.frame.size() + r.sent.size();
        if (isLiveRead(r, display)) ++reads;
    }
    endKarsolin(pid);
    relay.stop();
    emu->stop();

    if (reads == 0 || cpu0 < 0 || cpu1 < 0) {
        std::fprintf(stderr, "idle-cpu: no live reads while measuring (log in %s)\n", work.c_str());
        return 1;
    }
    fs::remove_all(work);

    const double cpu = (cpu1 - cpu0) / wall;
    const double achieved = static_cast<double>(reads) / wall;
    const double tickBytes = static_cast<double>(bytes) / static_cast<double>(reads);
    const double wireLimit = kBaud / kBitsPerByte / tickBytes;
    const double limit = std::min(wireLimit, 1.0 / kTickSeconds);
    std::printf("idle-cpu: CPU %.2f s in %.1f s, %.4f of a core (goal 0.02 or less)\n", cpu1 - cpu0, wall, cpu);
    std::printf("idle-cpu: %zu live reads in %zu transactions, %.1f bytes on the line a tick; %.2f live reads/s, "
                "the wire allows %.2f/s\n",
                reads, transactions, tickBytes, achieved, wireLimit);
    for (const auto& [tid, after] : threads1) {
        const auto before = threads0.find(tid);
        if (before == threads0.end()) continue;
        const double threadCpu = (after.cpu - before->second.cpu) / wall;
        const double wakeUps = static_cast<double>(after.wakeUps - before->second.wakeUps) / wall;
        if (threadCpu < 0.0005 && wakeUps < 1) continue;
        std::printf("idle-cpu:   thread %ld%s: %.4f of a core, %.0f wake-ups/s\n", tid, tid == pid ? " (window)" : "",
                    threadCpu, wakeUps);
    }
    std::printf("idle-cpu: live reads %.3f of the wire's limit (goal 0.95 or more)\n", achieved / limit);
    return 0;
}
