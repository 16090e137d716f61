// The rail section tests, the gas enable masks of the rail sections and the
// injection-time corrections of the positions.

#include <QTimer>

#include <algorithm>
#include <vector>

#include "app/common/App_calibration_runs.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "platform/Msw_translate.h"

namespace {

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
    // Only a rail section button makes the choice the user's.
    userTest_.reset();
    const int previous = SelectedTest;
    SelectedTest = test == previous ? noTest : test;
    showRailCaptions();
    // Nothing is made to blink: the red caption marks the test.
    BlinkTarget = nullptr;
    if (test != previous) {
        AnimTM->start();
    } else {
        AnimTM->stop();
    }
}

void TDiagForm::LambdaIMClick() { SelectTest(lambdaTest); }

void TDiagForm::showRailButton(int section, bool red, bool underTest) {
    setRailButtonCaptionColour(section, red ? gasOnCaptionRed : QColor(Qt::black));
    if (QToolButton* b = railButton(section)) b->setChecked(underTest);
}

void TDiagForm::showTestCaptions() {
    const int shown = SelectedTest != noTest ? SelectedTest : HeldTest;
    for (int n = 1; n <= 8; ++n) {
        const bool underTest = shown == firstSectionTest + n;
        showRailButton(n, underTest, underTest);
    }
}

void TDiagForm::showRailCaptions() {
    if (!EngineRunning) {
        showTestCaptions();
        return;
    }
    // Each section's gas; a test the controller keeps is shown on its own
    // button, pressed in, and a press of that one ends the test. The others
    // switch their gas as ever.
    for (int n = 1; n <= 8; ++n) {
        const bool underTest = HeldTest == firstSectionTest + n;
        showRailButton(n, underTest || (InjectorMasks.onGas >> (n - 1) & 1) != 0, underTest);
    }
}

void TDiagForm::endHeldTest(int section) {
    // The controller keeps a test nobody keeps going: the press ends it, and
    // the button stays marked until the end is in.
    if (gDevice) refused_.erase(&gDevice->diagn.tests);
    userTest_ = sDiagCommand{eDiagCommand::endInjectorTest, section};
    RequestedTest = static_cast<unsigned char>(HeldTest);
}

void TDiagForm::Lpg1BtnClick(QObject* sender) {
    const int section = tagOf(sender);
    if (section < 1 || section > 8) return;
    // Right after a connection began the engine may run though no value
    // says so yet: a test sent then would run on a running engine.
    if (LiveValuesStale) {
        sayPressWaits(section);
        return;
    }
    const bool holdsThisTest = SelectedTest == noTest && HeldTest == firstSectionTest + section;
    // One rule for the engine running, the captions' own: at the threshold
    // the engine stands, a press chooses a test and the captions show tests.
    if (!EngineRunning) {
        if (gDevice) refused_.erase(&gDevice->diagn.tests);
        if (holdsThisTest) {
            endHeldTest(section);
            return;
        }
        // Another section's test: the controller first hears the end of
        // the one it holds.
        if (SelectedTest == noTest && HeldTest != noTest) RequestedTest = static_cast<unsigned char>(HeldTest);
        const int before = SelectedTest;
        SelectTest(firstSectionTest + section);
        // The same button again ends its test.
        userTest_ = SelectedTest == noTest ? sDiagCommand{eDiagCommand::endInjectorTest, before - firstSectionTest}
                                           : sDiagCommand{eDiagCommand::injectorTest, section};
    } else if (holdsThisTest) {
        // On a running engine at once: the tick would end it as its own.
        endHeldTest(section);
        testEndWaitTicks_ = 0;
        writeTestStep(false);
    } else {
        ToggleGasSection(section - 1);
    }
}

void TDiagForm::TestTMTimer() { writeTestStep(false); }

