#include "platform/Msw_window_messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal.h"

namespace {

// Reports from other threads wait here, in posting order, until the window
// thread hands them to their windows. A worker that reports to many windows
// thus wakes the window thread once, and the hand-out gives each window its
// report as an event of its own, sent directly rather than posted (each post
// would wake the thread's event loop again), in the order the reports were
// made. A worker wakes the window thread only for a letter that its window
// wants at once (see eReadReports); the others wait until the thread is
// awake anyway, and its loop hands them out before it sleeps again.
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
        bool prompt;   // its window wants it at once
    };
    std::mutex m;
    std::deque<Letter> letters;
    // The prompt letters among them, and when the oldest letter came.
    std::size_t promptLetters = 0;
    std::chrono::steady_clock::time_point oldestSince{};
    // Whether any letter waits, for the window thread's look before it
    // sleeps (read without the lock).
    std::atomic<bool> anyWaiting{false};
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

void pushLetterLocked(Mailbox& box, const Mailbox::Letter& letter) {
    if (box.letters.empty()) box.oldestSince = std::chrono::steady_clock::now();
    box.letters.push_back(letter);
    if (letter.prompt) ++box.promptLetters;
    box.anyWaiting.store(true, std::memory_order_relaxed);
}

Mailbox::Letter popLetterLocked(Mailbox& box) {
    const Mailbox::Letter letter = box.letters.front();
    box.letters.pop_front();
    if (letter.prompt) --box.promptLetters;
    // The next letter has waited since it came, at the latest since now.
    box.oldestSince = std::chrono::steady_clock::now();
    if (box.letters.empty()) box.anyWaiting.store(false, std::memory_order_relaxed);
    return letter;
}

void forgetLettersLocked(Mailbox& box) {
    box.letters.clear();
    box.promptLetters = 0;
    box.anyWaiting.store(false, std::memory_order_relaxed);
}

void handOut(std::uint64_t generation);

// Under the mailbox's lock: notes a hand-out as pending and says whether to
// post it, which postHandOut then does after the lock is released (a worker
// holding the lock while it wakes the window thread would make that thread
// wait for it). A worker wakes the window thread only for a prompt letter or
// one that has waited long enough (whenever: the window thread, awake, hands
// out every letter).
bool needHandOutLocked(Mailbox& box, QCoreApplication*& app, std::uint64_t& generation, bool whenever) {
    app = QCoreApplication::instance();
    // A hand-out posted to an application that has since gone never runs.
    if (!app || box.handOutPendingOn == app) return false;
    if (!whenever && box.promptLetters == 0 &&
        std::chrono::steady_clock::now() - box.oldestSince < std::chrono::milliseconds(kReadReportsLongestWaitMs)) {
        return false;
    }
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
    forgetLettersLocked(box);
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
        if (box.letters.empty() || !needHandOutLocked(box, app, generation, true)) return;
    }
    postHandOut(app, generation);
}

// Every event loop, a nested one included, tells its dispatcher's watchers
// when it is about to process events (awake, or aboutToBlock when it may
// wait). A loop run from a window's handler then gets a hand-out of the rest,
// and letters that waited for the window thread go out before it sleeps.
void watchLoopsOfHandlers() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || gWatchedDispatcher == dispatcher) return;
    gWatchedDispatcher = dispatcher;
    auto onLoop = [] {
        if (gHandlersRunning > 0 || mailbox().anyWaiting.load(std::memory_order_relaxed)) handOutTheRest();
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
    // The letters here now; those that come while they are handled wait for
    // the next hand-out, so that the window thread gets back to its loop
    // (its timers, the user's input) however fast the reports come.
    std::size_t handedOut = 0;
    const std::size_t here = box.letters.size();
    while (!box.letters.empty()) {
        if (generation != box.generation || handedOut == here) {
            g.unlock();
            handOutTheRest();
            return;
        }
        ++handedOut;
        const Mailbox::Letter letter = popLetterLocked(box);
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

// Notes the program's own showing and hiding of a window (not the user's
// minimising and restoring, which Qt reports as spontaneous).
class cWindowMessageTarget::cShownWatch : public QObject {
public:
    explicit cShownWatch(std::atomic<bool>& shown) : shown_(shown) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (!event->spontaneous()) {
            if (event->type() == QEvent::Show) shown_.store(true, std::memory_order_relaxed);
            if (event->type() == QEvent::Hide) shown_.store(false, std::memory_order_relaxed);
        }
        return false;
    }

private:
    std::atomic<bool>& shown_;
};

cWindowMessageTarget::cWindowMessageTarget(QObject* receiver)
    : receiver_(receiver), handle_(registerWindowSink(this)) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        {
            Mailbox& box = mailbox();
            std::lock_guard<std::mutex> g(box.m);
            box.windowThread = std::this_thread::get_id();
        }
        // Letters that wait for the window thread need its loop watched
        // before any hand-out has run.
        watchLoopsOfHandlers();
    }
}

