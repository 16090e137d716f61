// The drive calibration window as the calibrations see it: labels, panels,
// LEDs, bars, the strip charts, the point map and the calibration values.

#include <QPainter>
#include <QPlainTextEdit>

#include "app/core/App_globals.h"
#include "calib/Calib_drive_layout.h"
#include "calib/Calib_drive_values.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "device/Dev_tarvos.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_instruction_label.h"
#include "widgets/Wg_shape.h"

namespace {

// The window text colour is the window's own (white on its black), not the
// system's dark one, which would vanish on the window's pages.
QColor colourOf(int colour, const QWidget* window) {
    if (colour == drive_colour::windowText) return window->palette().color(QPalette::WindowText);
    return colorFromWindowColor(colour);
}

}  // namespace

QLabel* TAutoDriveForm::labelOf(eDriveLabel label) const {
    switch (label) {
    case eDriveLabel::CommandLL: return CommandLL;
    case eDriveLabel::LabelStatus: return LabelStatus;
    case eDriveLabel::MultLL: return MultLL;
    case eDriveLabel::OffsetLL: return OffsetLL;
    case eDriveLabel::RpmStatusLL: return RpmStatusLL;
    case eDriveLabel::LoadStatusLL: return LoadStatusLL;
    case eDriveLabel::CurrentKLL: return CurrentKLL;
    case eDriveLabel::PointCountLL: return PointCountLL;
    case eDriveLabel::TauLL: return TauLL;
    case eDriveLabel::DrivePetPointsCntLL: return DrivePetPointsCntLL;
    case eDriveLabel::DriveGasPointsCntLL: return DriveGasPointsCntLL;
    case eDriveLabel::TGMaxLL: return TGMaxLL;
    case eDriveLabel::MidTgLL: return MidTgLL;
    case eDriveLabel::ObdCommandLL: return ObdCommandLL;
    }
    return CommandLL;
}

cChartSeries* TAutoDriveForm::seriesOf(eDriveStrip strip) const {
    return strip == eDriveStrip::LambdaSR ? LambdaSR : ShortTermTrimSR;
}

void TAutoDriveForm::setLabelText(eDriveLabel label, const std::string& text) {
    labelOf(label)->setText(QString::fromStdString(text));
    if (label == eDriveLabel::CommandLL || label == eDriveLabel::ObdCommandLL) fitCommandLine();
}

// The instruction lines keep the size they were laid out with and wrap
// whole words, taking the free room of their page below them: a run cut off
// by the line says two sentences there.
void TAutoDriveForm::fitCommandLine() {
    CommandLL->fitText();
    ObdCommandLL->fitText();
}

void TAutoDriveForm::setLabelColour(eDriveLabel label, int colour) {
    QLabel* l = labelOf(label);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colourOf(colour, this));
    l->setPalette(p);
}

std::string TAutoDriveForm::numberText(double value, const char* pattern) {
    return FormatFloat(pattern, value).toStdString();
}

void TAutoDriveForm::setStatsPanelVisible(bool visible) {
    MpowStatsPL->setVisible(visible);
    // The panel lies below the chart page's instruction line: the room the
    // line may take changes with it.
    fitCommandLine();
}

void TAutoDriveForm::setPanelColour(eDrivePanel panel, int colour) {
    cShape* shape = panel == eDrivePanel::IdlePointsBgndSH ? IdlePointsBgndSH : DrivePointsBgndSH;
    shape->setBrushColor(colourOf(colour, this));
}

void TAutoDriveForm::setLed(eDriveLedRow row, int index, int colour) {
    if (index < 0 || index >= driveLedsPerRow) return;
    cShape* const* rows[] = {idleTopShapes, idleBottomShapes, driveTopShapes, driveBottomShapes};
    cShape* led = rows[static_cast<int>(row)][index];
    led->setBrushColor(colourOf(colour, this));
}

void TAutoDriveForm::clearDebugOutput() { DbgOutMM->clear(); }

sDriveBarFrame TAutoDriveForm::barFrame() {
    return {UBgndSH->y(), UBgndSH->height(), DBgndSH->y(), DBgndSH->height()};
}

void TAutoDriveForm::setBar(int index, int colour, int top, int height) {
    if (index < 0 || index >= driveBarCount) return;
    cShape* bar = injBars[index];
    bar->setBrushColor(colourOf(colour, this));
    bar->setGeometry(bar->x(), top, bar->width(), std::max(height, 0));
}

void TAutoDriveForm::resetStrip(eDriveStrip strip) {
    cChartSeries* series = seriesOf(strip);
    series->clear();
    for (int x = 0; x < driveStripPoints; ++x) series->addXY(x, 0.0, QString(), series->color());
}

