#pragma once

// Starts the real program for a benchmark as a workshop user's program runs:
// its own config and runtime folders in the benchmark's work folder, the
// controller's port chosen (so no other port is tried first), its output in
// karsolin.log there, at the normal priority, and without the privilege to
// raise its own threads unless asked.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

struct sKarsolinStart {
    std::string program;                                       // the executable
    std::filesystem::path work;                                // the benchmark's folder
    std::string port;                                          // the controller's port
    std::vector<std::pair<std::string, std::string>> extraEnv;   // QT_QPA_PLATFORM, DISPLAY, ...
    bool privileged = false;                                   // keeps CAP_SYS_NICE
};

// The child's pid, or -1 when it could not be forked.
inline pid_t startKarsolin(const sKarsolinStart& start) {
    namespace fs = std::filesystem;
    const fs::path config = start.work / "config", runtime = start.work / "runtime";
    fs::create_directories(config / "karsolin");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(config / "karsolin" / "Karsolin.ini") << "[Config]\nEcuInterface=" << start.port
                                                        << "\nLanguage=en\n";

    std::vector<std::pair<std::string, std::string>> own = start.extraEnv;
    own.emplace_back("XDG_CONFIG_HOME", config.string());
    own.emplace_back("XDG_RUNTIME_DIR", runtime.string());
    own.emplace_back("KARSOLIN_EXTRA_PORTS", start.port);
    const auto setHere = [&](const std::string& v) {
        for (const auto& [name, value] : own) {
            if (v.rfind(name + "=", 0) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!setHere(*e)) env.push_back(*e);
    }
    for (const auto& [name, value] : own) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string log = (start.work / "karsolin.log").string();
    std::string program = start.program;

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
        if (!start.privileged) ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        char* argv[] = {program.data(), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

// Asks a child to end (TERM) and waits for it: five seconds, then KILL.
inline void endProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace bench
