/*
 * Lays out the diagnostic part of the controller's tree in two top containers, cDiagn and cDiagn2,
 * with cEvents nested as the last member of cDiagn2. The firmware window on each leaf tells which
 * versions have it, so differing layouts of old and new firmware share one declaration. Containers
 * carry no window of their own.
 */
#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// Error codes, actuator tests, per-cylinder timing, statistics and the event
// recorder. Members are declared in the controller's order, which fixes
// every address.

class cDiagn : public cContainer {
public:
    cDiagn(const std::string& name, cContainer* parent);
    ~cDiagn() override;

    // The 200-byte list ends at 11000 and the 50-byte list below starts at 1100000, so code that
    // reads the codes must choose the leaf, and with it the length, by firmware version.
    cArray<unsigned char[200], unsigned char> obsEvents{"obsEvents", this, tarvosWindow(0, 11000)};
    cArray<unsigned char[50], unsigned char> events{"events", this, tarvosWindow(1100000)};
    cVariable<unsigned char> logEraseRequest{"logEraseRequest", this, tarvosWindow(0)};
    cVariable<unsigned char> tests{"tests", this, tarvosWindow(0)};
};

class cEvents : public cContainer {
public:
    cEvents(const std::string& name, cContainer* parent);
    ~cEvents() override;

    // All the leaves of this container start at 1101346; on older firmware the container still
    // exists, but none of its leaves apply.
    cVariable<unsigned char> mode{"mode", this, tarvosWindow(1101346)};
    cVariable<unsigned char> mask{"mask", this, tarvosWindow(1101346)};
    cVariable<unsigned short> index{"index", this, tarvosWindow(1101346)};
    // Each of the ten tables has 100 rows of 3 bytes, 300 bytes in all, so the ten together take
    // 3000 bytes.
    cArray<unsigned char[100][3], unsigned char> events1{"events1", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events2{"events2", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events3{"events3", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events4{"events4", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events5{"events5", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events6{"events6", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events7{"events7", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events8{"events8", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events9{"events9", this, tarvosWindow(1101346)};
    cArray<unsigned char[100][3], unsigned char> events10{"events10", this, tarvosWindow(1101346)};
};

class cDiagn2 : public cContainer {
public:
    cDiagn2(const std::string& name, cContainer* parent);
    ~cDiagn2() override;

    cArray<unsigned short[8], unsigned short> petInjTime{"petInjTime", this, tarvosWindow(1100035)};
    cArray<unsigned short[8], unsigned short> gasInjTime{"gasInjTime", this, tarvosWindow(1100035)};
    // Starts at 10901, earlier than the two arrays above it, which start at 1100035. Firmware
    // 10901 thus has this 8 by 5 table but neither petInjTime nor gasInjTime.
    cArray<unsigned short[8][5], unsigned short> injStack{"injStack", this, tarvosWindow(10901)};
    cVariable<unsigned short> cycle{"cycle", this, tarvosWindow(10901)};
    // One unsigned int up to 1100900 is followed by four single-byte leaves from 1101000. Versions
    // between those bounds, such as 1100950, have neither form.
    cVariable<unsigned int> dummy{"dummy", this, tarvosWindow(10901, 1100900)};
    cVariable<unsigned char> minBatteryVoltage{"minBatteryVoltage", this, tarvosWindow(1101000)};
    cVariable<unsigned char> maxBatteryVoltage{"maxBatteryVoltage", this, tarvosWindow(1101000)};
    cVariable<signed char> minEcuTemp{"minEcuTemp", this, tarvosWindow(1101000)};
    cVariable<signed char> maxEcuTemp{"maxEcuTemp", this, tarvosWindow(1101000)};
    // A container, unlike the 50-byte leaf of the same name in cDiagn; the parent tells the two
    // apart.
    cEvents events{"events", this};
};
