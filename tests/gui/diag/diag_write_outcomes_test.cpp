// What became of the diagnostics window's writes for the user, against an
// emulated controller that refuses them or loses the line: each is named on
// the window's outcome line, the buttons and the error list show what the
// controller holds, and the window's own ticks never send a refused value
// again until the user asks again.

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Gui_main.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_errorlog.h"
#include "controller_emulator_reactions.h"
#include "diag_fixture.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "gui/display/Gui_display.h"

using namespace diag_test;

namespace {

// Node paths as the emulator names them: refuse() turns writes to one away, writesOf() counts
// them, and emu->get() reads the value held. In the gas mask, bit n-1 belongs to gas injector n,
// so 0xFF has them all on and 0xFD has only injector 2 off.
constexpr const char* outcomeMaskOnGas = "config.injector.enableMaskOnGas";
constexpr const char* outcomeMaskOnPet = "config.injector.enableMaskOnPet";
// Reads 255 in the emulator while no test runs, and 13 while the test of gas injector 3 does.
constexpr const char* outcomeTests = "diagn.tests";
constexpr const char* outcomeErase = "diagn.logEraseRequest";
constexpr const char* outcomeCommand = "controller.command";
// One byte shared by several requests, so a plain count of its writes cannot tell the user's fuel
// switch from the window's own capture; controlWritesWithBit() separates them.
constexpr const char* outcomeControl = "controller.control";

// Puts a refusal or a lost line into the connected emulator, works the window's buttons, and
// compares three things: the text of the outcome line, what the window shows, and the writes in
// the emulator's request record. The record runs on until clearRequests(), so a test either clears
// it before the click or compares with a count taken earlier.
class DiagWriteOutcomes : public DiagConnectedTest {
protected:
    // Can hold several messages separated by newlines, the newest last, so a comparison of the
    // whole text only works after the line was cleared or while it is known to be empty.
    static std::string outcomeLine() { return DiagForm->WriteOutcomeLL->text().toStdString(); }
    // The line says text, in one of its lines.
    static bool lineSays(const std::string& text) {
        // Gives up after 15 seconds and returns false. Callers that drop the result compare the
        // exact text afterwards, so a message that never came still fails there.
        return pumpEventsUntil([&] { return outcomeLine().find(text) != std::string::npos; }, 15000);
    }
    // Acts on the emulator of the current connection, so it has to follow connectTo(), and it must
    // come before the click whose write is to be turned away.
    void refuse(const char* path) { controllerReactions(*emu).refuseWritesTo(path); }

    // The window's three ticks that write (masks, test code, capture), n
    // times, each with the writes it brought done; its own timers run on
    // meanwhile.
    void runTicks(int n) {
        // The ticks are called directly so that at least n rounds happen however slow the machine
        // is. As the window's own timers add rounds of their own, tests put bounds on repeated
        // writes and expect exact counts only where a value may go out once.
        for (int i = 0; i < n; ++i) {
            DiagForm->InjectorControlTick();
            DiagForm->TestTMTimer();
            DiagForm->CaptInjTMTimer();
            EXPECT_TRUE(waitIdle());
        }
    }

    // Counts since the last clearRequests(), refused writes included, which is how the tests see a
    // value being sent again.
    std::size_t writesOf(const char* path) const { return writesTo(*emu, path).size(); }
    // The writes of controller.control with bit (0 the fuel switch, 2 the capture).
    std::size_t controlWritesWithBit(int bit) const {
        std::size_t n = 0;
        // The shift binds tighter than the mask: a byte of 5 counts for bit 2, as 5 >> 2 is 1, but
        // not for bit 1, as 5 >> 1 is 2 and its lowest bit is 0. A write without data would throw
        // in at(0) and not pass as a zero.
        for (const auto& bytes : writtenBytes(outcomeControl)) n += (bytes.at(0) >> bit & 1) ? 1 : 0;
        return n;
    }

