#include "platform/Msw_window_messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/Ipc_simple_signal.h"

namespace {

// Reports from other threads wait here, in posting order, until the window
// thread hands them to their windows. A worker that reports to many windows
// thus wakes the window thread once, and the hand-out gives each window its
// report as an event of its own, sent directly rather than posted (each post
// would wake the thread's event loop again), in the order the reports were
// made.
//
// While a window handles its report, an event loop the handler runs (a modal
// dialog, say) hands out the rest too, and so any report made later: the
// hand-out is posted again as that loop starts to process events. Reports the window thread posts itself go
// out as posted events, after the letters waiting before them; a hand-out
// that finds some posted meanwhile leaves the rest to a hand-out posted
// after them, so that they come later.
struct Mailbox {
    struct Letter {
        cWindowMessageTarget* target;
        QObject* receiver;
        sPostedMessage message;
    };
    std::mutex m;
    std::deque<Letter> letters;
    // The application a hand-out is posted to and not yet run on.
    QCoreApplication* handOutPendingOn = nullptr;
    // Moves on with every post the window thread makes itself: a hand-out
    // posted before it is then void, as it would come before that post.
    std::uint64_t generation = 0;
    // The application's thread, as noted by the targets made on it.
    std::thread::id windowThread;
};

Mailbox& mailbox() {
    static Mailbox box;
    return box;
}

void handOut(std::uint64_t generation);

// Under the mailbox's lock: notes a hand-out as pending and says whether to
// post it, which postHandOut then does after the lock is released (a worker
// holding the lock while it wakes the window thread would make that thread
// wait for it).
bool needHandOutLocked(Mailbox& box, QCoreApplication*& app, std::uint64_t& generation) {
    app = QCoreApplication::instance();
    // A hand-out posted to an application that has since gone never runs.
    if (!app || box.handOutPendingOn == app) return false;
    box.handOutPendingOn = app;
    generation = box.generation;
    return true;
}

void postHandOut(QCoreApplication* app, std::uint64_t generation) {
    QMetaObject::invokeMethod(app, [generation] { handOut(generation); }, Qt::QueuedConnection);
}

// On the window thread, under the mailbox's lock, which a target going away
// waits for.
void postLettersLocked(Mailbox& box) {
    for (const Mailbox::Letter& l : box.letters) QCoreApplication::postEvent(l.receiver, new cDaemonMessageEvent(l.message));
    box.letters.clear();
}

// The window thread's own: how many hand-outs are in a window's handler, and
// the event dispatcher watched for loops those handlers run.
int gHandlersRunning = 0;
QPointer<QAbstractEventDispatcher> gWatchedDispatcher;

// Posts a hand-out for letters left waiting, unless one is pending.
void handOutTheRest() {
    Mailbox& box = mailbox();
    QCoreApplication* app = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> g(box.m);
        if (box.letters.empty() || !needHandOutLocked(box, app, generation)) return;
    }
    postHandOut(app, generation);
}

// Every event loop, a nested one included, tells its dispatcher's watchers
// when it is about to process events (awake, or aboutToBlock when it may
// wait). A loop run from a window's handler then gets a hand-out of the rest.
void watchLoopsOfHandlers() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || gWatchedDispatcher == dispatcher) return;
    gWatchedDispatcher = dispatcher;
    auto onLoop = [] {
        if (gHandlersRunning > 0) handOutTheRest();
    };
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, onLoop, Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, onLoop, Qt::DirectConnection);
}

void handOut(std::uint64_t generation) {
    watchLoopsOfHandlers();
    Mailbox& box = mailbox();
    std::unique_lock<std::mutex> g(box.m);
    if (generation != box.generation) return;
    box.handOutPendingOn = nullptr;
    while (!box.letters.empty()) {
        if (generation != box.generation) {
            g.unlock();
            handOutTheRest();
            return;
        }
        const Mailbox::Letter letter = box.letters.front();
        box.letters.pop_front();
        // Unlocked while the window handles it: the handler may report, make
        // or delete windows. A target goes only on this thread, and so not
        // before its letter is sent.
        g.unlock();
        cDaemonMessageEvent event(letter.message);
        {
            struct sRunning {
                sRunning() { ++gHandlersRunning; }
                ~sRunning() { --gHandlersRunning; }
            } running;
            QCoreApplication::sendEvent(letter.receiver, &event);
        }
        g.lock();
    }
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
        postLettersLocked(box);
        QCoreApplication::postEvent(receiver_, new cDaemonMessageEvent(message));
        ++box.generation;
        box.handOutPendingOn = nullptr;
        return true;
    }
    box.letters.push_back({this, receiver_, message});
    return true;
}

void cWindowMessageTarget::flush() {
    Mailbox& box = mailbox();
    QCoreApplication* app = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> g(box.m);
        if (box.letters.empty() || !needHandOutLocked(box, app, generation)) return;
    }
    postHandOut(app, generation);
}

const sPostedMessage* cWindowMessageTarget::messageOf(QEvent* event) {
    if (!event || event->type() != cDaemonMessageEvent::eventType()) return nullptr;
    return &static_cast<cDaemonMessageEvent*>(event)->message;
}

bool cWindowMessageTarget::isStale(const sPostedMessage& message) {
    return !cSimpleSignal::isAlive(message.sender);
}
