/*
 * Lets the user type one whole number and confirm or cancel it, and supplies the parsing and cell
 * arithmetic that go with it. Key presses in ValED pass through eventFilter to ValEDKeyDown, where
 * a key set to 0 is swallowed. Enter and the OK button both end in mrOk, Escape and Cancel in
 * mrCancel. The dialog itself neither parses the text nor changes a cell.
 */
#include "app/common/Gui_map_editor.h"

#include <QKeyEvent>

#include "app/common/Gui_rescale.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_number_text.h"

TFormMapEditor* FormMapEditor = nullptr;

bool mapEditorKeyPasses(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return true;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

std::optional<int> mapEditorNumber(const QString& text) {
    int value = 0;
    if (!strToInt(text.toStdString(), value)) return std::nullopt;
    return value;
}

int mapEditedCell(int cell, int number, bool absolute) {
    if (absolute) return number < 1 ? 0 : number;
    // Summed in 64 bits, so that two large ints cannot overflow before the test; a cell of 5 with
    // -8 gives -3 and returns 0.
    const long long sum = static_cast<long long>(cell) + number;
    return sum < 0 ? 0 : static_cast<int>(sum);
}

TFormMapEditor::TFormMapEditor(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    QFont big = ValED->font();
    big.setPixelSize(21);
    ValED->setFont(big);
    ValED->installEventFilter(this);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

void TFormMapEditor::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

void TFormMapEditor::FormShow() {
    ValED->setFocus(Qt::OtherFocusReason);
    // With the old number selected, the first digit typed replaces it.
    ValED->selectAll();
}

void TFormMapEditor::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) {
        key = 0;
        OkBtnClick();
    } else if (key == Qt::Key_Escape) {
        key = 0;
        CancelBtnClick();
    }
}

void TFormMapEditor::ValEDKeyDown(int& key, Qt::KeyboardModifiers) {
    if (!mapEditorKeyPasses(key)) key = 0;
}

bool TFormMapEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ValED && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        int key = k->key();
        ValEDKeyDown(key, k->modifiers());
        // True stops the key before the line edit acts on it.
        if (key == 0) return true;
    }
    return TForm::eventFilter(watched, event);
}

void TFormMapEditor::OkBtnClick() { setModalResult(mrOk); }

void TFormMapEditor::CancelBtnClick() { setModalResult(mrCancel); }
