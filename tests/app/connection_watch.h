#pragma once

// A whole-program test's view of the connection as a calibration window sees
// it. A calibration run ends when its window handles a new identification, so:
//  - a test starts a run only once the window has handled the connection's
//    own reports (connectionHandled): a run started before would be ended by
//    the identification that began the connection;
//  - a step that must keep the connection fails, when the window saw the
//    controller identified again, with the step and what the line showed
//    then (report), rather than starting the run again.
//
//     cConnectionWatch watch([] { return static_cast<QObject*>(AutoIdleForm); });
//     ...
//     watch.step("the run writes its masks");
//     ASSERT_TRUE(pacedWaitUntil([&] { return watch.lost() || masksWritten(); }, 10000));
//     ASSERT_FALSE(watch.lost()) << watch.report(*emulator);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controller_emulator.h"
#include "controller_emulator_traffic.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_window_messages.h"

// Waits in the event loop until done() holds or ms have passed, looking every
// 10 ms. A spinning wait holds a whole processor, and when done() reads the
// emulator's record it holds the emulator's lock most of the time: on a
// loaded machine the test's thread is then often preempted holding it, and
// the emulator's serving thread, which takes it for every request, answers
// hundreds of milliseconds late.
inline bool pacedWaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms) return done();
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class cConnectionWatch : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRecordBefore{5};

    // window: the calibration window, looked up on each report (it may not
    // exist yet when the watch is made, before the program starts).
    explicit cConnectionWatch(std::function<QObject*()> window) : window_(std::move(window)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~cConnectionWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON && watched == window_() && !cWindowMessageTarget::isStale(*m)) {
                reports_.push_back({Clock::now(), m->code});
            }
        }
        return false;
    }

    // The window has handled the end of the tree's read that followed the
    // last identification.
    bool connectionHandled() const {
        for (auto r = reports_.rbegin(); r != reports_.rend(); ++r) {
            if (r->code == dcIdentifying) return false;
            if (r->code == dcInitialReadDone) return true;
        }
        return false;
    }

    // A step that must keep the connection begins.
    void step(std::string name) {
        step_ = std::move(name);
        stepAt_ = Clock::now();
        stepFrom_ = reports_.size();
    }

    // The window has handled a new identification since the step began.
    bool lost() const { return lostAt() != Clock::time_point{}; }

    // The step, when the window saw the identification, and the emulator's
    // record of the line from five seconds before it on (a busy window may
    // handle the report seconds after the loss itself), quiet spells of
    // 100 ms or more marked.
    std::string report(const cControllerEmulator& emu) const {
        const Clock::time_point at = lostAt();
        if (at == Clock::time_point{}) return "the connection held during \"" + step_ + "\"";
        const auto ms = [](Clock::duration d) {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
        };
        std::string out = "the connection was lost during \"" + step_ + "\": its window saw the controller identified again " +
                          ms(at - stepAt_) + " after the step began. The emulator's record from 5 s before, times from then:\n";
        std::vector<sTransaction> around;
        for (sTransaction& t : transactionsOf(emu)) {
            if (t.at >= at - kRecordBefore) around.push_back(std::move(t));
        }
        if (around.empty()) return out + "(no requests)\n";
        Clock::time_point previous = around.front().at;
        for (const sTransaction& t : around) {
            if (t.at - previous >= std::chrono::milliseconds(100)) out += "  -- quiet for " + ms(t.at - previous) + "\n";
            previous = t.at;
            // One transaction's line without its "+0 ms " (times from it).
            const std::string line = trafficDump(std::vector<sTransaction>{t});
            const std::size_t rest = line.find("ms ");
            out += (t.at >= at ? "  +" : "  -") + ms(t.at >= at ? t.at - at : at - t.at) + " " +
                   (rest == std::string::npos ? line : line.substr(rest + 3));
        }
        return out;
    }

private:
    struct sReport {
        Clock::time_point at;
        int code;
    };

    Clock::time_point lostAt() const {
        for (std::size_t i = stepFrom_; i < reports_.size(); ++i) {
            if (reports_[i].code == dcIdentifying) return reports_[i].at;
        }
        return {};
    }

    std::function<QObject*()> window_;
    std::vector<sReport> reports_;
    std::string step_ = "the test";
    Clock::time_point stepAt_ = Clock::now();
    std::size_t stepFrom_ = 0;
};
