#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Mt_daemon.h"
#include "platform/Msw_window_messages.h"
#include "test_application.h"
#include "thread_wake_ups.h"

namespace {

QCoreApplication* app() { return testApplication(); }

// A window-like object that handles daemon reports before anything else.
// Windows given one arrival list note there, in handling order, who handled what.
class ReportWindow : public QObject {
public:
    explicit ReportWindow(std::vector<std::pair<ReportWindow*, std::intptr_t>>* arrivals = nullptr)
        : target(this), arrivals_(arrivals) {}

    struct Seen {
        sPostedMessage message;
        bool onWindowThread;
    };
    std::vector<Seen> seen;
    int dropped = 0;
    // Runs on each report, after it is noted.
    std::function<void(std::intptr_t)> onReport;
    cWindowMessageTarget target;

private:
    std::vector<std::pair<ReportWindow*, std::intptr_t>>* arrivals_;

protected:
    bool event(QEvent* e) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(e)) {
            if (cWindowMessageTarget::isStale(*m)) {
                ++dropped;
                return true;
            }
            seen.push_back({*m, QThread::currentThread() == thread()});
            if (arrivals_) arrivals_->push_back({this, m->value});
            if (onReport) onReport(m->value);
            return true;
        }
        return QObject::event(e);
    }
};

class CountingDaemon : public cDaemon {
public:
    ~CountingDaemon() override { finish(); }
    int work() override {
        for (int i = 1; i <= 100; ++i) notify(dcLiveData, i);
        return 0;
    }
};

void pumpUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Reports from a plain worker thread: each batch to every window, the
// windows in the order given; a batch wakes the window thread once.
void reportFromWorker(const std::vector<ReportWindow*>& windows, std::intptr_t value) {
    std::thread([&] {
        cWindowMessageRun run;
        for (ReportWindow* w : windows) {
            sPostedMessage m;
            m.message = WM_DEV_DAEMON;
            m.code = dcElementRead;
            m.value = value;
            postWindowMessage(w->target.handle(), m);
        }
    }).join();
}

// A nested event loop, as a modal dialog runs one, until done or 5 s.
void runLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}


}  // namespace

TEST(WindowMessages, ReportsCrossFromAWorkerToTheWindowThreadInOrder) {
    app();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals), b(&arrivals);
    CountingDaemon d;
    d.addSlot(new cSimpleSignalSlot(a.target.handle()));
    d.addSlot(new cSimpleSignalSlot(b.target.handle()));
    d.setMessageId(1);
    d.resume();
    pumpUntil([&] { return a.seen.size() == 102 && b.seen.size() == 102; });
    EXPECT_EQ(d.stop(200, -1), errOk);
    for (auto* w : {&a, &b}) {
        ASSERT_EQ(w->seen.size(), 102u);
        EXPECT_EQ(w->seen.front().message.code, dcStarted);
        EXPECT_EQ(w->seen.back().message.code, dcFinished);
        for (int i = 1; i <= 100; ++i) {
            EXPECT_EQ(w->seen[i].message.message, WM_VIS_DAEMON);
            EXPECT_EQ(w->seen[i].message.value, i);
        }
        for (auto& s : w->seen) EXPECT_TRUE(s.onWindowThread);
    }
    // Across the windows too: each report is handled by a, then by b.
    ASSERT_EQ(arrivals.size(), 204u);
    for (std::size_t i = 0; i < arrivals.size(); i += 2) {
        EXPECT_EQ(arrivals[i].first, &a) << i;
        EXPECT_EQ(arrivals[i + 1].first, &b) << i;
        EXPECT_EQ(arrivals[i].second, arrivals[i + 1].second) << i;
    }
}

TEST(WindowMessages, ReportsOfADeletedDaemonAreDropped) {
    app();
    ReportWindow w;
    {
        CountingDaemon d;
        d.addSlot(new cSimpleSignalSlot(w.target.handle()));
        d.resume();
        d.finish();
    }  // deleted before the window ran its queue
    pumpUntil([&] { return w.dropped == 102; }, 2000);
    EXPECT_EQ(w.dropped, 102);
    EXPECT_TRUE(w.seen.empty());
}

