/*
 * Runs one worker's job on a thread of its own and reports to a window through posted messages.
 * The constructor creates the thread suspended, start resumes it, and threadMain wraps Execute so
 * that the done message follows however the run ended.
 */
#include "flasher/Mt_worker.h"

#include <atomic>
#include <stdexcept>

#include "flasher/Mt_worker_messages.h"
#include "framework/Bs_result.h"

namespace pyrelle {

namespace {

// Level of cThread::setPriority for the workers.
constexpr signed char kHighestPriority = 5;

std::intptr_t nextWorkerId() {
    static std::atomic<std::intptr_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

cWorker::cWorker(std::unique_ptr<cComPort> port, TMemoryStream* stream, WindowHandle window)
    : port(std::move(port)), stream(stream), window(window), id_(nextWorkerId()) {
    // A throw here destroys the members already built, so the port taken over is deleted and
    // thereby closed.
    if (create(true) != errOk) throw std::runtime_error("Thread creation error");
    // Best effort: raising a priority needs privileges a workshop user lacks.
    setPriority(kHighestPriority);
}

cWorker::~cWorker() { finish(); }

int cWorker::start() { return resume(); }

void cWorker::post(signed char code, int percent) {
    postWindowMessage(window, {WM_WORKER_STATUS, static_cast<int>(code), percent, 0});
}

int cWorker::threadMain() {
    try {
        Execute();
    } catch (...) {
        // The exception ends here as a result value, so the done message below is still posted.
        result = wrProgrammingError;
    }
    postWindowMessage(window, {WM_WORKER_DONE, 0, id_, 0});
    return 0;
}

}  // namespace pyrelle
