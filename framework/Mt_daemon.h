#pragma once

#include <cstdint>

#include "framework/Ipc_simple_signal.h"
#include "framework/Mt_thread.h"

// A worker thread that reports to windows: dcStarted, then work(), then
// dcFinished with work's result (errSystem when work throws). The thread is
// created suspended by the constructor. Owners: addSlot for each window in
// order, setMessageId, resume; later stop(200, -1) and delete.
//
// A daemon's own destructor must call finish() first (see cThread).
class cDaemon : public cThread {
public:
    cDaemon();
    ~cDaemon() override;

    void addSlot(cSimpleSignalSlot* slot);
    void setMessageId(const int& id);
    int getMessageId() const { return messageId_; }

    // Reports to every window; nothing once the thread counts as terminated.
    virtual void notify(const int& code, const std::intptr_t& value);
    int threadMain() override;
    virtual int work() = 0;

protected:
    cSimpleSignal* signal_;
    int messageId_ = 0;
};