// A report to many windows, made while the window thread sleeps, wakes that
// thread once or twice (the hand-out, then the windows' own events), not
// once per window; each window still handles it as an event of its own. The
// reporter runs below the window thread's priority, as the device daemon
// does, so that each wake-up of the window thread interrupts it.
TEST(WindowMessages, AReportToManyWindowsWakesTheWindowThreadOnce) {
    app();
    constexpr int kWindows = 12;
    constexpr int kReports = 30;
    std::vector<std::unique_ptr<ReportWindow>> windows;
    for (int i = 0; i < kWindows; ++i) windows.push_back(std::make_unique<ReportWindow>());
    class PausingDaemon : public cDaemon {
    public:
        ~PausingDaemon() override { finish(); }
        int work() override {
            setPriority(1);   // as low as the device daemon's
            for (int i = 1; i <= kReports; ++i) {
                if (sleepUnlessStopped(5)) return 1;
                notify(dcLiveData, i);
            }
            return 0;
        }
    } d;
    for (auto& w : windows) d.addSlot(new cSimpleSignalSlot(w->target.handle()));
    d.setMessageId(1);
    auto allDone = [&] {
        for (auto& w : windows) {
            if (w->seen.size() < kReports + 2) return false;
        }
        return true;
    };
    const long before = threadWakeUps();
    ASSERT_GE(before, 0);
    d.resume();
    QElapsedTimer t;
    t.start();
    while (!allDone() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const long wakeUps = threadWakeUps() - before;
    ASSERT_TRUE(allDone());
    EXPECT_EQ(d.stop(200, -1), errOk);
    for (auto& w : windows) {
        EXPECT_EQ(w->seen.back().message.code, dcFinished);
        for (int i = 1; i <= kReports; ++i) EXPECT_EQ(w->seen[i].message.value, i);
    }
    EXPECT_LE(wakeUps, 3 * (kReports + 2)) << "reports to " << kWindows << " windows each";
}

TEST(WindowMessages, PostingToADestroyedWindowFails) {
    app();
    WindowHandle h;
    {
        ReportWindow w;
        h = w.target.handle();
    }
    cSimpleSignalSlot slot(h);
    EXPECT_EQ(slot.post(0, dcStarted, 0), errSystem);
}

// A window whose handler runs events (processing them, then in a loop as a
// modal display runs one) still gets, within it, the rest of that report's
// windows' and the later reports, in their order.
TEST(WindowMessages, AnEventLoopRunByAHandlerHandsOutTheRestAndLaterReports) {
    app();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals), b(&arrivals), c(&arrivals);
    bool nestedEnded = false, restInLoop = false, laterInLoop = false;
    a.onReport = [&](std::intptr_t value) {
        if (value != 1) return;
        pumpUntil([&] { return c.seen.size() == 1; });
        restInLoop = c.seen.size() == 1;
        reportFromWorker({&a, &b, &c}, 2);
        runLoopUntil([&] { return c.seen.size() == 2; });
        laterInLoop = c.seen.size() == 2;
        nestedEnded = true;
    };
    reportFromWorker({&a, &b, &c}, 1);
    pumpUntil([&] { return nestedEnded; });
    ASSERT_TRUE(nestedEnded);
    EXPECT_TRUE(restInLoop);
    EXPECT_TRUE(laterInLoop);
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {
        {&a, 1}, {&b, 1}, {&c, 1}, {&a, 2}, {&b, 2}, {&c, 2}};
    EXPECT_EQ(arrivals, expected);
}

// Reports made on the window thread while a hand-out runs keep their place:
// after the workers' reports made before them, before those made after.
TEST(WindowMessages, ReportsMadeOnTheWindowThreadKeepTheirPlaceAmongTheWorkers) {
    app();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals), b(&arrivals);
    a.onReport = [&](std::intptr_t value) {
        if (value != 1) return;
        sPostedMessage m;
        m.message = WM_DEV_DAEMON;
        m.code = dcElementRead;
        m.value = 100;
        postWindowMessage(b.target.handle(), m);
        reportFromWorker({&a, &b}, 2);
    };
    reportFromWorker({&a, &b}, 1);
    pumpUntil([&] { return b.seen.size() == 3; });
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {
        {&a, 1}, {&b, 1}, {&b, 100}, {&a, 2}, {&b, 2}};
    EXPECT_EQ(arrivals, expected);
}

// A window deleted by the handler of an earlier report of the same batch
// gets nothing more; the others still get theirs.
TEST(WindowMessages, AWindowDeletedByAnEarlierHandlerGetsNothingMore) {
    app();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals), c(&arrivals);
    auto b = std::make_unique<ReportWindow>(&arrivals);
    ReportWindow* gone = b.get();
    a.onReport = [&](std::intptr_t) { b.reset(); };
    reportFromWorker({&a, gone, &c}, 1);
    pumpUntil([&] { return c.seen.size() == 1; });
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {{&a, 1}, {&c, 1}};
    EXPECT_EQ(arrivals, expected);
}

