// The rail section tests, the gas enable masks of the rail sections and the
// injection-time corrections of the positions.

#include <QTimer>

#include "app/App_injector_mask_owner.h"
#include "app/core/App_diag_injectors.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "gui/diag/Gui_diag.h"

namespace {

constexpr int firstSectionTest = 10;   // + section number
constexpr int lambdaTest = 5;

int tagOf(const QObject* control) { return control ? control->property("Tag").toInt() : 0; }

// Holds the live tree's lock for one scope and wakes the device daemon when
// it ends.
class cNotifyingTreeLock {
public:
    explicit cNotifyingTreeLock(cDevTarvos& tree) : tree_(tree) { tree_.lock(); }
    ~cNotifyingTreeLock() { tree_.unlockAndNotify(); }
    cNotifyingTreeLock(const cNotifyingTreeLock&) = delete;
    cNotifyingTreeLock& operator=(const cNotifyingTreeLock&) = delete;

private:
    cDevTarvos& tree_;
};

}  // namespace

// ---- rail section tests ----

void TDiagForm::SelectTest(int test) {
    const int previous = SelectedTest;
    SelectedTest = test == previous ? noTest : test;
    for (int n = 1; n <= 8; ++n) {
        setRailButtonCaptionColour(n, SelectedTest == firstSectionTest + n ? gasOnCaptionRed : QColor(Qt::black));
    }
    // Nothing is made to blink: the red caption marks the test.
    BlinkTarget = nullptr;
    if (test != previous) {
        AnimTM->start();
    } else {
        AnimTM->stop();
    }
}

void TDiagForm::LambdaIMClick() { SelectTest(lambdaTest); }

void TDiagForm::Lpg1BtnClick(QObject* sender) {
    const int section = tagOf(sender);
    if (section < 1 || section > 8) return;
    if (CurrentRpm < RpmThreshold) {
        SelectTest(firstSectionTest + section);
    } else {
        ToggleGasSection(section - 1);
    }
}

void TDiagForm::TestTMTimer() {
    // The selected code is the controller's keep-alive for its test; without
    // a live connection nothing waits in the tree for the next controller.
    if (!gDevice || !deviceIsConnected()) return;
    const sTestsStep step = nextTestsValue(SelectedTest, RequestedTest);
    if (!step.request) return;
    RequestedTest = step.value;
    cNotifyingTreeLock hold(*gDevice);
    cVariable<unsigned char>& tests = gDevice->diagn.tests;
    *tests.value() = step.value;
    tests.setWriteRequest(1);
}

// ---- gas enable masks ----

void TDiagForm::ReadEngineState() {
    if (LiveValuesStale && (deviceIsConnected() || visDaemonIsLive())) LiveValuesStale = false;
    if (LiveValuesStale) {
        // The last controller's engine is no engine of now.
        CurrentRpm = 0;
    } else if (gDevice) {
        gDevice->lock();
        CurrentFuel = *gDevice->display.currFuel.value();
        CurrentRpm = *gDevice->display.rpm.value();
        gDevice->unlock();
    }
    EngineRunning = engineIsRunning(CurrentRpm, RpmThreshold) ? 1 : 0;
}

void TDiagForm::ResetInjectorMasks() {
    const sMaskPair masks = defaultMasks(EngineRunning != 0, CurrentFuel);
    InjectorMasks.onGas = masks.onGas;
    InjectorMasks.onPet = masks.onPet;
}

void TDiagForm::WriteInjectorMasks() {
    // A running calibration moves the engine between fuels through these
    // nodes; and nothing waits in the tree for a later connection.
    if (!gDevice || !deviceIsConnected() || injectorMasksOwnedElsewhere()) return;
    cNotifyingTreeLock hold(*gDevice);
    cVariable<unsigned char>& onPet = gDevice->config.injector.enableMaskOnPet;
    cVariable<unsigned char>& onGas = gDevice->config.injector.enableMaskOnGas;
    *onPet.value() = static_cast<unsigned char>(InjectorMasks.onPet & 0xFF);
    onPet.setWriteRequest(1);
    *onGas.value() = static_cast<unsigned char>(InjectorMasks.onGas & 0xFF);
    onGas.setWriteRequest(1);
}

