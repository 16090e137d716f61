/*
 * Draws a button entirely by itself on top of QAbstractButton, which supplies the pressed state,
 * focus and clicks. faceRect turns the size, shadow depth and pressed state into the face's place,
 * and paintEvent draws everything relative to it.
 */
#include "widgets/Wg_shadow_button.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

cShadowButton::cShadowButton(QWidget* parent) : QAbstractButton(parent) {
    // Without tracking, move events would arrive only while a mouse button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void cShadowButton::setBrushColor(const QColor& color) {
    if (color == brushColor_) return;
    brushColor_ = color;
    update();
}

void cShadowButton::setPenColor(const QColor& color) {
    penColor_ = color;
    update();
}

void cShadowButton::setPenWidth(int width) {
    penWidth_ = std::max(width, 0);
    update();
}

void cShadowButton::setShadowDepth(int pixels) {
    // A negative depth would make the face larger than the widget.
    shadowDepth_ = std::max(pixels, 0);
    update();
}

void cShadowButton::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void cShadowButton::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

QRect cShadowButton::faceRect() const {
    // The widget's size includes the shadow: 100 by 30 with depth 4 leaves a 96 by 26 face, which
    // shifts by (4, 4) when pressed and still fits.
    QRect face(0, 0, width() - shadowDepth_, height() - shadowDepth_);
    if (isDown()) face.translate(shadowDepth_, shadowDepth_);
    return face;
}

QSize cShadowButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    return {text.width() + 16 + shadowDepth_, text.height() + 10 + shadowDepth_};
}

void cShadowButton::mouseMoveEvent(QMouseEvent* event) {
    Q_EMIT mouseMoved(event->position().toPoint());
    QAbstractButton::mouseMoveEvent(event);
}

void cShadowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect face = faceRect();
    // The shadow goes first because the face covers most of it.
    if (!isDown() && shadowDepth_ > 0)
        p.fillRect(face.translated(shadowDepth_, shadowDepth_), shadowColor_);
    p.fillRect(face, brushColor_);
    if (penWidth_ > 0) {
        QPen pen(penColor_, penWidth_);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half its width is taken off each side to keep the
        // outline inside the face.
        const double half = penWidth_ / 2.0;
        p.drawRect(QRectF(face).adjusted(half, half, -half, -half));
    }
    p.setPen(isEnabled() ? textColor_ : shadowColor_);
    p.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        QPen dots(textColor_, 1, Qt::DotLine);
        p.setPen(dots);
        const int inset = penWidth_ + 2;
        p.drawRect(face.adjusted(inset, inset, -inset - 1, -inset - 1));
    }
}
