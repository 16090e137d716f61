// What became of the diagnostics window's writes: the user's commands said
// on WriteOutcomeLL, and the nodes of its own ticks that the controller
// refused, which the ticks then leave alone.

#include <cstdlib>

#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "platform/Msw_translate.h"

void TDiagForm::askForUser(cElement& node, const sDiagCommand& command) {
    // The user asks again: a refusal of before no longer holds the node.
    refused_.erase(&node);
    if (!gWriteLedger) return;
    const cWriteLedger::tTicket ticket =
        gWriteLedger->ask(this, {&node}, diagCommandName(command), std::string(), controllerAnswers());
    // The window ends a test on a running engine on its own, and asks again
    // while the controller refuses: its line tells of it, and the program's
    // close says whether the controller still runs the test.
    if (command.command == eDiagCommand::endTestEngineRuns) gWriteLedger->leaveOutOfClose(ticket);
    outcomes_.asked(ticket, command, &node);
}

void TDiagForm::askForTick(cElement& node, const std::string& value) {
    // A node the firmware lacks never goes out: nothing to hear of.
    if (!gWriteLedger || !node.isPresent()) return;
    // The window's own writes, not the user's: the program's close names
    // none of them.
    gWriteLedger->leaveOutOfClose(&tickAsker_);
    gWriteLedger->ask(&tickAsker_, {&node}, node.getPath(), value, controllerAnswers());
}

bool TDiagForm::tickMayWrite(const cElement& node) const {
    return refused_.count(&node) == 0 && !outcomes_.waitsFor(&node);
}

void TDiagForm::takeWriteOutcomes() {
    if (!gWriteLedger || !gDevice) return;
    for (const sAskedWrite& a : gWriteLedger->takeSettled(&tickAsker_)) {
        if (a.outcome == eAskedOutcome::refused) tickWriteRefused(a);
    }
    const bool unsettledLeft = gWriteLedger->hasUnsettled(this);
    const std::vector<sDiagSettled> settled = outcomes_.take(gWriteLedger->takeSettled(this), unsettledLeft);
    if (settled.empty()) return;
    for (const sDiagSettled& s : settled) actOn(s);
    WriteOutcomeLL->setText(QString::fromStdString(outcomes_.text()));
}

void TDiagForm::tickWriteRefused(const sAskedWrite& ask) {
    cInjector& injector = gDevice->config.injector;
    for (const cElement* leaf : ask.leaves) {
        // A press made since this tick's write was asked, and not sent yet,
        // is the user's newer word on the test: the older refusal neither
        // drops it nor holds the node from it. Its own outcome is said.
        if (leaf == &gDevice->diagn.tests && userTest_) continue;
        refused_.insert(leaf);
        if (leaf == &injector.enableMaskOnGas || leaf == &injector.enableMaskOnPet) takeControllersMasks();
        if (leaf == &gDevice->diagn.tests) testTickRefused(ask.value);
    }
}

void TDiagForm::testTickRefused(const std::string& asked) {
    const int code = std::atoi(asked.c_str());
    followControllersTest();
    // A repeat of a running test, or the end of one (the controller keeps
    // the test it holds): either way the user hears of it, and the buttons
    // show what the controller holds.
    const bool repeat = code != noTest;
    const int section = sectionOfTest(repeat ? code : HeldTest);
    if (section == 0) return;
    const sDiagCommand command{repeat ? eDiagCommand::keepTestAlive : eDiagCommand::endInjectorTest, section};
    outcomes_.say(command, diagOutcomeText(command, eAskedOutcome::refused, eNotWrittenCause::none));
    WriteOutcomeLL->setText(QString::fromStdString(outcomes_.text()));
}

