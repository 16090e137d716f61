#pragma once

#include <cstdint>
#include <memory>

#include "files/Misc_stream.h"
#include "flasher/Io_comport.h"
#include "framework/Ipc_window_handle.h"
#include "framework/Mt_thread.h"

namespace pyrelle {

// Owns one byte array on the heap and frees it on every way out.
class cAutoBuf {
public:
    explicit cAutoBuf(unsigned char* data) : data(data) {}
    ~cAutoBuf() { delete[] data; }
    cAutoBuf(const cAutoBuf&) = delete;
    cAutoBuf& operator=(const cAutoBuf&) = delete;

    unsigned char* data;
};

// The base of every worker: one programming run on a thread of its own, so
// that the window stays responsive. It is made suspended with the opened
// port (taken over), the firmware text (the window's; the worker only reads
// it) and the window that gets its reports; start() lets it run.
//
// Execute is the run. It reports with post (WM_WORKER_STATUS) and leaves
// its outcome in result; an exception out of it gives wrProgrammingError.
// When it has returned the worker posts WM_WORKER_DONE with its id, last
// of all its messages; the window then joins it (finish), takes the port
// back with releasePort, reads getMode and getResult and deletes it.
//
// Long waits in Execute test isStopRequested(), and the port's waits wake
// on the stop request by themselves, so a run asked to stop ends promptly.
// A worker class whose Execute uses members of its own calls finish() first
// in its destructor.
class cWorker : public cThread {
public:
    cWorker(std::unique_ptr<cComPort> port, TMemoryStream* stream, WindowHandle window);
    ~cWorker() override;

    // Lets the suspended thread run; errOk, or the failure of the thread.
    int start();

    int getResult() const { return result; }
    unsigned char getMode() const { return mode; }
    // Deletes (and so closes) the port once the run has ended.
    void releasePort() { port.reset(); }

    // Tells this worker's WM_WORKER_DONE from another's.
    std::intptr_t id() const { return id_; }
    WindowHandle windowHandle() const { return window; }
    bool hasPort() const { return port != nullptr; }

protected:
    virtual void Execute() = 0;
    // Posts WM_WORKER_STATUS with a WorkerStatus and a percentage; never
    // waits, and a message that cannot be queued is lost.
    void post(signed char code, int percent);

    std::unique_ptr<cComPort> port;
    TMemoryStream* stream;
    WindowHandle window;
    int result = 0;
    unsigned char mode = 0;

private:
    int threadMain() final;

    const std::intptr_t id_;
};

}  // namespace pyrelle
