/*
 * Turns the calls of a calibration or its runner into data a test can compare. Many calls append a
 * line of text to events, which keeps their order, while colours, LEDs, bars and strip points only
 * update the latest state in public members. Calibration values pass through to the tree when
 * there is one; without it the getters return 0 and the setters do nothing. The two yes/no
 * questions are noted first and then passed to the functions the test has set.
 */
#pragma once

// The drive calibration window without a window: records what a calibration
// or the runner does to it, keeps the state a test asks about (label texts,
// colours, LEDs, bars, the strip charts, the drawing on the point map), and
// serves the calibration values from a tree of the test's with the real
// conversions. Questions are answered by the test.

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calib/Calib_drive_runner.h"
#include "calib/Calib_drive_values.h"
#include "calib/Calib_drive_view.h"
#include "device/Dev_tarvos.h"
#include "platform/base/Msw_number_text.h"

class cDriveCalibViewRecorder : public iDriveCalibWindow {
public:
    // The tree is borrowed, not owned, and may be null; when given, it must outlive the recorder.
    explicit cDriveCalibViewRecorder(cDevTarvos* tree = nullptr) : tree(tree) {
        for (auto& strip : strips) strip = zeroStrip();
    }

    // ---- iDriveCalibView ----
    void setLabelText(eDriveLabel label, const std::string& text) override {
        labels[label] = text;
        // The label appears as its enum number, so text "ok" on the label numbered 3 gives "label
        // 3 ok".
        note("label " + std::to_string(int(label)) + " " + text);
    }
    void setLabelColour(eDriveLabel label, int colour) override { labelColours[label] = colour; }
    std::string numberText(double value, const char* pattern) override {
        // Uses the test's separator, a comma unless changed, so expected label texts need the same
        // one.
        return formatFloatPattern(value, pattern, separator);
    }
    void setStatsPanelVisible(bool visible) override {
        statsPanelVisible = visible;
        note(visible ? "stats shown" : "stats hidden");
    }
    void setPanelColour(eDrivePanel panel, int colour) override { panelColours[panel] = colour; }
    // Neither row nor index is checked here: the row must be below 4 and the index below
    // driveLedsPerRow.
    void setLed(eDriveLedRow row, int index, int colour) override { leds[int(row)][index] = colour; }
    void clearDebugOutput() override { ++debugClears; }
    sDriveBarFrame barFrame() override { return frame; }
    void setBar(int index, int colour, int top, int height) override { bars[index] = {colour, top, height}; }
    void resetStrip(eDriveStrip strip) override { strips[int(strip)] = zeroStrip(); }
    void pushStrip(eDriveStrip strip, double y) override {
        auto& s = strips[int(strip)];
        // The new x is taken from the last point before the first is dropped. After a reset the
        // last x is driveStripPoints - 1, so the first push lands at x = driveStripPoints and the
        // point at 0 leaves. The length stays constant while x grows until the next reset.
        const double x = s.empty() ? 0 : s.back().x + 1;
        if (!s.empty()) s.erase(s.begin());
        s.push_back({x, y});
    }
    bool debugView() override { return debug; }
    sDriveChartSize chartSize() override { return size; }
    void DrawChartGrid() override { note("grid"); }
    void copyGridToChart() override { note("grid to chart"); }
    void PaintChart() override { note("paint"); }
    void showGridRect(int l, int t, int r, int b) override { note("show " + rect(l, t, r, b)); }
    // Drawing events name the bitmap, the shape, the four coordinates and the colour: a grid
    // rectangle 1, 2, 3, 4 in colour 255 gives "grid rect 1,2,3,4 255". Ellipses follow the same
    // form, and drawLine adds the width at the end.
    void fillRect(eDriveBitmap bitmap, int l, int t, int r, int b, int colour) override {
        note(std::string(bitmap == eDriveBitmap::grid ? "grid" : "chart") + " rect " + rect(l, t, r, b) + " " +
             std::to_string(colour));
    }
    void fillEllipse(eDriveBitmap bitmap, int l, int t, int r, int b, int colour) override {
        note(std::string(bitmap == eDriveBitmap::grid ? "grid" : "chart") + " ellipse " + rect(l, t, r, b) + " " +
             std::to_string(colour));
    }
    void drawLine(eDriveBitmap bitmap, int x0, int y0, int x1, int y1, int colour, int width) override {
        note(std::string(bitmap == eDriveBitmap::grid ? "grid" : "chart") + " line " + rect(x0, y0, x1, y1) + " " +
             std::to_string(colour) + " " + std::to_string(width));
    }
    void ResetView() override { note("reset view"); }
    float GetK() override { return tree ? driveK(*tree) : 0.0f; }
    void SetK(float k) override {
        if (tree) setDriveK(*tree, k);
    }
    float GetKB() override { return tree ? driveKB(*tree) : 0.0f; }
    void SetKB(float kB) override {
        if (tree) setDriveKB(*tree, kB);
    }
    void SetTau(float tauMs) override {
        if (tree) setDriveTau(*tree, tauMs);
    }
    float GetBMax() override { return tree ? driveBMax(*tree) : 0.0f; }
    void SetBMax(float bMax) override {
        if (tree) setDriveBMax(*tree, bMax);
    }
    int useLambdaIndex() override { return useLambda; }
    int maxDeltaIndex() override { return maxDelta; }

