#pragma once

#include <optional>

#include <QString>

#include "platform/Msw_form.h"
#include "ui_Gui_map_editor.h"

// The key filter of the number field: digits, Backspace, Delete, Left,
// Right, Home and End pass; every other key is cancelled.
bool mapEditorKeyPasses(int key);

// How the caller reads the dialog's number: a whole number, or nothing for
// any other text (an empty one included).
std::optional<int> mapEditorNumber(const QString& text);

// What the caller makes of one selected cell: "absolut" sets the number
// (0 below 1), "percentage" adds it (0 when the sum is below 0).
int mapEditedCell(int cell, int number, bool absolute);

// The small modal dialog in which the user types one whole number for the
// selected cells of a correction map and chooses whether it replaces them
// ("absolut") or is added to them ("percentage"). It changes no data; the
// caller reads ValED and AbsRB after an mrOk from ShowModal.
class TFormMapEditor : public TForm, public Ui::TFormMapEditor {
    Q_OBJECT
public:
    explicit TFormMapEditor(QWidget* owner = nullptr);

    void FormCreate();
    void OkBtnClick();
    void CancelBtnClick();

protected:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void ValEDKeyDown(int& key, Qt::KeyboardModifiers shift);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFormMapEditor* FormMapEditor;
