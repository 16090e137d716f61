#include "platform/Msw_window_messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>
#include <thread>
#include <vector>

#include "framework/Ipc_simple_signal.h"

namespace {

// Reports wait here, in posting order, until the window thread hands them to
// their windows as posted events. A worker that reports to many windows thus
// wakes the window thread once, not once per window, while every window still
// gets its own event, handled by whatever event loop runs (a modal dialog's
// included) in the order the reports were made.
struct Mailbox {
    struct Letter {
        cWindowMessageTarget* target;
        QObject* receiver;
        sPostedMessage message;
    };
    std::mutex m;
    std::vector<Letter> letters;
    // The application a hand-out is posted to and not yet run on.
    QCoreApplication* handOutPendingOn = nullptr;
    // The application's thread, as noted by the targets made on it.
    std::thread::id windowThread;
};

Mailbox& mailbox() {
    static Mailbox box;
    return box;
}

// On the window thread, under the mailbox's lock, which a target going away
// waits for.
void handOutLocked(Mailbox& box) {
    for (const Mailbox::Letter& l : box.letters) QCoreApplication::postEvent(l.receiver, new cDaemonMessageEvent(l.message));
    box.letters.clear();
}

void handOut() {
    Mailbox& box = mailbox();
    std::lock_guard<std::mutex> g(box.m);
    box.handOutPendingOn = nullptr;
    handOutLocked(box);
}

}  // namespace

cDaemonMessageEvent::cDaemonMessageEvent(const sPostedMessage& m) : QEvent(eventType()), message(m) {}

QEvent::Type cDaemonMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

cWindowMessageTarget::cWindowMessageTarget(QObject* receiver)
    : receiver_(receiver), handle_(registerWindowSink(this)) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        Mailbox& box = mailbox();
        std::lock_guard<std::mutex> g(box.m);
        box.windowThread = std::this_thread::get_id();
    }
}

cWindowMessageTarget::~cWindowMessageTarget() {
    unregisterWindowSink(handle_);
    // Like the posted events Qt drops with their receiver.
    Mailbox& box = mailbox();
    std::lock_guard<std::mutex> g(box.m);
    std::erase_if(box.letters, [this](const Mailbox::Letter& l) { return l.target == this; });
}

bool cWindowMessageTarget::deliver(const sPostedMessage& message) {
    if (!receiver_) return false;
    QCoreApplication* app = QCoreApplication::instance();
    Mailbox& box = mailbox();
    std::lock_guard<std::mutex> g(box.m);
    if (!app || std::this_thread::get_id() == box.windowThread) {
        // The window thread is awake anyway: post at once, after the letters
        // that came before.
        handOutLocked(box);
        QCoreApplication::postEvent(receiver_, new cDaemonMessageEvent(message));
        return true;
    }
    box.letters.push_back({this, receiver_, message});
    return true;
}

void cWindowMessageTarget::flush() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    Mailbox& box = mailbox();
    {
        std::lock_guard<std::mutex> g(box.m);
        // A hand-out posted to an application that has since gone never runs.
        if (box.letters.empty() || box.handOutPendingOn == app) return;
        box.handOutPendingOn = app;
    }
    QMetaObject::invokeMethod(app, &handOut, Qt::QueuedConnection);
}

const sPostedMessage* cWindowMessageTarget::messageOf(QEvent* event) {
    if (!event || event->type() != cDaemonMessageEvent::eventType()) return nullptr;
    return &static_cast<cDaemonMessageEvent*>(event)->message;
}

bool cWindowMessageTarget::isStale(const sPostedMessage& message) {
    return !cSimpleSignal::isAlive(message.sender);
}
