// The lines that say what became of the user's writes, readable where they
// show and full with long texts: the diagnostics workspace's below its
// statistics, the visualisation workspace's in its right-hand column, each
// window laid out for a small, the test's and a large screen.

#include <initializer_list>
#include <optional>
#include <string>

#include "app/core/App_asked_edits.h"
#include "diag_screen_fixture.h"
#include "gui/display/Gui_display.h"

using namespace diag_test;

namespace {

const sTestScreen linesScreens[] = {
    {"800x800", std::nullopt},
    {"1366x768", sScreenMetrics{1366, 768, 96}},
    {"1920x1080", sScreenMetrics{1920, 1080, 96}},
};

using OutcomeLinesReadable = DiagOnScreen;

std::string joined(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

}  // namespace

TEST_P(OutcomeLinesReadable, FullWithTheirLongestTexts) {
    // The windows laid out for the screen, without a connection.
    createMainWindow();
    createWorkspaceWindows();
    readability_guard::cGuardFindings findings;
    judgeOnTheScreen(findings);

    // The diagnostics line keeps the newest three.
    using C = eDiagCommand;
    const std::string diagLines = joined({
        diagOutcomeText({C::corrections}, eAskedOutcome::notWritten, eNotWrittenCause::answerLost),
        diagOutcomeText({C::endInjectorTest, 8}, eAskedOutcome::notWritten, eNotWrittenCause::answerLost),
        diagOutcomeText({C::injectorTest, 7}, eAskedOutcome::notWritten, eNotWrittenCause::answerLost),
    });
    DiagForm->Show();
    DiagForm->WriteOutcomeLL->setText(QString::fromStdString(diagLines));
    findings.judge(DiagForm, label("diagnostics workspace with what its writes became"));
    DiagForm->Close();

    sAskedWrite lost;
    lost.setting = "Gas / Petrol";
    lost.outcome = eAskedOutcome::notWritten;
    lost.cause = eNotWrittenCause::noController;
    sAskedWrite unknown = lost;
    unknown.cause = eNotWrittenCause::answerLost;
    DisplayForm->Show();
    // It keeps the newest two.
    DisplayForm->WriteOutcomeLL->setText(QString::fromStdString(joined({askedWriteText(unknown), askedWriteText(lost)})));
    findings.judge(DisplayForm, label("visualisation workspace with what its fuel switch became"));
    DisplayForm->Close();
}

INSTANTIATE_TEST_SUITE_P(Screens, OutcomeLinesReadable, ::testing::ValuesIn(linesScreens), screenTestName);
