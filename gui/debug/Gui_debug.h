#pragma once

#include <array>
#include <cstdint>

#include "device/Dev_tarvos.h"
#include "gui/debug/core/App_debug_form.h"
#include "platform/Msw_form.h"
#include "ui_Gui_debug.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// The debug window, a small tool window above the others, created at
// start-up and shown by no command. Every device daemon, the live daemon and
// the replay daemon report to it; while it is hidden their reports change
// nothing. Shown, it keeps the controller's debug read channels and the
// algorithm's coefficients fresh, writes the ten debug bytes and words the
// user enters, and toggles single bits of the debug bit byte and of the
// engine's sensor-emulation byte. F12 switches the fuel, Escape closes.
class TDebugForm : public TForm, public Ui::TDebugForm {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* owner = nullptr);
    ~TDebugForm() override;

    void FormCreate();
    // Fills the edits and toggle buttons from one copy of the live tree and
    // starts the read timer; sets the channel descriptions that have one.
    void LoadFromDevice();

    // True from the show to the close: the live refresh runs only then.
    bool isShown = false;
    // Marks the read channels for reading every 100 ms while shown.
    QTimer* RefreshTM = nullptr;
    void RefreshTMTimer();

    // An edit accepted (Tab or a click elsewhere after an edit, or Enter):
    // its number into its debug byte (Edit1..Edit10) or word (Edit11..Edit20)
    // with a write request. A text that is no number or out of range is
    // selected and its message shown; nothing is stored.
    void Edit1Exit(QLineEdit* sender);
    void Edit11Exit(QLineEdit* sender);
    // Enter accepts the edit every time; the key goes on.
    void Edit1KeyDown(QLineEdit* sender, int key);
    // A toggle button's click: its own bit of the debug bit byte, or of the
    // sensor-emulation byte (then the visualisation window sets its meters
    // up again), follows the button.
    void SpeedButton1Click(QToolButton* sender);
    void SpeedButton5Click(QToolButton* sender);

    // The element an edit writes (its row), -1 for another control.
    int Tag(const QLineEdit* edit) const;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    // Escape closes; F12 without Ctrl switches the fuel. Keys go on.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // A connection ended or a new one starts: the labels keep their values.
    virtual void ClearLive() {}
    virtual void OnIdentified() {}
    // The read labels, once per live tick while shown and live data flow.
    virtual void RefreshLive();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct sBitButton {
        QToolButton* button;
        eDebugBits bits;
        int bit;
    };

    void connectControls();
    void setPlaceholders();
    void loadBitButtons(const cDevTarvos& snapshot);
    void applyChannelDescriptions();
    void runExit(QLineEdit* edit);
    void acceptEntry(QLineEdit* edit, eDebugCells cells);
    void toggleBit(QToolButton* sender, eDebugBits bits);
    const sBitButton* bitButtonOf(const QToolButton* button) const;

    std::array<QLabel*, debugReadLabelCount> readLabels_{};
    // Edit1..Edit10, then Edit11..Edit20.
    std::array<QLineEdit*, 20> edits_{};
    // The "bit" buttons in bit order, then the sensor-emulation buttons.
    std::array<sBitButton, 16> bitButtons_{};
    cDevTarvos snapshot_;
};

extern TDebugForm* DebugForm;
