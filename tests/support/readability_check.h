#pragma once

// Whether the texts of a window can be read as it is painted now: for every
// visible widget that shows text, the contrast of the text against what is
// painted behind it (read from a picture of the window, so style sheets,
// painted panels and parents' backgrounds all count), and whether the text
// fits the room the widget gives it.
//
// Contrast is the relative-luminance contrast of the web's accessibility
// guidelines: at least 4.5:1, 3:1 for large text (bold from 18 px, any text
// from 24 px). Disabled widgets are judged as well: a disabled edit is how a
// window shows a value that may not be typed.
//
// Widgets drawn as pictures (meters, LED rows, shapes, gauges, the chart's
// data) are not judged; a chart's axis labels and titles are, where the chart
// draws them. Lists and trees elide their items by design: their items are
// judged for contrast only. A text a scroll area shows (a message box's tall
// text) is clipped by the area by design: it is judged where it is shown. A
// text that wraps must not have another text in its room.

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

#include "platform/Msw_colors.h"

class QImage;
class QWidget;

namespace readability {

// The luminance of a colour and the contrast of two (the application's own).
using ::contrastRatio;
using ::relativeLuminance;

// The colours of text drawn in an area of a picture: the background is the
// colour most of the area's pixels have, the text the colour of the pixels
// farthest from it in colour (the farthest fiftieth of the glyphs' pixels, so
// neither the anti-aliased edges of the glyphs nor a stray pixel decide). An
// area without any pixel apart from the background has text == background.
struct sDrawnColours {
    QColor background;
    QColor text;
    double contrast = 1;
};
sDrawnColours drawnColours(const QImage& picture, const QRect& area);

// The contrast a text of this size and weight needs.
double neededContrast(int pixelSize, bool bold);

// Overlap: a wrapping text's room takes in another widget's text, which a
// longer text (a translation, a longer report) runs into.
enum class eFault { Contrast, Cut, Hidden, Overlap };

struct sFinding {
    QString window;      // as the caller names the window
    QString widget;      // object name (or the nearest named ancestor's)
    QString className;
    QString part;        // which text of the widget ("tab 2", "title", ...), or empty
    QString text;
    eFault fault = eFault::Contrast;
    // Contrast: the ratio measured and the one needed. Cut: the text's width
    // (or height) and the room there is, in pixels. Hidden: the pixels of the
    // text outside what is visible, and 0. Overlap: the pixels of the other
    // text inside the room, and 0.
    double figure = 0;
    double limit = 0;
    QString detail;      // colours, which direction is cut, or the other text
};

// One line naming window, widget, class and the figure.
QString describe(const sFinding& finding);
// Every finding, one per line.
std::string describeAll(const std::vector<sFinding>& findings);

// Judges every visible text-bearing widget of a shown top-level window.
std::vector<sFinding> checkWindow(QWidget* window, const QString& windowName);

}  // namespace readability
