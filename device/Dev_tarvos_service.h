/*
 * Declares two separate containers of leaves, each leaf with the firmware versions that have it.
 * Both mix leaves with no version limit and leaves added later, so code must check the window leaf
 * by leaf and not once for the container.
 */
#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// The signal simulation settings and the debug cells. Members are declared in
// the controller's order, which fixes every address.

class cSimul : public cContainer {
public:
    cSimul(const std::string& name, cContainer* parent);
    ~cSimul() override;

    cVariable<unsigned char> type{"type", this, tarvosWindow(0)};
    // mode1 starts at 1100036, but mode2 and mode3 only at 1100049, so firmware 1100040 has just
    // the first of the three.
    cVariable<unsigned char> mode1{"mode1", this, tarvosWindow(1100036)};
    cVariable<unsigned char> mode2{"mode2", this, tarvosWindow(1100049)};
    cVariable<unsigned char> mode3{"mode3", this, tarvosWindow(1100049)};
    cVariable<unsigned short> rpm{"rpm", this, tarvosWindow(0)};
    cVariable<unsigned short> gasInjTime{"gasInjTime", this, tarvosWindow(0)};
    cVariable<unsigned short> gasInjTimeEx{"gasInjTimeEx", this, tarvosWindow(1100036)};
    cVariable<unsigned char> dummy{"dummy", this, tarvosWindow(0)};
    cVariable<unsigned int> cycleSet{"cycleSet", this, tarvosWindow(0)};
    cVariable<unsigned int> cycle{"cycle", this, tarvosWindow(0)};
    // One unsigned int up to 11000 is replaced by the two unsigned shorts timer1 and timer2 from
    // 1100036. The earlier dummy, by contrast, has no version limit.
    cVariable<unsigned int> dummy2{"dummy2", this, tarvosWindow(0, 11000)};
    cVariable<unsigned short> timer1{"timer1", this, tarvosWindow(1100036)};
    cVariable<unsigned short> timer2{"timer2", this, tarvosWindow(1100036)};
};

class cDebug : public cContainer {
public:
    cDebug(const std::string& name, cContainer* parent);
    ~cDebug() override;

    cArray<unsigned char[4], unsigned char> rdByte{"rdByte", this, tarvosWindow(0)};
    cArray<unsigned short[4], unsigned short> rdInt{"rdInt", this, tarvosWindow(0)};
    cArray<unsigned int[3], unsigned int> rdLong{"rdLong", this, tarvosWindow(0)};
    // The write arrays have ten elements and start at 1101300, whereas the read arrays above have
    // four, four and three and no version limit. An index valid for one group may be out of range
    // in the other.
    cArray<unsigned char[10], unsigned char> wrByte{"wrByte", this, tarvosWindow(1101300)};
    cArray<unsigned short[10], unsigned short> wrInt{"wrInt", this, tarvosWindow(1101300)};
    cVariable<unsigned char> wrBits{"wrBits", this, tarvosWindow(1101336)};
};
