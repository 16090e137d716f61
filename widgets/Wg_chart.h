#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QHash>
#include <QRect>
#include <QWidget>

class QPainter;

#include "widgets/Wg_chart_axis.h"
#include "widgets/Wg_chart_plot_layer.h"
#include "widgets/Wg_chart_series.h"

// A two-dimensional chart without title, legend, zoom or panning: a plot area
// with a left, a right and a bottom axis, and series of points drawn as
// lines or pointers. Mouse presses, moves and releases are reported in chart
// pixels so that a window can drag points (see cChartSeries::clicked and
// cChartSeries::yValueAt).
//
// Lines drawn with drawTransientVerticalLine are not content of the chart:
// they go at its next repaintChart() and at any change of its series or axes.
class cChart : public QWidget {
    Q_OBJECT
    // The axis titles are texts for the user: a window's translation reaches
    // them through these properties.
    Q_CLASSINFO("translatedProperties", "leftAxisTitle rightAxisTitle bottomAxisTitle")
    Q_PROPERTY(QString leftAxisTitle READ leftAxisTitle WRITE setLeftAxisTitle)
    Q_PROPERTY(QString rightAxisTitle READ rightAxisTitle WRITE setRightAxisTitle)
    Q_PROPERTY(QString bottomAxisTitle READ bottomAxisTitle WRITE setBottomAxisTitle)

public:
    explicit cChart(QWidget* parent = nullptr);
    ~cChart() override;

    cChartAxis& leftAxis() { return left_; }
    cChartAxis& rightAxis() { return right_; }
    cChartAxis& bottomAxis() { return bottom_; }
    const cChartAxis& leftAxis() const { return left_; }
    const cChartAxis& rightAxis() const { return right_; }
    const cChartAxis& bottomAxis() const { return bottom_; }

    QString leftAxisTitle() const { return left_.title(); }
    void setLeftAxisTitle(const QString& title) { left_.setTitle(title); }
    QString rightAxisTitle() const { return right_.title(); }
    void setRightAxisTitle(const QString& title) { right_.setTitle(title); }
    QString bottomAxisTitle() const { return bottom_.title(); }
    void setBottomAxisTitle(const QString& title) { bottom_.setTitle(title); }

    // The chart owns its series; they live as long as the chart.
    cChartSeries* addSeries(cChartSeries::Style style);
    int seriesCount() const { return static_cast<int>(series_.size()); }
    cChartSeries* series(int index) const;

    // Colour around the plot area, optionally a top-to-bottom ramp.
    QColor panelColor() const { return panelColor_; }
    void setPanelColor(const QColor& color);
    void setPanelGradient(const QColor& top, const QColor& bottom);
    void clearPanelGradient();
    // Colour of the plot area.
    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& color);

    // The plot area in chart pixels; the axes run along its edges.
    QRect plotRect() const;

    // Where an axis's label of a value is drawn (chart pixels) and how it is
    // aligned there, and the room it may take: its rectangle with the free
    // space up to the axis's ticks, within the chart. The rectangle may reach
    // beyond the chart.
    struct sTextPlace {
        QRect rect;
        Qt::Alignment alignment;
        QRect room;
    };
    sTextPlace labelPlace(const cChartAxis& axis, double value) const;
    // Where an axis's title is drawn: a vertical axis's title reads along
    // the rectangle's height.
    QRect titleRect(const cChartAxis& axis) const;

    // Repaints from the series and axes, dropping transient lines.
    void repaintChart();
    // A vertical line across the plot area at a bottom-axis value, shown until
    // the chart is next repainted or changed.
    void drawTransientVerticalLine(double xValue, const QColor& color, int width);
    int transientLineCount() const { return static_cast<int>(transient_.size()); }

    // Called by the axes and series when their content changes.
    void contentChanged();
    // Called by a series when its points or their look change: only the
    // plot area and what follows the points is repainted.
    void seriesChanged();

    QSize sizeHint() const override { return {400, 250}; }

Q_SIGNALS:
    void mousePressed(const QPoint& pos, Qt::MouseButton button);
    void mouseMoved(const QPoint& pos);
    void mouseReleased(const QPoint& pos, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class cChartAxis;
    struct sTransientLine {
        double xValue;
        QColor color;
        int width;
    };

    // The plot area's top and bottom rows depend only on the bottom axis's
    // decoration; the sides then depend on the vertical axes' label widths.
    void verticalExtent(int& top, int& bottom) const;
    int sideMargin(const cChartAxis& axis, int plotHeight) const;
    // How far the bottom axis's first and last labels, centred on the
    // plot's sides, reach beyond them.
    int bottomLabelOverhang(bool right) const;
    // The widest label an axis draws now.
    int widestLabel(const cChartAxis& axis) const;
    sTextPlace labelPlaceAt(const cChartAxis& axis, const QRect& plot, int at, int textWidth) const;
    QRect titleRectFor(const cChartAxis& axis, const QRect& plot, int widestLabel) const;
    // Range of the points drawn against an axis, for automatic axes.
    bool dataRange(const cChartAxis& axis, double& lo, double& hi) const;
    bool collectDataRange(const cChartAxis& axis, double& lo, double& hi) const;
    // The chart paints all of its rectangle unless its panel is translucent.
    void noteOpaqueness();
    // Draws an axis's grid lines across the plot area.
    void drawGrid(QPainter& p, const cChartAxis& axis, const QRect& plot) const;
    // Draws an axis's ticks; its texts only where they meet the area to repaint.
    void drawAxis(QPainter& p, const cChartAxis& axis, const QRect& plot, const QRect& dirty) const;
    // The plot area's colour and the axes' grid lines.
    void paintPlotBackground(QPainter& p, const QRect& plot) const;
    // Width of a text in the chart's font, kept: shaping a text is the
    // costly part of measuring it, and labels come back at every repaint.
    int textWidth(const QString& text) const;

    cChartAxis left_;
    cChartAxis right_;
    cChartAxis bottom_;
    std::vector<std::unique_ptr<cChartSeries>> series_;
    std::vector<sTransientLine> transient_;
    // The plot area depends on size, font, ranges and formats; it is worked
    // out again after any of them changes. The size is kept with it, since a
    // hidden widget learns of its new size only when it is shown.
    mutable std::optional<QRect> plot_;
    mutable QSize plotFor_;
    // The bottom labels' overhang the plot area left room for: an automatic
    // bottom axis changes it as its values grow longer.
    mutable int plotOverhang_[2] = {0, 0};
    // The range of the points per axis (by kind), worked out once after a
    // change: an automatic axis asks for it for every point it places.
    struct sDataRange {
        bool any = false;
        double lo = 0.0;
        double hi = 0.0;
    };
    mutable std::optional<sDataRange> ranges_[3];
    // The values an axis marks, worked out once for the plot area's size:
    // they depend on its range, format and font as well.
    mutable std::optional<std::vector<double>> axisValues_[3];
    const std::vector<double>& axisValues(const cChartAxis& axis) const;
    mutable cChartPlotLayer plotLayer_;
    mutable QHash<QString, int> textWidths_;
    QColor panelColor_ = QColor(212, 208, 200);
    QColor gradientTop_;
    QColor gradientBottom_;
    QColor backColor_ = QColor(255, 255, 255);
};
