#pragma once

#include "platform/Msw_form.h"
#include "ui_Gui_service_alert.h"

// The red stay-on-top banner that urges the user to update the controller's
// firmware.
class TServiceAlertForm : public TForm, public Ui::TServiceAlertForm {
    Q_OBJECT
public:
    explicit TServiceAlertForm(QWidget* owner = nullptr);

    // Shows the banner modally; true only for mrOk, which no way out gives.
    bool execute();

    void FormCreate();
    void FlashBtnClick();
    void ExitBtnClick();

protected:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    // The message's size as laid out for the screen.
    int messagePixels_ = 0;
};

extern TServiceAlertForm* ServiceAlertForm;