void TDiagForm::actOn(const sDiagSettled& s) {
    const bool refused = s.outcome == eAskedOutcome::refused;
    const bool written = s.outcome == eAskedOutcome::written;
    switch (s.command.command) {
    case eDiagCommand::gasInjectorOn:
    case eDiagCommand::gasInjectorOff:
        if (refused) refused_.insert(&gDevice->config.injector.enableMaskOnGas);
        if (!written) takeControllersMasks();
        break;
    case eDiagCommand::injectorTest:
    case eDiagCommand::endInjectorTest:
    case eDiagCommand::keepTestAlive:
    case eDiagCommand::endTestEngineRuns:
        if (refused) refused_.insert(&gDevice->diagn.tests);
        if (!written) {
            followControllersTest();
        } else {
            // The controller took the window's code: what it held before is gone.
            HeldTest = noTest;
            showRailCaptions();
        }
        break;
    case eDiagCommand::deleteErrors:
        if (s.cause == eNotWrittenCause::answerLost) noteEraseAnswerLost();
        if (written) {
            ErrorEraseWritten();
        } else if (refused || controllerOnLine()) {
            // The list the controller keeps, as last read.
            ShowErrorCodes();
        } else {
            ClearErrorList();
        }
        break;
    case eDiagCommand::terminalMode:
        // The controller did not enter that mode: connections may go on.
        if (refused || s.cause == eNotWrittenCause::lineLost) TerminalMode = false;
        break;
    case eDiagCommand::corrections:
        if (!written) showCorrections();
        break;
    case eDiagCommand::reset:
    case eDiagCommand::fuelSwitch:
        break;
    }
}

void TDiagForm::takeControllersMasks() {
    cInjector& injector = gDevice->config.injector;
    gDevice->lock();
    // After a refusal (or a loss) the tree holds the controller's values again.
    InjectorMasks.onGas = *injector.enableMaskOnGas.value();
    InjectorMasks.onPet = *injector.enableMaskOnPet.value();
    gDevice->unlock();
    if (EngineRunning) showRailCaptions();
}

void TDiagForm::noteEraseAnswerLost() {
    gDevice->lock();
    eraseAnswerLostOn_ = *gDevice->controller.serialNo.value();
    gDevice->unlock();
}

void TDiagForm::sayEraseReadBack() {
    if (!eraseAnswerLostOn_) return;
    gDevice->lock();
    const unsigned serialNo = *gDevice->controller.serialNo.value();
    gDevice->unlock();
    const bool sameController = serialNo == *eraseAnswerLostOn_;
    eraseAnswerLostOn_.reset();
    // Another controller's list says nothing of the lost erase.
    if (!sameController) return;
    const bool empty = ErrorGridCell(0, 1).isEmpty();
    const QString name = QString::fromStdString(diagCommandName({eDiagCommand::deleteErrors}));
    const QString text =
        empty ? i18n::_("The answer to \"%1\" was lost; the controller's list read since is empty: its errors were "
                        "deleted.")
                    .arg(name)
              : i18n::_("The answer to \"%1\" was lost; the controller's list read since holds errors: they were "
                        "kept or came back.")
                    .arg(name);
    outcomes_.say({eDiagCommand::deleteErrors}, text.toStdString());
    WriteOutcomeLL->setText(QString::fromStdString(outcomes_.text()));
}

sTestAtEnd TDiagForm::testAtClose() const {
    if (!gDevice) return {};
    cVariable<unsigned char>& tests = gDevice->diagn.tests;
    gDevice->lock();
    const int inTree = *tests.value();
    gDevice->unlock();
    // What became of the last write of the code. Taken, the tree holds what
    // the controller holds. Refused, never sent or cut off, the controller
    // kept what it ran before the end was written (a refusal or a lost
    // phase leaves the tree with that, a write never sent does not).
    const std::optional<sAskedWrite> last = gWriteLedger ? gWriteLedger->lastAskOf(&tests) : std::nullopt;
    const bool written = !last || last->outcome == eAskedOutcome::written;
    const bool unknown =
        last && last->outcome == eAskedOutcome::notWritten && last->cause == eNotWrittenCause::answerLost;
    const int held = written ? inTree : testBeforeExit_.value_or(inTree);
    if (sectionOfTest(held) == 0 && held != lambdaTest) return {};
    return {held, !unknown};
}
