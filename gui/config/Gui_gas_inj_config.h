#pragma once

#include <array>

#include <QTimer>

#include "device/Dev_tarvos.h"
#include "platform/Msw_form.h"
#include "ui_Gui_gas_inj_config.h"

// The gas-injector configuration window: a small tool window kept on top,
// created at start-up and opened by no command. From creation, shown or
// not, its timer asks the device daemon every 200 ms to read the two enable
// masks while the mode list says "Get", and each completed read refreshes
// it. In "Set" mode a click on an enable box writes its column's mask; the
// coefficient lists write the eight time-compensation coefficients in
// either mode. Every device daemon reports to it; no visualisation daemon
// does.
class TGasInjConfigForm : public TForm, public Ui::TGasInjConfigForm {
    Q_OBJECT
public:
    explicit TGasInjConfigForm(QWidget* owner = nullptr);

    void FormCreate();
    // Shows the masks and coefficients of a fresh tree snapshot. Sets boxes
    // and lists only; writes nothing.
    void FormShow() override;
    // Escape closes the window.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    // A user's click on an on-gas or on-petrol box: in Set mode the column's
    // mask is written, unless a calibration owns the masks, when the box
    // goes back and nothing is written. In Get mode nothing happens.
    void GInj1CBClick(QObject* sender);
    void PInj1CBClick(QObject* sender);
    // A user's choice in any coefficient list: all eight are stored.
    void Coeff1CBChange(QObject* sender);
    // The poll: read requests for both masks, in Get mode only.
    void RefreshTMTimer();

    bool inGetMode() const { return GetSetCB->currentIndex() == 0; }
    bool inSetMode() const { return GetSetCB->currentIndex() == 1; }

    QTimer RefreshTM;

protected:
    void OnTreeSignal(int& code, std::intptr_t& value) override;

private:
    std::array<QCheckBox*, 8> gasBoxes() const;
    std::array<QCheckBox*, 8> petrolBoxes() const;
    std::array<QComboBox*, 8> coefficientLists() const;
    void enableBoxClicked(QCheckBox* box, bool gasColumn);
};

extern TGasInjConfigForm* GasInjConfigForm;
