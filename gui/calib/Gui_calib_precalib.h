#pragma once

#include <cstdint>

#include "platform/Msw_form.h"
#include "ui_Gui_calib_precalib.h"

// The precalibration window: a tool window centred on the screen, created
// at start-up. Every device daemon and the live daemon report to it.
class TPrecalibForm : public TForm, public Ui::TPrecalibForm {
    Q_OBJECT
public:
    explicit TPrecalibForm(QWidget* owner = nullptr);

    void FormCreate();

protected:
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live display, once per live tick while live data flow.
    virtual void RefreshLive() {}
};

extern TPrecalibForm* PrecalibForm;
