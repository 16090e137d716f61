#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "files/Misc_stream.h"
#include "flasher/Mt_worker.h"

namespace pyrelle {

// The main window's one running run: the worker and the firmware text it
// reads. The text belongs to the run and goes only after the worker's
// thread has been joined and its port released, on every way the run ends.
class cWorkerRun {
public:
    cWorkerRun() = default;
    // Never leaves a thread behind: stops and joins a running worker.
    ~cWorkerRun() { stopAndWait(); }
    cWorkerRun(const cWorkerRun&) = delete;
    cWorkerRun& operator=(const cWorkerRun&) = delete;

    bool running() const { return worker_ != nullptr; }
    cWorker* worker() const { return worker_.get(); }

    // Lets the worker run with its text. Nothing, or a thread that does not
    // start, gives false: the run has not begun and text is released.
    bool start(std::unique_ptr<cWorker> worker, std::unique_ptr<TMemoryStream> text);

    // Asks the worker to stop; its done message follows once it has.
    void requestStop();

    struct sOutcome {
        int result = 0;
        int mode = 0;
    };
    // The worker of this id has posted its end: joins it, releases its port,
    // takes its outcome, then lets the worker and the text go. Nothing when
    // the id is not this run's worker (a late message).
    std::optional<sOutcome> finished(std::intptr_t workerId);

    // Stops the worker, waits for its thread, releases its port, then the
    // worker and the text. Nothing without a run.
    void stopAndWait();

private:
    std::unique_ptr<cWorker> worker_;
    std::unique_ptr<TMemoryStream> text_;
};

}  // namespace pyrelle
