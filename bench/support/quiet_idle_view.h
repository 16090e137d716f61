#pragma once

#include <string>

#include "calib/Calib_idle_view.h"

namespace bench {

// An idle calibration window that shows nothing: the benchmarks time the
// calibration, not its drawing.
class cQuietView : public iIdleCalibView {
public:
    std::string numberText(double, const char*) override { return "0"; }
    void setStatusText(const std::string&) override {}
    void setLabelText(eIdleLabel, const std::string&) override {}
    void setLabelVisible(eIdleLabel, bool) override {}
    void setProgressMin(int) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void setProgressStartColour(int) override {}
    void setProgressEndColour(int) override {}
    void setKText(const std::string&) override {}
    void setKVisible(bool) override {}
    void setKCaptionVisible(bool) override {}
    void setStartCaption(const std::string&) override {}
    void setStartVisible(bool) override {}
    void setStartBrush(int) override {}
    void setFuelTimerEnabled(bool) override {}
    void showPage(eIdlePage) override {}
    void repaintChart() override {}
    // Ten rpm to a pixel with no clamping: 2500 rpm gives x = 250.
    double chartXPixel(double rpm) override { return rpm / 10; }
    // The axis is turned over: 0 ms gives y = 200 and 5 ms gives y = 100; above 10 ms the result
    // is negative.
    double chartYPixel(double ms) override { return 200 - ms * 20; }
    void drawChartLine(int, int, int) override {}
    void addSeriesPoint(double, double, int) override {}
    void clearSeries() override {}
    void setDotBrush(int) override {}
    sIdleDotSize dotSize() override { return {20, 20}; }
    void setDotPosition(int, int) override {}
    sIdleBarFrame phaseFrame() override { return {74, 273}; }
};

}  // namespace bench
