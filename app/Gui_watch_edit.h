#pragma once

#include <QString>

#include "platform/Msw_form.h"
#include "ui_Gui_watch_edit.h"

// Characters the variable-name field swallows: Enter, Escape and space.
bool watchNameSwallows(const QString& typed);

// The dialog in which one watch is defined by variable name, type, size and
// display format. No command opens it.
class TWatchEditForm : public TForm, public Ui::TWatchEditForm {
    Q_OBJECT
public:
    explicit TWatchEditForm(QWidget* owner = nullptr);

    void FormCreate();
    void OkBtnClick() { setModalResult(mrOk); }
    void CancelBtnClick() { setModalResult(mrCancel); }
    void NameEDChange() {}
    void ConversionCBChange() {}
    void NameEDExit();

protected:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override { (void)key, (void)shift; }
    // Sets key to 0 to swallow the character.
    void NameEDKeyPress(QChar& key);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TWatchEditForm* WatchEditForm;
