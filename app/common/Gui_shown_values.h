#pragma once

#include <QStringList>

class QComboBox;
class QLineEdit;

// Showing the tree's values again in controls the user may be at: each sets
// only what differs, so a reload after a write's outcome moves no cursor,
// drops no selection and leaves an open drop-down alone.

// The text, unless the edit shows it already.
void showText(QLineEdit* edit, const QString& text);
// The items, refilled only when they differ and the list is not open.
void showItems(QComboBox* list, const QStringList& items);
// The chosen position (-1 for none), unless it is chosen or the list is open.
void showPosition(QComboBox* list, int position);
// Whether the list's drop-down is open.
bool dropDownOpen(const QComboBox* list);
