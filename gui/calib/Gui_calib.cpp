#include "gui/calib/Gui_calib.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TCalibForm* CalibForm = nullptr;

TCalibForm::TCalibForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    FormCreate();
}

void TCalibForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}

void TCalibForm::LoadFromDevice() { snapshotLiveTree(device_); }

void TCalibForm::FormShow() { LoadFromDevice(); }

void TCalibForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
