#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "platform/Msw_form.h"
#include "ui_Gui_calib_precalib.h"

// A set of predefined settings the window could offer; none are defined.
struct sPredefSettings {};

// The precalibration window: a tool window across the screen, created at
// start-up and opened by no command. It shows fixed texts; what it does is
// filter the Vpow field to digits and commas, close on Escape or its exit
// button, and make the calibration window reload when it closes. Every
// device daemon and the live daemon report to it.
class TPrecalibForm : public TForm, public Ui::TPrecalibForm {
    Q_OBJECT
public:
    explicit TPrecalibForm(QWidget* owner = nullptr);

    void FormCreate();
    void ExitBtnClick();
    // Nothing is calculated.
    void CalcBtnClick() {}
    // The Vpow filter, on every change of the field's text.
    void VpowEDChange();
    // Leaving the field (or Enter in it) selects its whole text.
    void VpowEDExit();
    void VpowEDKeyDown(int& key);

    // Never filled nor read.
    std::vector<sPredefSettings> predefSettings;

protected:
    void FormShow() override {}
    // The calibration window loads again and counts as shown from now on.
    void FormClose(TCloseAction& action) override;
    // Escape closes; F6 calculates; every key is passed on.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void ClearLive() {}
    // The live display, once per live tick while live data flow.
    virtual void RefreshLive() {}
    virtual void OnIdentified() {}
};

extern TPrecalibForm* PrecalibForm;
