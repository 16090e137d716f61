// The idle calibration window as its calibrations see it: the controls they
// write, by name.

#include <QColor>
#include <QPlainTextEdit>
#include <QTimer>

#include "calib/windows/Gui_calib_auto_idle.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_series.h"
#include "widgets/Wg_shape.h"

namespace {

// fromStdString decodes UTF-8, so a text a calibration hands over has to be UTF-8 for its
// non-ASCII characters to show correctly.
QString qt(const std::string& text) { return QString::fromStdString(text); }

// Guards the two phase arrays, whose entries are 0 to idlePhaseCount - 1. A setter given another
// index does nothing. The check covers the index only: the entries start as null, so the arrays
// must be filled before a calibration writes a phase.
bool validIndex(int index) { return index >= 0 && index < idlePhaseCount; }

}  // namespace

std::string TAutoIdleForm::numberText(double value, const char* pattern) {
    return FormatFloat(pattern, value).toStdString();
}

void TAutoIdleForm::setStatusText(const std::string& text) { StatusLL->setText(qt(text)); }

// The switch has no default, so a compiler that checks enum switches can report an enumerator
// without a case. The return after it takes a value outside the cases to Label24, so the callers
// can use the pointer without a null check.
QLabel* TAutoIdleForm::labelOf(eIdleLabel label) const {
    switch (label) {
    case eIdleLabel::Label_Petrol_idle_Low: return Label_Petrol_idle_Low;
    case eIdleLabel::Label24: return Label24;
    case eIdleLabel::Label_RPM_Adapt: return Label_RPM_Adapt;
    }
    return Label24;
}

void TAutoIdleForm::setLabelText(eIdleLabel label, const std::string& text) { labelOf(label)->setText(qt(text)); }

void TAutoIdleForm::setLabelVisible(eIdleLabel label, bool visible) { labelOf(label)->setVisible(visible); }

void TAutoIdleForm::setProgressMin(int value) { ProgressBar->setMinValue(value); }

void TAutoIdleForm::setProgressMax(int value) { ProgressBar->setMaxValue(value); }

void TAutoIdleForm::setProgressPosition(int value) { ProgressBar->setPosition(value); }

void TAutoIdleForm::setProgressStartColour(int colour) { ProgressBar->setStartColor(colorFromWindowColor(colour)); }

void TAutoIdleForm::setProgressEndColour(int colour) { ProgressBar->setEndColor(colorFromWindowColor(colour)); }

void TAutoIdleForm::setKText(const std::string& text) { KED->setText(qt(text)); }

void TAutoIdleForm::setKVisible(bool visible) { KED->setVisible(visible); }

void TAutoIdleForm::setKCaptionVisible(bool visible) { Label9->setVisible(visible); }

void TAutoIdleForm::setStartCaption(const std::string& text) { StartBtn->setText(qt(text)); }

void TAutoIdleForm::setStartVisible(bool visible) { StartBtn->setVisible(visible); }

// The text colour follows the face through qGray, which weighs red, green and blue as 11, 16 and 5
// parts of 32. Pure yellow (255, 255, 0) gives 215, above 128, so black; a green of (0, 128, 0)
// gives 64, so white.
void TAutoIdleForm::setStartBrush(int colour) {
    const QColor face = colorFromWindowColor(colour);
    StartBtn->setBrushColor(face);
    // Black on the light face of a running calibration (yellow), white on
    // the dark one, as the drive window's start buttons.
    StartBtn->setTextColor(qGray(face.rgb()) > 128 ? Qt::black : Qt::white);
}

// Starting an active QTimer begins its interval again, so repeated calls with true could put the
// timeout off for ever. The isActive check lets the current countdown run on; stopping an idle
// timer has no effect.
void TAutoIdleForm::setFuelTimerEnabled(bool enabled) {
    if (enabled) {
        if (!SwitchFuelTM->isActive()) SwitchFuelTM->start();
    } else {
        SwitchFuelTM->stop();
    }
}

void TAutoIdleForm::showPage(eIdlePage page) { ViewPC->setCurrentWidget(page == eIdlePage::ObsTS ? ObsTS : BehemothTS); }

void TAutoIdleForm::repaintChart() { InjCH->repaintChart(); }

