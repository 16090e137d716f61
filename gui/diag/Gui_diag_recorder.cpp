// The controller's event recorder in the diagnostics window.

#include "gui/diag/Gui_diag.h"

void TDiagForm::RegTMTimer() {}

void TDiagForm::RegGetDataBtnClick() {}

void TDiagForm::RegSaveBtnClick() {}

void TDiagForm::EnableRecorderControls() {
    RegGetDataBtn->setEnabled(true);
    RegSaveBtn->setEnabled(true);
    RegMaskED->setEnabled(true);
}

void TDiagForm::RecorderNodeWritten(std::intptr_t) {}

void TDiagForm::ContinueRecorderDownload(std::intptr_t) {}
