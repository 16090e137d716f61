/*
 * Builds the calib branch of the controller's tree out of plain members. Each initializer gives
 * its node a name, this as the parent and, for leaves, a firmware window, so constructing one
 * cCalib creates the whole branch. The cContainer base is constructed before the members and
 * destroyed after them, so a parent exists for as long as its children do. Inserting, moving or
 * retyping a member shifts the nodes laid out after it, and the name strings form the paths by
 * which labels are looked up.
 */
#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// Change-over conditions, correction maps and calibration results.
// Members are declared in the controller's order, which fixes every address.

class cChangeOver : public cContainer {
public:
    cChangeOver(const std::string& name, cContainer* parent);
    ~cChangeOver() override;

    // Becomes calib.changeOver.rpmOn, the path its label is filed under; the C++ member name plays
    // no part in that lookup.
    cVariable<unsigned short> rpmOn{"rpmOn", this, tarvosWindow(0)};
    cVariable<unsigned short> rpmOff{"rpmOff", this, tarvosWindow(0)};
    cVariable<unsigned short> rpmCutOff{"rpmCutOff", this, tarvosWindow(0)};
    // The four temperatures are signed bytes, so they hold -128 to 127; the pressures after them
    // are unsigned, 0 to 255.
    cVariable<signed char> railTempOn{"railTempOn", this, tarvosWindow(0)};
    cVariable<signed char> railTempOff{"railTempOff", this, tarvosWindow(0)};
    cVariable<signed char> reducerTempOn{"reducerTempOn", this, tarvosWindow(0)};
    cVariable<signed char> reducerTempOff{"reducerTempOff", this, tarvosWindow(0)};
    // Off comes before On here, unlike the pairs above. Swapping the two to match would exchange
    // their addresses.
    cVariable<unsigned char> pressOff{"pressOff", this, tarvosWindow(0)};
    cVariable<unsigned char> pressOn{"pressOn", this, tarvosWindow(0)};
    cArray<unsigned char[15], unsigned char> pressOffTab{"pressOffTab", this, tarvosWindow(1100043)};
    cVariable<unsigned short> petToGasDelay{"petToGasDelay", this, tarvosWindow(0)};
    cVariable<unsigned short> maxGasInjTime{"maxGasInjTime", this, tarvosWindow(0)};
    // One byte behind three labelled controls, so a change to one of them writes the bits of the
    // others along with it.
    cVariable<unsigned char> typeOfChangeOver{"typeOfChangeOver", this, tarvosWindow(0)};
    // This window ends at 11000 and those of the next two nodes begin at 1100000, so a firmware
    // version has either the single unsigned time or the signed pair, not both.
    cVariable<unsigned char> overlappingTime{"overlappingTime", this, tarvosWindow(0, 11000)};
    cVariable<signed char> petToGasOverlapTime{"petToGasOverlapTime", this, tarvosWindow(1100000)};
    cVariable<signed char> gasToPetOverlapTime{"gasToPetOverlapTime", this, tarvosWindow(1100000)};
    cVariable<unsigned short> overlappingPhaseTime{"overlappingPhaseTime", this, tarvosWindow(1100100)};
};

class cAutoCalib : public cContainer {
public:
    cAutoCalib(const std::string& name, cContainer* parent);
    ~cAutoCalib() override;

    // isCommandNode lists this leaf: a write to it counts only once acknowledged, even if the
    // controller already held the same value.
    cVariable<unsigned char> step{"step", this, tarvosWindow(0)};
    cVariable<unsigned short> petAvg1{"petAvg1", this, tarvosWindow(0)};
    cVariable<unsigned short> petAvg2{"petAvg2", this, tarvosWindow(0)};
    cVariable<unsigned short> bMax{"bMax", this, tarvosWindow(0)};
    cVariable<unsigned short> lpgAvg2{"lpgAvg2", this, tarvosWindow(0)};
    cVariable<unsigned char> phase{"phase", this, tarvosWindow(0)};
    cVariable<unsigned char> voltageIdleHigh{"voltageIdleHigh", this, tarvosWindow(0)};
    cVariable<unsigned char> gasPressAvg1{"gasPressAvg1", this, tarvosWindow(0)};
    cVariable<unsigned char> gasPressAvg2{"gasPressAvg2", this, tarvosWindow(0)};
    cVariable<unsigned char> tempAvg1{"tempAvg1", this, tarvosWindow(0)};
    cVariable<unsigned char> tempAvg2{"tempAvg2", this, tarvosWindow(0)};
    cVariable<unsigned short> status{"status", this, tarvosWindow(0)};
    cVariable<unsigned short> k{"k", this, tarvosWindow(0)};
    // Its window begins at 1100000 while its neighbours' begin at 0, so older firmware has k and
    // tau without it.
    cVariable<unsigned short> kB{"kB", this, tarvosWindow(1100000)};
    // Signed, unlike k and kB, so the offset can be negative.
    cVariable<short> tau{"tau", this, tarvosWindow(0)};
    cVariable<unsigned short> rpmAvg1{"rpmAvg1", this, tarvosWindow(0)};
};

class cAdvanced : public cContainer {
public:
    cAdvanced(const std::string& name, cContainer* parent);
    ~cAdvanced() override;

    cVariable<unsigned char> mode{"mode", this, tarvosWindow(1101341)};
    cVariable<unsigned short> phaseOneCycles{"phaseOneCycles", this, tarvosWindow(1101341)};
    cVariable<unsigned short> phaseTwoCycles{"phaseTwoCycles", this, tarvosWindow(1101341)};
    cVariable<unsigned short> period{"period", this, tarvosWindow(1101341)};
    cVariable<unsigned short> intensity{"intensity", this, tarvosWindow(1101341)};
    cVariable<unsigned short> temperature{"temperature", this, tarvosWindow(1101341)};
    // The counters need later firmware than the rest of the group: version 1200000 lies past
    // 1101341 but before 1210000, so it has the six settings above and not these two.
    cVariable<unsigned int> counter1{"counter1", this, tarvosWindow(1210000)};
    cVariable<unsigned int> counter2{"counter2", this, tarvosWindow(1210000)};
};

class cCalib : public cContainer {
public:
    cCalib(const std::string& name, cContainer* parent);
    ~cCalib() override;

    cChangeOver changeOver{"changeOver", this};
    // Both maps have 15 x 6 = 90 elements, but coeffs stores them as unsigned short and userMap as
    // unsigned char, limited to 255. Their windows do not overlap, so code has to use the one its
    // firmware version has.
    cArray<unsigned short[15][6], unsigned short> coeffs{"coeffs", this, tarvosWindow(0, 11000)};
    cArray<unsigned char[15][6], unsigned char> userMap{"userMap", this, tarvosWindow(1100000)};
    cArray<unsigned short[14][11], unsigned short> psiMap{"psiMap", this, tarvosWindow(1100000)};
    cVariable<unsigned short> injOffset{"injOffset", this, tarvosWindow(0)};
    cAutoCalib autoCalib{"autoCalib", this};
    cAdvanced advanced{"advanced", this};
};