    static std::vector<QString> errorRows() {
        std::vector<QString> out;
        // Reads column 0 from row 1 down and stops at the first empty cell or at the end of the
        // grid, so an error below a gap would not be returned.
        for (int r = 1; r < TDiagForm::errorGridRows && !DiagForm->ErrorGridCell(0, r).isEmpty(); ++r) {
            out.push_back(DiagForm->ErrorGridCell(0, r));
        }
        return out;
    }
};

}  // namespace

// Refuses only the gas mask. The petrol mask, written by the same ticks, serves as the control:
// its steady writes show that the ticks were working while the gas mask stayed back.
TEST_F(DiagWriteOutcomes, ARefusedGasInjectorIsNamedShowsTheControllersMaskAndGoesOutOnlyWhenAskedAgain) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, true); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    // Declared outside the step because they are checked after it; inside they are assigned, not
    // added to, so a step run again would not mix two counts.
    std::size_t gasWrites = 0, petWrites = 0;
    ASSERT_TRUE(withoutNewPass([&] {
        refuse(outcomeMaskOnGas);
        DiagForm->WriteOutcomeLL->clear();
        // Drops the writes from before the click, which would otherwise count as attempts to send
        // the refused mask.
        emu->clearRequests();
        DiagForm->Lpg1Btn->click();
        lineSays("gas injector 1");
        runTicks(8);
        // Taken before the step ends, so that nothing sent later can enter the count.
        gasWrites = writesOf(outcomeMaskOnGas);
        petWrites = writesOf(outcomeMaskOnPet);
    }));
    EXPECT_EQ(outcomeLine(), "The controller refused to switch gas injector 1 off.");
    // One write shows that the click did reach the controller; at most two in eight rounds shows
    // that the refused mask does not go out with each tick.
    EXPECT_GE(gasWrites, 1u);
    EXPECT_LE(gasWrites, 2u) << trafficDump(*emu);
    // The petrol mask, taken, goes on with every tick.
    EXPECT_GE(petWrites, 6u) << trafficDump(*emu);
    // Taken, the click would have cleared bit 0 and left 0xFE. The window's own mask and the red
    // caption must go back to the controller's value and not keep the one the user asked for.
    EXPECT_EQ(emu->get(outcomeMaskOnGas), 0xFF);
    EXPECT_EQ(DiagForm->InjectorMasks.onGas & 1, 1);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);

    // Asked again: sent once more, refused again, and still named.
    const std::size_t before = writesOf(outcomeMaskOnGas);
    DiagForm->WriteOutcomeLL->clear();
    DiagForm->Lpg1Btn->click();
    ASSERT_TRUE(lineSays("gas injector 1 off"));
    runTicks(4);
    EXPECT_EQ(writesOf(outcomeMaskOnGas), before + 1) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);
}

// The counterpart without a refusal: the mask changes, the caption follows, and no message
// appears, so the outcome line is not simply written on every click.
TEST_F(DiagWriteOutcomes, AGasInjectorTheControllerTakesLeavesTheLineSilent) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, true); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    DiagForm->Lpg2Btn->click();
    // 0xFF without bit 1 is 0xFD, injector 2 off. The ticks come only after the controller holds
    // it, to show that they do not write the old mask back.
    ASSERT_TRUE(pumpEventsUntil([&] { return emu->get(outcomeMaskOnGas) == 0xFD; }, 10000)) << trafficDump(*emu);
    runTicks(3);
    EXPECT_EQ(emu->get(outcomeMaskOnGas), 0xFD);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(2), QColor(Qt::black));
    EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);
    EXPECT_EQ(outcomeLine(), "");
}

