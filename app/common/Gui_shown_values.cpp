/*
 * Compares a control with the wanted value before writing to it; both list functions also hold
 * back while dropDownOpen reports an open list.
 */
#include "app/common/Gui_shown_values.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

void showText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

bool dropDownOpen(const QComboBox* list) { return list->view() && list->view()->isVisible(); }

void showItems(QComboBox* list, const QStringList& items) {
    if (dropDownOpen(list)) return;
    bool same = list->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) same = list->itemText(i) == items[i];
    if (same) return;
    // Refilling loses the chosen position, so it has to be set again afterwards, as with
    // showPosition.
    list->clear();
    list->addItems(items);
}

void showPosition(QComboBox* list, int position) {
    if (list->currentIndex() != position && !dropDownOpen(list)) list->setCurrentIndex(position);
}