cWindowMessageTarget::~cWindowMessageTarget() {
    unregisterWindowSink(handle_);
    delete shownWatch_;
    // Like the posted events Qt drops with their receiver.
    Mailbox& box = mailbox();
    std::lock_guard<std::mutex> g(box.m);
    std::erase_if(box.letters, [this](const Mailbox::Letter& l) { return l.target == this; });
    box.promptLetters = static_cast<std::size_t>(
        std::count_if(box.letters.begin(), box.letters.end(), [](const Mailbox::Letter& l) { return l.prompt; }));
    box.anyWaiting.store(!box.letters.empty(), std::memory_order_relaxed);
}

void cWindowMessageTarget::setReadReports(eReadReports when) {
    if (when == eReadReports::whileShown && !shownWatch_ && receiver_) {
        const auto* widget = qobject_cast<const QWidget*>(receiver_);
        shown_.store(widget && widget->isVisible(), std::memory_order_relaxed);
        shownWatch_ = new cShownWatch(shown_);
        receiver_->installEventFilter(shownWatch_);
    }
    readReports_.store(when, std::memory_order_relaxed);
}

bool cWindowMessageTarget::mayWait(const sPostedMessage& message) const {
    if (message.message != WM_DEV_DAEMON || message.code != dcElementRead) return false;
    switch (readReports_.load(std::memory_order_relaxed)) {
    case eReadReports::waitable:
        return true;
    case eReadReports::whileShown:
        return !shown_.load(std::memory_order_relaxed);
    case eReadReports::prompt:
        break;
    }
    return false;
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
    // A live tick says only that new values are in the live tree: the same
    // tick of the same daemon still waiting for this window says it already.
    // Without this a window thread slower than the ticks would fall behind
    // for ever, each tick it handles reading the same newest values.
    if (message.message == WM_VIS_DAEMON && message.code == dcLiveData &&
        std::any_of(box.letters.begin(), box.letters.end(), [this, &message](const Mailbox::Letter& l) {
            return l.target == this && l.message.message == message.message && l.message.code == message.code &&
                   l.message.value == message.value && l.message.sender == message.sender;
        })) {
        return true;
    }
    pushLetterLocked(box, {this, receiver_, message, !mayWait(message)});
    return true;
}

void cWindowMessageTarget::flush() {
    Mailbox& box = mailbox();
    QCoreApplication* app = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> g(box.m);
        if (box.letters.empty() || !needHandOutLocked(box, app, generation, false)) return;
    }
    postHandOut(app, generation);
}

void cWindowMessageTarget::postWaitingReports() {
    Mailbox& box = mailbox();
    std::lock_guard<std::mutex> g(box.m);
    if (box.letters.empty()) return;
    postLettersLocked(box);
    // A hand-out posted before now would come after these posts: it is void.
    ++box.generation;
    box.handOutPendingOn = nullptr;
}

const sPostedMessage* cWindowMessageTarget::messageOf(QEvent* event) {
    if (!event || event->type() != cDaemonMessageEvent::eventType()) return nullptr;
    return &static_cast<cDaemonMessageEvent*>(event)->message;
}

bool cWindowMessageTarget::isStale(const sPostedMessage& message) {
    return !cSimpleSignal::isAlive(message.sender);
}
