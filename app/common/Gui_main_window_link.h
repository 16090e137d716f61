#pragma once

#include <QString>

#include <vector>

class QWidget;

// The main window as the workspace windows reach it: what they read of it
// and ask of it, without knowing the window itself, which sits above them.
// The application shell registers how to find it when it creates the
// windows (sShellHooks::mainWindow).

// The workshop texts as the user typed them.
struct sWorkshopTexts {
    QString company;   // the memo's plain text
    QString mechanic;
    QString contact;
};

class iMainWindow {
public:
    virtual ~iMainWindow() = default;

    // The vehicle's make ("Make") as typed.
    virtual QString vehicleMake() const = 0;
    virtual sWorkshopTexts workshopTexts() const = 0;

    // After "Factory settings", until the settings are read again: says in a
    // box over owner that a save of the settings waits, and returns true.
    virtual bool holdsSaveForSettingsRead(QWidget* owner) = 0;
    // The whole enciphered vehicle data file of the live tree's present state.
    virtual std::vector<unsigned char> writeVehicleData() = 0;

    // Shown, with the focus on its "Options" button: a workspace's way back.
    virtual void showWithOptionsActive() = 0;
    // Closed without the quit question, which ends the program.
    virtual void closeWithoutAsking() = 0;

    // Its tool bar's workspace buttons, as if clicked.
    virtual void ConfigBtnClick() = 0;
    virtual void CalibBtnClick() = 0;
    virtual void DisplayBtnClick() = 0;
    virtual void DiagnBtnClick() = 0;

    // A reconnection it has pending is dropped.
    virtual void stopReconnecting() = 0;
    // Its serial interface list, as when the list drops down and as when an
    // interface is chosen (which connects).
    virtual void EcuIFaceCBDropDown() = 0;
    virtual void EcuIFaceCBChange() = 0;
};

// The main window while there is one; null otherwise. Aborts when the shell
// has not registered its hooks.
iMainWindow* mainWindowLink();
