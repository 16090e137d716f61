/*
 * Builds a request from the arguments and has it answered in one of two ways: by the hook, if one
 * is set, before any widget is made, or by a modal box that lives until its exec returns. Small
 * mapping functions turn the program's enums into Qt's on the way in and the pressed button into a
 * modal result on the way out.
 */
#include "platform/Msw_message_box.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

#include "platform/Msw_application.h"
#include "platform/Msw_fitting_message_box.h"
#include "platform/Msw_form.h"

namespace {

MessageBoxHook& hookStorage() {
    // Made at the first call, so a hook can be set even during static initialisation.
    static MessageBoxHook hook;
    return hook;
}

QMessageBox::Icon qtIcon(TMsgIcon icon) {
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(TMsgButtons buttons) {
    switch (buttons) {
    case TMsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TMsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case TMsgButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

int modalResultOf(int button, TMsgButtons buttons) {
    switch (button) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Cancel:
        return mrCancel;
    default:
        // Reached when exec reports none of the four buttons; a Yes/No box has no Cancel, so there
        // it counts as No.
        return buttons == TMsgButtons::YesNo ? mrNo : mrCancel;
    }
}

}  // namespace

int MessageBox(QWidget* owner, const QString& text, TMsgIcon icon, TMsgButtons buttons, TMsgDefault defaultButton) {
    sMessageBoxRequest request;
    request.owner = owner;
    request.title = applicationTitle();
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    if (const MessageBoxHook& hook = hookStorage()) return hook(request);

    // A box of no window's belongs to the one the user works in: it opens over
    // it, and that window has the keys again once the box is answered.
    QWidget* shownOver = owner ? owner : QApplication::activeWindow();
    cFittingMessageBox box(shownOver, qtIcon(icon), request.title, text, qtButtons(buttons));
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (buttons == TMsgButtons::YesNo) box.setEscapeButton(QMessageBox::No);
    // button() gives null for a box without No, and the default is then left to Qt.
    if (defaultButton == TMsgDefault::No && box.button(QMessageBox::No)) box.setDefaultButton(QMessageBox::No);
    return modalResultOf(box.exec(), buttons);
}

// An empty hook brings the real boxes back; setting the returned one restores the earlier state.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook) { return std::exchange(hookStorage(), std::move(hook)); }