void TDiagForm::writeTestStep(bool atExit) {
    // The selected code is the controller's keep-alive for its test; without
    // a live connection nothing waits in the tree for the next controller.
    if (!gDevice || !deviceIsConnected()) return;
    cVariable<unsigned char>& tests = gDevice->diagn.tests;
    // A refused code is not sent again until the user chooses anew.
    if (!atExit && !tickMayWrite(tests)) return;
    const sTestsStep step = nextTestsValue(SelectedTest, RequestedTest);
    if (!step.request) return;
    RequestedTest = step.value;
    const bool users = userTest_.has_value() && !atExit;
    {
        cNotifyingTreeLock hold(*gDevice);
        *tests.value() = step.value;
        tests.setWriteRequest(1);
        if (users) {
            // The user's choice is heard of up to its own code; the
            // keep-alive after it is the window's.
            askForUser(tests, *userTest_);
            if (step.value == static_cast<unsigned char>(SelectedTest)) userTest_.reset();
        } else {
            askForTick(tests, std::to_string(step.value));
        }
    }
    if (users) takeWriteOutcomes();
}

void TDiagForm::requestTestRead() {
    if (!gDevice || !deviceIsConnected()) return;
    cNotifyingTreeLock hold(*gDevice);
    gDevice->diagn.tests.setReadRequest(1);
}

void TDiagForm::takeControllersTest() {
    if (!gDevice) return;
    gDevice->lock();
    const unsigned char held = *gDevice->diagn.tests.value();
    gDevice->unlock();
    // What the window asks for goes on. A test the controller keeps is
    // shown; the user's press ends it, or the engine running.
    if (SelectedTest != noTest) return;
    HeldTest = sectionOfTest(held) != 0 ? held : noTest;
    showRailCaptions();
}

void TDiagForm::followControllersTest() {
    userTest_.reset();
    SelectedTest = noTest;
    takeControllersTest();
    // The tree shows what the controller was last known to hold: its own
    // answer says what it holds now.
    requestTestRead();
}

void TDiagForm::endTestOnRunningEngine() {
    const int running = SelectedTest != noTest ? SelectedTest : HeldTest;
    if (running == noTest || !gDevice) return;
    cVariable<unsigned char>& tests = gDevice->diagn.tests;
    if (SelectedTest == noTest) {
        // The answer to the last end is not in yet.
        if (outcomes_.waitsFor(&tests)) return;
        // One the controller refused to end is asked again now and then,
        // never on every tick: once it takes writes again the test ends,
        // and until then each refusal is said once.
        if (refused_.count(&tests) != 0 && ++testEndWaitTicks_ < testEndRetryTicks) return;
    }
    testEndWaitTicks_ = 0;
    // Chosen but never sent: nothing to end on the controller.
    const bool sent = RequestedTest != noTest || HeldTest != noTest;
    SelectTest(noTest);
    if (!sent) return;
    // A held test stays on its button until the end is in.
    RequestedTest = static_cast<unsigned char>(running);
    if (const int section = sectionOfTest(running)) {
        userTest_ = sDiagCommand{eDiagCommand::endTestEngineRuns, section};
        refused_.erase(&gDevice->diagn.tests);
    }
    writeTestStep(false);
}

void TDiagForm::sayPressWaits(int section) {
    outcomes_.sayAboutState(i18n::_("Nothing was sent for gas injector %1: the engine's state is not known yet. "
                                    "Press again in a moment.")
                                .arg(section)
                                .toStdString());
    WriteOutcomeLL->setText(QString::fromStdString(outcomes_.text()));
}

// ---- gas enable masks ----

void TDiagForm::ReadEngineState() {
    // Known again once this connection's live values are in, or a replay's.
    if (LiveValuesStale && (FreshLiveValues || (!deviceIsConnected() && visDaemonIsLive()))) {
        LiveValuesStale = false;
        // A press that waited for this may be made again: the line goes.
        if (outcomes_.unsayAboutState()) WriteOutcomeLL->setText(QString::fromStdString(outcomes_.text()));
    }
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
    // New values are due: a refusal of the old ones no longer holds.
    if (gDevice) {
        refused_.erase(&gDevice->config.injector.enableMaskOnGas);
        refused_.erase(&gDevice->config.injector.enableMaskOnPet);
    }
}

void TDiagForm::WriteInjectorMasks() { writeInjectorMasks(std::nullopt, false); }

