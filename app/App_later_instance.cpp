#include "app/App_later_instance.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include "app/core/App_window_display.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_shutdown_signals.h"

using i18n::_;

namespace {

// A signal to end (logout, kill, Ctrl+C) closes the box as a click on it
// would, so the process ends the same way. Left open, the box's own event
// loop would keep a launcher or script waiting for somebody to click; the
// handlers only write to the pipe, and nothing else reads it before the
// process ends. A signal that came before the box is in the pipe already
// and closes the box as soon as its loop runs.
std::unique_ptr<QSocketNotifier> closeBoxOnShutdownSignal() {
    cShutdownSignals* caught = cShutdownSignals::active();
    if (!caught || !caught->installed()) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(caught->descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [caught] {
        if (caught->takeReceived().empty()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
        }
    });
    return notifier;
}

}  // namespace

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
    const std::unique_ptr<QSocketNotifier> watcher = closeBoxOnShutdownSignal();
    MessageBox(nullptr, text, TMsgIcon::Information, TMsgButtons::Ok);
}