namespace {

// What a wake-up of the window thread runs: the posted calls (a hand-out is
// one), without the event loop's look at letters before it sleeps.
void runWhatAWakeUpRuns() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// The application with no hand-out left pending by an earlier test.
void quietApp() {
    app();
    runWhatAWakeUpRuns();
}

// Reports from one plain worker, in the order given, each with its code.
struct ReportTo {
    ReportWindow* window;
    int code;
    std::intptr_t value;
};
void reportsFromWorker(const std::vector<ReportTo>& reports) {
    std::thread([&] {
        cWindowMessageRun run;
        for (const ReportTo& r : reports) {
            sPostedMessage m;
            m.message = WM_DEV_DAEMON;
            m.code = r.code;
            m.value = r.value;
            postWindowMessage(r.window->target.handle(), m);
        }
    }).join();
}

}  // namespace

// Reports of nodes read to windows that may wait for them wake no window
// thread; they are handed out, in order, once the thread is awake anyway.
TEST(WindowMessages, WaitableReadReportsWaitForTheWindowThreadToBeAwake) {
    quietApp();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals), b(&arrivals);
    a.target.setReadReports(eReadReports::waitable);
    b.target.setReadReports(eReadReports::waitable);
    reportsFromWorker({{&a, dcElementRead, 1}, {&b, dcElementRead, 1}, {&a, dcElementRead, 2}});
    runWhatAWakeUpRuns();
    EXPECT_TRUE(arrivals.empty()) << "no hand-out was posted for them";
    pumpUntil([&] { return arrivals.size() == 3; });
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {{&a, 1}, {&b, 1}, {&a, 2}};
    EXPECT_EQ(arrivals, expected);
}

// A report wanted at once (another window's read, or any other report to a
// window that waits for reads) goes out after the waiting ones before it.
TEST(WindowMessages, AWaitingReportGoesOutInItsPlaceBeforeALaterPromptOne) {
    quietApp();
    struct Case {
        const char* name;
        std::vector<int> codesToA;   // a waits for reads; b wants them
        bool toB;
    };
    const Case cases[] = {
        {"another window's read", {dcElementRead, dcElementRead}, true},
        {"a report other than a read", {dcElementRead, dcElementWritten}, false},
        {"the end of the daemon", {dcElementRead, dcElementRead, dcFinished}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
        ReportWindow a(&arrivals), b(&arrivals);
        a.target.setReadReports(eReadReports::waitable);
        std::vector<ReportTo> reports;
        std::vector<std::pair<ReportWindow*, std::intptr_t>> expected;
        std::intptr_t value = 0;
        for (int code : c.codesToA) {
            reports.push_back({&a, code, ++value});
            expected.push_back({&a, value});
        }
        if (c.toB) {
            reports.insert(reports.begin() + 1, {&b, dcElementRead, 100});
            expected.insert(expected.begin() + 1, {&b, 100});
        }
        reportsFromWorker(reports);
        runWhatAWakeUpRuns();
        EXPECT_EQ(arrivals, expected);
        for (const auto& s : a.seen) EXPECT_TRUE(s.onWindowThread);
    }
}

// Reports made apart: the later one is wanted at once when an earlier one
// has waited its longest, and takes it along.
TEST(WindowMessages, AReadReportThatWaitedItsLongestIsHandedOutWithTheNext) {
    quietApp();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals);
    a.target.setReadReports(eReadReports::waitable);
    reportsFromWorker({{&a, dcElementRead, 1}});
    runWhatAWakeUpRuns();
    EXPECT_TRUE(arrivals.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(kReadReportsLongestWaitMs + 20));
    reportsFromWorker({{&a, dcElementRead, 2}});
    runWhatAWakeUpRuns();
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {{&a, 1}, {&a, 2}};
    EXPECT_EQ(arrivals, expected);
}

// A window that stops waiting gets its next reads at once; those that
// waited before go out first.
TEST(WindowMessages, AWindowThatWantsReadsAgainGetsThemAtOnceAfterTheWaitingOnes) {
    quietApp();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals);
    a.target.setReadReports(eReadReports::waitable);
    reportsFromWorker({{&a, dcElementRead, 1}});
    a.target.setReadReports(eReadReports::prompt);
    reportsFromWorker({{&a, dcElementRead, 2}});
    runWhatAWakeUpRuns();
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {{&a, 1}, {&a, 2}};
    EXPECT_EQ(arrivals, expected);
}

// A window gone while its reports waited gets none of them; the others do.
TEST(WindowMessages, WaitingReportsOfAWindowThatWentAreDropped) {
    quietApp();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals);
    a.target.setReadReports(eReadReports::waitable);
    auto gone = std::make_unique<ReportWindow>(&arrivals);
    gone->target.setReadReports(eReadReports::waitable);
    reportsFromWorker({{&a, dcElementRead, 1}, {gone.get(), dcElementRead, 1}, {&a, dcElementRead, 2}});
    gone.reset();
    pumpUntil([&] { return arrivals.size() == 2; });
    pumpUntil([] { return false; }, 30);
    const std::vector<std::pair<ReportWindow*, std::intptr_t>> expected = {{&a, 1}, {&a, 2}};
    EXPECT_EQ(arrivals, expected);
}

