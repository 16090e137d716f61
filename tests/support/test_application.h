#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

#include "platform/Msw_application.h"

// A failing comparison shows a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The one application object of a window test program (created on first use).
inline TApplication* testApplication() {
    static int argc = 1;
    static char name[] = "karsolin_tests";
    static char* argv[] = {name, nullptr};
    static TApplication* app = new TApplication(argc, argv);
    return app;
}

// How often pumpEventsUntil looks at its condition while no event comes.
inline constexpr int kPumpLookMs = 2;

// Runs the event loop until done() holds or the time runs out (generous).
// Between looks it sleeps until an event comes, or the next look is due: a
// loop that looked again at once would keep a core busy, and a done() that
// asks an emulator would then hold the emulator's lock most of the time, so
// that its serving thread waited behind this one whenever the machine
// preempted it (a reply later than the program's allowance).
inline bool pumpEventsUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    QTimer look;
    look.start(kPumpLookMs);
    // A condition seen once counts: a second look to return could find it
    // gone again, when the events it processes move the window on.
    for (;;) {
        if (done()) return true;
        if (t.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Runs action once the event loop is entered (for instance by a modal display).
inline void whenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// Runs action once the window is on screen (again): for a modal display that
// opens after the one running now has ended.
inline void whenShown(QWidget* window, std::function<void()> action, int triesLeft = 1000) {
    QTimer::singleShot(triesLeft == 1000 ? 0 : 5, [=] {
        if (window->isVisible() || triesLeft <= 0) {
            action();
        } else {
            whenShown(window, action, triesLeft - 1);
        }
    });
}

// Sets the locale of the user's numbers for one test.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};
