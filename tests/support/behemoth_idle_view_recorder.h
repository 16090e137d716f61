/*
 * Stands in for the idle calibration window behind the iIdleCalibView interface. Calls made on the
 * interface land in public members that a test reads directly, where mostly the last value written
 * survives; chart repaints and debug clears are counted, and info texts are also kept in order.
 * The questions the view must answer (number formatting, chart pixels, dot size, bar frame, label
 * height) get fixed or test-set answers, so the geometry worked out from them can be predicted.
 * Setters with an empty body take the call and leave no trace.
 */
#pragma once

// The idle calibration window without a window, as the current generation
// writes it: keeps the state a test asks about (texts, pages, bars, labels,
// visibility, the fuel timer) and the order of a few notable writes.

#include <array>
#include <string>
#include <vector>

#include "calib/Calib_idle_view.h"
#include "platform/base/Msw_number_text.h"

// An object starts with the member defaults below, so a test can tell an untouched value from a
// written one only where the default differs from what the code under test writes.
class cBehemothIdleViewRecorder : public iIdleCalibView {
public:
    struct sBar {
        int top = 0;
        int height = 0;
        // Stays -1 until setPhaseShapeBrush is called for this bar.
        int brush = -1;
    };
    struct sLabel {
        std::string text;
        bool visible = true;
        int top = 0;
    };

    // The decimal separator is fixed to a point, so expected texts don't depend on the machine's
    // regional settings.
    std::string numberText(double value, const char* pattern) override {
        return formatFloatPattern(value, pattern, ".");
    }
    void setStatusText(const std::string& text) override { status = text; }
    void setLabelText(eIdleLabel, const std::string&) override {}
    // The label's enum value is the index, unchecked; it must lie within the three entries of
    // obsLabelsVisible.
    void setLabelVisible(eIdleLabel label, bool visible) override { obsLabelsVisible[int(label)] = visible; }
    void setProgressMin(int) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int value) override { progress = value; }
    void setProgressStartColour(int) override {}
    void setProgressEndColour(int) override {}
    void setKText(const std::string& text) override { kText = text; }
    void setKVisible(bool visible) override { kVisible = visible; }
    void setKCaptionVisible(bool) override {}
    void setStartCaption(const std::string& text) override { startCaption = text; }
    void setStartVisible(bool visible) override { startVisible = visible; }
    void setStartBrush(int colour) override { startBrush = colour; }
    void setFuelTimerEnabled(bool enabled) override { fuelTimer = enabled; }
    void showPage(eIdlePage p) override { page = p; }
    void repaintChart() override { ++chartRepaints; }
    // A fixed linear scale stands for the chart: 1000 rpm gives x 100, and 2.5 ms gives y 200 - 50
    // = 150, so longer times lie higher up.
    double chartXPixel(double rpm) override { return rpm / 10; }
    double chartYPixel(double ms) override { return 200 - ms * 20; }
    void drawChartLine(int, int, int) override {}
    void addSeriesPoint(double, double, int) override {}
    void clearSeries() override {}
    void setDotBrush(int colour) override { dotBrush = colour; }
    sIdleDotSize dotSize() override { return {20, 20}; }
    void setDotPosition(int, int) override {}

    void showPhasePage(eIdlePhasePage p) override { phasePage = p; }
    sIdleBarFrame phaseFrame() override { return frame; }
    // The at() calls here and in the other phase setters throw std::out_of_range for an index
    // beyond idlePhaseCount, so a wrong index fails the test instead of writing past the array.
    void setPhaseShapeBounds(int index, int top, int height) override {
        bars.at(index).top = top;
        bars.at(index).height = height;
    }
    void setPhaseShapeBrush(int index, int colour) override { bars.at(index).brush = colour; }
    void setPhaseLabelText(int index, const std::string& text) override { labels.at(index).text = text; }
    void setPhaseLabelVisible(int index, bool visible) override { labels.at(index).visible = visible; }
    int phaseLabelHeight(int) override { return labelHeight; }
    void setPhaseLabelTop(int index, int top) override { labels.at(index).top = top; }
    // info answers what is shown now; infoLog also keeps texts that were overwritten later and
    // repeats of the same text.
    void setInfoText(const std::string& text) override {
        info = text;
        infoLog.push_back(text);
    }
    void setPetKText(const std::string& text) override { petK = text; }
    void setPetKVisible(bool visible) override { petKVisible = visible; }
    void setIdleInfoText(const std::string& text) override { idleInfo = text; }
    void setOkVisible(bool visible) override { okVisible = visible; }
    void setIdleProgressVisible(bool visible) override { idleProgressVisible = visible; }
    void setIdleProgressPosition(int position) override { idleProgress = position; }
    void clearDebugOutput() override { ++debugClears; }

    // The bars stand in PhaseBgndSH at 74 with 273 pixels, as designed.
    sIdleBarFrame frame{74, 273};
    // One height is reported for whichever label is asked about; a test may change it before the
    // code under test lays the labels out.
    int labelHeight = 32;

    std::string status, kText, startCaption, info, petK, idleInfo;
    std::vector<std::string> infoLog;
    std::array<bool, 3> obsLabelsVisible{true, true, true};
    // -1 marks a bar position not written yet, since 0 is a position a caller can plausibly set.
    int progress = -1;
    bool kVisible = true;
    bool startVisible = true;
    int startBrush = -1;
    bool fuelTimer = false;
    eIdlePage page = eIdlePage::ObsTS;
    int chartRepaints = 0;
    int dotBrush = -1;
    eIdlePhasePage phasePage = eIdlePhasePage::BehemothCalibTS;
    std::array<sBar, idlePhaseCount> bars{};
    std::array<sLabel, idlePhaseCount> labels{};
    bool petKVisible = false;
    bool okVisible = false;
    bool idleProgressVisible = false;
    int idleProgress = -1;
    int debugClears = 0;
};
