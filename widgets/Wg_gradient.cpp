/*
 * Fills the widget with a linear ramp between two colours, rebuilt from the present size at each
 * paint.
 */
#include "widgets/Wg_gradient.h"

#include <QLinearGradient>
#include <QPainter>

cGradient::cGradient(QWidget* parent) : QWidget(parent) {}

void cGradient::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void cGradient::setEndColor(const QColor& color) {
    endColor_ = color;
    update();
}

void cGradient::setOrientation(Qt::Orientation orientation) {
    orientation_ = orientation;
    update();
}

void cGradient::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // One coordinate of the end point stays 0, so the colour changes along one direction only.
    const QPointF end = orientation_ == Qt::Horizontal ? QPointF(width(), 0) : QPointF(0, height());
    QLinearGradient g(QPointF(0, 0), end);
    g.setColorAt(0.0, startColor_);
    g.setColorAt(1.0, endColor_);
    p.fillRect(rect(), g);
}