// Here the gas button starts a test instead of switching an injector. A running test is kept alive
// by repeated writes, so a refused one must also stop those repeats, or the controller would be
// asked again with each tick.
TEST_F(DiagWriteOutcomes, ARefusedInjectorTestIsNamedShowsNoTestAndIsNotKeptAlive) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, false); }));
    ASSERT_TRUE(shownOnEngine());
    // Checked first because the same button switches the injector in the tests with the engine
    // running; at that speed no test code would go out and the counts below would mean nothing.
    ASSERT_LT(DiagForm->CurrentRpm, DiagForm->RpmThreshold);
    std::size_t writes = 0;
    ASSERT_TRUE(withoutNewPass([&] {
        refuse(outcomeTests);
        DiagForm->WriteOutcomeLL->clear();
        emu->clearRequests();
        DiagForm->Lpg3Btn->click();
        lineSays("test of gas injector 3");
        // Well beyond the controller's keep-alive of a test.
        runTicks(8);
        writes = writesOf(outcomeTests);
    }));
    EXPECT_EQ(outcomeLine(), "The controller refused the test of gas injector 3.");
    EXPECT_GE(writes, 1u);
    EXPECT_LE(writes, 2u) << trafficDump(*emu);
    // The controller still holds its no-test value, and the window has to agree with it: no test
    // selected and no caption coloured.
    EXPECT_EQ(emu->get(outcomeTests), 255);
    EXPECT_EQ(DiagForm->SelectedTest, noTest);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(DiagForm->railButtonCaptionColour(n), QColor(Qt::black)) << n;

    // Taken again: the test runs, is kept alive, and the line lets it go.
    controllerReactions(*emu).allowWritesTo(outcomeTests);
    // The refusal must not block the button for good: once writes are allowed, a new click alone
    // has to start the test.
    DiagForm->Lpg3Btn->click();
    runTicks(3);
    EXPECT_EQ(emu->get(outcomeTests), 13);
    EXPECT_EQ(DiagForm->SelectedTest, 13);
    // Nothing clears the line here by hand; the window has to empty it by itself once the test was
    // taken, within five seconds.
    ASSERT_TRUE(pumpEventsUntil([] { return outcomeLine().empty(); }, 5000)) << outcomeLine();
}

// A refused erase must not leave the window waiting for an emptied list. The check has to end with
// both errors still shown and the state text back at "errors loaded".
TEST_F(DiagWriteOutcomes, ARefusedEraseEndsTheCheckWithTheListTheControllerKeeps) {
    // Given as 12 before 7, so the later comparison also shows that the list keeps the
    // controller's order and is not sorted.
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.attach<cErrorLogRecorder>().setErrors({12, 7}); }));
    ASSERT_TRUE(showAndReadErrorList());
    ASSERT_EQ(errorRows().size(), 2u);
    std::size_t writes = 0;
    ASSERT_TRUE(withoutNewPass([&] {
        refuse(outcomeErase);
        DiagForm->WriteOutcomeLL->clear();
        emu->clearRequests();
        // The click asks for confirmation, so the answer has to be ready before it; without a Yes
        // no erase would go out at all.
        answers = {mrYes};
        DiagForm->EraseErrorCodesBtn->click();
        lineSays("delete its errors");
        runTicks(4);
        writes = writesOf(outcomeErase);
    }));
    EXPECT_EQ(outcomeLine(), "The controller refused to delete its errors: they are kept.");
    EXPECT_EQ(writes, 1u) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("errors loaded"));
    EXPECT_EQ(errorRows(), (std::vector<QString>{QStringLiteral("12"), QStringLiteral("7")}));
    // The emulator's own count of erasures tells an erase that was refused from one that was
    // carried out and followed by the same errors coming back.
    EXPECT_EQ(emu->attached<cErrorLogRecorder>()->erasures(), 0);
}

// The good case of the erase: the emptied grid and the text "no errors" are the whole answer to
// the user, and the outcome line stays empty.
TEST_F(DiagWriteOutcomes, AnEraseTakenReadsTheListAgainAndSaysNothing) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.attach<cErrorLogRecorder>().setErrors({30}); }));
    ASSERT_TRUE(showAndReadErrorList());
    ASSERT_EQ(errorRows().size(), 1u);
    ASSERT_TRUE(giveCommand(
        [&] {
            answers = {mrYes};
            DiagForm->EraseErrorCodesBtn->click();
        },
        [] { return DiagForm->EcuErrorsLL->text() == QStringLiteral("no errors"); }));
    EXPECT_TRUE(errorRows().empty());
    EXPECT_EQ(outcomeLine(), "");
}

