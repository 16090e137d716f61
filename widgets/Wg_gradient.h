#pragma once

#include <QColor>
#include <QWidget>

// A plain colour ramp from startColor to endColor, left to right or top to bottom.
class cGradient : public QWidget {
    Q_OBJECT

public:
    explicit cGradient(QWidget* parent = nullptr);

    QColor startColor() const { return startColor_; }
    QColor endColor() const { return endColor_; }
    void setStartColor(const QColor& color);
    void setEndColor(const QColor& color);
    Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation orientation);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor startColor_ = QColor(0, 0, 0);
    QColor endColor_ = QColor(0, 0, 255);
    Qt::Orientation orientation_ = Qt::Vertical;
};
