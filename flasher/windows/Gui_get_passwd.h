#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "platform/Msw_form.h"

namespace pyrelle {

// Asks for the controller's password when its bootloader refuses to be
// programmed without one: a prompt, one masked entry, OK and Cancel. Keeps
// nothing between uses.
class TGetPasswdForm : public TForm {
    Q_OBJECT
public:
    explicit TGetPasswdForm(QWidget* parent = nullptr);

    // Shows the dialog with an empty entry. OK: the text (any length, empty
    // included) replaces password, true. Otherwise false, password kept.
    bool execute(std::string& password);

    QLabel* Label1;
    QLineEdit* PasswdED;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    void OkBtnClick();
    void CancelBtnClick();

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    void FormCreate();
};

}  // namespace pyrelle
