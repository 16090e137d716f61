#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <vector>

#include "platform/Msw_window_messages.h"

// Holds a window's daemon reports back, as a window thread busy elsewhere
// does, and hands them over in their order once let go; those still held
// when it goes are never handed over.
class cHeldReports : public QObject {
public:
    explicit cHeldReports(QObject* window) : window_(window) { window_->installEventFilter(this); }
    ~cHeldReports() override { window_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        const sPostedMessage* message = cWindowMessageTarget::messageOf(event);
        if (!holding_ || !message) return false;
        held_.push_back(*message);
        return true;
    }
    void letGo() {
        holding_ = false;
        for (const sPostedMessage& m : held_) QCoreApplication::postEvent(window_, new cDaemonMessageEvent(m));
        held_.clear();
    }

private:
    QObject* window_;
    bool holding_ = true;
    std::vector<sPostedMessage> held_;
};
