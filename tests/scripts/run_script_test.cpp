// scripts/run.sh ended by a signal (TERM, INT, HUP), as a terminal, a
// logout or a process manager ends it: Karsolin goes through its own
// shutdown (the settings are written back), the emulator ends, and no
// temporary folder is left. The script runs against this build's programs,
// offscreen, with user folders of the test's own.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Empty where the file cannot be read: a process's /proc files fail to read
// (ESRCH) once it has gone, which the stream reports by throwing.
std::string runScriptFileText(const fs::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// A process's parent and start time (clock ticks since boot), from
// /proc/<pid>/stat; false once it is gone or a zombie.
bool processInfo(pid_t pid, pid_t& parent, unsigned long long& start) {
    const std::string stat = runScriptFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    // Fields after the command: state ppid pgrp session tty tpgid flags
    // minflt cminflt majflt cmajflt utime stime cutime cstime priority nice
    // threads itrealvalue starttime.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < stat.size()) {
        const std::size_t space = stat.find(' ', at);
        fields.push_back(stat.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    if (fields.size() < 20 || fields[0] == "Z") return false;
    parent = static_cast<pid_t>(std::stol(fields[1]));
    start = std::stoull(fields[19]);
    return true;
}

std::string processName(pid_t pid) {
    std::string name = runScriptFileText("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// A process the script started, told apart from a later one of the same id.
struct sRunChild {
    pid_t pid;
    unsigned long long start;
    std::string name;
    bool alive() const {
        pid_t parent = 0;
        unsigned long long now = 0;
        return processInfo(pid, parent, now) && now == start;
    }
};

std::vector<sRunChild> childrenOf(pid_t script) {
    std::vector<sRunChild> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        pid_t parent = 0;
        unsigned long long start = 0;
        if (processInfo(static_cast<pid_t>(pid), parent, start) && parent == script) {
            children.push_back({static_cast<pid_t>(pid), start, processName(static_cast<pid_t>(pid))});
        }
    }
    ::closedir(proc);
    return children;
}

// UTF-8 text as UTF-16 little-endian with its byte-order mark (ASCII only).
std::string runScriptUtf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

struct sRunSignal {
    int number;
    const char* name;
};
void PrintTo(const sRunSignal& signal, std::ostream* out) { *out << "SIG" << signal.name; }

// The script's temporary folder in the test's own TMPDIR, or none.
fs::path runFolderIn(const fs::path& tmp) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp, error)) {
        if (entry.path().filename().string().rfind("karsolin-run.", 0) == 0) return entry.path();
    }
    return {};
}

// How many requests the emulator has answered, asked on its control socket.
int answeredRequests(const fs::path& work) {
    const std::string command = std::string("'" KARSOLIN_BUILD_DIR "/bin/karsolin-controller-emulator' --send '") +
                                (work / "control").string() + "' requests 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return 0;
    int lines = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) {
        if (std::strncmp(buffer, "request ", 8) == 0) ++lines;
    }
    ::pclose(out);
    return lines;
}

