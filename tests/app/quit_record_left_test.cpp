// What the close's record says of the controllers the end leaves with a
// stopped calibration's settings, of the end's own writes for the runs, and
// of the test the controller runs: once per controller, in the words the
// quit question uses for a run cut off before it, what the question named
// not again, the test said in place of the user's asks of its code; and only
// the user's own changes under the heading that speaks of changes.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_quit.h"
#include "device/Dev_tarvos.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "live_tree_fixture.h"
#include "scoped_write_ledger.h"
#include "settings_left_print.h"

namespace {

using eWhy = sSettingsLeftAtExit::eWhy;

constexpr sControllerIdentity leftRunController{4711, 1220000};
constexpr sControllerIdentity leftOtherController{4712, 1220000};

const QString leftHeading = QStringLiteral("Not every change was taken by the controller:\n\n");
const QString leftLost = QStringLiteral(
    "The controller with serial number 4711 (firmware 1.22.00) keeps the settings of a stopped calibration: the "
    "connection was lost, so they were not written back.");

struct sLeftCase {
    const char* name;
    std::vector<sSettingsLeftAtExit> left;
    // The controllers the question named as keeping a stopped run's settings.
    std::vector<sControllerIdentity> named;
    std::optional<sTestAtEnd> test;
    // The box's lines after its heading; empty: no box.
    QString said;
};

class QuitRecordLeft : public LiveTreeTest {
protected:
    cScopedWriteLedger ledger;
};

}  // namespace

TEST_F(QuitRecordLeft, EachControllerIsSaidOnceByWhatItKeepsAndWhatTheQuestionNamedIsNotSaidAgain) {
    const sLeftCase cases[] = {
        {"nothing left", {}, {}, std::nullopt, {}},
        {"the line lost", {{leftRunController, eWhy::lineLost, 0, {}}}, {}, std::nullopt, leftLost},
        {"another controller connected",
         {{leftRunController, eWhy::otherController, 0, {}}},
         {},
         std::nullopt,
         QStringLiteral("The controller with serial number 4711 (firmware 1.22.00) keeps the settings of a stopped "
                        "calibration: another controller was connected, so they were not written back.")},
        {"its controller reflashed",
         {{leftRunController, eWhy::reflashed, 1220001, {}}},
         {},
         std::nullopt,
         QStringLiteral("The controller with serial number 4711 now runs firmware 1.22.00rc1: the settings of a "
                        "calibration stopped under\nfirmware 1.22.00 belong to that firmware and are not written to "
                        "it.")},
        {"written back in part",
         {{leftRunController, eWhy::lineLost, 0, {"Correction value", "offset [ms]"}}},
         {},
         std::nullopt,
         QStringLiteral("The controller with serial number 4711 (firmware 1.22.00) keeps some settings of a stopped "
                        "calibration: the connection was lost before \"Correction value\", \"offset [ms]\" were "
                        "written back.")},
        // The drive and the idle window each kept a run for the controller.
        {"two runs, one of them not written at all",
         {{leftRunController, eWhy::lineLost, 0, {"Correction value"}}, {leftRunController, eWhy::lineLost, 0, {}}},
         {},
         std::nullopt,
         leftLost},
        {"two runs, both in part",
         {{leftRunController, eWhy::lineLost, 0, {"Correction value", "Nozzle"}},
          {leftRunController, eWhy::lineLost, 0, {"Nozzle", "offset [ms]"}}},
         {},
         std::nullopt,
         QStringLiteral("The controller with serial number 4711 (firmware 1.22.00) keeps some settings of a stopped "
                        "calibration: the connection was lost before \"Correction value\", \"Nozzle\", \"offset "
                        "[ms]\" were written back.")},
        {"the question named it, and nothing of it went out",
         {{leftRunController, eWhy::lineLost, 0, {}}},
         {leftRunController},
         std::nullopt,
         {}},
        {"the question named another one",
         {{leftRunController, eWhy::lineLost, 0, {}}},
         {leftOtherController},
         std::nullopt,
         leftLost},
        {"the question named it, and part of it went out since",
         {{leftRunController, eWhy::lineLost, 0, {"Correction value"}}},
         {leftRunController},
         std::nullopt,
         QStringLiteral("The controller with serial number 4711 (firmware 1.22.00) keeps some settings of a stopped "
                        "calibration: the connection was lost before \"Correction value\" was written back.")},
        {"no test runs", {}, {}, sTestAtEnd{}, {}},
        {"a test runs",
         {},
         {},
         sTestAtEnd{13, true},
         QStringLiteral("The controller still runs the test of gas injector 3.")},
        {"the lambda test's end unanswered",
         {},
         {},
         sTestAtEnd{lambdaTest, false},
         QStringLiteral("It is not known whether the controller still runs the lambda test: its answer to the test's "
                        "end never came.")},
        {"a controller left and a test",
         {{leftRunController, eWhy::lineLost, 0, {}}},
         {},
         sTestAtEnd{11, true},
         leftLost + QStringLiteral("\nThe controller still runs the test of gas injector 1.")},
    };
    for (const sLeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        cQuitRecord record;
        record.questionOpens({}, c.named);
        record.answered(true);
        record.deviceDaemonStops();
        const QString text = record.notTakenText({{}, c.left}, c.test);
        // No change of the user's is among them: no heading speaks of one.
        EXPECT_EQ(text, c.said);
    }
}

