/*
 * Declares three independent containers whose leaves all start at firmware 1100000 or later, so a
 * controller with older firmware has none of them. Within a container the leaves are built in
 * declaration order, each tied to its parent and its own version window.
 */
#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// The branches of the newer firmware: the vehicle passport, the injection
// algorithm's coefficients and raw sensor values. Members are declared in the
// controller's order, which fixes every address.

// Text fields hold the characters from the first byte and zero bytes after a
// shorter text; the dates are day numbers, most significant byte first.
class cPassport : public cContainer {
public:
    cPassport(const std::string& name, cContainer* parent);
    ~cPassport() override;

    // A text as long as its array leaves no room for a closing zero, so a reader must also stop at
    // the array length. A vehicle identification number of 17 characters, for example, fills vin
    // completely.
    cArray<unsigned char[10], unsigned char> make{"make", this, tarvosWindow(1100000)};
    cArray<unsigned char[20], unsigned char> model{"model", this, tarvosWindow(1100000)};
    cVariable<unsigned short> mileage{"mileage", this, tarvosWindow(1100000)};
    cArray<unsigned char[17], unsigned char> vin{"vin", this, tarvosWindow(1100000)};
    // Kept as four bytes, not as an unsigned int, so the caller puts the number together. Day
    // 45000 is AFC8 in hexadecimal and is stored as 00 00 AF C8.
    cArray<unsigned char[4], unsigned char> initDate{"initDate", this, tarvosWindow(1100000)};
    cArray<unsigned char[4], unsigned char> initGasDate{"initGasDate", this, tarvosWindow(1100000)};
    cArray<unsigned char[20], unsigned char> others{"others", this, tarvosWindow(1100000)};
};

class cAlgorithm : public cContainer {
public:
    cAlgorithm(const std::string& name, cContainer* parent);
    ~cAlgorithm() override;

    // Two bytes wide, while the other coefficients are unsigned ints; a value above 65535 does not
    // fit.
    cVariable<unsigned short> kGlobal{"kGlobal", this, tarvosWindow(1100000)};
    cVariable<unsigned int> kPsi{"kPsi", this, tarvosWindow(1100000)};
    cVariable<unsigned int> kTg{"kTg", this, tarvosWindow(1100000)};
    cVariable<unsigned int> kPg{"kPg", this, tarvosWindow(1100000)};
    cVariable<unsigned int> kPrognosis{"kPrognosis", this, tarvosWindow(1100000)};
    cVariable<unsigned int> k1{"k1", this, tarvosWindow(1100000)};
    cVariable<unsigned int> k2{"k2", this, tarvosWindow(1100000)};
    cVariable<unsigned int> k3{"k3", this, tarvosWindow(1100000)};
    cVariable<unsigned int> k4{"k4", this, tarvosWindow(1100000)};
    // The last four coefficients start at 1101337. Firmware 1101336 has the nine leaves above and
    // none of these.
    cVariable<unsigned int> k5{"k5", this, tarvosWindow(1101337)};
    cVariable<unsigned int> k6{"k6", this, tarvosWindow(1101337)};
    cVariable<unsigned int> k7{"k7", this, tarvosWindow(1101337)};
    cVariable<unsigned int> k8{"k8", this, tarvosWindow(1101337)};
};

class cRaw : public cContainer {
public:
    cRaw(const std::string& name, cContainer* parent);
    ~cRaw() override;

    // The whole container starts at 1101401. Several names also occur in cDisplay, so a leaf has
    // to be looked up through its container and not by name alone.
    cVariable<unsigned short> rpm{"rpm", this, tarvosWindow(1101401)};
    cVariable<signed char> railTemp{"railTemp", this, tarvosWindow(1101401)};
    cVariable<signed char> reducerTemp{"reducerTemp", this, tarvosWindow(1101401)};
    cVariable<unsigned char> gasPress{"gasPress", this, tarvosWindow(1101401)};
    cVariable<unsigned char> tps{"tps", this, tarvosWindow(1101401)};
    cVariable<unsigned char> accuVoltage{"accuVoltage", this, tarvosWindow(1101401)};
    cVariable<signed char> ecuTemp{"ecuTemp", this, tarvosWindow(1101401)};
    // The two dummy leaves hold their places in the order; removing them would move maxCurrent.
    cVariable<unsigned short> dummy1{"dummy1", this, tarvosWindow(1101401)};
    cVariable<unsigned short> dummy2{"dummy2", this, tarvosWindow(1101401)};
    cArray<unsigned char[8], unsigned char> maxCurrent{"maxCurrent", this, tarvosWindow(1101401)};
};
