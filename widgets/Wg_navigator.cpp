/*
 * Lays out, paints and hit-tests a row of buttons from two flag arrays, one for shown and one for
 * enabled, both indexed by ButtonType. The geometry comes from buttonRect alone: buttonAt searches
 * its rectangles for the mouse handlers and paintEvent draws into them, so clicks land where the
 * picture is. A left press stores the button in pressed_, and the left release clears it and may
 * emit buttonClick. The setters change flags and ask for a repaint without touching pressed_.
 */
#include "widgets/Wg_navigator.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

cNavigator::cNavigator(QWidget* parent) : QWidget(parent) {
    // The arrays have no initial values in the class, so they must be filled before anything reads
    // them.
    visible_.fill(true);
    enabled_.fill(true);
}

bool cNavigator::isButtonVisible(ButtonType button) const {
    const int i = static_cast<int>(button);
    return i >= 0 && i < kButtonCount && visible_[i];
}

void cNavigator::setButtonVisible(ButtonType button, bool visible) {
    const int i = static_cast<int>(button);
    // A number cast from outside the enum is dropped, as it would index past the array.
    if (i < 0 || i >= kButtonCount) return;
    visible_[i] = visible;
    update();
}

void cNavigator::setVisibleButtons(std::initializer_list<ButtonType> buttons) {
    visible_.fill(false);
    for (ButtonType b : buttons) setButtonVisible(b, true);
    // Covers an empty list, where no setButtonVisible call has asked for the repaint.
    update();
}

bool cNavigator::isButtonEnabled(ButtonType button) const {
    const int i = static_cast<int>(button);
    return i >= 0 && i < kButtonCount && enabled_[i];
}

void cNavigator::setButtonEnabled(ButtonType button, bool enabled) {
    const int i = static_cast<int>(button);
    if (i < 0 || i >= kButtonCount) return;
    enabled_[i] = enabled;
    update();
}

void cNavigator::setEnabledButtons(std::initializer_list<ButtonType> buttons) {
    enabled_.fill(false);
    for (ButtonType b : buttons) setButtonEnabled(b, true);
    update();
}

QRect cNavigator::buttonRect(ButtonType button) const {
    if (!isButtonVisible(button)) return {};
    // At least 1, because a hidden button has already returned, so the divisions below never
    // divide by zero.
    const int shown = static_cast<int>(std::count(visible_.begin(), visible_.end(), true));
    int slot = 0;
    for (int i = 0; i < static_cast<int>(button); ++i)
        if (visible_[i]) ++slot;
    // Both edges use the same formula, so neighbours meet without gaps and the rounding is spread
    // along the row: 100 pixels for three buttons give the edges 0, 33, 66 and 100.
    const int left = slot * width() / shown;
    const int right = (slot + 1) * width() / shown;
    return QRect(left, 0, right - left, height());
}

int cNavigator::buttonAt(const QPoint& pos) const {
    for (int i = 0; i < kButtonCount; ++i) {
        // A hidden button's empty rectangle contains no point, so it can't be hit.
        if (buttonRect(static_cast<ButtonType>(i)).contains(pos)) return i;
    }
    return -1;
}

QSize cNavigator::sizeHint() const {
    const int shown = static_cast<int>(std::count(visible_.begin(), visible_.end(), true));
    return {std::max(shown, 1) * 30, 25};
}

void cNavigator::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int b = buttonAt(event->position().toPoint());
    // A press beside the buttons or on a disabled one stores -1, and the release then reports
    // nothing.
    pressed_ = (b >= 0 && enabled_[b]) ? b : -1;
    update();
}

void cNavigator::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int b = pressed_;
    // Cleared before the signal goes out, so a slot finds the press already over. The flags are
    // tested again below because they may have changed since the press.
    pressed_ = -1;
    update();
    // A click counts only when released over the button it began on.
    if (b >= 0 && buttonAt(event->position().toPoint()) == b && enabled_[b] && visible_[b])
        Q_EMIT buttonClick(static_cast<ButtonType>(b));
}

void cNavigator::drawGlyph(QPainter& p, ButtonType button, const QRect& r, const QColor& color) const {
    const QPointF c = QRectF(r).center();
    // The unit for every glyph, taken from the shorter side: a 30 by 25 button gives 5.5 pixels.
    const double s = std::min(r.width(), r.height()) * 0.22;
    auto triangle = [&](double dx, bool right) {
        QPolygonF t;
        const double x = c.x() + dx;
        if (right)
            t << QPointF(x - s * 0.6, c.y() - s) << QPointF(x + s * 0.6, c.y()) << QPointF(x - s * 0.6, c.y() + s);
        else
            t << QPointF(x + s * 0.6, c.y() - s) << QPointF(x - s * 0.6, c.y()) << QPointF(x + s * 0.6, c.y() + s);
        p.drawPolygon(t);
    };
    auto bar = [&](double dx) { p.drawRect(QRectF(c.x() + dx - s * 0.2, c.y() - s, s * 0.4, 2 * s)); };
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (button) {
    case btPower:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2));
        p.drawArc(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), 120 * 16, -240 * 16);
        p.drawLine(QPointF(c.x(), c.y() - s * 1.2), QPointF(c.x(), c.y()));
        break;
    case btPlay:
        triangle(0, true);
        break;
    case btPause:
        bar(-s * 0.4);
        bar(s * 0.4);
        break;
    case btStop:
        p.drawRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.8, s * 1.6, s * 1.6));
        break;
    case btPrev:
        bar(-s * 0.8);
        triangle(s * 0.1, false);
        break;
    case btBack:
        triangle(-s * 0.5, false);
        triangle(s * 0.5, false);
        break;
    case btStep:
        triangle(-s * 0.1, true);
        bar(s * 0.8);
        break;
    case btNext:
        triangle(-s * 0.5, true);
        triangle(s * 0.5, true);
        break;
    case btRecord:
        // An enabled record dot is red whatever the palette says; a disabled one takes the
        // caller's colour.
        p.setBrush(isButtonEnabled(button) ? QColor(255, 0, 0) : color);
        p.drawEllipse(c, s * 0.8, s * 0.8);
        break;
    case btEject: {
        QPolygonF t;
        t << QPointF(c.x() - s, c.y() + s * 0.1) << QPointF(c.x(), c.y() - s) << QPointF(c.x() + s, c.y() + s * 0.1);
        p.drawPolygon(t);
        p.drawRect(QRectF(c.x() - s, c.y() + s * 0.4, 2 * s, s * 0.4));
        break;
    }
    }
}

void cNavigator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor face = palette().color(QPalette::Button);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonType b = static_cast<ButtonType>(i);
        const QRect r = buttonRect(b);
        if (r.isEmpty()) continue;
        const bool down = pressed_ == i;
        p.fillRect(r, face);
        // Swapping light and dark edges makes the button look sunken, and the glyph moves one
        // pixel with it. It stays so until release, even if the pointer leaves.
        p.setPen(down ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const QColor glyph = enabled_[i] ? palette().color(QPalette::ButtonText) : dark;
        drawGlyph(p, b, down ? r.translated(1, 1) : r, glyph);
    }
}
