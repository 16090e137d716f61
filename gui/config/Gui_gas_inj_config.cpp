#include "gui/config/Gui_gas_inj_config.h"

#include "app/common/App_calibration_runs.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/config/core/App_gas_inj_config.h"
#include "platform/Msw_translate.h"

TGasInjConfigForm* GasInjConfigForm = nullptr;

namespace {

constexpr int refreshIntervalMs = 200;

}  // namespace

TGasInjConfigForm::TGasInjConfigForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setKeyPreview(true);
    // clicked and activated come from the user only: a refresh that sets a
    // box or selects an item runs no handler, so it never writes a mask.
    for (QCheckBox* box : gasBoxes()) {
        QObject::connect(box, &QAbstractButton::clicked, this, [this, box] { GInj1CBClick(box); });
    }
    for (QCheckBox* box : petrolBoxes()) {
        QObject::connect(box, &QAbstractButton::clicked, this, [this, box] { PInj1CBClick(box); });
    }
    for (QComboBox* list : coefficientLists()) {
        QObject::connect(list, &QComboBox::activated, this, [this, list] { Coeff1CBChange(list); });
    }
    RefreshTM.setInterval(refreshIntervalMs);
    QObject::connect(&RefreshTM, &QTimer::timeout, this, [this] { RefreshTMTimer(); });
    // A read mask only sets the boxes, which the window's showing sets again:
    // while it is closed the reports may wait.
    setReadReports(eReadReports::whileShown);
    FormCreate();
    RefreshTM.start();
}

void TGasInjConfigForm::FormCreate() {
    // A small tool window at its design size: not scaled to the screen.
    TranslateComponent(this);
    GetSetCB->setCurrentIndex(0);
    QStringList items;
    for (int v = coefficientMin; v <= coefficientMax; ++v) items << QString::number(v);
    for (QComboBox* list : coefficientLists()) {
        list->clear();
        list->addItems(items);
        list->setCurrentIndex(-1);
    }
}

std::array<QCheckBox*, 8> TGasInjConfigForm::gasBoxes() const {
    return {GInj1CB, GInj2CB, GInj3CB, GInj4CB, GInj5CB, GInj6CB, GInj7CB, GInj8CB};
}

std::array<QCheckBox*, 8> TGasInjConfigForm::petrolBoxes() const {
    return {PInj1CB, PInj2CB, PInj3CB, PInj4CB, PInj5CB, PInj6CB, PInj7CB, PInj8CB};
}

std::array<QComboBox*, 8> TGasInjConfigForm::coefficientLists() const {
    return {Coeff1CB, Coeff2CB, Coeff3CB, Coeff4CB, Coeff5CB, Coeff6CB, Coeff7CB, Coeff8CB};
}

void TGasInjConfigForm::FormShow() {
    // Three values on every read of a mask, shown or not: read in place
    // rather than from a copy of the whole tree.
    sGasInjView view;
    if (!readLiveTree([&](const cDevTarvos& live) { view = gasInjView(live); })) return;
    const std::array<QCheckBox*, 8> gas = gasBoxes(), petrol = petrolBoxes();
    const std::array<QComboBox*, 8> lists = coefficientLists();
    for (std::size_t n = 0; n < 8; ++n) {
        gas[n]->setChecked(view.onGas[n]);
        petrol[n]->setChecked(view.onPetrol[n]);
        lists[n]->setCurrentIndex(view.coefficientItems[n]);
    }
}

void TGasInjConfigForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) Close();
}

void TGasInjConfigForm::OnTreeSignal(int& code, std::intptr_t& value) {
    if (code != dcElementRead || value == 0 || !inGetMode() || !gDevice) return;
    const cInjector& inj = gDevice->config.injector;
    if (value == reinterpret_cast<std::intptr_t>(&inj.enableMaskOnPet)) FormShow();
    if (value == reinterpret_cast<std::intptr_t>(&inj.enableMaskOnGas)) FormShow();
}

void TGasInjConfigForm::RefreshTMTimer() {
    if (!inGetMode() || !gDevice) return;
    requestEnableMaskReads(*gDevice);
}

void TGasInjConfigForm::GInj1CBClick(QObject* sender) { enableBoxClicked(qobject_cast<QCheckBox*>(sender), true); }

void TGasInjConfigForm::PInj1CBClick(QObject* sender) { enableBoxClicked(qobject_cast<QCheckBox*>(sender), false); }

void TGasInjConfigForm::enableBoxClicked(QCheckBox* box, bool gasColumn) {
    if (!inSetMode() || !gDevice) return;
    if (calibrationRuns()) {
        // A running calibration switches the cylinders through these masks.
        if (box) box->setChecked(!box->isChecked());
        return;
    }
    tInjectorBoxes ticked{};
    const std::array<QCheckBox*, 8> column = gasColumn ? gasBoxes() : petrolBoxes();
    for (std::size_t n = 0; n < column.size(); ++n) ticked[n] = column[n]->isChecked();
    storeEnableMask(*gDevice, gasColumn ? eInjectorColumn::onGas : eInjectorColumn::onPetrol, maskOfBoxes(ticked));
}

void TGasInjConfigForm::Coeff1CBChange(QObject*) {
    if (!gDevice) return;
    // Read before the tree is locked; an empty list keeps its element.
    std::array<std::optional<signed char>, 8> coefficients;
    const std::array<QComboBox*, 8> lists = coefficientLists();
    for (std::size_t n = 0; n < lists.size(); ++n) coefficients[n] = coefficientOfItem(lists[n]->currentIndex());
    storeTimeCompensation(*gDevice, coefficients);
}
