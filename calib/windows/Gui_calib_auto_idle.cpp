#include "calib/windows/Gui_calib_auto_idle.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TAutoIdleForm* AutoIdleForm = nullptr;

TAutoIdleForm::TAutoIdleForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setKeyPreview(true);
    FormCreate();
}

void TAutoIdleForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

void TAutoIdleForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
