#pragma once

#include "app/core/App_passwd_store.h"
#include "platform/Msw_form.h"
#include "ui_Gui_passwd_set.h"

// Takes a new controller password of 8 characters, entered twice, before the
// settings are stored in the controller. Apply is enabled only while the
// first entry is complete and the second confirms it.
class TSetPasswdForm : public TForm, public Ui::TSetPasswdForm {
    Q_OBJECT
public:
    explicit TSetPasswdForm(QWidget* owner = nullptr);

    // Both entries empty, the second disabled, no status, Apply disabled;
    // true for Apply. The caller then takes the password from Passwd1ED.
    bool execute();

    void FormCreate();
    void Passwd1EDChange();
    void Passwd2EDChange();
    void ApplyBtnClick();
    void CancelBtnClick();

    // The length of a controller password.
    static constexpr int passwordLength = 8;

protected:
    // Enter: Apply when it is enabled, else on to the second entry; Escape: Cancel.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    // Apply and its colour follow both entries.
    void updateApply();
};

extern TSetPasswdForm* SetPasswdForm;

// Asks for a new controller password with SetPasswdForm. True with its bytes
// (the controller's code page, a shorter text filled with zero bytes) when
// the user applied it; false with all zero bytes when cancelled or when
// there is no dialog. The dialog's entries are emptied either way.
bool askNewControllerPassword(tControllerPassword& password);
