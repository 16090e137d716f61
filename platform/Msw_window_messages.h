#pragma once

#include <QEvent>
#include <QObject>

#include "framework/Ipc_window_handle.h"

// A daemon report as a Qt event for the receiving window, handled on the
// window thread in posting order. Reports made from other threads reach the
// window thread together where they can (see flush) and are then sent to
// their windows one after the other; reports made on the window thread are
// posted.
class cDaemonMessageEvent : public QEvent {
public:
    explicit cDaemonMessageEvent(const sPostedMessage& message);
    static QEvent::Type eventType();

    sPostedMessage message;
};

// Gives a QObject a window handle that daemons can post to. Destroying it
// (before the QObject goes) withdraws the handle, so later posts fail.
class cWindowMessageTarget : public cWindowMessageSink {
public:
    explicit cWindowMessageTarget(QObject* receiver);
    ~cWindowMessageTarget() override;
    cWindowMessageTarget(const cWindowMessageTarget&) = delete;
    cWindowMessageTarget& operator=(const cWindowMessageTarget&) = delete;

    WindowHandle handle() const { return handle_; }
    bool deliver(const sPostedMessage& message) override;
    // Has the window thread post what was delivered to their windows; one
    // wake-up of that thread serves every target flushed before it runs.
    void flush() override;

    // The report carried by a Qt event, or nullptr when it is no daemon report.
    static const sPostedMessage* messageOf(QEvent* event);
    // True when the report comes from a signal (a daemon) that has since been
    // deleted: such reports are dropped rather than acted on.
    static bool isStale(const sPostedMessage& message);

private:
    QObject* receiver_;
    WindowHandle handle_;
};
