#pragma once

#include <vector>

// The signals that ask a program to end (SIGTERM at logout, shutdown or
// kill, SIGHUP when its terminal goes, SIGINT for Ctrl+C) turned into bytes on
// a pipe, so that the window thread can watch the pipe and end the program
// through its normal shutdown (settings saved, daemons stopped) instead of
// being cut off.
//
// One object at a time catches them: it installs the handlers when
// constructed and gives the signals their previous handling back when
// destroyed. A second object installs nothing while the first lives.
class cShutdownSignals {
public:
    cShutdownSignals();
    ~cShutdownSignals();
    cShutdownSignals(const cShutdownSignals&) = delete;
    cShutdownSignals& operator=(const cShutdownSignals&) = delete;

    // The signals caught.
    static const std::vector<int>& caught();
    // The object that catches them now, or null.
    static cShutdownSignals* active();

    bool installed() const { return installed_; }
    // The pipe's end to watch for reading (non-blocking); -1 when not installed.
    int descriptor() const { return readFd_; }
    // The signals that arrived since the last call, in order of arrival.
    std::vector<int> takeReceived();

private:
    bool installed_ = false;
    int readFd_ = -1;
    int writeFd_ = -1;
};
