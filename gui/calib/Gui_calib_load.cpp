// Filling the calibration window from one copy of the live tree.

#include <QComboBox>
#include <QSignalBlocker>
#include <QTableWidget>

#include "app/common/Gui_shown_values.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/Calib_form_load.h"
#include "device/Dev_velmora.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_translate.h"
#include "widgets/Wg_chart_series.h"

using i18n::_;

namespace {

// The "Inactive" item and the seven speeds after it, as designed.
constexpr int designedMaxRpmItems = 8;

QString text(const std::string& s) { return QString::fromStdString(s); }

// The text is compared first, so a reload with equal values leaves the grid untouched. The cell
// must already exist, because the pointer is used as it comes.
void showCell(QTableWidgetItem* cell, const QString& text) {
    if (cell->text() != text) cell->setText(text);
}

// The comparison is exact: a point is redrawn for the smallest difference and left alone when the
// value is the same.
void showPoint(cChartSeries* series, int index, double y) {
    if (series->yValue(index) != y) series->setYValue(index, y);
}

}  // namespace

// Shows a value of the tree even when the list has no item for it: the text is added at the front
// and selected. In a list of "1000" and "1500", the text "1234" becomes item 0 and the other two
// move to positions 1 and 2. Added items stay, so a position in such a list can only be counted
// from its end.
void selectListText(QComboBox* list, const QString& text) {
    // An open drop-down is the user's: the load leaves it alone.
    if (dropDownOpen(list)) return;
    // The program's own change: no handler runs.
    const QSignalBlocker quiet(list);
    // The whole text has to match: "0.5" does not find "0.50", which would then be added as an
    // item of its own.
    int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        list->insertItem(0, text);
        index = 0;
    }
    if (list->currentIndex() != index) list->setCurrentIndex(index);
}

// Counts from the end because selectListText adds unknown values at the front. The untouched list
// of 8 items gives 0; after two added values the count is 10 and the result is 2, again the
// "Inactive" item.
int inactiveRpmItem(const QComboBox* list) { return list->count() - designedMaxRpmItems; }

