#include "x_server_session.h"

#include "x_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The program's full path from PATH, or empty.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= folders.size()) {
        std::size_t to = folders.find(':', from);
        if (to == std::string::npos) to = folders.size();
        const std::string candidate = folders.substr(from, to - from) + "/" + name;
        if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return {};
}

// Starts program with arguments, its output silenced; keepFd stays open in it.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A test program that dies leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) close(fd);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

void end(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

bool stillRunning(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// A window property's length in 32-bit items (0 when it is not set).
int propertyLength(xcb_connection_t* c, xcb_window_t window, const char* name) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        std::free(atom);
        return 0;
    }
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_ANY, 0, 1024), nullptr);
    const int length = p ? xcb_get_property_value_length(p) / 4 : 0;
    std::free(p);
    std::free(atom);
    return length;
}

// True once a window manager has said on the root window that it runs and
// what it supports: a program started before would read no support for
// activation requests, and set the focus itself as if there were no manager.
bool windowManagerAnnounced(xcb_connection_t* c, xcb_window_t root) {
    return propertyLength(c, root, "_NET_SUPPORTING_WM_CHECK") == 1 && propertyLength(c, root, "_NET_SUPPORTED") > 0;
}

}  // namespace

std::string cXServerSession::requestedWindowManager() {
    const char* wm = std::getenv("KARSOLIN_TEST_WINDOW_MANAGER");
    return wm ? wm : "";
}

cXServerSession::~cXServerSession() { stop(); }

bool cXServerSession::start(const std::string& windowManager) {
    if (!startServer()) return false;
    setenv("DISPLAY", display_.c_str(), 1);
    if (!windowManager.empty() && !startWindowManager(windowManager)) {
        stop();
        return false;
    }
    return true;
}

void cXServerSession::stop() {
    end(windowManager_);
    end(server_);
}

bool cXServerSession::startServer() {
    const std::string program = findProgram("Xvfb");
    if (program.empty()) {
        why_ = "Xvfb is not installed (Debian package xvfb)";
        missingProgram_ = true;
        return false;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        why_ = "no pipe for Xvfb's display number";
        return false;
    }
    // -displayfd: the server takes the first free display number and writes
    // it once it accepts connections.
    server_ = spawn(program,
                    {"-displayfd", std::to_string(ready[1]), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                     "-noreset"},
                    ready[1]);
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    while (poll(&p, 1, 30000) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(ready[0]);
    if (server_ < 0 || number.empty()) {
        why_ = "Xvfb did not start";
        end(server_);
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool cXServerSession::startWindowManager(const std::string& name) {
    const std::string program = findProgram(name);
    if (program.empty()) {
        why_ = name + " is not installed (Debian package " + name + ")";
        missingProgram_ = true;
        return false;
    }
    windowManager_ = spawn(program, {"--sm-disable"});
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        why_ = "no connection to the test X server";
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Waits for the window manager to come up, not for a time to pass; the
    // bound only ends a run whose window manager never does.
    bool up = false;
    for (int i = 0; i < 3000 && !up && stillRunning(windowManager_); ++i) {
        up = windowManagerAnnounced(c, root);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_disconnect(c);
    // Announced, it may still be busy starting: it is up once it answers.
    // A request made before it reads its requests may go unanswered.
    bool answers = false;
    if (up) {
        cXProbe probe;
        for (int i = 0; i < 60 && !answers && stillRunning(windowManager_); ++i) {
            answers = probe.syncWithWindowManager(500);
        }
    }
    if (!answers) why_ = name + " did not start on the test X server";
    return answers;
}
