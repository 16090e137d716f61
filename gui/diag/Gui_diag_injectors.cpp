// The rail section tests, the gas enable masks of the rail sections and the
// injection-time corrections of the positions.

#include "gui/diag/Gui_diag.h"

void TDiagForm::SelectTest(int) {}

void TDiagForm::Lpg1BtnClick(QObject*) {}

void TDiagForm::TestTMTimer() {}

void TDiagForm::StartInjectorControl() {}

void TDiagForm::StopInjectorControl() {}

void TDiagForm::InjCtrlTMTimer() {}

void TDiagForm::Coeff1CBChange(QObject*) {}

void TDiagForm::CoeffLink1CKMouseUp(QObject*) {}

void TDiagForm::PrepareForExit() {
    SelectTest(255);
    StopInjectorControl();
}
