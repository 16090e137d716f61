#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// Identity, password, commands, buzzer and serial speed. The first eighteen
// leaves exist in every firmware, so their addresses (5.1.0 to 5.18.0) never
// move; the protocol reads the firmware version, writes the password and asks
// for a random one by those fixed addresses. Members are declared in the
// controller's order, which fixes every address.
class cController : public cContainer {
public:
    cController(const std::string& name, cContainer* parent);
    ~cController() override;

    cVariable<unsigned char> id{"id", this, tarvosWindow(0)};
    cVariable<unsigned char> hardwareVer{"hardwareVer", this, tarvosWindow(0)};
    cVariable<unsigned int> softwareVer{"softwareVer", this, tarvosWindow(0)};
    cVariable<unsigned char> protocolVer{"protocolVer", this, tarvosWindow(0)};
    cVariable<unsigned char> bootloaderVer{"bootloaderVer", this, tarvosWindow(0)};
    cArray<unsigned char[22], unsigned char> dateTime{"dateTime", this, tarvosWindow(0)};
    cVariable<unsigned int> serialNo{"serialNo", this, tarvosWindow(0)};
    cVariable<unsigned int> date{"date", this, tarvosWindow(0)};
    cArray<unsigned char[8], unsigned char> passwd{"passwd", this, tarvosWindow(0)};
    cArray<unsigned char[8], unsigned char> passwdCmp{"passwdCmp", this, tarvosWindow(0)};
    cVariable<unsigned char> randPasswdRequest{"randPasswdRequest", this, tarvosWindow(0)};
    cVariable<unsigned short> ecuStartupCnt{"ecuStartupCnt", this, tarvosWindow(0)};
    cVariable<unsigned int> ecuUptime{"ecuUptime", this, tarvosWindow(0)};
    cVariable<unsigned char> eepromMemSet{"eepromMemSet", this, tarvosWindow(0)};
    cVariable<unsigned char> command{"command", this, tarvosWindow(0)};
    cVariable<unsigned char> control{"control", this, tarvosWindow(0)};
    cVariable<unsigned char> buzzer{"buzzer", this, tarvosWindow(0)};
    cArray<unsigned char[99], unsigned char> about{"about", this, tarvosWindow(0)};
    cVariable<unsigned int> dummy{"dummy", this, tarvosWindow(0, 1101331)};
    cVariable<unsigned char> reqDescString{"reqDescString", this, tarvosWindow(1101336)};
    cVariable<unsigned char> currDescString{"currDescString", this, tarvosWindow(1101336)};
    cVariable<unsigned char> descColor{"descColor", this, tarvosWindow(1101339)};
    cArray<unsigned char[20], unsigned char> descString{"descString", this, tarvosWindow(1101336)};
    cVariable<unsigned char> sciBaudrate{"sciBaudrate", this, tarvosWindow(1101332)};
    cVariable<unsigned char> canBaudrate{"canBaudrate", this, tarvosWindow(1101332)};
    cVariable<unsigned short> dummy2{"dummy2", this, tarvosWindow(1101332)};
};