// Takes one copy of the live tree into device_, lets calibFormLoad turn it into display values,
// and fills the controls from that result alone. All values shown therefore belong to the same
// moment. The state of rbRpmLow is an input too, so switching it requires another load.
void TCalibForm::LoadFromDevice() {
    snapshotLiveTree(device_);
    const sCalibFormLoad v = calibFormLoad(device_, rbRpmLow->isChecked(), separator().toStdString());

    typedFields_->show(TauED, text(v.tau));
    DriveCalibBtn->setText(_("F10  Autocalibration"));

    // The casts give the braced list one element type; pointers to different widget classes would
    // not deduce one.
    for (QWidget* w : {static_cast<QWidget*>(OnEventDescLL), static_cast<QWidget*>(OnEventCB),
                       static_cast<QWidget*>(OverlappingTimeDescLL), static_cast<QWidget*>(OffOverlappingTimeCB),
                       static_cast<QWidget*>(OnOverlappingTimeCB)}) {
        w->setVisible(v.overlapAndEventShown);
    }
    for (QWidget* w : {static_cast<QWidget*>(OffPressCB), static_cast<QWidget*>(OnPressCB),
                       static_cast<QWidget*>(PressDescLL)}) {
        w->setEnabled(v.pressureEnabled);
    }
    PhasePeriodDescLL->setVisible(v.phasePeriodShown);
    PhasePeriodCB->setVisible(v.phasePeriodShown);
    InjMemoGB->setVisible(v.memoShown);
    OffDelayCB->setVisible(v.offDelayShown);

    typedFields_->show(KED, text(v.k));

    selectListText(OffMinRpmCB, text(v.rpmOff));
    selectListText(ComboBox1, text(v.rpmOff));
    selectListText(OnRpmCB, text(v.rpmOn));
    // An inactive cut-off is selected by its place in the list, not by a text. selectListText
    // blocks the signals itself, but this branch does not go through it and needs its own blocker.
    if (v.rpmCutOffInactive) {
        const QSignalBlocker quiet(OffMaxRpmCB);
        showPosition(OffMaxRpmCB, inactiveRpmItem(OffMaxRpmCB));
    } else {
        selectListText(OffMaxRpmCB, text(v.rpmCutOff));
    }
    selectListText(OffRailTempCB, text(v.railTempOff));
    selectListText(OnRailTempCB, text(v.railTempOn));
    selectListText(OffReducerTempCB, text(v.reducerTempOff));
    selectListText(OnReducerTempCB, text(v.reducerTempOn));
    selectListText(OffPressCB, text(v.pressOff));
    selectListText(OnPressCB, text(v.pressOn));
    selectListText(OnDelayCB, text(v.petToGasDelay));
    selectListText(PhasePeriodCB, text(v.overlappingPhaseTime));
    selectListText(MaxGasInjTimeCB, text(v.maxGasInjTime));
    {
        // The blockers last until the closing brace, so setting these three controls reaches no
        // connected handler, while later changes by the user do.
        const QSignalBlocker quietCheck(OffWhenGasLevelLowCK), quietEvent(OnEventCB), quietDelay(OffDelayCB);
        OffWhenGasLevelLowCK->setChecked(v.offWhenGasLevelLow);
        showPosition(OnEventCB, v.onEventIndex);
        showPosition(OffDelayCB, v.offDelayIndex);
    }

    // Row 0 and column 0 of the grid are passed over, hence the + 1. The cells lie row by row, six
    // to a row: r = 2 and c = 3 reads element 15 and shows it in row 3, column 4.
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) showCell(MapSG->item(r + 1, c + 1), QString::number(v.mapCells[r * 6 + c]));
    }
    // A point the user is dragging stays where the mouse holds it.
    for (int i = 0; i < 15 && !dragActive_; ++i) {
        // Both series carry the same factor, as they do while a point is dragged. During a drag
        // the loop ends at once, so the other points wait for the next load as well.
        showPoint(chserMult, i, v.chart[i]);
        showPoint(chserMult2, i, v.chart[i]);
    }

    // The items must be in place before the two selections below. Both bounds are included: 1 to 4
    // gives four items, and a lowest value above the highest gives none. A stored value outside
    // the range is then added by selectListText.
    QStringList overlap;
    for (int n = v.overlapLowest; n <= v.overlapHighest; ++n) overlap << QString::number(n);
    for (QComboBox* list : {OffOverlappingTimeCB, OnOverlappingTimeCB}) {
        const QSignalBlocker quiet(list);
        showItems(list, overlap);
    }
    selectListText(OffOverlappingTimeCB, text(v.overlapOff));
    selectListText(OnOverlappingTimeCB, text(v.overlapOn));

    // Without smooth change-over these controls keep what they showed before.
    if (v.smoothChangeOver) {
        const QSignalBlocker quiet(ModeCB);
        showPosition(ModeCB, v.modeIndex);
        typedFields_->show(TemperatureED, text(v.temperature));
        typedFields_->show(Phase1ED, text(v.phaseOneCycles));
        typedFields_->show(Phase2ED, text(v.phaseTwoCycles));
        typedFields_->show(PeriodED, text(v.period));
        typedFields_->show(IntensityED, text(v.intensity));
    }
    if (v.pressOffTable) {
        // Leaving one of these edits writes all fifteen: they must show the
        // controller's table, not their design texts.
        const std::array<QLineEdit*, 15> edits = pressOffEdits();
        for (int i = 0; i < 15; ++i) typedFields_->show(edits[i], text(v.pressOffTab[i]));
    }

    ModeCB->setVisible(v.heatingLevelShown);
    Label28->setVisible(v.heatingLevelShown);
    PhaseNumberLL->setVisible(v.phaseNumberShown);
    PhaseNumberDescLL->setVisible(v.phaseNumberShown);
    // With no gVelmora object both features count as absent, and their previews are hidden.
    const bool rpm = gVelmora && gVelmora->feature(VELMORA_FEATURE_RPM);
    const bool lambda = gVelmora && gVelmora->feature(VELMORA_FEATURE_LAMBDA);
    PreviewRpmLL->setVisible(rpm);
    Label6->setVisible(rpm);
    PreviewLambdaLL->setVisible(lambda);
    Label7->setVisible(lambda);
}

// The flag is set only once the controls hold the tree's values. Other handlers also call this as
// a plain reload, for example after a drag or a map edit.
void TCalibForm::FormShow() {
    LoadFromDevice();
    formShown = true;
}

// The captions are put together at each activation, so they follow the translation in force at
// that moment. The units are appended outside the translated texts.
void TCalibForm::FormActivate() {
    const QString degrees = QStringLiteral(" [°C]");
    const QString seconds = QStringLiteral(" [s]");
    Label13->setText(_("Gas temperature") + degrees);
    Label14->setText(_("Reducer temperature") + degrees);
    PressDescLL->setText(_("Gas pressure") + QStringLiteral(" [bar]"));
    Label26->setText(_("Change over to Petrol when pressure low by") + seconds);
    Label15->setText(_("Change over time offset") + seconds);
    Label22->setText(_("Permissible time of RPM cut-off on Gas") + seconds);
    OverlappingTimeDescLL->setText(_("Overlapping time") + QStringLiteral("[") + _("cycles") + QStringLiteral("]"));
    PhasePeriodDescLL->setText(_("Smooth change over phase period") + seconds);
    Label28->setText(_("Heating up") + seconds);
    ConsoleBtn->setText(_("Gas") + QStringLiteral(" / ") + _("Petrol"));
}

// The load reads the button's state, so a click only has to run it again; nothing is stored here.
void TCalibForm::rbRpmLowClick() { FormShow(); }
