/*
 * Starts a child process with both ends of a conversation held as pipes, so that a test can write
 * command lines, read answers line by line and collect the exit status. The constructor does the
 * spawning and the destructor ends whatever has not been collected by then. Reading shares one
 * buffer across calls, so lines that arrive together are handed out one at a time.
 */
#pragma once

// A program for use by hand, started as a process for a test: its standard
// input and output are pipes; it ends with SIGTERM if the test ends first.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class cToolProcess {
public:
    cToolProcess(const std::string& program, std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child must not keep in[1], or it would hold its own input open and never see its
        // end.
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        // The pointers reach into args, which must not change until the spawn below is done.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~cToolProcess() {
        if (toChild_ >= 0) ::close(toChild_);
        // A reaped pid may belong to another process by now, so it is not signalled.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fromChild_ >= 0) ::close(fromChild_);
    }
    cToolProcess(const cToolProcess&) = delete;
    cToolProcess& operator=(const cToolProcess&) = delete;

    // Tells whether the spawn succeeded; pid_ is not reset, so this stays true after the process
    // has ended.
    bool running() const { return pid_ > 0; }
    // One command line; false when it could not be written.
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return toChild_ >= 0 && ::write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // The next line of output, or "" when none comes in time.
    std::string readLine(int timeoutMs = 10000) {
        using namespace std::chrono;
        // One deadline for the whole line, however many chunks it takes.
        const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
        for (;;) {
            // The buffer comes first: after a chunk "a\nb\n" this call returns "a" and the next
            // one "b" without reading.
            const auto eol = buffered_.find('\n');
            if (eol != std::string::npos) {
                std::string line = buffered_.substr(0, eol);
                buffered_.erase(0, eol + 1);
                return line;
            }
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0 || fromChild_ < 0) return "";
            pollfd p{fromChild_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The exit status, or -1 when it does not end in time.
    int waitForExit(int timeoutMs = 10000) {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
        while (steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                // Death by a signal gives -1, the same as running out of time.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};
