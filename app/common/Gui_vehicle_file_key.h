#pragma once

class QWidget;
struct sVehicleFileCipher;

// The vehicle data files' cipher key, which the main window's files and the
// visualisation window's recordings (their header holds the vehicle data)
// share.

// The settings key of the vehicle data files' cipher key (section Config).
// Empty or missing: the format's own key.
inline constexpr const char* vehicleFileKeySetting = "VehicleFileKey";

// The keys from the settings: false when the key setting holds a key the
// cipher cannot take. An empty or missing setting is the format's own key.
bool vehicleFileCipher(sVehicleFileCipher& keys);

// Whether the key setting holds a key the cipher can take; when it does
// not, says so once, naming the setting, in a message box with that owner.
// Whatever would be enciphered with it (a vehicle data file, a recording's
// header) is then not written.
bool vehicleFileKeyUsable(QWidget* owner);
