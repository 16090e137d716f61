#pragma once

// A virtual X server of the test program's own (Xvfb on a display number it
// picks itself), with openbox on it when the environment asks for a window
// manager. Window tests that are about the keyboard focus need a real X
// server: the offscreen platform has no input focus of its own.

#include <sys/types.h>

#include <string>

class cXServerSession {
public:
    // The window manager the environment variable KARSOLIN_TEST_WINDOW_MANAGER
    // names ("openbox"), or empty for none.
    static std::string requestedWindowManager();

    cXServerSession() = default;
    ~cXServerSession();
    cXServerSession(const cXServerSession&) = delete;
    cXServerSession& operator=(const cXServerSession&) = delete;

    // Starts the server (and the window manager, if any) and points DISPLAY
    // at it. False with why() set when a program is missing or does not come up.
    bool start(const std::string& windowManager);
    void stop();

    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }
    // True when the failure is only a program that is not installed.
    bool missingProgram() const { return missingProgram_; }

private:
    bool startServer();
    bool startWindowManager(const std::string& name);

    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
    std::string why_;
    bool missingProgram_ = false;
};
