#include "gui/config/Gui_config.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TConfigForm* ConfigForm = nullptr;

TConfigForm::TConfigForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    FormCreate();
}

void TConfigForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}

void TConfigForm::LoadFromDevice() { snapshotLiveTree(device_); }

void TConfigForm::FormShow() { LoadFromDevice(); }

void TConfigForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
