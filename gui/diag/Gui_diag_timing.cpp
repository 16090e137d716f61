// The injection-timing display of the diagnostics window: the capture
// request to the controller and the markers of the injector positions.

#include "gui/diag/Gui_diag.h"

void TDiagForm::RequestInjCapture() {}

void TDiagForm::CaptInjTMTimer() {}

void TDiagForm::GetInjTMTimer() {}

void TDiagForm::ShowInjectionTiming() {}

void TDiagForm::AnimTMTimer() {}