void TAutoDriveForm::pushStrip(eDriveStrip strip, double y) {
    cChartSeries* series = seriesOf(strip);
    const double x = series->count() > 0 ? series->lastXValue() + 1 : 0.0;
    if (series->count() > 0) series->deletePoint(0);
    series->addXY(x, y, QString(), series->color());
}

sDriveChartSize TAutoDriveForm::chartSize() { return {gridBitmap.width(), gridBitmap.height()}; }

void TAutoDriveForm::DrawChartGrid() {
    if (gridBitmap.isNull()) return;
    const int w = gridBitmap.width();
    const int h = gridBitmap.height();
    const QColor grey = colorFromWindowColor(drive_colour::grey);
    {
        QPainter p(&gridBitmap);
        p.setBrush(Qt::black);
        p.setPen(QPen(grey, 1, Qt::SolidLine));
        // The rectangle from 0, 0 to w, h leaves out its right and bottom
        // edges: a frame on the bitmap's outermost pixels.
        p.drawRect(0, 0, w - 1, h - 1);
        p.setPen(QPen(grey, 1, Qt::DotLine));
        for (int i = 1; i <= 5; ++i) {
            const int x = driveChartDivision(w, i);
            p.drawLine(x, 0, x, h);
        }
        // The sixth line falls on the bottom edge, outside the bitmap.
        for (int i = 1; i <= 6; ++i) {
            const int y = driveChartDivision(h, i);
            p.drawLine(0, y, w, y);
        }
    }
    copyGridToChart();
    ChartPB->update();
    pointMapDrawn_ = true;
}

void TAutoDriveForm::copyGridToChart() {
    if (gridBitmap.isNull() || chartBitmap.isNull()) return;
    QPainter p(&chartBitmap);
    p.drawImage(0, 0, gridBitmap);
}

// The paint box can only be painted in its own paint event, which shows
// chartBitmap: a repaint stands for the copy onto its canvas.
void TAutoDriveForm::PaintChart() { ChartPB->update(); }

void TAutoDriveForm::showGridRect(int left, int top, int right, int bottom) {
    if (gridBitmap.isNull() || chartBitmap.isNull() || right <= left || bottom <= top) return;
    const QRect r(left, top, right - left, bottom - top);
    {
        // The paint box shows chartBitmap: the spot goes there first.
        QPainter p(&chartBitmap);
        p.drawImage(r.topLeft(), gridBitmap, r);
    }
    ChartPB->update(r);
}

void TAutoDriveForm::fillRect(eDriveBitmap bitmap, int left, int top, int right, int bottom, int colour) {
    QImage& image = bitmapOf(bitmap);
    if (image.isNull() || right <= left || bottom <= top) return;
    QPainter p(&image);
    p.fillRect(QRect(left, top, right - left, bottom - top), colourOf(colour, this));
}

void TAutoDriveForm::fillEllipse(eDriveBitmap bitmap, int left, int top, int right, int bottom, int colour) {
    QImage& image = bitmapOf(bitmap);
    if (image.isNull() || right <= left || bottom <= top) return;
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(colourOf(colour, this));
    p.drawEllipse(QRect(left, top, right - left, bottom - top));
}

void TAutoDriveForm::drawLine(eDriveBitmap bitmap, int x0, int y0, int x1, int y1, int colour, int width) {
    QImage& image = bitmapOf(bitmap);
    if (image.isNull()) return;
    QPainter p(&image);
    p.setPen(QPen(colourOf(colour, this), width));
    p.drawLine(x0, y0, x1, y1);
}

// ---- the calibration values of the live tree ----

float TAutoDriveForm::GetK() { return gDevice ? driveK(*gDevice) : 0.0f; }

void TAutoDriveForm::SetK(float k) {
    if (gDevice) setDriveK(*gDevice, k);
}

float TAutoDriveForm::GetKB() { return gDevice ? driveKB(*gDevice) : 0.0f; }

void TAutoDriveForm::SetKB(float kB) {
    if (gDevice) setDriveKB(*gDevice, kB);
}

void TAutoDriveForm::SetTau(float tauMs) {
    if (gDevice) setDriveTau(*gDevice, tauMs);
}

float TAutoDriveForm::GetBMax() { return gDevice ? driveBMax(*gDevice) : 0.0f; }

void TAutoDriveForm::SetBMax(float bMax) {
    if (gDevice) setDriveBMax(*gDevice, bMax);
}

int TAutoDriveForm::useLambdaIndex() { return UseLambdaCB->currentIndex(); }

int TAutoDriveForm::maxDeltaIndex() { return MaxDeltaCB->currentIndex(); }
