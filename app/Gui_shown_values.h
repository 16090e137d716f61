#pragma once

#include <QObject>
#include <QSet>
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

// The edits the user has typed into and not committed yet: a reload leaves
// their text, cursor and selection as they are. Typing marks an edit (the
// program's own setText does not); its commit, by whatever the window takes
// as one, clears the mark.
class cTypedFields : public QObject {
public:
    explicit cTypedFields(QObject* parent = nullptr) : QObject(parent) {}

    void watch(QLineEdit* edit);
    bool typed(const QLineEdit* edit) const { return typed_.contains(edit); }
    void committed(const QLineEdit* edit) { typed_.remove(edit); }
    // The text in an edit that is not typed into.
    void show(QLineEdit* edit, const QString& text) const;

private:
    QSet<const QLineEdit*> typed_;
};
