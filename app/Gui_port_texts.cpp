/*
 * Fits a port's name into the pixels a control really has for text. Both public functions work out
 * that width, each for its own kind of control, and pass it with the control's font to one helper,
 * which has fitPortText() do the fitting. The width is taken at the call, so a resized control
 * needs a new call.
 */
#include "app/Gui_port_texts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "app/Gui_main_texts.h"

namespace {

QString fitted(const QFont& font, int width, const QString& before, const std::string& port, const QString& after) {
    const QFontMetrics metrics(font);
    const std::u32string text = fitPortText(
        before.toStdU32String(), QString::fromStdString(portDisplayName(port)).toStdU32String(),
        after.toStdU32String(), width,
        [&](const std::u32string& s) { return metrics.horizontalAdvance(QString::fromStdU32String(s)); });
    return QString::fromStdU32String(text);
}

}  // namespace

void showPortText(QLabel* label, const QString& before, const std::string& port, const QString& after) {
    if (port.empty()) {
        label->setText(before + after);
        label->setToolTip(QString());
        return;
    }
    // The label's margin lies inside its contents rectangle, on both sides: 100 pixels with a
    // margin of 2 leave 96.
    const int width = label->contentsRect().width() - 2 * label->margin();
    label->setText(fitted(label->font(), width, before, port, after));
    label->setToolTip(QString::fromStdString(port));
}

QString portItemText(const QComboBox* list, const std::string& port) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    // initFrom() fills in only what all widgets share, so this is set by hand.
    option.editable = list->isEditable();
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    return fitted(list->font(), field.width() - 2, QString(), port, QString());
}
