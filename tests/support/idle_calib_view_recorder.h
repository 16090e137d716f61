/*
 * Stands in for the calibration's view and turns its calls into plain members that a test can
 * read. Many setters also append a short text to one event list, which shows the order of calls
 * across different controls; progress, K text and dot changes leave no event. Chart coordinates
 * come from a linear mapping whose axes and plot rectangle the test may change before the
 * calibration asks for pixels.
 */
#pragma once

// The idle calibration window without a window: records what a calibration
// does to it and keeps the state a test asks about (texts, visibility, the
// progress bar, the Start button, the fuel timer, the page, the chart's
// points, lines and dot). The chart maps values to pixels linearly over a
// plot rectangle of the test's.

#include <map>
#include <string>
#include <vector>

#include "calib/Calib_idle_view.h"
#include "platform/base/Msw_number_text.h"

class cIdleCalibViewRecorder : public iIdleCalibView {
public:
    // Uses the recorder's own separator, so the expected texts do not depend on the machine's
    // locale.
    std::string numberText(double value, const char* pattern) override {
        return formatFloatPattern(value, pattern, separator);
    }

    void setStatusText(const std::string& text) override {
        status = text;
        note("status " + text);
    }
    void setLabelText(eIdleLabel label, const std::string& text) override {
        labels[label] = text;
        // The event joins the label's name and the text: "label Label24 1,5".
        note("label " + labelName(label) + " " + text);
    }
    void setLabelVisible(eIdleLabel label, bool visible) override {
        // A label enters the map at its first call. Reading an untouched one with [] gives false,
        // the same as hidden; use find to tell them apart.
        labelVisible[label] = visible;
        note((visible ? "show " : "hide ") + labelName(label));
    }

    void setProgressMin(int value) override { progressMin = value; }
    void setProgressMax(int value) override { progressMax = value; }
    void setProgressPosition(int value) override {
        progressPosition = value;
        // Keeps every position in order, since progressPosition holds just the latest.
        positions.push_back(value);
    }
    void setProgressStartColour(int colour) override { progressStartColour = colour; }
    void setProgressEndColour(int colour) override { progressEndColour = colour; }

    void setKText(const std::string& text) override {
        kText = text;
        // Counts writes even when the text stays the same, so a test can notice needless or absent
        // updates.
        ++kTextWrites;
    }
    void setKVisible(bool visible) override {
        kVisible = visible;
        note(visible ? "show KED" : "hide KED");
    }
    void setKCaptionVisible(bool visible) override {
        kCaptionVisible = visible;
        note(visible ? "show Label9" : "hide Label9");
    }

    void setStartCaption(const std::string& text) override {
        startCaption = text;
        note("start caption " + text);
    }
    void setStartVisible(bool visible) override {
        startVisible = visible;
        note(visible ? "show StartBtn" : "hide StartBtn");
    }
    void setStartBrush(int colour) override {
        startBrush = colour;
        note("start brush " + std::to_string(colour));
    }

    void setFuelTimerEnabled(bool enabled) override {
        fuelTimerEnabled = enabled;
        // Records the switch and runs no timer; a test has to make the timer's calls itself.
        note(enabled ? "fuel timer on" : "fuel timer off");
    }

    void showPage(eIdlePage shown) override {
        page = shown;
        note(shown == eIdlePage::ObsTS ? "page ObsTS" : "page BehemothTS");
    }

    void repaintChart() override {
        // A repaint wipes lines drawn straight on the canvas, while the series points stay until
        // clearSeries. linesDrawn is not reset, so it counts lines over all repaints.
        lines.clear();
        ++repaints;
        note("repaint");
    }
    // With the default axes 1500 rpm gives 0 + 1000 * 600 / 6000 = 100. Values outside the axis
    // are not clipped, and xMax must differ from xMin.
    double chartXPixel(double rpm) override { return left + (rpm - xMin) * (right - left) / (xMax - xMin); }
    // Pixels grow downwards, so the value is taken off the bottom: 2.5 ms gives 200 - 2.5 * 200 /
    // 10 = 150.
    double chartYPixel(double ms) override { return bottom - (ms - yMin) * (bottom - top) / (yMax - yMin); }
    void drawChartLine(int x, int colour, int width) override {
        lines.push_back({x, colour, width});
        ++linesDrawn;
        note("line " + std::to_string(x));
    }
    void addSeriesPoint(double rpm, double ms, int colour) override {
        points.push_back({rpm, ms, colour});
        note("point");
    }
    void clearSeries() override {
        points.clear();
        note("clear series");
    }

    void setDotBrush(int colour) override { dotBrush = colour; }
    sIdleDotSize dotSize() override { return dot; }
    void setDotPosition(int l, int t) override {
        // Stored as passed, in pixels; the dot's size is not added or taken off here.
        dotLeft = l;
        dotTop = t;
    }

    // ---- what a test reads and sets ----
    struct sLine {
        int x, colour, width;
    };
    struct sPoint {
        double rpm, ms;
        int colour;
    };

    std::vector<std::string> events;
    int count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : events) n += e == event;
        return n;
    }
    // Empties the event list alone; the recorded state and the counters keep their values.
    void clearEvents() { events.clear(); }

    std::string status;
    std::map<eIdleLabel, std::string> labels;
    std::map<eIdleLabel, bool> labelVisible;
    // -1 marks a value not set yet, as with the colours and the dot below.
    int progressMin = -1, progressMax = -1, progressPosition = -1;
    std::vector<int> positions;
    int progressStartColour = -1, progressEndColour = -1;
    std::string kText;
    int kTextWrites = 0;
    bool kVisible = true, kCaptionVisible = true;
    std::string startCaption;
    bool startVisible = true;
    int startBrush = -1;
    bool fuelTimerEnabled = false;
    eIdlePage page = eIdlePage::BehemothTS;
    int repaints = 0;
    int linesDrawn = 0;
    std::vector<sLine> lines;   // those on the canvas now
    std::vector<sPoint> points;
    int dotBrush = -1;
    int dotLeft = -1, dotTop = -1;

    // The chart: bottom axis 500..6500 rpm, left axis 0..10 ms over a plot
    // rectangle of 600 x 200 pixels, one pixel per 10 rpm and 0.05 ms.
    double xMin = 500, xMax = 6500, yMin = 0, yMax = 10;
    double left = 0, right = 600, top = 0, bottom = 200;
    // What dotSize reports; change it to test how the dot is centred for another size.
    sIdleDotSize dot{20, 20};
    std::string separator = ",";

    // The pixel column a speed's line lands on.
    int lineAt(double rpm) { return int(chartXPixel(rpm)); }

private:
    void note(const std::string& event) { events.push_back(event); }
    // These names become part of the event texts, so renaming one breaks the tests that compare
    // events.
    static std::string labelName(eIdleLabel label) {
        switch (label) {
            case eIdleLabel::Label_Petrol_idle_Low: return "Label_Petrol_idle_Low";
            case eIdleLabel::Label24: return "Label24";
            case eIdleLabel::Label_RPM_Adapt: return "Label_RPM_Adapt";
        }
        // Reached for a value outside the cases above; a new label shows up as "?" in the events
        // until it gets a case.
        return "?";
    }
};
