#pragma once

// Counts the marks cXProbe::sendMark sends, as the program's event loop
// handles them. The server keeps the order of what it sends a client, and
// the program handles its X events in that order: once it has handled a
// mark, it has handled everything sent to it before the mark, a window
// manager's messages included.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <xcb/xcb.h>

class cXMarkWatch : public QAbstractNativeEventFilter {
public:
    explicit cXMarkWatch(xcb_atom_t markType) : markType_(markType) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~cXMarkWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    cXMarkWatch(const cXMarkWatch&) = delete;
    cXMarkWatch& operator=(const cXMarkWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        if (static_cast<const xcb_client_message_event_t*>(message)->type != markType_) return false;
        ++seen_;
        return true;   // the program's own handling would only call it unknown
    }

    int seen() const { return seen_; }

private:
    xcb_atom_t markType_;
    int seen_ = 0;
};
