#pragma once

#include <array>
#include <cstdint>

#include "device/Dev_tarvos.h"
#include "gui/debug/core/App_simul_form.h"
#include "platform/Msw_form.h"
#include "ui_Gui_simul.h"

class QCheckBox;
class QLineEdit;
class QScrollBar;
class QTimer;

// The controller simulation window: a full-screen, borderless, maximised
// window, created by the program entry right after the main window and shown
// by no command. It sets up a bench test in the controller's simulation mode
// (test type, engine speed, injection time, cycle count, the 5 V output's
// times, three bytes of mode flags) and starts and stops it. No daemon
// reports to it in the program, and a change of language does not translate
// it again.
//
// Showing it (and, once registered with a device daemon, each
// identification) fills the controls from the tree and writes nothing; only
// the user's own changes write. Registered, it reads the simulated speed
// (and with the potentiometers the injection time) back on every live
// sample while "potentiometers" or "rpm wave" is ticked.
class TSimulForm : public TForm, public Ui::TSimulForm {
    Q_OBJECT
public:
    explicit TSimulForm(QWidget* owner = nullptr);
    ~TSimulForm() override;

    void FormCreate();

    // The settings: each the user's change of a bar or a list.
    void SB_RPMChange();
    void SB_InjTimeChange();
    void OnTimeSBChange();
    void OffTimeSBChange();
    void SB_CycleSetChange();
    void SB_TestTimeChange();
    void CB_TestTypeChange();
    void CB_Cyl_NoChange();
    void CoilCntCBChange();
    // Up and Down step the cycle count by 100 (and are consumed).
    void SB_CycleSetKeyDown(int& key);
    // The two ways of ending a test: a count of cycles or a time.
    void RB_CyclesSetClick();
    void RB_TestTimeClick();

    void Button_StartClick();
    void Button_StopClick();
    // Asks for a new controller password and stores it with the settings.
    void Button_StroreClick();
    // A mode box the user toggled (mouse or keyboard): its bit follows it.
    void ModeCKClick(QCheckBox* sender);
    // The injector edits let only digits and editing keys through.
    void PwmEDKeyDown(int& key, Qt::KeyboardModifiers shift);
    void ExitBtnClick();

    // The mode boxes in the order of their bits: " Mode 1 " bits 0..7, then
    // " Mode 2 " and " Mode 3 ".
    std::array<QCheckBox*, simulModeBoxCount> modeBoxes() const { return modeBoxes_; }

    // Never started: the window reads back through the live samples.
    QTimer* Timer_Read = nullptr;
    void Timer_ReadTimer() {}

protected:
    // Loads every control from one copy of the live tree; writes nothing.
    void FormShow() override;
    // Escape closes; F4 is swallowed.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    virtual void ClearLive() {}
    // Another controller may be on the line: everything loads again.
    virtual void OnIdentified() { FormShow(); }
    virtual void RefreshLive() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connectControls();
    // The answer to a read the live samples asked for (the node read).
    void readBack(std::intptr_t node);
    // A position set by the program, clamped to the bar's range, running no
    // handler.
    void setBarPosition(QScrollBar* bar, unsigned position);
    void showRpm(unsigned rpm);
    void showInjTime(unsigned microseconds);
    void showClock();
    // Makes room for the mode boxes' captions (after the translation and
    // the rescale).
    void fitModeCaptions();
    // The scroll bars' step arrows in a colour that stands out from their face.
    void keepScrollArrowsVisible();

    std::array<QCheckBox*, simulModeBoxCount> modeBoxes_{};
    // True while the program sets the bars: their change handlers write
    // only the user's changes.
    bool loading_ = false;
    QTimer* clockTM_ = nullptr;
    cDevTarvos snapshot_;
};

extern TSimulForm* SimulForm;
