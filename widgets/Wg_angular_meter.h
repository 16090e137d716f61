#pragma once

#include <QColor>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QWidget>

// A round dial: a scale from 0 to maxValue over a 270 degree arc, the arc
// coloured in three zones, a needle at the current position and a caption.
// Zone 1 covers the first percent1 per cent of the arc, zone 2 the next
// percent2 per cent, zone 3 the rest. The two percentages are whole numbers
// whose sum never exceeds 100.
class cAngularMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double position READ position WRITE setPosition)
    Q_PROPERTY(int percent1 READ percent1 WRITE setPercent1)
    Q_PROPERTY(int percent2 READ percent2 WRITE setPercent2)

public:
    explicit cAngularMeter(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    // The needle; values outside the scale pin it to the scale's end.
    double position() const { return position_; }
    void setPosition(double value);

    int percent1() const { return percent1_; }
    int percent2() const { return percent2_; }
    // One percentage at a time: limited to 0..100, and a value that would push
    // the sum above 100 is stored as 100 minus the other one. The result can
    // depend on the other zone's earlier value.
    void setPercent1(int percent);
    void setPercent2(int percent);
    // Both at once: percent1 limited to 0..100, percent2 to 0..(100 - percent1),
    // whatever the zones were before.
    void setZones(int percent1, int percent2);

    QColor colorZone1() const { return zoneColors_[0]; }
    QColor colorZone2() const { return zoneColors_[1]; }
    QColor colorZone3() const { return zoneColors_[2]; }
    void setColorZone1(const QColor& color);
    void setColorZone2(const QColor& color);
    void setColorZone3(const QColor& color);

    // Scale labels: ticks + 1 labels from 0 to maxValue, with this many
    // decimals and the user's decimal separator.
    int ticks() const { return ticks_; }
    void setTicks(int ticks);
    int scaleDecimals() const { return scaleDecimals_; }
    void setScaleDecimals(int decimals);
    // The text of label number tick (0 to ticks()).
    QString scaleLabel(int tick) const;

    QColor needleColor() const { return needleColor_; }
    void setNeedleColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // Geometry, in widget pixels. A fraction runs from 0 (scale start, lower
    // left) to 1 (scale end, lower right); the angle is in degrees,
    // counter-clockwise from three o'clock.
    static double angleOfFraction(double fraction);
    double fractionOf(double value) const;
    QPointF dialCentre() const;
    double outerRadius() const;
    double bandWidth() const;
    QPointF arcPoint(double fraction, double radius) const;
    // The middle of the coloured band at that fraction of the arc.
    QPointF zonePoint(double fraction) const;
    // Which zone (1 to 3) a fraction of the arc lies in.
    int zoneAt(double fraction) const;
    // What the needle covers at that fraction of the arc, hub included.
    QRegion needleRegion(double fraction) const;

    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setColor(QColor& member, const QColor& color);
    double needleWidth() const;
    double hubRadius() const;

    QString text_;
    double maxValue_ = 100.0;
    double position_ = 0.0;
    int percent1_ = 0;
    int percent2_ = 0;
    QColor zoneColors_[3] = {QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
    int ticks_ = 5;
    int scaleDecimals_ = 0;
    QColor needleColor_ = QColor(255, 255, 0);
    QColor textColor_ = QColor(255, 255, 255);
    QColor backgroundColor_ = QColor(0, 0, 0);
};