void TDiagForm::writeInjectorMasks(const std::optional<sDiagCommand>& userGas, bool overUsersAsk) {
    // A running calibration moves the engine between fuels through these
    // nodes; and nothing waits in the tree for a later connection. Until
    // the engine's state is known, neither default is known to fit: a
    // running engine's gas is not switched off by a guess.
    if (!gDevice || !deviceIsConnected() || calibrationRuns() || LiveValuesStale) return;
    {
        cNotifyingTreeLock hold(*gDevice);
        auto write = [this, overUsersAsk](cVariable<unsigned char>& node, int mask) {
            if (!overUsersAsk && !tickMayWrite(node)) return;
            *node.value() = static_cast<unsigned char>(mask & 0xFF);
            node.setWriteRequest(1);
            askForTick(node);
        };
        cVariable<unsigned char>& onGas = gDevice->config.injector.enableMaskOnGas;
        write(gDevice->config.injector.enableMaskOnPet, InjectorMasks.onPet);
        if (userGas) {
            *onGas.value() = static_cast<unsigned char>(InjectorMasks.onGas & 0xFF);
            onGas.setWriteRequest(1);
            askForUser(onGas, *userGas);
        } else {
            write(onGas, InjectorMasks.onGas);
        }
    }
    if (userGas) takeWriteOutcomes();
}

void TDiagForm::ToggleGasSection(int bit) {
    InjectorMasks.onGas ^= 1 << bit;
    const bool on = (InjectorMasks.onGas >> bit & 1) != 0;
    writeInjectorMasks(sDiagCommand{on ? eDiagCommand::gasInjectorOn : eDiagCommand::gasInjectorOff, bit + 1}, false);
    // The caption follows at once; a refusal or a loss brings back the
    // controller's masks.
    showRailCaptions();
}

void TDiagForm::StartInjectorControl() {
    InjCtrlTM->start();
    ReadEngineState();
    if (calibrationRuns()) return;
    ResetInjectorMasks();
    writeInjectorMasks(std::nullopt, true);
}

void TDiagForm::StopInjectorControl() {
    InjCtrlTM->stop();
    ReadEngineState();
    if (calibrationRuns()) return;
    ResetInjectorMasks();
    writeInjectorMasks(std::nullopt, true);
}

void TDiagForm::InjCtrlTMTimer() { InjectorControlTick(); }

void TDiagForm::InjectorControlTick() {
    const unsigned fuelBefore = CurrentFuel;
    const int runningBefore = EngineRunning;
    ReadEngineState();
    // While a calibration owns the masks the window's own pair stays at the
    // defaults, so that no flip from before comes back when it ends.
    if (CurrentFuel != fuelBefore || EngineRunning != runningBefore || calibrationRuns()) {
        ResetInjectorMasks();
    }
    if (EngineRunning) {
        // The engine starting is a new reason to end a test the controller
        // refused to end before: at once, not at the next slow retry.
        if (!runningBefore && gDevice) {
            refused_.erase(&gDevice->diagn.tests);
            testEndWaitTicks_ = 0;
        }
        endTestOnRunningEngine();
    }
    if (EngineRunning || runningBefore) showRailCaptions();
    WriteInjectorMasks();
}

// ---- the exit ----

void TDiagForm::PrepareForExit() {
    // Only a window that has been shown owes the controller anything.
    const bool controlling = InjCtrlTM->isActive();
    if (gDevice) {
        gDevice->lock();
        testBeforeExit_ = *gDevice->diagn.tests.value();
        gDevice->unlock();
    }
    // A test the controller keeps and nobody keeps going (its end refused
    // before) is asked to end once more.
    if (SelectedTest == noTest && HeldTest != noTest) RequestedTest = static_cast<unsigned char>(HeldTest);
    SelectTest(noTest);
    // The end of a test is written now: the timer's next tick would come too late.
    writeTestStep(true);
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
    {
        cNotifyingTreeLock hold(*gDevice);
        auto& corrections = gDevice->config.injector.timeCompensation;
        signed char* elements = corrections.value();
        const std::vector<signed char> before(elements, elements + 8);
        storeCorrections(values, elements);
        if (!std::equal(before.begin(), before.end(), elements)) askForUser(corrections, {eDiagCommand::corrections});
    }
    takeWriteOutcomes();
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
