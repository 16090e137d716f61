#include "calib/windows/Gui_calib_auto_drive.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TAutoDriveForm* AutoDriveForm = nullptr;

TAutoDriveForm::TAutoDriveForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setKeyPreview(true);
    FormCreate();
}

void TAutoDriveForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

void TAutoDriveForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) StepCalibration();
}

void TAutoDriveForm::Open(int) {
    // The modes come with the calibrations; until then the window alone.
    Show();
}
