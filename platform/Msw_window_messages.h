#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>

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

// When a window acts on the device daemon's reports of nodes read
// (dcElementRead). Those that no window acts on at once need not wake the
// window thread: they wait in their place among the reports, and are handed
// out, in order, once the thread is awake anyway (before it sleeps again),
// or with the next report that is wanted at once; a report made while one
// has waited kReadReportsLongestWaitMs is wanted at once. Every window still
// receives every report, in the order they were made; one that waited is
// handled as if the window thread had been busy meanwhile. Only a live tick
// (dcLiveData) that the same daemon made again while the same one still
// waits for the window is not queued twice: it says nothing new. And a
// hand-out gives out the reports there when it began; those that come
// meanwhile go with the next, after the window thread's own events.
enum class eReadReports {
    prompt,      // it may act on any of them at any time (the default)
    whileShown,  // only from its opening (a show by the program) to its
                 // closing or hiding: a minimised window still counts as shown
    waitable,    // at no time: it ignores them, or only draws what they say
};

constexpr int kReadReportsLongestWaitMs = 250;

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

    // On the window thread. A window whose need changes with its state says
    // so before the state that needs them begins (saying prompt too early or
    // waitable too late is harmless).
    void setReadReports(eReadReports when);
    eReadReports readReports() const { return readReports_.load(std::memory_order_relaxed); }

    // On the window thread: the reports from other threads that wait for a
    // hand-out are posted to their windows now, in order, after what was
    // posted before them, so that sendPostedEvents hands them out also where
    // no event loop runs any more (the program's end).
    static void postWaitingReports();

    // The report carried by a Qt event, or nullptr when it is no daemon report.
    static const sPostedMessage* messageOf(QEvent* event);
    // True when the report comes from a signal (a daemon) that has since been
    // deleted: such reports are dropped rather than acted on.
    static bool isStale(const sPostedMessage& message);

private:
    class cShownWatch;
    // Whether a report may wait for the window thread; any thread.
    bool mayWait(const sPostedMessage& message) const;

    QObject* receiver_;
    WindowHandle handle_;
    std::atomic<eReadReports> readReports_{eReadReports::prompt};
    // For whileShown: shown by the program and not hidden since.
    std::atomic<bool> shown_{false};
    cShownWatch* shownWatch_ = nullptr;
};
