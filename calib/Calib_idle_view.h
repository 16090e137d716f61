#pragma once

#include <string>

// What an idle calibration sees of the window it runs in: the controls it
// writes (status labels, the progress bar, the correction value, the Start
// button, the fuel timer, the page, the chart of petrol injection time over
// engine speed with its marker dot). The idle calibration window implements
// it; tests record it. Window thread only.

// Window colour values (0x00BBGGRR), the colours the idle calibrations paint with.
namespace idle_colour {
inline constexpr int black = 0x000000;
inline constexpr int red = 0x0000FF;
inline constexpr int lime = 0x00FF00;
inline constexpr int yellow = 0x00FFFF;
}  // namespace idle_colour

// The pages of ViewPC: one per calibration generation.
enum class eIdlePage { ObsTS, BehemothTS };

// The value labels of the first generation's page.
enum class eIdleLabel {
    Label_Petrol_idle_Low,   // the point's petrol injection time
    Label24,                 // "at:" between time and speed
    Label_RPM_Adapt,         // the point's engine speed
};

struct sIdleDotSize {
    int width = 0;
    int height = 0;
};

// ---- the current generation's page, BehemothTS ----

// The pages of BehemothPhasePC: the phase bars, then the idle-conditions request.
enum class eIdlePhasePage { BehemothCalibTS, BehemothPostcalibTS };

// The bars: [0] PhasePetSH, [1] to [10] PhaseGas1SH to PhaseGas10SH; the
// labels over them: [0] PetTimeLL, [1] to [10] GasTime1LL to GasTime10LL.
inline constexpr int idlePhaseCount = 11;

// PhaseBgndSH, the frame the bars stand in (on its bottom edge).
struct sIdleBarFrame {
    int top = 0;
    int height = 0;
};

class iIdleCalibView {
public:
    virtual ~iIdleCalibView() = default;

    // A number as the user writes it (the user's decimal separator), by a
    // picture such as "0.00".
    virtual std::string numberText(double value, const char* pattern) = 0;

    // ---- StatusLL ----
    virtual void setStatusText(const std::string& text) = 0;

    // ---- Label_Petrol_idle_Low, Label24, Label_RPM_Adapt ----
    virtual void setLabelText(eIdleLabel label, const std::string& text) = 0;
    virtual void setLabelVisible(eIdleLabel label, bool visible) = 0;

    // ---- ProgressBar ----
    virtual void setProgressMin(int value) = 0;
    virtual void setProgressMax(int value) = 0;
    virtual void setProgressPosition(int value) = 0;
    virtual void setProgressStartColour(int colour) = 0;
    virtual void setProgressEndColour(int colour) = 0;

    // ---- KED (the correction value) and its caption Label9 ----
    virtual void setKText(const std::string& text) = 0;
    virtual void setKVisible(bool visible) = 0;
    virtual void setKCaptionVisible(bool visible) = 0;

    // ---- StartBtn ----
    virtual void setStartCaption(const std::string& text) = 0;
    virtual void setStartVisible(bool visible) = 0;
    virtual void setStartBrush(int colour) = 0;

    // ---- SwitchFuelTM ----
    virtual void setFuelTimerEnabled(bool enabled) = 0;

    // ---- ViewPC ----
    virtual void showPage(eIdlePage page) = 0;

    // ---- InjCH and its point series Series ----
    // Redraws the chart from its series, which wipes what drawChartLine drew.
    virtual void repaintChart() = 0;
    // The pixel column of an engine speed on the bottom axis, and the pixel
    // row of a petrol injection time (ms) on the left axis.
    virtual double chartXPixel(double rpm) = 0;
    virtual double chartYPixel(double ms) = 0;
    // A vertical line at pixel column x across the plot rectangle, painted on
    // the canvas only: the next repaint removes it.
    virtual void drawChartLine(int x, int colour, int width) = 0;
    // A point with an empty label.
    virtual void addSeriesPoint(double rpm, double ms, int colour) = 0;
    virtual void clearSeries() = 0;

    // ---- DotSH, the marker on InjCH ----
    virtual void setDotBrush(int colour) = 0;
    virtual sIdleDotSize dotSize() = 0;
    // Left and top edge in the chart's pixels.
    virtual void setDotPosition(int left, int top) = 0;

    // ---- the current generation's page, BehemothTS: empty defaults, so a
    // view that serves the first generation only need not know them ----
    // BehemothPhasePC
    virtual void showPhasePage(eIdlePhasePage page) { (void)page; }
    // ---- the bars (phaseShapes) and their frame ----
    virtual sIdleBarFrame phaseFrame() { return {}; }
    virtual void setPhaseShapeBounds(int index, int top, int height) { (void)index, (void)top, (void)height; }
    virtual void setPhaseShapeBrush(int index, int colour) { (void)index, (void)colour; }
    // ---- the labels over them (phaseTimeLabels) ----
    virtual void setPhaseLabelText(int index, const std::string& text) { (void)index, (void)text; }
    virtual void setPhaseLabelVisible(int index, bool visible) { (void)index, (void)visible; }
    virtual int phaseLabelHeight(int index) { return (void)index, 0; }
    virtual void setPhaseLabelTop(int index, int top) { (void)index, (void)top; }
    // ---- InfoLL, the instruction line ----
    virtual void setInfoText(const std::string& text) { (void)text; }
    // ---- PetKLL on PetKBgndSH ----
    virtual void setPetKText(const std::string& text) { (void)text; }
    virtual void setPetKVisible(bool visible) { (void)visible; }
    // ---- BehemothPostcalibTS: InfoIdleLL, OkBtn, BehemothIdlePB ----
    virtual void setIdleInfoText(const std::string& text) { (void)text; }
    virtual void setOkVisible(bool visible) { (void)visible; }
    virtual void setIdleProgressVisible(bool visible) { (void)visible; }
    virtual void setIdleProgressPosition(int position) { (void)position; }
    // ---- DbgOutMM, the hidden debug memo, loses its lines ----
    virtual void clearDebugOutput() {}
};
