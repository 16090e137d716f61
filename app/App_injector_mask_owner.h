#pragma once

// The gas enable masks have one writer at a time: true while an automatic
// drive or idle calibration runs, which moves the engine between fuels
// through them; the diagnostics window then leaves them alone. Window thread.
bool injectorMasksOwnedElsewhere();

// Tests answer in place of the calibration windows; null gives the answer
// back to them.
void setInjectorMaskOwnerForTests(bool (*query)());
