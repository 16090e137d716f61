#include "platform/Msw_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_application.h"
#include "platform/Msw_owned_dialog.h"

TForm::TForm(QWidget* parent) : QDialog(parent, Qt::Window), target_(this) {}

TForm::~TForm() = default;

int TForm::ShowModal() {
    // Already modal: the display that runs keeps its state and gives its own
    // result; Qt would refuse a second exec anyway.
    if (showingModal_) return mrNone;
    modalResult_ = mrNone;
    showingModal_ = true;
    const QPointer<QWidget> before = QApplication::activeWindow();
    QDialog::exec();
    showingModal_ = false;
    giveFocusBack(before, this);
    return modalResult_;
}

void TForm::setModalResult(int result) {
    modalResult_ = result;
    if (!showingModal_ || result == mrNone) return;
    TCloseAction action = TCloseAction::caHide;
    if (!runFormClose(action)) {
        modalResult_ = mrNone;
        return;
    }
    QDialog::done(result);
}

void TForm::accept() { setModalResult(mrOk); }

void TForm::reject() { setModalResult(mrCancel); }

void TForm::Show() {
    show();
    raise();
    activateWindow();
}

void TForm::Close() { close(); }

QWidget* TForm::ActiveControl() const { return focusWidget(); }

void TForm::setActiveControl(QWidget* control) {
    if (control) control->setFocus(Qt::OtherFocusReason);
}

void TForm::centreOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

bool TForm::previewKey(QKeyEvent* event) {
    int key = event->key();
    if (event->type() == QEvent::KeyPress) {
        FormKeyDown(key, event->modifiers());
    } else {
        FormKeyUp(key, event->modifiers());
    }
    if (key != 0) return false;
    event->accept();
    return true;
}

bool TForm::runFormClose(TCloseAction& action) {
    FormClose(action);
    return action != TCloseAction::caNone;
}

bool TForm::dispatchDaemonMessage(const sPostedMessage& message) {
    if (cWindowMessageTarget::isStale(message)) return true;
    int code = message.code;
    std::intptr_t value = message.value;
    switch (message.message) {
    case WM_DEV_DAEMON:
        OnTreeSignal(code, value);
        break;
    case WM_VIS_DAEMON:
        OnVisSignal(code, value);
        break;
    case WM_OBD_DAEMON:
        OnObdSignal(code, value);
        break;
    default:
        OnWindowMessage(message);
        break;
    }
    return true;
}

bool TForm::event(QEvent* event) {
    if (const sPostedMessage* message = cWindowMessageTarget::messageOf(event)) {
        return dispatchDaemonMessage(*message);
    }
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(event);
}

void TForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // A window without a caption of its own is captioned with the
        // program's title (never left to Qt, which would show the file name).
        if (windowTitle().isEmpty()) setWindowTitle(applicationTitle());
        if (position_ == TFormPosition::poScreenCenter) centreOnScreen();
        FormShow();
    }
    // Not QDialog's: it would move the form to the middle of its parent.
    QWidget::showEvent(event);
    // A modal form comes up over the window that opened it, with the focus,
    // window manager or not.
    if (!event->spontaneous() && showingModal_) bringToFront(this);
}

void TForm::closeEvent(QCloseEvent* event) {
    if (showingModal_) {
        event->ignore();
        setModalResult(mrCancel);
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    switch (action) {
    case TCloseAction::caNone:
        event->ignore();
        break;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        break;
    case TCloseAction::caFree:
        event->accept();
        deleteLater();
        break;
    case TCloseAction::caHide:
        event->accept();
        break;
    }
}

void TForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Not QDialog's: Escape and Enter do only what the form's handlers say.
    if (!keyPreview_) {
        int key = event->key();
        FormKeyDown(key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm::keyReleaseEvent(QKeyEvent* event) {
    if (!keyPreview_) {
        int key = event->key();
        FormKeyUp(key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}
