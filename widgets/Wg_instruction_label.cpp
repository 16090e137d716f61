/*
 * Fits a wrapped text at each paint, first by growing the label downwards and then by shrinking
 * its font. noteLayout() must run first: it tells a font or geometry set from outside from what
 * the last fit applied. fitText() then starts from the laid-out values, not the fitted ones, so a
 * shorter text gets its size and height back.
 */
#include "widgets/Wg_instruction_label.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>

namespace {

// Kept free between the grown label and the control below it.
constexpr int kGapBelow = 4;

}  // namespace

cInstructionLabel::cInstructionLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    // A translation with a "<" in it is still a plain sentence.
    setTextFormat(Qt::PlainText);
}

int cInstructionLabel::pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void cInstructionLabel::noteLayout() {
    const QRect at = geometry();
    // Laid out 20 high and grown to 40, a label still found at 40 keeps 20 as its layout; found at
    // 30, it takes 30.
    if (!appliedGeometry_ || at != *appliedGeometry_) {
        laidOutGeometry_ = at;
        appliedGeometry_.reset();
    }
    const int pixels = pixelSizeOf(font());
    if (appliedPixels_ == 0 || pixels != appliedPixels_) {
        laidOutPixels_ = pixels;
        appliedPixels_ = 0;
    }
}

int cInstructionLabel::laidOutPixelSize() const { return laidOutPixels_ > 0 ? laidOutPixels_ : pixelSizeOf(font()); }

QRect cInstructionLabel::laidOutGeometry() const { return laidOutGeometry_.value_or(geometry()); }

// Four fifths rounded up: 12 gives 52 / 5 = 10.
int cInstructionLabel::smallestPixelSize() const { return std::max(1, (laidOutPixelSize() * 4 + 4) / 5); }

int cInstructionLabel::lowestRow() const {
    const QRect laid = laidOutGeometry();
    const QWidget* parent = parentWidget();
    if (!parent) return laid.bottom();
    int lowest = parent->rect().bottom() - kGapBelow;
    for (const QObject* child : parent->children()) {
        const auto* other = qobject_cast<const QWidget*>(child);
        if (!other || other == this || other->isWindow() || other->isHidden()) continue;
        const QRect g = other->geometry();
        // Only what starts below the label's top and shares columns with it
        // is in the way of its growing.
        if (g.top() <= laid.top() || g.right() < laid.left() || g.left() > laid.right()) continue;
        // A control whose top is row 100 lets the label reach row 95.
        lowest = std::min(lowest, g.top() - 1 - kGapBelow);
    }
    return std::max(lowest, laid.bottom());
}

QSize cInstructionLabel::neededAt(int pixels) const {
    QFont f = font();
    f.setPixelSize(pixels);
    const int margins = width() - contentsRect().width() + 2 * margin();
    // The height is practically unlimited, so the wrapping alone decides how many rows are needed.
    const QRect room(0, 0, std::max(laidOutGeometry().width() - margins, 1), 1 << 20);
    return QFontMetrics(f).boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text()).size();
}

void cInstructionLabel::fitText() {
    if (fitting_) return;
    // Stops a nested call, which would take a half-applied font or geometry for a new layout.
    fitting_ = true;
    noteLayout();
    const QRect laid = laidOutGeometry();
    const int textWidth = laid.width() - (width() - contentsRect().width() + 2 * margin());
    const int marginsHeight = height() - contentsRect().height() + 2 * margin();
    const int room = lowestRow() - laid.top() + 1;
    int pixels = laidOutPixelSize();
    QSize needed = neededAt(pixels);
    // Width is tested too, since a single word wider than the line cannot wrap.
    for (const int smallest = smallestPixelSize();
         pixels > smallest && (needed.width() > textWidth || needed.height() + marginsHeight > room); --pixels) {
        needed = neededAt(pixels - 1);
    }
    const int height = std::clamp(needed.height() + marginsHeight, laid.height(), std::max(room, laid.height()));
    if (pixelSizeOf(font()) != pixels) {
        QFont f = font();
        f.setPixelSize(pixels);
        setFont(f);
    }
    // Recorded even if nothing was changed, for noteLayout() to compare with next time.
    appliedPixels_ = pixels;
    const QRect fitted(laid.topLeft(), QSize(laid.width(), height));
    if (geometry() != fitted) setGeometry(fitted);
    appliedGeometry_ = fitted;
    fitting_ = false;
}

void cInstructionLabel::paintEvent(QPaintEvent* event) {
    fitText();
    QLabel::paintEvent(event);
}
