/*
 * Rewrites decimal list items for the user's locale, and formats whole numbers.
 */
#include "app/common/Gui_i18n.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

#include "platform/Msw_number_format.h"

void localiseDecimalItems(QComboBox* list) {
    if (!list) return;
    QString separator = QStringLiteral(",");
    const QString zero = FormatFloat("0.0", 0);
    // Formatting zero reveals the separator: "0.0" has it in the middle. With a point, the item
    // "1,5" becomes "1.5"; a result of another length keeps the comma.
    if (zero.size() == 3) separator = zero.mid(1, 1);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i).replace(QLatin1Char(','), separator);
    const QSignalBlocker quiet(list);   // the program's change, no user's choice
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(-1);
}

std::string IntToAnsiString(int value) { return std::to_string(value); }
