#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>

#include "app/common/Gui_typed_fields.h"
#include "app/core/App_asked_edits.h"
#include "calib/Calib_form_live.h"
#include "device/Dev_tarvos.h"
#include "gui/display/core/App_console_leds.h"
#include "platform/Msw_form.h"
#include "ui_Gui_calib.h"

class QComboBox;
class QLineEdit;
class QTimer;
class cChartSeries;

// The calibration workspace: a full-screen, borderless, maximised window
// created at start-up. It shows the change-over settings, the gas multiplier
// with its correction chart and map, and the petrol injection memo under a
// strip of live values with an imitation of the driver's change-over switch.
// The main window fills it after every initial read and shows it from its
// tool bar and F3; the device daemons and the live and replay daemons report
// to it. Every edit goes straight into the live tree.
class TCalibForm : public TForm, public Ui::TCalibForm {
    Q_OBJECT
public:
    explicit TCalibForm(QWidget* owner = nullptr);
    ~TCalibForm() override;

    void FormCreate();
    // Fills every control from one copy of the live tree; writes nothing.
    // Changes only what differs from the tree, and no edit the user is
    // typing into: it runs after a write's outcome while the user works.
    void LoadFromDevice();
    // The copy of the live tree that the last load read.
    const cDevTarvos& treeSnapshot() const { return device_; }

    // True from the show event to the close event: the live strip moves
    // only then.
    bool formShown = false;
    // The user's decimal separator, for the edits' numbers.
    QChar decimalSeparator = QLatin1Char(',');
    // Fetches the memorised petrol time once, a second after "Memo".
    QTimer* GetMemoTM = nullptr;
    // The multiplier chart: points (one colour each) and the line through them.
    cChartSeries* chserMult = nullptr;
    cChartSeries* chserMult2 = nullptr;

    // The live strip's placeholders; the switch imitation goes dark.
    void ClearLive();

    // Tool bar and the other buttons of the frame.
    void VrHyperButton1Click();
    void ConfigBtnClick();
    void DisplayBtnClick();
    void DiagnBtnClick();
    void ExitBtnClick();
    void IdleCalibBtnClick();
    void DriveCalibBtnClick();
    void AdvBtnClick();
    void Button1Click();
    void PrecalibBtnClick() {}
    // Either rpm range of the chart: the whole window loads again.
    void rbRpmLowClick();

    // Change-over settings (a choice in a list; the check box's click).
    void OffMinRpmCBChange(QComboBox* sender);
    void OnRpmCBChange(QComboBox* sender);
    void OnEventCBChange();
    void OffMaxRpmCBChange();
    void OffRailTempCBChange();
    void OnRailTempCBChange();
    void OffReducerTempCBChange();
    void OnReducerTempCBChange();
    void OffPressCBChange();
    void OnPressCBChange();
    void OnDelayCBChange();
    void OffDelayCBChange();
    void OffOverlappingTimeCBChange();
    void PhasePeriodCBChange();
    void MaxGasInjTimeCBChange();
    void OffWhenGasLevelLowCKMouseUp();
    void PressOffTab15EDExit();

    // The correction map.
    void MapSGContextPopup();
    void ClearKPsiBtnClick();

    // The multiplier chart's drag, in chart pixels.
    void chartMultMouseDown(const QPoint& pos);
    void chartMultMouseMove(const QPoint& pos);
    void chartMultMouseUp(const QPoint& pos);

    // Coefficients, smooth change-over and commands.
    void KEDExit();
    void KbEDExit();
    void TbmaxEDExit();
    void TauEDChange();
    void TauEDExit();
    void ModeCBChange();
    void TemperatureEDExit();
    void Phase1EDExit();
    void Phase2EDExit();
    void PeriodEDExit();
    void IntensityEDExit();
    void ConsoleBtnClick();
    void StorePetrolInjBtnClick();
    void GetMemoTMTimer();

    // Loads every control and counts as shown from now on, also when called
    // by another window while this one stays hidden.
    void FormShow() override;

    // Takes what became of the user's edits from the record of asked
    // writes: what the controller refused or never got is named on
    // WriteOutcomeLL and the window shows the controller's values again.
    void takeWriteOutcomes();

protected:
    void FormClose(TCloseAction& action) override;
    // The tool bar follows the window's width, as the main window's does.
    void FormResize() override;
    void FormActivate() override;
    // F10: the drive calibration; F12 without Ctrl: the fuel switch. Neither
    // key is consumed.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live strip, once per live tick while live data flow.
    virtual void RefreshLive();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The user's change through a control: each node it changes is named as
    // the windows label it, with the control's value (value given, or the
    // control's own text).
    cAskedEdit askedChange(const QWidget* control, const QString& value = {});
    // The same under the name given: a control that changes a node other
    // controls change too (the change-over flags) names its own setting.
    cAskedEdit askedChange(const QString& setting, const QWidget* control);
    // The fifteen edits of the pressure table, in order.
    std::array<QLineEdit*, 15> pressOffEdits() const;
    // Each edit with the handler that commits it as the user leaves it.
    std::vector<std::pair<QLineEdit*, void (TCalibForm::*)()>> editHandlers();
    // An edit left for another control (or the window closing): its
    // handler, as the user's change.
    void editLeft(QLineEdit* edit, void (TCalibForm::*handler)());
    // A typed text dropped for another controller: said on WriteOutcomeLL,
    // and the window shows the tree's values.
    void typedTextDropped(QLineEdit* edit, const QString& typedText, bool typedWithoutController);
    // The node an edit changes, in the live tree.
    const cElement* editedNode(const QLineEdit* edit) const;
    // The control's value as the user sees it.
    static QString shownValue(const QWidget* control);
    // The edits the user is typing into: a load leaves them as they are
    // until they are left for another control of the window.
    cTypedFields* typedFields_ = nullptr;
    // What WriteOutcomeLL says.
    cWriteOutcomeLines outcomeLines_{4};

    void connectControls();
    void layOutMapGrid();
    void prepareChart();
    void placeMapMarker(const sMapCell& cell);
    void applyLiveStrip(const sCalibLiveStrip& strip);
    void applyConsoleLeds();

    // Shared paths of the edit handlers.
    QString separator() const { return QString(decimalSeparator); }
    void showConversionError(const QString& text, bool floating);
    template <typename Node>
    void storeListWhole(QComboBox* list, Node& node, int scale);
    template <typename Node>
    void storeListDecimal(QComboBox* list, Node& node, int decimals);
    void chooseTemperature(QComboBox* list, bool railPair, bool petrolColumn);
    template <typename Node>
    void storeSmoothEdit(QLineEdit* edit, Node& node);
    template <typename Node>
    void storeCoefficientEdit(QLineEdit* edit, Node& node);

    cDevTarvos device_;
    // The live strip's copy of the live tree, made once and refilled on
    // every tick: a tree made and freed per tick cost more than the window
    // had between ticks on a busy machine.
    cDevTarvos liveSnapshot_;
    sCalibLiveHistory live_;
    sConsoleLeds leds_ = darkConsoleLeds();
    bool dragActive_ = false;
    int dragIndex_ = 0;
};

extern TCalibForm* CalibForm;

// Text selection of the calibration window's lists: selects the item that
// reads text, inserting text as the first item when none does. Inserted
// items stay for the window's life.
void selectListText(QComboBox* list, const QString& text);
// The "Inactive" item of the maximum-rpm list: the first designed item,
// which every insertion above it moves down by one.
int inactiveRpmItem(const QComboBox* list);
