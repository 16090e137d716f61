#include "gui/display/Gui_display.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TDisplayForm* DisplayForm = nullptr;

TDisplayForm::TDisplayForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    FormCreate();
}

void TDisplayForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}

void TDisplayForm::SetupMeters() { snapshotLiveTree(device_); }

void TDisplayForm::FormShow() { SetupMeters(); }

void TDisplayForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
