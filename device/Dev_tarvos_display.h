/*
 * Declares the measured and status values as the leaves of one flat container. Each leaf combines
 * a value type with a window of firmware versions, so one declaration serves old and new
 * controllers, and a reader has to check the window before using a leaf.
 */
#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// The controller's live values. Members are declared in the controller's
// order, which fixes every address.
class cDisplay : public cContainer {
public:
    cDisplay(const std::string& name, cContainer* parent);
    ~cDisplay() override;

    cVariable<unsigned char> currFuel{"currFuel", this, tarvosWindow(0)};
    cVariable<unsigned short> rpm{"rpm", this, tarvosWindow(0)};
    cVariable<unsigned short> gasInjTime{"gasInjTime", this, tarvosWindow(0)};
    // Comes with 1101336, one version before estGasInjTime below. Firmware 1101336 therefore has
    // the raw time without the estimated one.
    cVariable<unsigned short> rawGasInjTime{"rawGasInjTime", this, tarvosWindow(1101336)};
    cVariable<unsigned short> estGasInjTime{"estGasInjTime", this, tarvosWindow(1101337)};
    cVariable<unsigned short> petInjTime{"petInjTime", this, tarvosWindow(0)};
    // The temperatures here are signed, with a range of -128 to 127; reading the byte as unsigned
    // would turn -5 into 251.
    cVariable<signed char> railTemp{"railTemp", this, tarvosWindow(0)};
    cVariable<signed char> reducerTemp{"reducerTemp", this, tarvosWindow(0)};
    cVariable<unsigned char> gasPress{"gasPress", this, tarvosWindow(0)};
    cVariable<unsigned char> map{"map", this, tarvosWindow(1100000)};
    cVariable<unsigned char> lambda{"lambda", this, tarvosWindow(0)};
    cVariable<unsigned char> tps{"tps", this, tarvosWindow(0)};
    cVariable<unsigned char> gasLevel{"gasLevel", this, tarvosWindow(0)};
    cVariable<unsigned char> accuVoltage{"accuVoltage", this, tarvosWindow(0)};
    cVariable<unsigned char> vccVoltage{"vccVoltage", this, tarvosWindow(0)};
    cVariable<signed char> ecuTemp{"ecuTemp", this, tarvosWindow(0)};
    cVariable<unsigned char> autocalibStep{"autocalibStep", this, tarvosWindow(0)};
    cVariable<unsigned char> petInjStatus{"petInjStatus", this, tarvosWindow(0)};
    // This leaf, status1 and status2 start at 1101336, just after the window of statusOld ends at
    // 1101335. Code that shows the status must pick one form by version, and the two bounds have
    // to stay adjacent.
    cVariable<unsigned char> gasInjStatus{"gasInjStatus", this, tarvosWindow(1101336)};
    cVariable<unsigned char> status1{"status1", this, tarvosWindow(1101336)};
    cVariable<unsigned char> status2{"status2", this, tarvosWindow(1101336)};
    cVariable<unsigned short> statusOld{"statusOld", this, tarvosWindow(0, 1101335)};
    cVariable<unsigned char> ezPhase{"ezPhase", this, tarvosWindow(0)};
    cVariable<unsigned char> Fstatus1{"Fstatus1", this, tarvosWindow(1220300)};
    cVariable<unsigned char> Fstatus2{"Fstatus2", this, tarvosWindow(1220300)};
};
