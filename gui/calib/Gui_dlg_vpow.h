#pragma once

#include <vector>

#include "platform/Msw_form.h"
#include "ui_Gui_dlg_vpow.h"

// The nozzle-diameter dialog: borderless, centred on the screen, created at
// start-up and opened by no command. Its list offers "None" and the nozzle
// diameters; entry k (1..6) stands for position k - 1 of the two parallel
// lists. OK and Enter end it with mrOk, Cancel and Escape with mrCancel.
// Nothing reads the choice.
class TVpowForm : public TForm, public Ui::TVpowForm {
    Q_OBJECT
public:
    explicit TVpowForm(QWidget* owner = nullptr);

    void FormCreate();
    void OkBtnClick();
    void CancelBtnClick();

    // Parallel lists: a Vpow value and its nozzle diameter in mm. 2.2 is
    // listed twice.
    std::vector<float> vpowValues;
    std::vector<float> nozzleDiameters;

protected:
    // Enter is OK, Escape is Cancel; every key is passed on.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
};

extern TVpowForm* VpowForm;
