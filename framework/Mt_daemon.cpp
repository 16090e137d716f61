/*
 * Frames work() on the worker thread with a started and a finished report, sent through a signal
 * the daemon owns. The thread reads the message id without a lock, so the id is set before
 * resume().
 */
#include "framework/Mt_daemon.h"

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"

cDaemon::cDaemon() : signal_(new cSimpleSignal()) { create(true); }

cDaemon::~cDaemon() {
    // The thread posts through the signal: it must be over before the signal goes.
    finish();
    delete signal_;
    signal_ = nullptr;
}

void cDaemon::addSlot(cSimpleSignalSlot* slot) { signal_->connect(slot); }

void cDaemon::setMessageId(const int& id) { messageId_ = id; }

void cDaemon::notify(const int& code, const std::intptr_t& value) {
    if (isTerminated() || !signal_) return;
    signal_->emit(messageId_, code, value);
}

int cDaemon::threadMain() {
    notify(dcStarted, 0);
    int r;
    try {
        r = work();
    } catch (...) {
        r = errSystem;
    }
    notify(dcFinished, r);
    return r;
}
