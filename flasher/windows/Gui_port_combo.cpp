/*
 * Draws a combo box whose closed text is cut to fit, and sizes its open list to the longest item;
 * shownText() gives the text that paintEvent() draws.
 */
#include "flasher/windows/Gui_port_combo.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace pyrelle {

namespace {

QRect textRoom(const QComboBox& box, const QStyleOptionComboBox& option) {
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
}

}  // namespace

cPortComboBox::cPortComboBox(QWidget* parent) : QComboBox(parent) {
    // Tells a look at the window that the text is shortened on purpose.
    setProperty("elidesText", true);
}

void cPortComboBox::showPopup() {
    // Comes before the measuring: a directly connected slot that refills the list has its new
    // items counted in the width.
    Q_EMIT dropDown();
    int widest = width();
    const QFontMetrics metrics = view()->fontMetrics();
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + 32);
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

QString cPortComboBox::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textRoom(*this, option).width() - 2);
}

void cPortComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame is drawn first, then the label over it; only this local option gets the shortened
    // text, so currentText() keeps the full path.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace pyrelle
