// What the diagnostics window says of the writes it made for the user: the
// texts of each command's outcome, and the lines it keeps from the ledger's
// settled asks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/diag/core/App_diag_commands.h"

namespace {

using C = eDiagCommand;
using O = eAskedOutcome;
using N = eNotWrittenCause;

// Checks how the outcome of a command becomes a sentence for the user and how those sentences are
// kept. A command enters cDiagCommandOutcomes through asked() with its ticket and the node it
// writes; take() then receives the settled asks, matches them by ticket, returns the window's own
// and updates the lines that text() joins. The helpers stand at both ends of that path: one builds
// a settled ask without a ledger, the other splits the text into lines. The nodes are plain local
// integers, as their addresses serve only to tell one from another.
sAskedWrite settledAsk(cWriteLedger::tTicket ticket, O outcome, N cause = N::none) {
    sAskedWrite a;
    a.ticket = ticket;
    a.outcome = outcome;
    a.cause = cause;
    return a;
}

// Splits at each newline, so the number of elements is the number of lines shown. An empty text
// gives no elements, and a newline at the very end adds no empty one: "a\n" gives just "a".
std::vector<std::string> linesOf(const cDiagCommandOutcomes& o) {
    std::vector<std::string> lines;
    const std::string text = o.text();
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

}  // namespace

TEST(DiagCommandTexts, EachOutcomeNamesTheInjectorOrTheCommand) {
    // The cause matters for notWritten: lineLost says the command did not arrive, while answerLost
    // must leave open whether it took effect. The causes changedAgain and controllerRead share the
    // wording that the command did not reach the controller. A written command has an empty text,
    // except endTestEngineRuns, whose end the user did not ask for by that name and is told about.
    const struct {
        sDiagCommand command;
        O outcome;
        N cause;
        const char* text;
    } cases[] = {
        {{C::gasInjectorOff, 3}, O::refused, N::none, "The controller refused to switch gas injector 3 off."},
        {{C::gasInjectorOn, 8}, O::refused, N::none, "The controller refused to switch gas injector 8 on."},
        {{C::gasInjectorOff, 1}, O::notWritten, N::lineLost,
         "Gas injector 1 was not switched off: the connection was lost before the controller got the command."},
        {{C::gasInjectorOff, 2}, O::notWritten, N::absent,
         "Gas injector 2 was not switched off: the controller has no such setting."},
        {{C::injectorTest, 5}, O::refused, N::none, "The controller refused the test of gas injector 5."},
        {{C::injectorTest, 5}, O::notWritten, N::lineLost,
         "The test of gas injector 5 did not start: the connection was lost before the controller got the command."},
        {{C::endInjectorTest, 4}, O::refused, N::none,
         "The controller refused to end the test of gas injector 4: it keeps testing that injector."},
        {{C::keepTestAlive, 4}, O::refused, N::none, "The controller refused to go on with the test of gas injector 4."},
        {{C::endTestEngineRuns, 6}, O::written, N::none, "The test of gas injector 6 was ended: the engine runs."},
        {{C::endTestEngineRuns, 6}, O::refused, N::none,
         "The controller refused to end the test of gas injector 6: it keeps testing that injector."},
        // The command went out and its answer never came.
        {{C::deleteErrors}, O::notWritten, N::answerLost,
         "It is not known whether the controller deleted its errors: the connection was lost before it answered."},
        {{C::gasInjectorOn, 2}, O::notWritten, N::answerLost,
         "It is not known whether the controller switched gas injector 2 on: the connection was lost before it "
         "answered."},
        {{C::injectorTest, 7}, O::notWritten, N::answerLost,
         "It is not known whether the controller started the test of gas injector 7: the connection was lost before "
         "it answered."},
        {{C::reset}, O::notWritten, N::answerLost,
         "It is not known whether the controller took the reset: the connection was lost before it answered."},
        {{C::fuelSwitch}, O::notWritten, N::answerLost,
         "It is not known whether the controller switched the fuel (Gas / Petrol): the connection was lost before it "
         "answered."},
        {{C::deleteErrors}, O::refused, N::none, "The controller refused to delete its errors: they are kept."},
        {{C::deleteErrors}, O::notWritten, N::lineLost,
         "The errors were not deleted: the connection was lost before the controller got the command."},
        {{C::reset}, O::refused, N::none, "The controller refused the reset: it was not restarted."},
        {{C::reset}, O::notWritten, N::changedAgain, "The controller was not reset: the command did not reach the controller."},
        {{C::terminalMode}, O::refused, N::none, "The controller refused to enter its terminal mode."},
        {{C::fuelSwitch}, O::refused, N::none,
         "The controller refused to switch the fuel (Gas / Petrol): it stays on its fuel."},
        {{C::fuelSwitch}, O::notWritten, N::noController, "The fuel was not switched: no controller is connected."},
        {{C::corrections}, O::notWritten, N::controllerRead,
         "The injection time corrections were not written: the command did not reach the controller."},
        // Taken: nothing to say.
        {{C::deleteErrors}, O::written, N::none, ""},
        {{C::gasInjectorOff, 3}, O::written, N::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(diagOutcomeText(c.command, c.outcome, c.cause), c.text);
    }
    // The name is the short form without an outcome. Commands that concern no single injector are
    // given without a number.
    EXPECT_EQ(diagCommandName({C::gasInjectorOff, 6}), "Gas injector 6 off");
    EXPECT_EQ(diagCommandName({C::injectorTest, 2}), "Test of gas injector 2");
    EXPECT_EQ(diagCommandName({C::fuelSwitch}), "Gas / Petrol");
}

TEST(DiagCommandLines, ATakenCommandClearsItsSubjectsLineAndOthersStay) {
    cDiagCommandOutcomes o(4);
    int mask = 0, tests = 0, erase = 0;
    // Tickets 1 and 4 write the same node but concern different injectors. Lines are kept by
    // subject and not by node, so both can stand side by side.
    o.asked(1, {C::gasInjectorOff, 3}, &mask);
    o.asked(2, {C::injectorTest, 5}, &tests);
    o.asked(3, {C::deleteErrors}, &erase);
    o.asked(4, {C::gasInjectorOff, 4}, &mask);
    const std::vector<sDiagSettled> first =
        o.take({settledAsk(1, O::refused), settledAsk(2, O::refused), settledAsk(3, O::notWritten, N::lineLost),
                settledAsk(4, O::refused)},
               false);
    // The result follows the order of the settled asks and keeps their causes, so index 2 is the
    // erase command with its lost connection.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].command, (sDiagCommand{C::gasInjectorOff, 3}));
    EXPECT_EQ(first[2].cause, N::lineLost);
    EXPECT_EQ(linesOf(o).size(), 4u);

    // Gas injector 3 back on, taken; the end of test 5 taken; erase again, refused.
    o.asked(5, {C::gasInjectorOn, 3}, &mask);
    // Ending a test has the same subject as starting it for that injector, just as switching on
    // has the same subject as switching off. When the later command is taken, the earlier refusal
    // no longer applies and its line goes.
    o.asked(6, {C::endInjectorTest, 5}, &tests);
    o.asked(7, {C::deleteErrors}, &erase);
    o.take({settledAsk(5, O::written), settledAsk(6, O::written), settledAsk(7, O::refused)}, false);
    // The erase line stood before the one for injector 4 and is now behind it: a new line for the
    // same subject replaces the old one and goes to the end, as the newest.
    EXPECT_EQ(linesOf(o), (std::vector<std::string>{
                              "The controller refused to switch gas injector 4 off.",
                              "The controller refused to delete its errors: they are kept.",
                          }));
}

TEST(DiagCommandLines, TheNewestFewStayAndAsksNotOfTheWindowAreLeftOut) {
    // The limit of 2 is below the three refusals that follow, so the oldest line has to give way.
    cDiagCommandOutcomes o(2);
    int node = 0;
    for (cWriteLedger::tTicket t = 1; t <= 3; ++t) o.asked(t, {C::gasInjectorOff, static_cast<int>(t)}, &node);
    // Ticket 9 was never asked by the window; ticket 0 is no ask.
    o.asked(0, {C::reset}, &node);
    const std::vector<sDiagSettled> settled = o.take(
        {settledAsk(1, O::refused), settledAsk(9, O::refused), settledAsk(2, O::refused), settledAsk(3, O::refused)},
        false);
    // Three and not four, because ticket 9 is skipped. The limit applies to the lines kept and not
    // to this result, so the ask whose line was dropped is still reported.
    EXPECT_EQ(settled.size(), 3u);
    const std::vector<std::string> lines = linesOf(o);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("gas injector 2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("gas injector 3"), std::string::npos) << lines[1];
}

TEST(DiagCommandLines, ANodeWaitsWhileItsAskIsOpenAndAsksTheLedgerDroppedAreForgotten) {
    cDiagCommandOutcomes o(4);
    int mask = 0, control = 0;
    // Waiting is tracked by node address: a node waits from asked() until its ask is settled or
    // forgotten.
    EXPECT_FALSE(o.waitsFor(&mask));
    o.asked(1, {C::gasInjectorOff, 1}, &mask);
    o.asked(2, {C::fuelSwitch}, &control);
    EXPECT_TRUE(o.waitsFor(&mask));
    EXPECT_TRUE(o.waitsFor(&control));

    // The first settles; another ask is still open in the ledger.
    o.take({settledAsk(1, O::written)}, true);
    EXPECT_FALSE(o.waitsFor(&mask));
    EXPECT_TRUE(o.waitsFor(&control));

    // Nothing left open in the ledger and none settled: the ledger dropped
    // it for a newer ask, which is not the window's to wait for.
    o.take({}, false);
    EXPECT_FALSE(o.waitsFor(&control));
    EXPECT_TRUE(o.text().empty());
}

// The window's own lines: a refusal of its ticks' write takes its subject's
// line; the line about a press that waited for the engine's state is one,
// stays through command outcomes, and goes when the state is known.
TEST(DiagCommandLines, TheWindowsOwnLinesKeepTheirSubjects) {
    // The limit of 3 is not reached here, so a line that disappears was replaced by its subject
    // and not pushed out by newer ones.
    cDiagCommandOutcomes o(3);
    int tests = 0;
    o.sayAboutState("Nothing was sent for gas injector 1.");
    // Replaces the line for injector 1 although the injector differs: lines about the engine's
    // state share one place.
    o.sayAboutState("Nothing was sent for gas injector 2.");
    // Keeping the test alive has the same subject as ending it, so the refusal settled below takes
    // this line's place instead of adding a third.
    o.say({C::keepTestAlive, 3}, diagOutcomeText({C::keepTestAlive, 3}, O::refused, N::none));
    o.asked(1, {C::endInjectorTest, 3}, &tests);
    o.take({settledAsk(1, O::refused)}, false);
    EXPECT_EQ(linesOf(o), (std::vector<std::string>{
                              "Nothing was sent for gas injector 2.",
                              "The controller refused to end the test of gas injector 3: it keeps testing that "
                              "injector.",
                          }));
    // Returns whether there was a line to remove, so the second call gives false. The command's
    // line is not touched and remains as the one counted below.
    EXPECT_TRUE(o.unsayAboutState());
    EXPECT_FALSE(o.unsayAboutState());
    EXPECT_EQ(linesOf(o).size(), 1u);
}