class RunScriptSignal : public ::testing::TestWithParam<sRunSignal> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "karsolin-run-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* folder : {"config/karsolin", "data", "runtime", "tmp"}) fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }

    void TearDown() override {
        // Whatever outlived the script, or the script that did not end, is
        // ended here, each by its own id.
        if (script_ > 0) {
            for (const sRunChild& child : childrenOf(script_)) children_.push_back(child);
            ::kill(script_, SIGKILL);
            ::waitpid(script_, nullptr, 0);
        }
        for (const sRunChild& child : children_) {
            if (child.alive()) ::kill(child.pid, SIGKILL);
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path settingsFile() const { return root_ / "config" / "karsolin" / "Karsolin.ini"; }
    fs::path storeFile() const { return root_ / "config" / "karsolin" / "registry.ini"; }

    void startScript() {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::size_t eq = entry.find('=');
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const char* name : {"KARSOLIN_NO_EMULATOR", "KARSOLIN_EXTRA_PORTS", "DISPLAY", "WAYLAND_DISPLAY"}) {
            env.erase(name);
        }
        env["KARSOLIN_BUILD_DIR"] = KARSOLIN_BUILD_DIR;
        env["QT_QPA_PLATFORM"] = "offscreen";
        env["XDG_CONFIG_HOME"] = (root_ / "config").string();
        env["XDG_DATA_HOME"] = (root_ / "data").string();
        env["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
        env["TMPDIR"] = (root_ / "tmp").string();
        env["LANGUAGE"] = "en";
        std::vector<std::string> entries;
        for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);

        const std::string script = KARSOLIN_SOURCE_DIR "/scripts/run.sh";
        const std::string log = (root_ / "run.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>(script.c_str()), nullptr};
        const int spawned = ::posix_spawn(&script_, "/bin/sh", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }

    std::string runLog() const { return runScriptFileText(root_ / "run.log"); }

    // The script has ended: its exit status, or -1 while it runs.
    int scriptEnded() {
        int status = 0;
        if (::waitpid(script_, &status, WNOHANG) != script_) return -1;
        script_ = -1;
        return status;
    }

    fs::path root_;
    pid_t script_ = -1;
    std::vector<sRunChild> children_;
};

const auto kRunDeadline = std::chrono::seconds(100);

}  // namespace

TEST_P(RunScriptSignal, EndsKarsolinThroughItsShutdownAndTheEmulatorAndLeavesNoTemporaryFolder) {
    const sRunSignal signal = GetParam();
    std::ofstream(settingsFile(), std::ios::binary) << "[Config]\nDataDir=/home/werkstatt/Fahrzeugdaten\n\n[Other]\nFlag=1\n";
    // Written back in UTF-8 by Karsolin's normal shutdown only.
    std::ofstream(storeFile(), std::ios::binary)
        << runScriptUtf16("[Software\\Halvern System\\Brindlecote\\Settings]\r\nName=A. Fitter\r\nContact=+00 123\r\n");
    startScript();

    // Running: both programs are the script's children, Karsolin has
    // applied its start language (saved), and it talks to the emulator.
    const auto deadline = std::chrono::steady_clock::now() + kRunDeadline;
    fs::path work;
    std::vector<sRunChild> found;
    auto running = [&] {
        found = childrenOf(script_);
        if (found.size() != 2) return false;
        work = runFolderIn(root_ / "tmp");
        return !work.empty() && runScriptFileText(settingsFile()).find("Language=") != std::string::npos &&
               answeredRequests(work) > 20;
    };
    int status = -1;
    while (!running() && (status = scriptEnded()) == -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(status, -1) << "the script ended by itself:\n" << runLog();
    ASSERT_TRUE(running()) << runLog();
    children_ = found;
    std::vector<std::string> names;
    for (const sRunChild& child : children_) names.push_back(child.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"karsolin", "karsolin-contro"}));   // names cut to 15 characters
    ASSERT_TRUE(fs::is_directory(work)) << work;

    ASSERT_EQ(::kill(script_, signal.number), 0);
    while ((status = scriptEnded()) == -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(status, -1) << "the script still runs after " << signal.name << ":\n" << runLog();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal.number);
    for (const sRunChild& child : children_) EXPECT_FALSE(child.alive()) << child.name << " still runs";

    // Karsolin's normal shutdown wrote the settings back, keeping every key.
    const std::string store = runScriptFileText(storeFile());
    EXPECT_EQ(store.substr(0, 1), "[") << "not written back by the shutdown";
    EXPECT_NE(store.find("Name=A. Fitter"), std::string::npos) << store;
    const std::string settings = runScriptFileText(settingsFile());
    EXPECT_NE(settings.find("DataDir=/home/werkstatt/Fahrzeugdaten"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Flag=1"), std::string::npos) << settings;

    EXPECT_FALSE(fs::exists(work)) << work;
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << fs::directory_iterator(root_ / "tmp")->path();
}

INSTANTIATE_TEST_SUITE_P(Signals, RunScriptSignal,
                         ::testing::Values(sRunSignal{SIGTERM, "TERM"}, sRunSignal{SIGINT, "INT"},
                                           sRunSignal{SIGHUP, "HUP"}),
                         [](const ::testing::TestParamInfo<sRunSignal>& info) { return std::string(info.param.name); });
