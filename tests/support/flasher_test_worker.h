#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "flasher/Fl_worker_factories.h"
#include "flasher/Mt_worker.h"

// A worker for tests of the flashing program: it posts a list of statuses,
// may wait on its port until it is asked to stop (a run that does not end
// by itself), may throw, and ends with a given result and mode.
struct sWorkerScript {
    std::vector<std::pair<int, int>> statuses;   // (WorkerStatus, percentage), posted in order
    int result = 0;
    unsigned char mode = 0;
    bool waitOnPort = false;   // read the port until the stop request
    bool readsText = false;    // while waiting on the port, read the firmware text again and again
    bool waitForStop = false;  // without a port: sleep until the stop request
    bool throws = false;       // Execute ends by an exception (after the statuses)
};

// What one run was given, as the window handed it over.
struct sWorkerRunRecord {
    enum class eFamily { tarvo, pemra2, pemra3, zentro };
    eFamily family = eFamily::tarvo;
    // The port as it came: open or not, name, speed, time-outs, abort flag.
    bool portOpen = false;
    std::string portName;
    int baudRate = 0;
    int interval = 0, constant = 0, multiplier = 0;
    bool abortOnError = true;
    std::vector<std::uint8_t> text;   // the firmware text it was handed
    int speed = 0;
    std::string password;
    int controllerType = -1;
    unsigned char mode = 0;
    std::string modulePortName, moduleFileName;   // the module run
    WindowHandle window = 0;
};

class cScriptedWorker : public pyrelle::cWorker {
public:
    cScriptedWorker(std::unique_ptr<pyrelle::cComPort> port, TMemoryStream* stream, WindowHandle window,
                    sWorkerScript script);
    ~cScriptedWorker() override;

    // Bytes the run read from its port.
    std::vector<std::uint8_t> bytesRead() const;
    // How often it has read the whole firmware text.
    int textReads() const { return textReads_.load(); }

protected:
    void Execute() override;

private:
    sWorkerScript script_;
    mutable std::mutex m_;
    std::vector<std::uint8_t> read_;
    std::atomic<int> textReads_{0};
};

// The makers of scripted workers for every family, handing out the scripts
// queued (a default script when none is left) and recording every run.
// Used on the window thread.
class cScriptedWorkers {
public:
    void queue(sWorkerScript script) { scripts_.push_back(std::move(script)); }
    void setDefault(sWorkerScript script) { default_ = std::move(script); }
    // Makers that make nothing: the runs fail as without workers.
    void setMakeNothing(bool on) { makeNothing_ = on; }

    pyrelle::sWorkerFactories factories();

    const std::vector<sWorkerRunRecord>& runs() const { return runs_; }
    // The worker of the latest run while it exists (the window deletes it).
    cScriptedWorker* latest() const { return latest_; }
    void forgetLatest() { latest_ = nullptr; }

private:
    sWorkerScript next();
    std::unique_ptr<pyrelle::cWorker> makeController(sWorkerRunRecord::eFamily family, pyrelle::sControllerRun& run);

    std::deque<sWorkerScript> scripts_;
    sWorkerScript default_;
    bool makeNothing_ = false;
    std::vector<sWorkerRunRecord> runs_;
    cScriptedWorker* latest_ = nullptr;
};