// Follows the outcome line through two stages. First the answer is missing and the result is
// called unknown; after the reconnection the list read anew still holds the error, and the message
// changes to say so.
TEST_F(DiagWriteOutcomes, AnEraseDroppedWithTheLineIsSaidUnknownUntilTheListReadAgainShowsItKept) {
    // Hidden, the window writes nothing of its own: the erase is the first
    // write the line loses.
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.attach<cErrorLogRecorder>().setErrors({30}); }));
    // Needed as a start: the list is already loaded without the window being shown, so the erase
    // has an entry to leave behind.
    ASSERT_EQ(errorRows().size(), 1u);
    emu->clearRequests();
    // Set right before the click, so that no earlier write can use up the fault.
    emu->injectDrop(3, true);
    answers = {mrYes};
    DiagForm->EraseErrorCodesBtn->click();
    // The program sees the erase go out and no answer come: it cannot tell
    // a plug pulled before the controller got it from one pulled after.
    ASSERT_TRUE(lineSays("It is not known whether")) << trafficDump(*emu);
    EXPECT_EQ(outcomeLine(),
              "It is not known whether the controller deleted its errors: the connection was lost before it answered.");
    // The controller is read again: its list, and the line stays.
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            // The error text alone may hold from before the click, so the wait also asks that the
            // fault was used up and the daemon is ready again. The pointer is tested first because
            // there may be no daemon while the connection is rebuilt.
            return emu->pendingFaults() == 0 && gDevDaemon && gDevDaemon->isReady() &&
                   DiagForm->EcuErrorsLL->text() == QStringLiteral("errors loaded");
        },
        30000))
        << DiagForm->EcuErrorsLL->text().toStdString();
    EXPECT_EQ(errorRows(), std::vector<QString>{QStringLiteral("30")});
    EXPECT_EQ(emu->attached<cErrorLogRecorder>()->erasures(), 0);
    // Error 30 is back in the list, which rules out a lasting erase but not an erase followed by
    // the same error, hence the careful wording.
    EXPECT_EQ(outcomeLine(),
              "The answer to \"Delete errors\" was lost; the controller's list read since holds errors: they were "
              "kept or came back.");
}

