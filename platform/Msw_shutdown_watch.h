#pragma once

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;
class QWidget;
class cShutdownSignals;

// Calls onSignal on the window thread each time shutdown signals arrive on
// the catching object's pipe (a signal that came before is waiting there and
// calls it as soon as the event loop runs). Null when the object catches
// nothing. onSignal runs while the notifier and context both live; context
// may be null.
std::unique_ptr<QSocketNotifier> watchShutdownSignals(cShutdownSignals& caught, QObject* context,
                                                      std::function<void()> onSignal);

// Ends every visible modal window unanswered, except the one given: the code
// that opened each goes on as after a cancel. Left open, a box's own event
// loop would keep a program that was asked to end waiting for a click.
void rejectModalWindows(const QWidget* except = nullptr);
