#include "app/App_later_instance.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include "app/core/App_window_display.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_shutdown_watch.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_shutdown_signals.h"

using i18n::_;

QString laterInstanceText(bool firstWoken) {
    return firstWoken ? _("Karsolin is already running; its window is brought to the front.\n"
                          "Close it first to start Karsolin anew, for instance with other ports.")
                      : _("Karsolin is already running, but does not answer.\n"
                          "Close it first to start Karsolin anew.");
}

void tellWhyLaterInstanceEnds(bool firstWoken, const std::function<void()>& beforeFirstWindow) {
    const QString text = laterInstanceText(firstWoken);
    std::fprintf(stderr, "karsolin: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!QApplication::instance()) {
        if (!beforeFirstWindow || !windowsReachAPerson(windowDisplayOfEnvironment())) return;
        beforeFirstWindow();
    }
    setApplicationTitle(QStringLiteral("Karsolin"));
    // A signal to end (logout, kill, Ctrl+C) closes the box as a click on it
    // would, so the process ends the same way instead of keeping a launcher
    // or script waiting; nothing else reads the pipe before the process ends.
    std::unique_ptr<QSocketNotifier> watcher;
    if (cShutdownSignals* caught = cShutdownSignals::active()) {
        watcher = watchShutdownSignals(*caught, nullptr, [] { rejectModalWindows(); });
    }
    MessageBox(nullptr, text, TMsgIcon::Information, TMsgButtons::Ok);
}
