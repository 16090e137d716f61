#pragma once

#include <array>

class cDevTarvos;

// A controller password: 8 bytes.
using tControllerPassword = std::array<unsigned char, 8>;

// Stores a new controller password with the settings: controller.passwdCmp
// takes the bytes and controller.eepromMemSet 1, both with a write request 1
// (the password first), and the device daemon is woken.
void storeControllerPassword(cDevTarvos& live, const tControllerPassword& password);
