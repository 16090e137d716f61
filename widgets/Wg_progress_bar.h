#pragma once

#include <QColor>
#include <QWidget>

// A horizontal progress bar whose filled part shows a colour ramp from
// startColor at the bar's left end to endColor at its right end, either
// smooth or in blocks.
class cProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition)

public:
    explicit cProgressBar(QWidget* parent = nullptr);

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    // A range whose minimum would exceed its maximum is refused; the position
    // is brought back into a changed range.
    bool setMinValue(int value);
    bool setMaxValue(int value);

    int position() const { return position_; }
    // Kept within minValue..maxValue.
    void setPosition(int value);

    QColor startColor() const { return startColor_; }
    QColor endColor() const { return endColor_; }
    void setStartColor(const QColor& color);
    void setEndColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool smooth() const { return smooth_; }
    void setSmooth(bool smooth);

    // The column where the filled part ends (exclusive).
    int fillEnd() const;
    // The ramp's colour at a column of the bar.
    QColor rampColorAt(int x) const;

    QSize sizeHint() const override { return {200, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minValue_ = 0;
    int maxValue_ = 100;
    int position_ = 0;
    QColor startColor_ = QColor(0, 255, 0);
    QColor endColor_ = QColor(0, 255, 0);
    QColor backgroundColor_ = QColor(0, 0, 0);
    bool smooth_ = false;
};