// The diagnostics window speaks for the test's code whatever the controller
// runs at the end: the user's refused end of a test is never said beside it,
// nor without it; without the window the ask is said as any other.
TEST_F(QuitRecordLeft, TheDiagnosticsWindowSpeaksForTheTestCode) {
    const char asker = 0;
    const QString refusedEnd =
        QStringLiteral("The controller refused \"End of the test\": it keeps its own value.");
    const struct {
        const char* name;
        std::optional<sTestAtEnd> test;
        QString said;
    } cases[] = {
        {"the test ended at the end", sTestAtEnd{}, {}},
        {"the test still runs", sTestAtEnd{13, true}, QStringLiteral("The controller still runs the test of gas injector 3.")},
        {"no window speaks for it", std::nullopt, leftHeading + refusedEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cQuitRecord record;
        record.questionOpens({}, {});
        live.lock();
        ledger.ledger.ask(&asker, {&live.diagn.tests}, "End of the test", std::string());
        ledger.ledger.takenIntoPhase(&live.diagn.tests);
        ledger.ledger.refused(&live.diagn.tests);
        live.unlock();
        record.answered(true);
        record.deviceDaemonStops();
        const QString text = record.notTakenText({}, c.test);
        EXPECT_EQ(text, c.said);
        ledger.ledger.forget(&asker);
    }
}

// The end's writes for a run are judged by what the daemon reported and said
// as the run's, once for its controller, never as the user's changes; the
// heading speaks only of the user's.
TEST_F(QuitRecordLeft, TheEndsWritesForARunAreItsLineAndTheHeadingOnlyTheUsers) {
    const char runAsker = 0;
    const char userAsker = 0;
    const auto settle = [this](const void* owner, cElement& node, bool written) {
        live.lock();
        ledger.ledger.ask(owner, {&node}, settingNameOf(&node), std::string());
        ledger.ledger.takenIntoPhase(&node);
        if (written) {
            ledger.ledger.written(&node);
        } else {
            ledger.ledger.notWritten(&node, eNotWrittenCause::lineLost);
        }
        live.unlock();
    };
    const QString userLine =
        QStringLiteral("\"Displacement [cm3]\" was not written: the connection was lost before it was written.");
    const QString runLine = QStringLiteral(
        "The controller with serial number 4711 (firmware 1.22.00) keeps some settings of a stopped calibration: the "
        "connection was lost before \"offset [ms]\" was written back.");
    const struct {
        const char* name;
        bool userChange;
        bool tauWritten;
        QString said;
    } cases[] = {
        {"a run cut part-way", false, false, runLine},
        {"a change of the user's and a run cut part-way", true, false,
         leftHeading + userLine + QStringLiteral("\n\n") + runLine},
        {"a change of the user's, the run all written", true, true, leftHeading + userLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cQuitRecord record;
        record.questionOpens({}, {});
        record.answered(true);
        if (c.userChange) settle(&userAsker, live.config.engine.displacement, false);
        settle(&runAsker, live.calib.autoCalib.k, true);
        settle(&runAsker, live.calib.autoCalib.tau, c.tauWritten);
        record.deviceDaemonStops();
        sRunsAtExit runs;
        runs.writes.push_back({&runAsker, leftRunController, eStopWrites::settingsBefore, false});
        EXPECT_EQ(record.notTakenText(runs), c.said);
        ledger.ledger.forget(&runAsker);
        ledger.ledger.forget(&userAsker);
    }
}
