// Every program this build made (the list CMake writes of them, the tests'
// own left out), run as a user runs it with --help or -h: its usage on the
// standard output, nothing on the standard error, exit status 0, and nothing
// else done. A program that went on (an emulator serving, a measurement, a
// window) would not end by itself within the bound, or would leave a process
// of its group behind, or print something other than its usage first.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Far beyond a usage's print, far below what any program's own work takes
// (the shortest measurement runs for many seconds, a window or an emulator
// for ever).
constexpr auto kHelpBound = std::chrono::seconds(20);

std::vector<fs::path> programsOfTheBuild() {
    std::vector<fs::path> programs;
    std::ifstream list(KARSOLIN_PROGRAM_LIST);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) programs.emplace_back(line);
    }
    return programs;
}

struct sHelpRun {
    bool endedByItself = false;   // false: stopped at the bound
    int status = 0;
    std::string out;
    std::string err;
    bool groupLeftBehind = false;
};

// The program with one argument, in a process group of its own, its user
// folders in `home`, offscreen; both outputs read until they close.
sHelpRun runWith(const fs::path& program, const char* argument, const fs::path& home) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "KARSOLIN_EXTRA_PORTS"}) env.erase(name);
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["HOME"] = home.string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    env["TMPDIR"] = (home / "tmp").string();
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    sHelpRun run;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>(argument), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        ADD_FAILURE() << "cannot start " << path;
        return run;
    }

    const auto bound = std::chrono::steady_clock::now() + kHelpBound;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(bound - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    // Both outputs closed: the program has ended, or is about to.
    while (open == 0 && std::chrono::steady_clock::now() < bound) {
        if (::waitpid(pid, &run.status, WNOHANG) == pid) {
            run.endedByItself = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What is left of its group is ours to end: the program at the bound, or
    // whatever it started that outlived it.
    run.groupLeftBehind = ::kill(-pid, 0) == 0;
    if (!run.endedByItself || run.groupLeftBehind) ::kill(-pid, SIGKILL);
    if (!run.endedByItself) ::waitpid(pid, &run.status, 0);
    return run;
}

class ProgramHelp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "karsolin-help-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        for (const char* folder : {"config", "data", "runtime", "tmp"}) fs::create_directories(home_ / folder);
        fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    fs::path home_;
};

}  // namespace

TEST_F(ProgramHelp, EveryProgramOfTheBuildAnswersHelpWithItsUsageAndDoesNothingElse) {
    const std::vector<fs::path> programs = programsOfTheBuild();
    // The list holds what the build made: the two programs and the tools at
    // least, the benchmarks where the build has them.
    std::vector<std::string> names;
    for (const fs::path& p : programs) names.push_back(p.filename().string());
    for (const char* always : {"karsolin", "pyrelle", "karsolin-controller-emulator", "pyrelle-bootloader-emulator",
                               "pyrelle-firmware-file"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), always), names.end()) << always << " is not listed";
    }
    for (const fs::path& program : programs) {
        ASSERT_TRUE(fs::exists(program)) << program << " is listed but was not built";
        for (const char* argument : {"--help", "-h"}) {
            SCOPED_TRACE(program.filename().string() + " " + argument);
            const sHelpRun run = runWith(program, argument, home_);
            ASSERT_TRUE(run.endedByItself) << "still running after " << kHelpBound.count() << " s; it printed:\n"
                                           << run.out << run.err;
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
            const std::string usage = "usage: " + program.filename().string();
            EXPECT_TRUE(run.out.rfind(usage, 0) == 0 && run.out.size() > usage.size() &&
                        (run.out[usage.size()] == ' ' || run.out[usage.size()] == '\n'))
                << run.out;
            EXPECT_EQ(run.err, "");
            EXPECT_FALSE(run.groupLeftBehind) << "it left a process behind";
        }
    }
}