void TDiagForm::ToggleGasSection(int bit) {
    InjectorMasks.onGas ^= 1 << bit;
    WriteInjectorMasks();
}

void TDiagForm::StartInjectorControl() {
    InjCtrlTM->start();
    ReadEngineState();
    if (injectorMasksOwnedElsewhere()) return;
    ResetInjectorMasks();
    WriteInjectorMasks();
}

void TDiagForm::StopInjectorControl() {
    InjCtrlTM->stop();
    ReadEngineState();
    if (injectorMasksOwnedElsewhere()) return;
    ResetInjectorMasks();
    WriteInjectorMasks();
}

void TDiagForm::InjCtrlTMTimer() { InjectorControlTick(); }

void TDiagForm::InjectorControlTick() {
    const unsigned fuelBefore = CurrentFuel;
    const int runningBefore = EngineRunning;
    ReadEngineState();
    // While a calibration owns the masks the window's own pair stays at the
    // defaults, so that no flip from before comes back when it ends.
    if (CurrentFuel != fuelBefore || EngineRunning != runningBefore || injectorMasksOwnedElsewhere()) {
        ResetInjectorMasks();
    }
    if (EngineRunning && !runningBefore) SelectTest(noTest);
    if (EngineRunning || runningBefore) {
        for (int n = 1; n <= 8; ++n) {
            setRailButtonCaptionColour(n, (InjectorMasks.onGas >> (n - 1) & 1) ? gasOnCaptionRed : QColor(Qt::black));
        }
    }
    WriteInjectorMasks();
}

// ---- the exit ----

void TDiagForm::PrepareForExit() {
    // Only a window that has been shown owes the controller anything.
    const bool controlling = InjCtrlTM->isActive();
    SelectTest(noTest);
    // The end of a test is written now: the timer's next tick would come too late.
    TestTMTimer();
    if (controlling) StopInjectorControl();
}

// ---- injection-time corrections ----

void TDiagForm::Coeff1CBChange(QObject* sender) {
    const int k = tagOf(sender);
    if (k < 0 || k > 7) return;
    if (CoeffLinks[k]->isChecked()) {
        // Every linked position takes the changed box's number.
        if (const std::optional<int> v = correctionOf(CoeffCombos[k]->currentText().toStdString())) {
            const QString text = QString::number(*v);
            for (int i = 0; i < 8; ++i) {
                if (CoeffLinks[i]->isChecked()) CoeffCombos[i]->setCurrentIndex(CoeffCombos[i]->findText(text));
            }
        }
    }
    // Read before the lock: a box without a number keeps its element as the
    // tree holds it.
    std::array<std::optional<int>, 8> values;
    for (int i = 0; i < 8; ++i) values[i] = correctionOf(CoeffCombos[i]->currentText().toStdString());
    if (!gDevice) return;
    cNotifyingTreeLock hold(*gDevice);
    storeCorrections(values, gDevice->config.injector.timeCompensation.value());
}

void TDiagForm::CoeffLink1CKMouseUp(QObject* sender) {
    const int k = tagOf(sender);
    if (k < 0 || k > 7) return;
    std::array<bool, 8> ticked;
    for (int i = 0; i < 8; ++i) ticked[i] = CoeffLinks[i]->isChecked();
    const std::optional<int> source = linkSource(ticked, k);
    if (!source) return;
    CoeffCombos[k]->setCurrentIndex(CoeffCombos[k]->findText(CoeffCombos[*source]->currentText()));
    // Position 1's box decides when it is linked.
    Coeff1CBChange(Coeff1CB);
}
