#include "gui/calib/Gui_calib_precalib.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TPrecalibForm* PrecalibForm = nullptr;

TPrecalibForm::TPrecalibForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    FormCreate();
}

void TPrecalibForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

void TPrecalibForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
