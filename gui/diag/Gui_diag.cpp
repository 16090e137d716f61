#include "gui/diag/Gui_diag.h"

#include "app/Gui_main.h"
#include "app/Gui_rescale.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

TDiagForm* DiagForm = nullptr;

namespace {

// The controller's command that switches it to its terminal mode.
constexpr unsigned char terminalModeCommand = 3;

}  // namespace

TDiagForm::TDiagForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    connect(TerminalBtn, &QPushButton::clicked, this, [this] { TerminalBtnClick(); });
    FormCreate();
}

void TDiagForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}

void TDiagForm::ConfigureForEcu() { snapshotLiveTree(device_); }

void TDiagForm::FormShow() { ConfigureForEcu(); }

void TDiagForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (!MainForm) return;
    switch (key) {
    case Qt::Key_F2:
        MainForm->ConfigBtnClick(nullptr);
        break;
    case Qt::Key_F3:
        MainForm->CalibBtnClick(nullptr);
        break;
    case Qt::Key_F4:
        MainForm->DisplayBtnClick(nullptr);
        key = 0;
        break;
    case Qt::Key_F6:
        MainForm->DiagnBtnClick(nullptr);
        break;
    default:
        break;
    }
}

void TDiagForm::TerminalBtnClick() {
    if (MessageBox(this, i18n::_("Do you really want to\nenter terminal mode?"), TMsgIcon::Warning,
                   TMsgButtons::YesNo) != mrYes) {
        return;
    }
    // Set before the tree is touched: no connection attempt may start from here on.
    TerminalMode = true;
    if (!gDevice || gDevice->lock() != errOk) return;
    *gDevice->controller.command.value() = terminalModeCommand;
    gDevice->controller.command.setWriteRequest(1);
    gDevice->unlockAndNotify();
}

void TDiagForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
