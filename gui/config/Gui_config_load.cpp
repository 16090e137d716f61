// Filling the configuration window from the live tree. Lists are selected
// and boxes set by the program, which runs none of the user's handlers
// (activated and clicked come from the user only), so a load changes
// nothing in the tree. A load after a write's outcome comes while the user
// may be at a control: it changes only what differs from the tree and
// leaves the fields the user is typing into as they are.

#include <QFontMetrics>
#include <QAbstractItemView>

#include "app/common/Gui_shown_values.h"
#include "app/core/App_tree_snapshot.h"
#include "device/Dev_velmora.h"
#include "gui/config/Gui_config.h"
#include "gui/config/core/App_config_view.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

namespace {

QStringList qtexts(const std::vector<std::string>& texts) {
    QStringList out;
    for (const std::string& text : texts) out << QString::fromStdString(text);
    return out;
}

void select(QComboBox* list, int position) { showPosition(list, position < list->count() ? position : -1); }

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

    showItems(CylCountCB, qtexts(v.cylinderTexts));
    CylCountCB->view()->setMinimumWidth(
        QFontMetrics(CylCountCB->font()).horizontalAdvance(QString::fromStdString(v.cylinderMeasure)));
    showItems(CoilCountCB, qtexts(v.coilTexts));

    FuelTypeCB->setVisible(v.fuelTypeVisible);
    InjTypeCB->setVisible(v.injTypeVisible);
    InjTypeDescLL->setVisible(v.injTypeVisible);
    PressSensorTypeCB->setVisible(v.pressSensorTypeVisible);
    PressSensorDescLL->setVisible(v.pressSensorTypeVisible);
    ReducerPressCB->setVisible(v.reducerPressVisible);
    ReducerPressDescLL->setVisible(v.reducerPressVisible);

    QStringList sensorTypes;
    for (const std::string& text : v.gasLevelSensorTexts) sensorTypes << i18n::_(text.c_str());
    showItems(GasLevelSensorTypeCB, sensorTypes);
    DisableFilterBtn->setVisible(v.displayFilterVisible);
    DisableFilterDescLL->setVisible(v.displayFilterVisible);

    select(FuelTypeCB, v.fuelTypeIndex);
    // A displacement being typed stays, to be committed as the user leaves it.
    typedFields_->show(DisplacementED, QString::fromStdString(v.displacementText));
    select(CylCountCB, v.cylinderIndex);
    select(RpmSignalTypeCB, v.rpmSignalIndex);
    select(CoilCountCB, v.coilIndex);
    select(LambdaTypeCB, v.lambdaIndex);
    select(GasLevelSensorTypeCB, v.gasLevelSensorIndex);
    cSpinEdit* const thresholds[] = {seLed0, seLed1, seLed2, seLed3, seLed4};
    for (std::size_t k = 0; k < std::size(thresholds); ++k) {
        typedFields_->show(thresholds[k], QString::number(v.levelThresholds[k]));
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

    showPosition(PressSensorConnCB, 0);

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
    showItems(RailTypeCB, qtexts(v.railTexts));
    railCodes = v.railCodes;
    select(RailTypeCB, v.railIndex);

    // Built for the stored rail even when the list does not offer it, so
    // the stored nozzle still shows; chosen only once a rail is.
    QStringList nozzles{i18n::_("No nozzle")};
    for (int nozzle : v.nozzles) nozzles << FormatFloat("0.0", nozzle * 0.1);
    showItems(InjRevCB, nozzles);
    InjRevCB->setVisible(v.nozzleVisible);
    select(InjRevCB, v.nozzleIndex);
    InjRevCB->setEnabled(v.nozzleEnabled);
}