// Where no event loop runs any more (the program's end), the reports still
// waiting in the mailbox are posted on demand, in order, after what was
// posted before them, and the window takes them with sendPostedEvents; the
// hand-out that was queued for them does nothing more when it runs later.
TEST(WindowMessages, WaitingReportsArePostedOnDemandWhereNoLoopHandsThemOut) {
    quietApp();
    std::vector<std::pair<ReportWindow*, std::intptr_t>> arrivals;
    ReportWindow a(&arrivals), b(&arrivals);
    sPostedMessage own;
    own.message = WM_DEV_DAEMON;
    own.code = dcElementWritten;
    own.value = 1;
    postWindowMessage(a.target.handle(), own);   // on the window thread: posted at once
    reportsFromWorker({{&a, dcElementWritten, 2}, {&b, dcElementWritten, 2}, {&a, dcElementRefused, 3}});
    // Without a hand-out the window's posted events hold only its own.
    QCoreApplication::sendPostedEvents(&a, cDaemonMessageEvent::eventType());
    EXPECT_EQ(arrivals, (std::vector<std::pair<ReportWindow*, std::intptr_t>>{{&a, 1}}));
    cWindowMessageTarget::postWaitingReports();
    QCoreApplication::sendPostedEvents(&a, cDaemonMessageEvent::eventType());
    EXPECT_EQ(arrivals, (std::vector<std::pair<ReportWindow*, std::intptr_t>>{{&a, 1}, {&a, 2}, {&a, 3}}));
    runWhatAWakeUpRuns();
    QCoreApplication::sendPostedEvents(&b, cDaemonMessageEvent::eventType());
    QCoreApplication::sendPostedEvents(&a, cDaemonMessageEvent::eventType());
    EXPECT_EQ(arrivals, (std::vector<std::pair<ReportWindow*, std::intptr_t>>{{&a, 1}, {&a, 2}, {&a, 3}, {&b, 2}}));
}

namespace {

// Live ticks from a worker, as the live daemon makes them: the same tick
// each time (value).
void liveTicksFromWorker(ReportWindow& window, int ticks, std::intptr_t value) {
    std::thread([&] {
        for (int i = 0; i < ticks; ++i) {
            sPostedMessage m;
            m.message = WM_VIS_DAEMON;
            m.code = dcLiveData;
            m.value = value;
            postWindowMessage(window.target.handle(), m);
        }
    }).join();
}

}  // namespace

// A window thread held in a live tick's handler while the daemon ticks on:
// the ticks made meanwhile say nothing the one still waiting does not, so
// one of them waits, not all; another tick, or another report, keeps its
// place.
TEST(WindowMessages, ALiveTickStillWaitingForTheWindowIsNotQueuedTwice) {
    quietApp();
    ReportWindow w;
    bool first = true;
    w.onReport = [&](std::intptr_t) {
        if (!first) return;
        first = false;
        // Held here while 50 more ticks come, then another tick and a read
        // report.
        liveTicksFromWorker(w, 50, 0);
        liveTicksFromWorker(w, 1, 5);
        reportsFromWorker({{&w, dcElementRead, 3}});
    };
    liveTicksFromWorker(w, 1, 0);
    pumpUntil([&] { return w.seen.size() >= 4; });
    pumpUntil([] { return false; }, 200);
    ASSERT_EQ(w.seen.size(), 4u);
    EXPECT_EQ(w.seen[1].message.value, 0);
    EXPECT_EQ(w.seen[2].message.value, 5);
    EXPECT_EQ(w.seen[3].message.code, dcElementRead);
}

// Reports that come while a hand-out's reports are handled wait for the
// next hand-out: the window thread gets back to its loop between them, so
// its timers run however fast the reports come.
TEST(WindowMessages, ReportsComingWhileAHandOutRunsLetTheWindowThreadBackToItsLoop) {
    quietApp();
    ReportWindow w;
    int timerRuns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerRuns; });
    timer.start(0);
    std::vector<int> timerRunsAtReport;
    w.onReport = [&](std::intptr_t value) {
        timerRunsAtReport.push_back(timerRuns);
        // Each report brings the next from a worker before it is done.
        if (value < 20) reportsFromWorker({{&w, dcElementRead, value + 1}});
    };
    reportsFromWorker({{&w, dcElementRead, 1}});
    pumpUntil([&] { return w.seen.size() == 20; });
    timer.stop();
    ASSERT_EQ(w.seen.size(), 20u);
    for (std::size_t i = 1; i < timerRunsAtReport.size(); ++i) {
        EXPECT_GT(timerRunsAtReport[i], timerRunsAtReport[i - 1]) << "report " << i + 1;
    }
}
