// Filling the configuration window from the live tree. Lists are selected
// and boxes set by the program, which runs none of the user's handlers
// (activated and clicked come from the user only), so a load changes
// nothing in the tree.

#include <QFontMetrics>
#include <QAbstractItemView>

#include "app/core/App_config_view.h"
#include "app/core/App_tree_snapshot.h"
#include "device/Dev_velmora.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

namespace {

void fillList(QComboBox* list, const std::vector<std::string>& texts) {
    list->clear();
    for (const std::string& text : texts) list->addItem(QString::fromStdString(text));
}

void select(QComboBox* list, int position) { list->setCurrentIndex(position < list->count() ? position : -1); }

// A position only where the firmware has the node; otherwise the list keeps its own.
void selectIfGiven(QComboBox* list, const std::optional<int>& position) {
    if (position) select(list, *position);
}

cVelmora::sState capabilities() {
    if (gVelmora) return gVelmora->snapshot();
    return cVelmora().snapshot();
}

}  // namespace

void TConfigForm::LoadFromDevice() {
    if (!snapshotLiveTree(device_)) return;
    showView(configurationView(device_, capabilities()));
}

void TConfigForm::showView(const sConfigView& v) {
    showRailAndNozzles(v);

    fillList(CylCountCB, v.cylinderTexts);
    CylCountCB->view()->setMinimumWidth(
        QFontMetrics(CylCountCB->font()).horizontalAdvance(QString::fromStdString(v.cylinderMeasure)));
    fillList(CoilCountCB, v.coilTexts);

    FuelTypeCB->setVisible(v.fuelTypeVisible);
    InjTypeCB->setVisible(v.injTypeVisible);
    InjTypeDescLL->setVisible(v.injTypeVisible);
    PressSensorTypeCB->setVisible(v.pressSensorTypeVisible);
    PressSensorDescLL->setVisible(v.pressSensorTypeVisible);
    ReducerPressCB->setVisible(v.reducerPressVisible);
    ReducerPressDescLL->setVisible(v.reducerPressVisible);

    GasLevelSensorTypeCB->clear();
    for (const std::string& text : v.gasLevelSensorTexts) GasLevelSensorTypeCB->addItem(i18n::_(text.c_str()));
    DisableFilterBtn->setVisible(v.displayFilterVisible);
    DisableFilterDescLL->setVisible(v.displayFilterVisible);

    select(FuelTypeCB, v.fuelTypeIndex);
    DisplacementED->setText(QString::fromStdString(v.displacementText));
    displacementEdited_ = false;
    select(CylCountCB, v.cylinderIndex);
    select(RpmSignalTypeCB, v.rpmSignalIndex);
    select(CoilCountCB, v.coilIndex);
    select(LambdaTypeCB, v.lambdaIndex);
    select(GasLevelSensorTypeCB, v.gasLevelSensorIndex);
    cSpinEdit* const thresholds[] = {seLed0, seLed1, seLed2, seLed3, seLed4};
    for (std::size_t k = 0; k < std::size(thresholds); ++k) {
        thresholds[k]->setText(QString::number(v.levelThresholds[k]));
        thresholds[k]->setEnabled(v.levelThresholdsEnabled);
    }
    select(ReducerTempSensorTypeCB, v.reducerTempIndex);
    select(RailTempSensorTypeCB, v.railTempIndex);

    select(InjTypeCB, v.injTypeIndex);
    TurbochargedCK->setChecked(v.turbocharged);
    InvertedPolarityCK->setChecked(v.invertedPolarity);
    const std::pair<QCheckBox*, unsigned char> buzzerBoxes[] = {
        {BuzzerEnabledCK, 0x80},  {BuzzerOnGasLevelLowCK, 0x01}, {BuzzerToPetrolCK, 0x02},   {BuzzerToWaitCK, 0x04},
        {BuzzerToGasCK, 0x08},    {BuzzerOnEventCK, 0x10},       {BuzzerOnKeyPressCK, 0x20},
    };
    for (const auto& [box, bit] : buzzerBoxes) box->setChecked((v.buzzer & bit) != 0);
    for (QWidget* control : BuzzerEventsGB->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == BuzzerEnabledCK || control == BuzzerEnabledLL) continue;
        control->setEnabled(v.buzzerEventsEnabled);
    }

    selectIfGiven(ReducerPressCB, v.reducerPressIndex);
    selectIfGiven(PressSensorTypeCB, v.pressSensorTypeIndex);

    GroupBox2->setVisible(v.rpmGroupVisible);
    GroupBox3->setVisible(v.sensorsGroupVisible);
    Label13->setVisible(v.railTempVisible);
    RailTempSensorTypeCB->setVisible(v.railTempVisible);

    PressSensorConnCB->setCurrentIndex(0);

    for (QWidget* control : std::initializer_list<QWidget*>{Label17, LitersCB, Label20, FuelTankCB}) {
        control->setVisible(v.tankVisible);
    }
    selectIfGiven(FuelTankCB, v.fuelTankIndex);
    LitersCB->setEnabled(v.litersEnabled);
    PressSensorTypeCB->setEnabled(v.pressSensorTypeEnabled);
    select(LitersCB, v.litersIndex);

    showDisplayFilterCaption(v.displayFilterOn);
}

void TConfigForm::showRailAndNozzles(const sConfigView& v) {
    RailTypeCB->clear();
    for (const std::string& text : v.railTexts) RailTypeCB->addItem(QString::fromStdString(text));
    railCodes = v.railCodes;
    select(RailTypeCB, v.railIndex);

    // Built for the stored rail even when the list does not offer it, so
    // the stored nozzle still shows; chosen only once a rail is.
    InjRevCB->clear();
    InjRevCB->addItem(i18n::_("No nozzle"));
    for (int nozzle : v.nozzles) InjRevCB->addItem(FormatFloat("0.0", nozzle * 0.1));
    InjRevCB->setVisible(v.nozzleVisible);
    select(InjRevCB, v.nozzleIndex);
    InjRevCB->setEnabled(v.nozzleEnabled);
}