// Runs each command on a connection of its own with the same steps: refuse the node, give the
// command, let the ticks run, then count. A command must go out exactly once, as one repeated by a
// tick would act later without the user asking.
TEST_F(DiagWriteOutcomes, RefusedCommandsAreNamedAndSentOnce) {
    struct Case {
        const char* name;
        // The path to refuse and count. It is a C string, so the comparisons below wrap it in
        // std::string; comparing the pointers would compare addresses and not text.
        const char* node;
        std::function<void()> give;
        const char* line;
        // What the controller holds afterwards, as the window shows it.
        std::function<void(cControllerEmulator&)> check;
    } cases[] = {
        {"reset", outcomeCommand, [] { DiagForm->ResetEcuBtn->click(); },
         "The controller refused the reset: it was not restarted.",
         [](cControllerEmulator& e) { EXPECT_EQ(controllerReactions(e).resets(), 0); }},
        {"terminal mode", outcomeCommand,
         [this] {
             answers = {mrYes};
             // Calls the handler and not the button's click, because the button is not shown while
             // terminal mode is off. The Yes has to be set first, as the handler asks for it.
             DiagForm->TerminalBtnClick();
         },
         "The controller refused to enter its terminal mode.",
         [](cControllerEmulator&) { EXPECT_FALSE(DiagForm->IsTerminalMode()); }},
        {"fuel switch", outcomeControl, [] { DiagForm->ConsoleBtn->click(); },
         "The controller refused to switch the fuel (Gas / Petrol): it stays on its fuel.",
         [](cControllerEmulator& e) { EXPECT_EQ(e.get("display.currFuel"), 3); }},
        {"fuel switch by F12", outcomeControl, [] { QTest::keyClick(DiagForm, Qt::Key_F12); },
         "The controller refused to switch the fuel (Gas / Petrol): it stays on its fuel.",
         [](cControllerEmulator& e) { EXPECT_EQ(e.get("display.currFuel"), 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.set("display.currFuel", 3); }));
        ASSERT_TRUE(showAndReadErrorList());
        std::size_t writes = 0, captures = 0;
        ASSERT_TRUE(withoutNewPass([&] {
            refuse(c.node);
            DiagForm->WriteOutcomeLL->clear();
            emu->clearRequests();
            c.give();
            lineSays(c.line);
            runTicks(4);
            // For the fuel switch only writes with bit 0 count, since the capture request goes to
            // the same node and would raise the total.
            writes = c.node == std::string(outcomeControl) ? controlWritesWithBit(0) : writesOf(c.node);
            captures = controlWritesWithBit(2);
        }));
        // The newest line; those of the commands before stay on show.
        const std::string line = outcomeLine();
        // Cuts out the text after the last newline: in "a\nb" rfind gives 1 and substr(2) is "b".
        // With a single message rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
        // text.
        EXPECT_EQ(line.substr(line.rfind('\n') + 1), c.line) << line;
        EXPECT_EQ(writes, 1u) << trafficDump(*emu);
        // The capture request the controller refuses with the fuel switch goes out once.
        if (c.node == std::string(outcomeControl)) {
            EXPECT_LE(captures, 1u) << trafficDump(*emu);
        }
        c.check(*emu);
        // Closed so that the next round shows the window afresh on its new connection.
        DiagForm->Close();
    }
}

// The capture is the window's own request, made when it is shown. A refusal must neither be
// repeated by the ticks nor be reported to a user who asked for nothing.
TEST_F(DiagWriteOutcomes, ARefusedCaptureGoesOutOnceUntilTheWindowIsShownAgainAndIsNotTheUsers) {
    ASSERT_TRUE(connectTo(1220000));
    // Has to come before the window is shown, because showing it is what brings the first capture
    // request.
    refuse(outcomeControl);
    ASSERT_TRUE(showAndReadErrorList());
    runTicks(5);
    EXPECT_EQ(controlWritesWithBit(2), 1u) << trafficDump(*emu);
    EXPECT_EQ(outcomeLine(), "");
    DiagForm->Close();
    ASSERT_TRUE(showAndReadErrorList());
    runTicks(5);
    // The record was not cleared in between: one write from the first showing plus one from the
    // second makes two, although ten rounds of ticks ran.
    EXPECT_EQ(controlWritesWithBit(2), 2u) << trafficDump(*emu);
}

