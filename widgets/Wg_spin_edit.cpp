/*
 * Turns a line edit into an integer field with up and down buttons. The text is the only store of
 * the number: value parses it, while setValue, stepBy and correctToRange write it back within the
 * range. Typing may leave the range for a while, and losing focus or stepping brings it back. The
 * arrow keys, a button press and the repeat timer all go through stepBy, with pressedStep_ holding
 * the direction of a held button. Each text change, typed or set by code, emits changed.
 */
#include "widgets/Wg_spin_edit.h"

#include <algorithm>
#include <climits>

#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpressionValidator>

namespace {

// Sign and digits only; empty and a lone sign are allowed while typing.
const QRegularExpression& allowedText() {
    static const QRegularExpression re(QStringLiteral("[+-]?[0-9]*"));
    return re;
}

// The number a text of sign and digits spells, saturated at +-LLONG_MAX, or
// nothing when it is not such a text.
std::optional<long long> parseNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    // A lone sign has no digits, so it is no number.
    if (i >= text.size()) return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int d = c.unicode() - '0';
        // The limit is tested before multiplying, so the sum can't overflow. Once saturated, v
        // stays at LLONG_MAX through further digits, and its negation still fits.
        v = v > (LLONG_MAX - d) / 10 ? LLONG_MAX : v * 10 + d;
    }
    return negative ? -v : v;
}

}  // namespace

cSpinEdit::cSpinEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(allowedText(), this));
    connect(this, &QLineEdit::textChanged, this, [this] { Q_EMIT changed(); });
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, &cSpinEdit::repeatStep);
    setText(QStringLiteral("0"));
    // Keeps the text clear of the buttons painted over the right end.
    setTextMargins(0, 0, buttonWidth(), 0);
}

void cSpinEdit::setMinValue(int value) {
    minValue_ = value;
    // The other bound is pulled along so that the minimum never exceeds the maximum, as std::clamp
    // requires: 0..10 with a new minimum of 20 becomes 20..20. The text is left alone.
    if (maxValue_ < minValue_) maxValue_ = minValue_;
}

void cSpinEdit::setMaxValue(int value) {
    maxValue_ = value;
    if (minValue_ > maxValue_) minValue_ = maxValue_;
}

void cSpinEdit::setIncrement(int step) {
    increment_ = step;
}

std::optional<int> cSpinEdit::value() const {
    const std::optional<long long> v = parseNumber(text());
    // Only the limits of int are checked here, so a number outside minValue_..maxValue_ is still
    // returned while it is being typed.
    if (!v || *v > INT_MAX || *v < INT_MIN) return std::nullopt;
    return static_cast<int>(*v);
}

void cSpinEdit::setValue(int value) {
    setText(QString::number(std::clamp(value, minValue_, maxValue_)));
}

void cSpinEdit::stepBy(int steps) {
    const std::optional<long long> shown = parseNumber(text());
    // The start is clamped before the step is added: in 0..10 with increment 1, a typed 50 steps
    // down to 9, not 10. Text without a number counts as the minimum.
    const long long base = shown ? std::clamp<long long>(*shown, minValue_, maxValue_) : minValue_;
    const long long next = base + static_cast<long long>(steps) * increment_;
    setText(QString::number(std::clamp<long long>(next, minValue_, maxValue_)));
}

void cSpinEdit::correctToRange() {
    const std::optional<long long> shown = parseNumber(text());
    // Empty text or a lone sign is left as it stands.
    if (!shown) return;
    if (*shown < minValue_ || *shown > maxValue_)
        setText(QString::number(std::clamp<long long>(*shown, minValue_, maxValue_)));
}

int cSpinEdit::buttonWidth() const {
    return std::max(12, height() * 3 / 5);
}

QRect cSpinEdit::upButtonRect() const {
    const int w = buttonWidth();
    return QRect(width() - w, 0, w, height() / 2);
}

QRect cSpinEdit::downButtonRect() const {
    const int w = buttonWidth();
    // The lower button takes the odd row, so the two cover the full height: 25 splits into 12 and
    // 13.
    return QRect(width() - w, height() / 2, w, height() - height() / 2);
}

void cSpinEdit::resizeEvent(QResizeEvent* event) {
    // The button width depends on the height, so the margin is worked out anew.
    setTextMargins(0, 0, buttonWidth(), 0);
    QLineEdit::resizeEvent(event);
}

void cSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly()) {
        if (event->key() == Qt::Key_Up) {
            stepBy(1);
            return;
        }
        if (event->key() == Qt::Key_Down) {
            stepBy(-1);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void cSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Done before the base class, which may emit editingFinished, so that its slots read the
    // corrected text.
    correctToRange();
    QLineEdit::focusOutEvent(event);
}

void cSpinEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !isReadOnly()) {
        const QPoint pos = event->position().toPoint();
        int step = 0;
        if (upButtonRect().contains(pos)) step = 1;
        if (downButtonRect().contains(pos)) step = -1;
        if (step != 0) {
            pressedStep_ = step;
            stepBy(step);
            // Held down, the button repeats after a pause.
            repeat_.start(400);
            update();
            // The base class never sees this press, so it neither moves the cursor nor starts a
            // selection.
            return;
        }
    }
    QLineEdit::mousePressEvent(event);
}

void cSpinEdit::repeatStep() {
    if (pressedStep_ == 0) {
        repeat_.stop();
        return;
    }
    // The first timeout comes after 400 ms; from then on the steps follow every 100 ms.
    repeat_.setInterval(100);
    stepBy(pressedStep_);
}

void cSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedStep_ != 0) {
        pressedStep_ = 0;
        repeat_.stop();
        update();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void cSpinEdit::mouseMoveEvent(QMouseEvent* event) {
    // Dragging while a button is held must not select text.
    if (pressedStep_ != 0) return;
    QLineEdit::mouseMoveEvent(event);
}

void cSpinEdit::paintEvent(QPaintEvent* event) {
    // The line edit paints first, as the buttons have to lie on top of it.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor face = palette().color(QPalette::Button);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor glyph = isEnabled() ? palette().color(QPalette::ButtonText) : dark;
    for (int step : {1, -1}) {
        const QRect r = step > 0 ? upButtonRect() : downButtonRect();
        const bool down = pressedStep_ == step;
        p.fillRect(r, face);
        p.setPen(down ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const QPointF c = QRectF(r).center();
        const double s = std::min(r.width(), r.height()) * 0.25;
        QPolygonF t;
        if (step > 0)
            t << QPointF(c.x() - s, c.y() + s / 2) << QPointF(c.x() + s, c.y() + s / 2) << QPointF(c.x(), c.y() - s / 2);
        else
            t << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2) << QPointF(c.x(), c.y() + s / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawPolygon(t);
    }
}