    // ---- iDriveCalibWindow ----
    void setStartButtons(bool isRunning) override {
        running = isRunning;
        note(isRunning ? "buttons running" : "buttons idle");
    }
    void resetBars() override { note("bars reset"); }
    void ShowChart(bool visible) override {
        chartShown = visible;
        note(visible ? "chart shown" : "chart hidden");
    }
    bool chartVisible() override { return chartShown; }
    // The point is fixed here, whatever separator holds, so this event's text does not depend on
    // that setting.
    void showKInCalibWindow() override { note("K shown " + formatFloatPattern(GetK(), "0.00", ".")); }
    void reloadCalibWindow() override { note("calib window reloaded"); }
    bool askStopQuestion() override {
        note("stop question");
        // With no answer function set the result is false, which means the calibration is not
        // stopped.
        return stopAnswer ? stopAnswer() : false;
    }
    void sendFuelSwitch() override { note("fuel switch"); }

    // ---- what a test reads and sets ----
    struct sPoint {
        double x, y;
    };
    struct sBar {
        int colour = -2, top = 0, height = 0;
    };

    std::vector<std::string> events;
    // Compares the whole event text, so "label 3" does not count "label 3 ok". Each match adds 1,
    // as the comparison converts to 0 or 1.
    int count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : events) n += e == event;
        return n;
    }
    std::map<eDriveLabel, std::string> labels;
    std::map<eDriveLabel, int> labelColours;
    std::map<eDrivePanel, int> panelColours;
    // Starts at 0 throughout, so an LED never set looks the same as one set to colour 0. The label
    // and panel colour maps differ: they have no entry until a colour is set.
    std::array<std::array<int, driveLedsPerRow>, 4> leds{};
    std::array<sBar, driveBarCount> bars{};
    // Indexed by the enum value of the strip; the constructor fills both, so they are at full
    // length before the first push.
    std::array<std::vector<sPoint>, 2> strips;
    int debugClears = 0;
    bool statsPanelVisible = false;
    bool running = false;
    bool chartShown = false;

    cDevTarvos* tree;
    std::string separator = ",";
    bool debug = false;
    sDriveChartSize size{241, 241};
    sDriveBarFrame frame{10, 100, 110, 100};
    int useLambda = 0;
    int maxDelta = 5;
    // Answers: the hand-over question (Yes: true) and the stop question
    // (true: No, stop). Empty: No to both.
    std::function<bool(const std::string&)> handOverAnswer;
    std::function<bool()> stopAnswer;
    std::vector<std::string> handOverTexts;

protected:
    bool showHandOverQuestion(const std::string& text) override {
        // The text is stored before the answer function runs, so that function already finds it as
        // the last entry of handOverTexts.
        handOverTexts.push_back(text);
        note("hand-over question");
        return handOverAnswer ? handOverAnswer(text) : false;
    }

private:
    void note(const std::string& event) { events.push_back(event); }
    static std::string rect(int a, int b, int c, int d) {
        return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
    }
    // A flat line of driveStripPoints points at y = 0, with x running from 0 to driveStripPoints -
    // 1; pushStrip continues from that last x.
    static std::vector<sPoint> zeroStrip() {
        std::vector<sPoint> s;
        for (int x = 0; x < driveStripPoints; ++x) s.push_back({double(x), 0.0});
        return s;
    }
};