// The other workspaces have a fuel button and an outcome line too. Each is pressed by mouse, and
// two also by F12, against the same refusal, and must send the switch once and leave the fuel at
// 3.
TEST_F(DiagWriteOutcomes, TheFuelSwitchOfEveryWorkspaceSaysWhatTheControllerDid) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.set("display.currFuel", 3); }));
    refuse(outcomeControl);
    const std::string refused = "The controller refused \"Gas / Petrol\": it keeps its own value.";
    struct Case {
        const char* name;
        TForm* window;
        QLabel* line;
        std::function<void()> press;
    } cases[] = {
        {"visualisation", DisplayForm, DisplayForm->WriteOutcomeLL, [] { DisplayForm->ConsoleBtn->click(); }},
        {"visualisation by F12", DisplayForm, DisplayForm->WriteOutcomeLL,
         [] { QTest::keyClick(DisplayForm, Qt::Key_F12); }},
        {"configuration", ConfigForm, ConfigForm->WriteOutcomeLL, [] { ConfigForm->ConsoleBtn->click(); }},
        {"calibration", CalibForm, CalibForm->WriteOutcomeLL, [] { CalibForm->ConsoleBtn->click(); }},
        {"calibration by F12", CalibForm, CalibForm->WriteOutcomeLL, [] { QTest::keyClick(CalibForm, Qt::Key_F12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->Show();
        std::size_t writes = 0;
        ASSERT_TRUE(withoutNewPass([&] {
            // The message is the same for each case and two windows appear twice, so text left
            // from an earlier case would end the wait below at once.
            c.line->clear();
            emu->clearRequests();
            // An ASSERT in here leaves only the lambda, not the test; the comparisons after the
            // step still run and fail on an empty line or a wrong count.
            ASSERT_TRUE(ready());
            c.press();
            ASSERT_TRUE(pumpEventsUntil([&] { return !c.line->text().isEmpty(); }, 15000));
            ASSERT_TRUE(waitIdle());
            writes = controlWritesWithBit(0);
        }));
        EXPECT_EQ(c.line->text().toStdString(), refused);
        EXPECT_EQ(writes, 1u) << trafficDump(*emu);
        EXPECT_EQ(emu->get("display.currFuel"), 3);
        c.window->hide();
    }
}

// The user picks 5 where the controller holds 3. After the refusal the box must show 3 again, so
// that it does not offer a correction the controller never took.
TEST_F(DiagWriteOutcomes, RefusedCorrectionsAreNamedAndTheBoxesShowTheControllersValues) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        e.set("config.engine.cylCount", 4);
        // The index counts from zero, so [2] is the value behind the third box, Coeff3CB.
        e.set("config.injector.timeCompensation[2]", 3);
    }));
    ASSERT_TRUE(showAndReadErrorList());
    QComboBox* box = DiagForm->Coeff3CB;
    ASSERT_EQ(box->currentText(), QStringLiteral("3"));
    std::size_t writes = 0;
    ASSERT_TRUE(withoutNewPass([&] {
        refuse("config.injector.timeCompensation");
        DiagForm->WriteOutcomeLL->clear();
        emu->clearRequests();
        const int five = box->findText(QStringLiteral("5"));
        box->setCurrentIndex(five);
        // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so
        // it is emitted by hand to stand for that choice.
        Q_EMIT box->activated(five);
        lineSays("injection time corrections");
        runTicks(3);
        writes = writesOf("config.injector.timeCompensation");
    }));
    EXPECT_EQ(outcomeLine(), "The controller refused the injection time corrections: it keeps its own.");
    EXPECT_EQ(writes, 1u) << trafficDump(*emu);
    EXPECT_EQ(box->currentText(), QStringLiteral("3"));
    EXPECT_EQ(emu->get("config.injector.timeCompensation[2]"), 3);
}

// Here the line is lost before the gas mask went out, so the message can say for certain that the
// injector was not switched, unlike the erase whose answer alone was missing.
TEST_F(DiagWriteOutcomes, AGasInjectorLostWithTheLineIsNamedAndTheButtonShowsTheControllersMask) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, true); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    emu->injectDrop(3, true);
    DiagForm->Lpg1Btn->click();
    // The petrol mask goes first in the phase and is the write the line
    // loses: the gas mask behind it never went out.
    const std::string lost = "Gas injector 1 was not switched off: the connection was lost before the controller got the command.";
    ASSERT_TRUE(lineSays(lost)) << outcomeLine() << "\n" << trafficDump(*emu);
    // The controller is read again: the buttons show its mask, the line stays.
    ASSERT_TRUE(pumpEventsUntil([&] { return emu->pendingFaults() == 0 && gDevDaemon && gDevDaemon->isReady(); }, 30000));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(readDisplayAndFollowUps());
    runTicks(2);
    // Bit 0 is still set, so the click on injector 1 left no trace in the controller and the
    // button must be red again.
    EXPECT_EQ(emu->get(outcomeMaskOnGas), 0xFF);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);
    // Compared once more after the reading and the ticks, as either could have wiped the message
    // before the user saw it.
    EXPECT_EQ(outcomeLine(), lost);
}
