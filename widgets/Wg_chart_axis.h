#pragma once

#include <vector>

#include <QColor>
#include <QString>

class cChart;

// One axis of a cChart: the left and right axes run upwards along the plot
// area's sides, the bottom axis rightwards along its bottom. A fixed axis
// keeps the range it is given; an automatic one follows the points of the
// series drawn against it.
class cChartAxis {
public:
    enum Kind { Left, Right, Bottom };

    cChartAxis(cChart& chart, Kind kind);
    cChartAxis(const cChartAxis&) = delete;
    cChartAxis& operator=(const cChartAxis&) = delete;

    Kind kind() const { return kind_; }
    bool isVertical() const { return kind_ != Bottom; }

    // The range in effect (for an automatic axis, the range of its points
    // while it has any).
    double minimum() const;
    double maximum() const;
    // A maximum below the current minimum, or a minimum above the current
    // maximum, is refused (false) and changes nothing.
    bool setMaximum(double value);
    bool setMinimum(double value);
    // Sets both when minimum <= maximum, whatever the range was before.
    bool setMinMax(double minimum, double maximum);

    bool automatic() const { return automatic_; }
    void setAutomatic(bool automatic);

    // Distance between labels; 0 lets the axis choose.
    double increment() const { return increment_; }
    void setIncrement(double step);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // A display pattern as chartValueText takes it.
    QString labelFormat() const { return labelFormat_; }
    void setLabelFormat(const QString& pattern);

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    bool labelsVisible() const { return labelsVisible_; }
    void setLabelsVisible(bool visible);
    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool visible);

    QColor labelColor() const { return labelColor_; }
    void setLabelColor(const QColor& color);
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);
    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& color);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color);

    // The pixel (chart coordinates, rounded) at which a value lies on this
    // axis: linear in the range and not limited to it.
    int calcPosValue(double value) const;
    // The value at a pixel: the inverse of calcPosValue.
    double calcPosPoint(int pixel) const;

    // The values at which labels stand for the present range and plot size.
    std::vector<double> labelValues() const;
    QString labelText(double value) const;

private:
    friend class cChart;
    // Label values for a plot of this many pixels along the axis.
    std::vector<double> labelValuesFor(int spanPixels) const;
    // The width a label of this value needs along a horizontal axis.
    int labelRoom(double value) const;
    void changed();
    // The plot area's first and last pixel along this axis (for the vertical
    // axes the bottom pixel first).
    void pixelSpan(int& start, int& end) const;

    cChart& chart_;
    Kind kind_;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    bool automatic_ = false;
    double increment_ = 0.0;
    QString title_;
    QString labelFormat_ = QStringLiteral("#,##0.###");
    bool visible_ = true;
    bool labelsVisible_ = true;
    bool gridVisible_ = true;
    QColor labelColor_ = QColor(0, 0, 0);
    QColor titleColor_ = QColor(0, 0, 0);
    QColor lineColor_ = QColor(0, 0, 0);
    QColor gridColor_ = QColor(160, 160, 160);
};
