#pragma once

#include <cstdint>

#include "platform/Msw_form.h"
#include "ui_Gui_passwd_get.h"

// Asks for the controller's password when a connection attempt finds the
// controller locked. Its "Forgot password" part has the controller generate
// a key (through the device daemon, which waits for the password meanwhile)
// and shows it. Created once at start-up; every device daemon reports to it.
class TGetPasswdForm : public TForm, public Ui::TGetPasswdForm {
    Q_OBJECT
public:
    explicit TGetPasswdForm(QWidget* owner = nullptr);

    // The password part only, both fields empty; true for OK (Enter), false
    // for Escape. The caller then reads the password from PasswdED. While
    // the dialog is open already it changes nothing and returns false.
    bool execute();

    void FormCreate();
    void OkBtnClick();
    // Opens or closes the key part; the dialog keeps its centre.
    void ForgottenLLClick();
    // Has the device daemon ask the controller for a key.
    void GenKeyBtnClick();

    // The dialog's heights: the password part alone, and with the key part.
    static constexpr int shortHeight = 190;
    static constexpr int tallHeight = 320;

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormResize() override;
    // dcRandomPasswordDone with 0: shows the daemon's new key.
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLinkStyle(bool bold, bool underline);
};

extern TGetPasswdForm* GetPasswdForm;
