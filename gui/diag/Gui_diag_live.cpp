// The diagnostics window's live values and the controller's statistics.

#include <QLabel>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_values.h"
#include "gui/display/core/App_console_leds.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Whole statistics values as read from the live tree, with their presence.
struct sStatistics {
    bool present[4] = {};
    int values[4] = {};   // min and max battery voltage (0.1 V), min and max temperature
};

}  // namespace

void TDiagForm::RefreshLive() {
    if (!FormShown) return;
    if (!snapshotLiveTree(device_)) return;
    const sDiagLiveValues v = diagLiveValues(device_);
    const int rpmMean = addRpmSample(RpmHistory, RpmHistoryIndex, v.rpm);
    const sDiagLiveTexts t = diagLiveTexts(v, rpmMean, decimalSeparator().toStdString());

    PreviewRpmLL->setText(text(t.rpm));
    PreviewPetInjLL->setText(text(t.petInj));
    PreviewGasInjLL->setText(text(t.gasInj));
    PreviewLambdaLL->setText(text(t.lambda));
    PreviewPressLL->setText(text(t.pressure));

    RailTemp1ED->setText(text(t.railTemp));
    ReducerTempED->setText(text(t.reducerTemp));
    RailTemp2ED->setText(RailTemp1ED->text());

    Out5VLL->setText(text(t.out5V));
    EcuTempLL->setText(text(t.ecuTemp));
    StartupCntLL->setText(text(t.startupCount));
    UptimeLL->setText(text(t.uptime));

    QLabel* const firing[8] = {BInj1IM, BInj2IM, BInj3IM, BInj4IM, BInj5IM, BInj6IM, BInj7IM, BInj8IM};
    for (int n = 0; n < 8; ++n) {
        // Only over a picture of a position in use.
        firing[n]->setVisible((v.petInjStatus >> n & 1) && !InjImages[n]->isHidden());
    }

    if (t.positionTimes) {
        for (int i = 0; i < 8; ++i) {
            PetInjLabels[i]->setText(text(t.positionPet[i]));
            GasInjLabels[i]->setText(text(t.positionGas[i]));
        }
    }

    // The console as it stands, brought up to date: a fuel state outside 1
    // to 3 leaves the fuel lights and frames as they are.
    cShape* const levelLeds[6] = {ConsGasLev1SH, ConsGasLev2SH, ConsGasLev3SH,
                                  ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH};
    sConsoleLeds leds;
    for (int k = 0; k < 6; ++k) leds.level[k] = windowColorFromColor(levelLeds[k]->brushColor());
    leds.gas = windowColorFromColor(ConsGasLedSH->brushColor());
    leds.petrol = windowColorFromColor(ConsPetLedSH->brushColor());
    leds.petrolFrame = !shPetrol->isHidden();
    leds.gasFrame = !shGas->isHidden();
    updateConsoleLeds(leds, GasLedBlinkCount, v.gasLevel, v.currFuel, v.firmware);
    for (int k = 0; k < 6; ++k) levelLeds[k]->setBrushColor(colorFromWindowColor(leds.level[k]));
    ConsGasLedSH->setBrushColor(colorFromWindowColor(leds.gas));
    ConsPetLedSH->setBrushColor(colorFromWindowColor(leds.petrol));
    shPetrol->setVisible(leds.petrolFrame);
    shGas->setVisible(leds.gasFrame);
}

void TDiagForm::ClearLive() {
    shPetrol->hide();
    shGas->hide();
    PreviewRpmLL->setText(QStringLiteral("000"));
    const QString zero = FormatFloat("0.00", 0);
    for (QLabel* l : {PreviewPetInjLL, PreviewGasInjLL, PreviewPressLL, PreviewLambdaLL}) l->setText(zero);
    for (int i = 0; i < 8; ++i) {
        GasInjLabels[i]->setText(zero);
        PetInjLabels[i]->setText(zero);
    }
    EventRecorderState = 0;
    EventRecorderRequest = 0;
    RegGetDataBtn->setEnabled(false);
    RegSaveBtn->setEnabled(false);
    RegMaskED->setEnabled(false);
    RegGB->hide();
    RegProgressCG->setProgress(0);
    // What the user chose for one controller never reaches the next.
    SelectTest(255);
    // A test of the controller that went ends with its keep-alive; what
    // the next one runs is read from it.
    RequestedTest = 255;
    HeldTest = 255;
    showTestCaptions();
    ResetInjectorMasks();
}

void TDiagForm::ShowNoConnection() {
    // The engine's state is not known until this connection's live values
    // are in: a press of a rail section button sends nothing meanwhile.
    // ClearLive has already ended a selected test and made the captions
    // black, and InjectorControlTick keeps them so.
    LiveValuesStale = true;
    FreshLiveValues = false;
    CurrentRpm = 0;
    EngineRunning = 0;
    // The engine counts as standing: the masks' defaults for that, and the
    // captions show no section on gas.
    ResetInjectorMasks();
    showTestCaptions();
    showConsoleLightsOff();
    EcuTempLL->setText(QStringLiteral("0°C"));
    Out5VLL->setText(FormatFloat("0.0", 0) + QStringLiteral("V"));
    RailTemp1ED->setText(QStringLiteral("°C"));
    RailTemp2ED->setText(RailTemp1ED->text());
    ReducerTempED->clear();
    for (QLabel* firing : {BInj1IM, BInj2IM, BInj3IM, BInj4IM, BInj5IM, BInj6IM, BInj7IM, BInj8IM}) firing->hide();
    for (auto& position : InjMarkers) {
        for (cShape* marker : position) marker->hide();
    }
    for (QLabel* l : {BatteryVoltageMinLL, BatteryVoltageMaxLL, EcuTempMinLL, EcuTempMaxLL}) {
        l->setText(QStringLiteral("--"));
    }
}

void TDiagForm::showConsoleLightsOff() {
    ConsGasLev1SH->setBrushColor(colorFromWindowColor(console_led::darkGreen));
    for (cShape* led : {ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH}) {
        led->setBrushColor(colorFromWindowColor(console_led::darkRed));
    }
    ConsGasLedSH->setBrushColor(colorFromWindowColor(console_led::darkRed));
    ConsPetLedSH->setBrushColor(colorFromWindowColor(console_led::darkGreen));
}

void TDiagForm::ShowStatistics() {
    if (!gDevice) return;
    sStatistics s;
    {
        cDiagn2& d = gDevice->diagn2;
        gDevice->lock();
        const cElement* nodes[4] = {&d.minBatteryVoltage, &d.maxBatteryVoltage, &d.minEcuTemp, &d.maxEcuTemp};
        for (int i = 0; i < 4; ++i) s.present[i] = nodes[i]->isPresent();
        s.values[0] = *d.minBatteryVoltage.value();
        s.values[1] = *d.maxBatteryVoltage.value();
        s.values[2] = *d.minEcuTemp.value();
        s.values[3] = *d.maxEcuTemp.value();
        gDevice->unlock();
    }
    // A firmware without these nodes has recorded nothing: no value is shown.
    const QString none = QStringLiteral("--");
    const std::string separator = decimalSeparator().toStdString();
    QLabel* const labels[4] = {BatteryVoltageMinLL, BatteryVoltageMaxLL, EcuTempMinLL, EcuTempMaxLL};
    for (int i = 0; i < 4; ++i) {
        if (!s.present[i]) {
            labels[i]->setText(none);
        } else if (i < 2) {
            labels[i]->setText(text(voltageText(static_cast<unsigned>(s.values[i]), separator)));
        } else {
            labels[i]->setText(text(temperatureText(s.values[i])));
        }
    }
}
