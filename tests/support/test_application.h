#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "platform/Msw_application.h"

// The one application object of a window test program (created on first use).
inline TApplication* testApplication() {
    static int argc = 1;
    static char name[] = "karsolin_tests";
    static char* argv[] = {name, nullptr};
    static TApplication* app = new TApplication(argc, argv);
    return app;
}

// Runs the event loop until done() holds or the time runs out (generous).
inline bool pumpEventsUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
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
