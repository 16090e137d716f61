#include "platform/Msw_window_messages.h"

#include <QCoreApplication>

#include "framework/Ipc_simple_signal.h"

cDaemonMessageEvent::cDaemonMessageEvent(const sPostedMessage& m) : QEvent(eventType()), message(m) {}

QEvent::Type cDaemonMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

cWindowMessageTarget::cWindowMessageTarget(QObject* receiver)
    : receiver_(receiver), handle_(registerWindowSink(this)) {}

cWindowMessageTarget::~cWindowMessageTarget() { unregisterWindowSink(handle_); }

bool cWindowMessageTarget::deliver(const sPostedMessage& message) {
    if (!receiver_) return false;
    QCoreApplication::postEvent(receiver_, new cDaemonMessageEvent(message));
    return true;
}

const sPostedMessage* cWindowMessageTarget::messageOf(QEvent* event) {
    if (!event || event->type() != cDaemonMessageEvent::eventType()) return nullptr;
    return &static_cast<cDaemonMessageEvent*>(event)->message;
}

bool cWindowMessageTarget::isStale(const sPostedMessage& message) {
    return !cSimpleSignal::isAlive(message.sender);
}
