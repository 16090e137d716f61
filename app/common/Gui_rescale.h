#pragma once

#include <optional>

class QWidget;

// Every window is laid out for a 1024 x 768 screen at 96 pixels per inch and
// adapts itself once, in its creation handler: rescaleForm for full-screen
// workspaces, rescaleControls for dialogs and small windows.

struct sScreenMetrics {
    int width = 1024;
    int height = 768;
    int pixelsPerInch = 96;
};

// The primary screen's size and logical pixel density.
sScreenMetrics screenMetrics();
// While set, screenMetrics gives this screen instead: for tests that lay
// windows out for a screen of their choice.
void overrideScreenMetrics(std::optional<sScreenMetrics> screen);

// The screen factors a = H/768 and b = W/1024 in single precision; taller
// when a > b, otherwise (also for equal factors) wider.
struct sScreenFactors {
    float a = 1;
    float b = 1;
    bool taller = false;
};
sScreenFactors screenFactors(const sScreenMetrics& screen);

// n * m / d rounded to the nearest whole number, halves away from zero.
int MulDiv(int n, int m, int d);

// The framework's proportional scaling by m/d: the edges of every child
// control (recursively) and the size of every font a control sets itself;
// of the control itself its size and font, keeping its position.
void scaleBy(QWidget* control, int m, int d);

// Scales a window uniformly by the smaller screen factor, then stretches it
// and its controls in the other direction (positions and sizes, not fonts).
// With screen metrics the window counts as loaded at their pixel density
// (enlarged by pixelsPerInch / 96); without, it is on the primary screen and
// gets that enlargement first, which Qt does not give at loading.
void rescaleControls(QWidget* control);
void rescaleControls(QWidget* control, const sScreenMetrics& screen);

// The same without stretching the form itself, which is then maximised and
// given the screen's bounds.
void rescaleForm(QWidget* form);
void rescaleForm(QWidget* form, const sScreenMetrics& screen);
