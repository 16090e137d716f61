#include "flasher/Mt_worker_run.h"

#include "framework/Bs_result.h"

namespace pyrelle {

bool cWorkerRun::start(std::unique_ptr<cWorker> worker, std::unique_ptr<TMemoryStream> text) {
    stopAndWait();
    if (!worker || worker->start() != errOk) {
        // A worker that never ran read nothing; it goes before its text.
        worker.reset();
        text.reset();
        return false;
    }
    worker_ = std::move(worker);
    text_ = std::move(text);
    return true;
}

void cWorkerRun::requestStop() {
    if (worker_) worker_->requestStop();
}

std::optional<cWorkerRun::sOutcome> cWorkerRun::finished(std::intptr_t workerId) {
    if (!worker_ || worker_->id() != workerId) return std::nullopt;
    // The thread body has returned; joining makes its result ours.
    worker_->finish();
    worker_->releasePort();
    const sOutcome outcome{worker_->getResult(), worker_->getMode()};
    worker_.reset();
    text_.reset();
    return outcome;
}

void cWorkerRun::stopAndWait() {
    if (!worker_) return;
    worker_->finish();
    worker_->releasePort();
    worker_.reset();
    text_.reset();
}

}  // namespace pyrelle
