#pragma once

#include <QApplication>
#include <QChildEvent>
#include <QHideEvent>
#include <QPointer>
#include <QRect>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

// Puts a window that is being shown on top of the others and gives it the
// focus. A window manager does that for a new window; without one the X
// server keeps the window where it was created in the stacking order, so a
// dialog whose window exists from an earlier show, or was made before its
// owner's, would open under the owner, which its modality then blocks.
// Called from a show event: the window is not mapped yet, and is activated
// once it is.
inline void bringToFront(QWidget* window) {
    window->raise();
    window->activateWindow();
}

// Gives the keys back to the window that had them before a modal window
// opened, once it closes. A window manager does that for a dialog it knows
// to be another's; without one, or for a dialog of no window's, no window
// would be active and the keys would go nowhere.
//
// Called as the closing window hides, while it is still the program's focus
// window. Qt then takes the window to activate for the focused one's
// ancestor (the closing window is kept above it) and either does nothing or
// sets the X input focus itself, behind a window manager's back: the
// manager, which moves the focus elsewhere when a focused window goes away,
// may come after and take the keys to another window (openbox takes them to
// the last normal window; a tool window such as the drive calibration is not
// one). Without the link, Qt asks the manager, which handles the request
// after its own move; without a manager Qt sets the focus, as before.
inline void giveFocusBack(QWidget* window, const QWidget* closing) {
    if (!window || window == closing || !window->isVisible()) return;
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    QWindow* closed = closing ? closing->windowHandle() : nullptr;
    QWindow* keptAbove = closed ? closed->transientParent() : nullptr;
    if (keptAbove) closed->setTransientParent(nullptr);
    handle->requestActivate();
    if (keptAbove) closed->setTransientParent(keptAbove);
}

// A standard dialog (message box, file chooser) shown for an owner window.
// It is made without a parent so that it keeps the application's own look: a
// style sheet reaches every widget below the one that sets it, windows of
// their own included, and a box owned by a window that paints its labels
// white would show white text on a light box. The owner stays the dialog's
// owner for the window manager (the dialog is kept above it) and the dialog
// opens centred on it, raised above it and active.
//
// A question the dialog asks itself (the save dialog's "replace it?") is a
// modal window of its own; once it is answered the dialog has the keys
// again, as its owner has once the dialog closes.
template <class Dialog>
class tOwnedDialog : public Dialog {
public:
    template <class... Args>
    explicit tOwnedDialog(QWidget* owner, Args&&... args)
        : Dialog(std::forward<Args>(args)...), owner_(owner ? owner->window() : nullptr) {}

    QWidget* owner() const { return owner_; }

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        if (event->spontaneous()) return;
        returnTo_ = owner_ ? owner_.data() : QApplication::activeWindow();
        bringToFront(this);
        if (!owner_) return;
        // The native window exists now and is not mapped yet.
        if (QWindow* own = owner_->windowHandle()) {
            if (QWindow* self = this->windowHandle()) self->setTransientParent(own);
        }
        if (!owner_->isVisible()) return;
        // Centred on the owner's window itself, as Qt centres a dialog on its
        // parent, not on the frame round it: Qt measures a window's frame as
        // it handles a report of the window, and keeps the figure until the
        // next one. Measured while a window manager was still making the
        // frame (a frame of one pixel, not yet sized round the window), it
        // stays wrong for as long as the window stays put: a main window
        // does so for the whole session.
        QRect frame = this->frameGeometry();
        frame.moveCenter(owner_->geometry().center());
        this->move(frame.topLeft());
    }

    void hideEvent(QHideEvent* event) override {
        Dialog::hideEvent(event);
        if (!event->spontaneous()) giveFocusBack(returnTo_, this);
    }

    // Sent as a child is given the dialog for parent, before it is shown.
    void childEvent(QChildEvent* event) override {
        Dialog::childEvent(event);
        if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
            auto* closing = static_cast<QWidget*>(watched);
            if (closing->isWindow() && closing->isModal() && this->isVisible()) giveFocusBack(this, closing);
        }
        return Dialog::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> owner_;
    QPointer<QWidget> returnTo_;   // the window active before it opened
};
