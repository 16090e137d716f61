#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QPoint>
#include <QString>

class cChart;
class cChartAxis;
class QPainter;
class QPolygon;

// One series of a cChart: points (x, y, label, colour) drawn as a line or as
// separate pointers against the bottom axis and the left or right axis.
class cChartSeries {
public:
    // FastLine and Line both draw a line through the points in index order;
    // Points draws a pointer at each point in the point's own colour.
    enum Style { FastLine, Line, Points };
    enum Pointer { Circle, Square };

    struct sPoint {
        double x = 0.0;
        double y = 0.0;
        QString label;
        QColor color;  // invalid: the series' colour
    };

    cChartSeries(cChart& chart, Style style);
    cChartSeries(const cChartSeries&) = delete;
    cChartSeries& operator=(const cChartSeries&) = delete;

    Style style() const { return style_; }

    // Points. Indexes outside 0..count()-1 are ignored by the setters and
    // read as 0 (or the series' colour) by the getters.
    int count() const { return static_cast<int>(points_.size()); }
    // Appends a point; an invalid colour means the series' colour. Returns its index.
    int addXY(double x, double y, const QString& label = QString(), const QColor& color = QColor());
    void deletePoint(int index);
    void clear();
    // count points at x = 0, 1, ... with values inside the vertical axis's range.
    void fillSampleValues(int count);
    double xValue(int index) const;
    double yValue(int index) const;
    void setYValue(int index, double y);
    // The x of the last point; 0 for an empty series.
    double lastXValue() const;
    QString label(int index) const;
    QColor pointColor(int index) const;
    // An invalid colour returns the point to the series' colour.
    void setPointColor(int index, const QColor& color);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int width);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    QString title() const { return title_; }
    void setTitle(const QString& title);

    Pointer pointerStyle() const { return pointerStyle_; }
    void setPointerStyle(Pointer style);
    // Half the pointer's width in pixels.
    int pointerSize() const { return pointerSize_; }
    void setPointerSize(int halfWidth);

    // Value marks: each point's y written above it by valueFormat.
    bool marksVisible() const { return marksVisible_; }
    void setMarksVisible(bool visible);
    QString valueFormat() const { return valueFormat_; }
    void setValueFormat(const QString& pattern);
    QString markText(int index) const;

    // The mouse cursor over this series' points; none keeps the chart's.
    std::optional<Qt::CursorShape> cursor() const { return cursor_; }
    void setCursor(std::optional<Qt::CursorShape> shape);

    // The vertical axis the series is drawn against (the left one at first).
    cChartAxis& verticalAxis() const;
    void setVerticalAxis(bool right);
    cChartAxis& horizontalAxis() const;

    // Where a point is drawn, in chart pixels.
    int calcXPos(int index) const;
    int calcYPos(int index) const;
    // The index of the point under a chart pixel, or -1 (for a line, the
    // pixels within a few of a point count). The last drawn point wins.
    int clicked(const QPoint& pos) const;
    // The value of the vertical axis at a chart row: for dragging a point.
    double yValueAt(int pixelY) const;

    void draw(QPainter& p) const;
    void drawMarks(QPainter& p) const;

private:
    void drawTwoPixelLine(QPainter& p, const QPolygon& line) const;
    // Its points or their look changed, which shows within the plot area
    // (and along an automatic axis); or something shown beyond it did.
    void changed();
    void changedBeyondPlot();
    bool valid(int index) const { return index >= 0 && index < count(); }

    cChart& chart_;
    Style style_;
    std::vector<sPoint> points_;
    QColor color_ = QColor(255, 0, 0);
    int penWidth_ = 1;
    bool visible_ = true;
    QString title_;
    Pointer pointerStyle_ = Square;
    int pointerSize_ = 4;
    bool marksVisible_ = false;
    QString valueFormat_ = QStringLiteral("#,##0.###");
    std::optional<Qt::CursorShape> cursor_;
    bool onRightAxis_ = false;
};
