#include "gui/debug/Gui_debug.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TDebugForm* DebugForm = nullptr;

TDebugForm::TDebugForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setKeyPreview(true);
    FormCreate();
}

void TDebugForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

void TDebugForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