double TAutoIdleForm::chartXPixel(double rpm) { return InjCH->bottomAxis().calcPosValue(rpm); }

double TAutoIdleForm::chartYPixel(double ms) { return InjCH->leftAxis().calcPosValue(ms); }

// Here x is a pixel position, while the chart's line is placed by a value on the bottom axis;
// calcPosPoint converts back, the reverse of chartXPixel.
void TAutoIdleForm::drawChartLine(int x, int colour, int width) {
    InjCH->drawTransientVerticalLine(InjCH->bottomAxis().calcPosPoint(x), colorFromWindowColor(colour), width);
}

void TAutoIdleForm::addSeriesPoint(double rpm, double ms, int colour) {
    Series->addXY(rpm, ms, QString(), colorFromWindowColor(colour));
}

void TAutoIdleForm::clearSeries() { Series->clear(); }

void TAutoIdleForm::setDotBrush(int colour) { DotSH->setBrushColor(colorFromWindowColor(colour)); }

sIdleDotSize TAutoIdleForm::dotSize() { return {DotSH->width(), DotSH->height()}; }

// Moves the top left corner, in the coordinates of the dot's parent. To centre the dot on a point,
// the caller takes off half of dotSize: a dot 10 pixels wide centred on x = 200 needs left = 195.
void TAutoIdleForm::setDotPosition(int left, int top) { DotSH->move(left, top); }

// ---- the current generation's page ----

void TAutoIdleForm::showPhasePage(eIdlePhasePage page) {
    BehemothPhasePC->setCurrentWidget(page == eIdlePhasePage::BehemothCalibTS ? BehemothCalibTS : BehemothPostcalibTS);
}

sIdleBarFrame TAutoIdleForm::phaseFrame() { return {PhaseBgndSH->y(), PhaseBgndSH->height()}; }

// Only the vertical extent changes; x and width stay as laid out. Top counts from the parent's
// upper edge, so a bar standing on the bottom of a frame with top 100 and height 200, filled to a
// quarter, takes top 250 and height 50.
void TAutoIdleForm::setPhaseShapeBounds(int index, int top, int height) {
    if (!validIndex(index)) return;
    cShape* bar = phaseShapes[index];
    bar->setGeometry(bar->x(), top, bar->width(), height);
}

void TAutoIdleForm::setPhaseShapeBrush(int index, int colour) {
    if (validIndex(index)) phaseShapes[index]->setBrushColor(colorFromWindowColor(colour));
}

void TAutoIdleForm::setPhaseLabelText(int index, const std::string& text) {
    if (validIndex(index)) phaseTimeLabels[index]->setText(qt(text));
}

void TAutoIdleForm::setPhaseLabelVisible(int index, bool visible) {
    if (validIndex(index)) phaseTimeLabels[index]->setVisible(visible);
}

// The label's present height on screen, for placing it with setPhaseLabelTop; 0 for an index
// outside the array.
int TAutoIdleForm::phaseLabelHeight(int index) { return validIndex(index) ? phaseTimeLabels[index]->height() : 0; }

void TAutoIdleForm::setPhaseLabelTop(int index, int top) {
    if (!validIndex(index)) return;
    QLabel* label = phaseTimeLabels[index];
    label->move(label->x(), top);
}

void TAutoIdleForm::setInfoText(const std::string& text) { InfoLL->setText(qt(text)); }

void TAutoIdleForm::setPetKText(const std::string& text) { PetKLL->setText(qt(text)); }

// The value and the shape behind it switch together, so no empty background stays when the value
// is hidden.
void TAutoIdleForm::setPetKVisible(bool visible) {
    PetKLL->setVisible(visible);
    PetKBgndSH->setVisible(visible);
}

void TAutoIdleForm::setIdleInfoText(const std::string& text) { InfoIdleLL->setText(qt(text)); }

void TAutoIdleForm::setOkVisible(bool visible) { OkBtn->setVisible(visible); }

void TAutoIdleForm::setIdleProgressVisible(bool visible) { BehemothIdlePB->setVisible(visible); }

void TAutoIdleForm::setIdleProgressPosition(int position) { BehemothIdlePB->setPosition(position); }

void TAutoIdleForm::clearDebugOutput() { DbgOutMM->clear(); }
