#pragma once

#include <QApplication>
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
inline void giveFocusBack(QWidget* window, const QWidget* closing) {
    if (window && window != closing && window->isVisible()) window->activateWindow();
}

// A standard dialog (message box, file chooser) shown for an owner window.
// It is made without a parent so that it keeps the application's own look: a
// style sheet reaches every widget below the one that sets it, windows of
// their own included, and a box owned by a window that paints its labels
// white would show white text on a light box. The owner stays the dialog's
// owner for the window manager (the dialog is kept above it) and the dialog
// opens centred on it, raised above it and active.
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
        QRect frame = this->frameGeometry();
        frame.moveCenter(owner_->frameGeometry().center());
        this->move(frame.topLeft());
    }

    void hideEvent(QHideEvent* event) override {
        Dialog::hideEvent(event);
        if (!event->spontaneous()) giveFocusBack(returnTo_, this);
    }

private:
    QPointer<QWidget> owner_;
    QPointer<QWidget> returnTo_;   // the window active before it opened
};
