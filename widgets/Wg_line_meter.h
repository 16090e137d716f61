#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

// One coloured stretch of a line meter's scale, in the meter's own unit.
struct sLineMeterRegion {
    double fromValue = 0.0;
    double toValue = 0.0;
    QColor color;
};

// A horizontal bar meter: a scale from scaleMin to scaleMax, three coloured
// regions along it and a value. The bar is lit from the scale's start up to
// the value, each part in the colour of the region it lies in, and dim beyond.
// Region bounds are stored as given, without limits; a region whose end lies
// before its start is empty, and where regions overlap the later one shows.
class cLineMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double scaleMin READ scaleMin WRITE setScaleMin)
    Q_PROPERTY(double scaleMax READ scaleMax WRITE setScaleMax)
    Q_PROPERTY(double value READ value WRITE setValue)

public:
    static constexpr int kRegionCount = 3;

    explicit cLineMeter(QWidget* parent = nullptr);

    double scaleMin() const { return scaleMin_; }
    double scaleMax() const { return scaleMax_; }
    void setScaleMin(double value);
    void setScaleMax(double value);

    double value() const { return value_; }
    void setValue(double value);

    // Regions are numbered 1 to 3; other numbers are ignored (and read as an
    // empty region).
    sLineMeterRegion region(int number) const;
    void setRegion(int number, double fromValue, double toValue);
    void setRegionFrom(int number, double fromValue);
    void setRegionTo(int number, double toValue);
    void setRegionColor(int number, const QColor& color);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // Geometry: the bar's rectangle and the column a value falls on (values
    // outside the scale fall on its ends).
    QRect barRect() const;
    int pixelOf(double value) const;
    // The colour a lit part of the bar has at this value (the last region that
    // holds it), or an invalid colour when no region holds it.
    QColor regionColorAt(double value) const;
    static QColor dimmed(const QColor& color);

    QSize sizeHint() const override { return {200, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sLineMeterRegion* regionRef(int number);

    double scaleMin_ = 0.0;
    double scaleMax_ = 100.0;
    double value_ = 0.0;
    sLineMeterRegion regions_[kRegionCount] = {
        {0.0, 60.0, QColor(0, 255, 0)},
        {60.0, 80.0, QColor(255, 255, 0)},
        {80.0, 100.0, QColor(255, 0, 0)},
    };
    QColor backgroundColor_ = QColor(0, 0, 0);
};
