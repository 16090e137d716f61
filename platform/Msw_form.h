#pragma once

#include <QDialog>

#include <cstdint>

#include "framework/Ipc_window_handle.h"
#include "platform/Msw_window_messages.h"

class QKeyEvent;

// Modal results, with the window framework's values.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// What closing a form does (FormClose may change it).
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

enum class TFormPosition { poDesigned, poScreenCenter };

// Enter is either of Qt's two return keys.
inline bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The base of every window. Derived forms build their controls in their
// constructor (usually a Designer form) and then call their own FormCreate.
//
// - Handle(): the window handle daemons post to. Their reports arrive as
//   WM_DEV_DAEMON, WM_VIS_DAEMON and WM_OBD_DAEMON and go to OnTreeSignal,
//   OnVisSignal and OnObdSignal before any other handling; reports of a
//   daemon that has since been deleted are dropped. Other posted messages
//   go to OnWindowMessage.
// - A form without a caption is shown with the application title.
// - FormShow before the form appears; FormClose when it is closed (the
//   default action hides it); FormActivate, FormResize.
// - Key preview: with KeyPreview set, FormKeyDown and FormKeyUp see every key
//   of the form before its focused control; setting the key to 0 consumes it.
//   (Needs a TApplication.) Without key preview they see the keys that reach
//   the form itself.
// - ShowModal runs the form modally until a modal result is set and returns
//   it; Close on a modal form gives mrCancel. ShowModal on a form that is
//   already shown modally returns mrNone at once and leaves that display
//   running.
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    WindowHandle Handle() const { return target_.handle(); }
    // When the window acts on the device daemon's reports of nodes read: the
    // others need not wake the window thread (see eReadReports).
    void setReadReports(eReadReports when) { target_.setReadReports(when); }
    eReadReports readReports() const { return target_.readReports(); }

    int ShowModal();
    int ModalResult() const { return modalResult_; }
    // A result other than mrNone ends a modal display (after FormClose).
    void setModalResult(int result);
    bool isShowingModal() const { return showingModal_; }

    // Shows the form, brings it to the front and activates it.
    void Show();
    // Closes the form as the user would.
    void Close();

    bool KeyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }

    // The control that has (or gets, once the form is shown) the focus.
    QWidget* ActiveControl() const;
    void setActiveControl(QWidget* control);

    TFormPosition Position() const { return position_; }
    void setPosition(TFormPosition position) { position_ = position; }
    void centreOnScreen();

    // Key preview entry point (TApplication): true when the key was consumed.
    bool previewKey(QKeyEvent* event);

protected:
    virtual void FormShow() {}
    virtual void FormClose(TCloseAction& action) { (void)action; }
    virtual void FormActivate() {}
    virtual void FormResize() {}
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift) { (void)key, (void)shift; }
    virtual void FormKeyUp(int& key, Qt::KeyboardModifiers shift) { (void)key, (void)shift; }

    // Daemon reports: code is the DaemonCode, value the report's value.
    virtual void OnTreeSignal(int& code, std::intptr_t& value) { (void)code, (void)value; }
    virtual void OnVisSignal(int& code, std::intptr_t& value) { (void)code, (void)value; }
    virtual void OnObdSignal(int& code, std::intptr_t& value) { (void)code, (void)value; }
    // Any other posted message (a program's own numbers), after the check
    // for reports of deleted daemons.
    virtual void OnWindowMessage(const sPostedMessage& message) { (void)message; }

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    bool dispatchDaemonMessage(const sPostedMessage& message);
    // Runs FormClose; false when it kept the form open.
    bool runFormClose(TCloseAction& action);

    cWindowMessageTarget target_;
    bool keyPreview_ = false;
    bool showingModal_ = false;
    int modalResult_ = mrNone;
    TFormPosition position_ = TFormPosition::poDesigned;
};
