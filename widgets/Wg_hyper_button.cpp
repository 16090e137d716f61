/*
 * Paints a flat caption button on top of QAbstractButton, which handles presses, keys and clicks.
 * Enter and leave events keep hovered_, from which paintEvent() picks the look together with the
 * down, enabled and focus states.
 */
#include "widgets/Wg_hyper_button.h"

#include <QEnterEvent>
#include <QPainter>

cHyperButton::cHyperButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void cHyperButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

void cHyperButton::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void cHyperButton::setHoverColor(const QColor& color) {
    hoverColor_ = color;
    update();
}

QSize cHyperButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    return {text.width() + 16, text.height() + 12};
}

void cHyperButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void cHyperButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void cHyperButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    QFont f = font();
    f.setUnderline(hovered_);
    p.setFont(f);
    p.setPen(hovered_ && isEnabled() ? hoverColor_ : textColor_);
    // Only the caption shifts while the button is down; the fill and the focus frame stay in
    // place.
    const QRect area = isDown() ? rect().translated(1, 1) : rect();
    p.drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        p.setPen(QPen(textColor_, 1, Qt::DotLine));
        // The pen reaches one pixel past the rectangle, so -3 leaves two pixels free, as on the
        // left and top.
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}
