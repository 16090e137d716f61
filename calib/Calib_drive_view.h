#pragma once

#include <string>

// What a drive calibration sees of the window it runs in: the labels and
// shapes it writes, the strip charts it scrolls, the point map it draws on,
// the calibration values of the live tree as factors, and the hand-over
// question. The drive calibration window implements it; tests record it.
// Window thread only.

// Window colour values (0x00BBGGRR), the colours the calibrations paint with.
namespace drive_colour {
inline constexpr int black = 0x000000;
inline constexpr int red = 0x0000FF;
inline constexpr int lime = 0x00FF00;
inline constexpr int yellow = 0x00FFFF;
inline constexpr int blue = 0xFF0000;
inline constexpr int aqua = 0xFFFF00;
inline constexpr int teal = 0x808000;
inline constexpr int grey = 0x808080;
inline constexpr int white = 0xFFFFFF;
// The system's colour of window texts (not a window colour value).
inline constexpr int windowText = -1;
}  // namespace drive_colour

// The labels a calibration writes.
enum class eDriveLabel {
    CommandLL,             // the instruction line of the chart page
    LabelStatus,           // the title line under the banner
    MultLL,                // "Mult:" on the status panel
    OffsetLL,              // "Offset:"
    RpmStatusLL,           // "RPM:"
    LoadStatusLL,          // "Load:"
    CurrentKLL,            // "K: " on the OBD page
    PointCountLL,          // "Points found:"
    TauLL,                 // "Tau:" (a debug label)
    DrivePetPointsCntLL,   // drive points on petrol, end of the upper LED row
    DriveGasPointsCntLL,   // drive points on gas, end of the lower LED row
    TGMaxLL,               // "tgmax:" (a debug label)
    MidTgLL,               // "midtg:" (a debug label)
    ObdCommandLL,          // the OBD page's instruction line: empty unless a run was cut off
};

// The two point panels behind the LED rows.
enum class eDrivePanel { IdlePointsBgndSH, DrivePointsBgndSH };

// The four LED rows of five: idle points on petrol (top) and gas (bottom),
// drive points on petrol (top) and gas (bottom).
enum class eDriveLedRow { idleTop, idleBottom, driveTop, driveBottom };
inline constexpr int driveLedsPerRow = 5;

// The two strip charts: the short-term trim (hidden) and the lambda trace.
enum class eDriveStrip { ShortTermTrimSR, LambdaSR };
inline constexpr int driveStripPoints = 150;

// The fifteen bars of the OBD page and the two backgrounds they stand in.
inline constexpr int driveBarCount = 15;
struct sDriveBarFrame {
    int upperTop = 0, upperHeight = 0;   // UBgndSH
    int lowerTop = 0, lowerHeight = 0;   // DBgndSH; the bars stand on its bottom edge
};

// The point map: gridBitmap holds the grid and the permanent marks,
// chartBitmap the picture the paint box shows. Both have the paint box's size.
enum class eDriveBitmap { grid, chart };
struct sDriveChartSize {
    int width = 0;
    int height = 0;
};

class iDriveCalibView {
public:
    virtual ~iDriveCalibView() = default;

    // ---- labels and panels ----
    virtual void setLabelText(eDriveLabel label, const std::string& text) = 0;
    virtual void setLabelColour(eDriveLabel label, int colour) = 0;
    // A number as the user writes it (the user's decimal separator), by a
    // picture such as "0.00" or "0.000".
    virtual std::string numberText(double value, const char* pattern) = 0;
    // The status panel MpowStatsPL.
    virtual void setStatsPanelVisible(bool visible) = 0;
    virtual void setPanelColour(eDrivePanel panel, int colour) = 0;
    // LED index 0..4 of a row.
    virtual void setLed(eDriveLedRow row, int index, int colour) = 0;
    // The hidden debug memo DbgOutMM loses its lines.
    virtual void clearDebugOutput() = 0;

    // ---- the bars of the OBD page (index 0..14 is Inj1SH..Inj15SH) ----
    virtual sDriveBarFrame barFrame() = 0;
    virtual void setBar(int index, int colour, int top, int height) = 0;

    // ---- the strip charts ----
    // Empties the chart and gives it driveStripPoints points at y = 0.
    virtual void resetStrip(eDriveStrip strip) = 0;
    // Drops the oldest point and appends y at the next x, so the chart keeps
    // its number of points and scrolls by one.
    virtual void pushStrip(eDriveStrip strip, double y) = 0;

    // ---- the point map ----
    // The debug flag: false in this program, so the calibrations that test
    // it draw nothing.
    virtual bool debugView() = 0;
    virtual sDriveChartSize chartSize() = 0;
    // gridBitmap becomes a black field in a grey frame with the dotted
    // 6 x 6 grid; it is copied onto chartBitmap, which the paint box shows.
    virtual void DrawChartGrid() = 0;
    // gridBitmap onto chartBitmap at 0, 0.
    virtual void copyGridToChart() = 0;
    // The paint box shows chartBitmap.
    virtual void PaintChart() = 0;
    // The paint box shows this rectangle of gridBitmap (right and bottom
    // edges excluded).
    virtual void showGridRect(int left, int top, int right, int bottom) = 0;
    // Fills without an outline; right and bottom edges excluded.
    virtual void fillRect(eDriveBitmap bitmap, int left, int top, int right, int bottom, int colour) = 0;
    virtual void fillEllipse(eDriveBitmap bitmap, int left, int top, int right, int bottom, int colour) = 0;
    virtual void drawLine(eDriveBitmap bitmap, int x0, int y0, int x1, int y1, int colour, int width) = 0;

    // ---- the window's own operations ----
    // The lambda axis from the probe type; without a running calibration also
    // the OBD page's counters and the lambda choice.
    virtual void ResetView() = 0;
    // The calibration values of the live tree as factors (Calib_drive_values.h).
    virtual float GetK() = 0;
    virtual void SetK(float k) = 0;
    virtual float GetKB() = 0;
    virtual void SetKB(float kB) = 0;
    virtual void SetTau(float tauMs) = 0;
    virtual float GetBMax() = 0;
    virtual void SetBMax(float bMax) = 0;
    // The item indexes of UseLambdaCB (0 "Use", 1 "Don't use") and
    // MaxDeltaCB (0..10).
    virtual int useLambdaIndex() = 0;
    virtual int maxDeltaIndex() = 0;

    // ---- the hand-over question ----
    // Asks whether the calibration goes on from idle to drive (Yes: true).
    // The box keeps the window's message loop running, so live ticks arrive
    // while it is open; until it returns, questionOpen() answers true and
    // the window neither steps, stops nor deletes the calibration.
    bool askHandOver(const std::string& text) {
        struct sOpen {
            int& n;
            explicit sOpen(int& count) : n(count) { ++n; }
            ~sOpen() { --n; }
        } open(openQuestions_);
        return showHandOverQuestion(text);
    }
    bool questionOpen() const { return openQuestions_ > 0; }

protected:
    // The Yes/No box itself: no owner window, question icon, kept on top.
    virtual bool showHandOverQuestion(const std::string& text) = 0;

private:
    int openQuestions_ = 0;
};
