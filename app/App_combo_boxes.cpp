/*
 * Searches each top-level TForm, nested children included, and leaves other top-level widgets
 * alone.
 */
#include "app/App_combo_boxes.h"

#include <QApplication>
#include <QComboBox>

#include "platform/Msw_form.h"

void comboBoxesToDropDownLists() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<TForm*>(window)) continue;
        for (QComboBox* combo : window->findChildren<QComboBox*>()) {
            // Read before the switch, so the resize can restore it.
            const int height = combo->height();
            combo->setEditable(false);
            combo->resize(combo->width(), height);
        }
    }
}
