/*
 * Turns shutdown signals that arrive on a descriptor into a callback from the event loop, and
 * cancels open modal dialogs so that their nested loops can end.
 */
#include "platform/Msw_shutdown_watch.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <utility>

#include "platform/base/Msw_shutdown_signals.h"

std::unique_ptr<QSocketNotifier> watchShutdownSignals(cShutdownSignals& caught, QObject* context,
                                                      std::function<void()> onSignal) {
    if (!caught.installed()) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(caught.descriptor(), QSocketNotifier::Read);
    // Without a context the notifier is its own receiver. The lambda keeps a reference to caught,
    // which must outlive the notifier.
    QObject* receiver = context ? context : notifier.get();
    QObject::connect(notifier.get(), &QSocketNotifier::activated, receiver,
                     [&caught, onSignal = std::move(onSignal)] {
                         // A wake-up that yields no signal calls nothing.
                         if (!caught.takeReceived().empty()) onSignal();
                     });
    return notifier;
}

void rejectModalWindows(const QWidget* except) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog != except && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
}
