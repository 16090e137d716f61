#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/common/Gui_typed_fields.h"
#include "app/core/App_asked_edits.h"
#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_live.h"
#include "platform/Msw_form.h"
#include "ui_Gui_config.h"

struct sConfigView;

// The installation configuration workspace: a full-screen, borderless window
// created at start-up. It shows the engine, sensor, injection-system, gas
// level and buzzer settings for the connected firmware, turns each change
// of the user's into an edit of the live tree that the device daemon writes
// to the controller, and keeps a small live preview while it is shown.
//
// The main window fills it after every initial read and after a vehicle
// data file; the tool bars of the other workspaces and F2 show it. Filling
// it never changes the tree: only the user's choices and explicit calls of
// the handlers do.
class TConfigForm : public TForm, public Ui::TConfigForm {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget* owner = nullptr);
    ~TConfigForm() override;

    void FormCreate();
    // Fills every setting control from one copy of the live tree and the
    // controller's capabilities. Writes nothing.
    void LoadFromDevice();
    // The copy of the live tree that the last load read.
    const cDevTarvos& treeSnapshot() const { return device_; }

    // ---- engine and sensors ----
    void LambdaTypeCBChange(QObject* sender);
    void RpmSignalTypeCBChange(QObject* sender);
    void CylCountCBChange(QObject* sender);
    void CoilCountCBChange(QObject* sender);
    void InjTypeCBChange(QObject* sender);
    // The displacement edit's key filter: Enter commits; main-keyboard digits
    // and the editing keys pass; every other key is cancelled (key = 0).
    void DisplacementEDKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    // Commits a displacement the user has typed or pasted since the last
    // load or commit; a text that is not 1 to 4 digits is refused with a
    // message and stores nothing.
    void DisplacementEDExit(QObject* sender);
    void TurbochargedCKClick(QObject* sender);
    void InvertedPolarityCKClick(QObject* sender);
    void RailTempSensorTypeCBChange(QObject* sender);
    void ReducerTempSensorTypeCBChange(QObject* sender);
    void ReducerPressCBChange(QObject* sender);
    void PressSensorTypeCBChange(QObject* sender);
    // The gas pressure sensor's connection (PressSensorConnCB is never
    // shown): emulation bit with a write request, capabilities, reload.
    void PressSensorConnCBChange(QObject* sender);
    // Throttle captures (no control offers them): display.tps into the
    // closed or open limit, then the window is shown again from the tree.
    void TpsClosedBtnClick(QObject* sender);
    void TpsOpenBtnClick(QObject* sender);

    // ---- injection system ----
    // Stores the rail, its nozzle, tau 0 and the rail's default injector
    // characteristic, each marked for writing, and rebuilds the nozzle list.
    // With a sender the stored nozzle is kept (a new rail on firmware
    // 1101332 and later starts without one); without, the nozzle list's
    // choice counts. With no rail selected it works on the stored rail code.
    // Also called by the vehicle data file load and the idle calibration.
    void RailTypeCBChange(QObject* sender);
    void FuelTypeCBChange(QObject* sender);
    void InjRevCBChange(QObject* sender);

    // ---- gas level sensor, tank and console ----
    // Stores the type code; once shown, presets the five thresholds from the
    // type's row (each through its spin edit) and loads the window again.
    void GasLevelSensorTypeCBChange(QObject* sender);
    // A threshold's text changed: stored in its element (the spin edit's Tag)
    // while shown, and only when it is a whole number 0 to 255.
    void seLed0Change(QObject* sender);
    // A threshold's field was left for another control of the window: one
    // left without a number, or whose number the controller's value has
    // replaced since it was typed, shows the tree's value again.
    void thresholdLeft(cSpinEdit* edit);
    void DisableFilterBtnClick(QObject* sender);
    void FuelTankCBChange(QObject* sender);
    void LitersCBChange(QObject* sender);
    // The fuel switch, only while a controller is connected.
    void ConsoleBtnClick(QObject* sender);

    // ---- buzzer ----
    // A box's handler stores its bit from the box's state; the master box
    // then shows the window again. A label's handler toggles its box on the
    // left button and runs the box's handler. The boxes run on every user
    // toggle (mouse or Space), never on the program's.
    void BuzzerEnabledCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerOnGasLevelLowCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                      int y);
    void BuzzerToPetrolCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerToWaitCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerToGasCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerOnEventCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerOnKeyPressCKMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerEnabledLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerOnGasLevelLowLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                      int y);
    void BuzzerToPetrolLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerToWaitLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerToGasLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerOnEventLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void BuzzerOnKeyPressLLMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                   int y);

    // ---- tool bar ----
    void VrHyperButton1Click();
    void CalibBtnClick();
    void DisplayBtnClick();
    void DiagnBtnClick();
    void ExitBtnClick();

    // Takes what became of the user's edits from the record of asked
    // writes: an edit the controller refused or never got is named on
    // WriteOutcomeLL, with its value, and the window shows the controller's
    // values again; a later write of the same setting takes its line away.
    void takeWriteOutcomes();

    // The rail code of each RailTypeCB entry, in list order.
    std::vector<unsigned> railCodes;
    // True from the end of FormShow to FormClose; the live refresh and the
    // threshold and sensor-type handlers act only then.
    bool shown = false;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    // The tool bar follows the window's width, as the main window's does.
    void FormResize() override;
    // The preview goes back to its placeholders when a connection ends or a
    // new one starts identifying.
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live part, once per live tick while live data flow; nothing while
    // the window is hidden.
    virtual void RefreshLive();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The user's change of the setting label names (a label, or a box that
    // labels itself), to value as the control shows it.
    cAskedEdit askedChange(const QWidget* label, const QString& value);
    // The setting a label (or a box that labels itself) names.
    static std::string labelledSetting(const QWidget* label);
    // The same for a setting whose label another setting's shares: named as
    // the record of writes names its node.
    cAskedEdit askedChange(const std::string& setting, const QString& value);
    static QString onOff(bool on);

    void connectControls();
    void connectLevelAndBuzzerControls();
    // A buzzer label's release: true when it was one of the seven labels.
    bool buzzerLabelReleased(QObject* watched, QEvent* event);
    void storeBuzzerBox(QObject* box, unsigned char mask);
    // The label beside a buzzer box, which names its event.
    const QLabel* buzzerLabelOf(const QCheckBox* box) const;
    void showView(const sConfigView& view);
    void showRailAndNozzles(const sConfigView& view);
    // "No nozzle" and the rail's diameters; selects the nozzle (tenths of a
    // mm) when the list is shown.
    void fillNozzleList(unsigned railCode, bool shownList, int nozzle);
    void showConsoleLeds();
    // The typed displacement's commit, once the field is left or Enter pressed.
    void commitDisplacement(bool typed);
    // A typed text dropped for another controller: the displacement's is
    // said (the thresholds were stored as they were typed); the window
    // shows the tree's values.
    void typedTextDropped(QLineEdit* edit, const QString& typedText, bool typedWithoutController);
    QString typedSettingName(const QLineEdit* edit) const;
    // What WriteOutcomeLL shows.
    void showOutcomeLines();
    void showDisplayFilterCaption(bool filterOn);
    void clearLive();
    // The selected position of a list that raised a change, or -1.
    static int positionOf(QObject* sender);

    cDevTarvos device_;   // the load's copy
    cDevTarvos live_;     // the live refresh's copy
    cRpmPreview rpmPreview_;
    sConsoleLeds consoleLeds_;
    std::int32_t gasLedBlinkCount_ = 0;
    // The displacement and the threshold fields the user is typing into:
    // no load replaces them, and leaving them commits them.
    cTypedFields* typedFields_ = nullptr;
    // What WriteOutcomeLL says.
    cWriteOutcomeLines outcomeLines_{4};
};

extern TConfigForm* ConfigForm;
