// The lines that say what became of the user's writes, readable where they
// show and full with long texts: the diagnostics workspace's below its
// statistics, the visualisation workspace's in its right-hand column, each
// window laid out for a small, the test's and a large screen.

#include <initializer_list>
#include <optional>
#include <string>

#include "app/Gui_rescale.h"
#include "app/core/App_asked_edits.h"
#include "diag_fixture.h"
#include "gui/display/Gui_display.h"
#include "readability_guard.h"

using namespace diag_test;

namespace {

struct sLinesScreen {
    const char* name;
    std::optional<sScreenMetrics> metrics;
};

const sLinesScreen linesScreens[] = {
    {"800x800", std::nullopt},
    {"1366x768", sScreenMetrics{1366, 768, 96}},
    {"1920x1080", sScreenMetrics{1920, 1080, 96}},
};

class OutcomeLinesReadable : public DiagConnectedTest, public ::testing::WithParamInterface<sLinesScreen> {
protected:
    void SetUp() override {
        overrideScreenMetrics(GetParam().metrics);
        DiagConnectedTest::SetUp();
    }
    void TearDown() override {
        DiagConnectedTest::TearDown();
        overrideScreenMetrics(std::nullopt);
    }
    QString named(const char* window) const {
        return QString::fromUtf8(window) + QStringLiteral(" at ") + QString::fromLatin1(GetParam().name);
    }
};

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
    // A window that fills the test's screen gets the bounds of the screen
    // it was laid out for.
    if (const std::optional<sScreenMetrics>& m = GetParam().metrics) {
        findings.beforeJudging = [m](QWidget* window) {
            window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
            window->setGeometry(0, 0, m->width, m->height);
        };
    }

    // The diagnostics line keeps the newest three.
    using C = eDiagCommand;
    const std::string diagLines = joined({
        diagOutcomeText({C::corrections}, eAskedOutcome::notWritten, eNotWrittenCause::answerLost),
        diagOutcomeText({C::endInjectorTest, 8}, eAskedOutcome::notWritten, eNotWrittenCause::answerLost),
        diagOutcomeText({C::injectorTest, 7}, eAskedOutcome::notWritten, eNotWrittenCause::answerLost),
    });
    DiagForm->Show();
    DiagForm->WriteOutcomeLL->setText(QString::fromStdString(diagLines));
    findings.judge(DiagForm, named("diagnostics workspace with what its writes became"));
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
    findings.judge(DisplayForm, named("visualisation workspace with what its fuel switch became"));
    DisplayForm->Close();
}

INSTANTIATE_TEST_SUITE_P(Screens, OutcomeLinesReadable, ::testing::ValuesIn(linesScreens),
                         [](const ::testing::TestParamInfo<sLinesScreen>& info) {
                             std::string name = std::string("at_") + info.param.name;
                             for (char& c : name) {
                                 if (c == 'x') c = '_';
                             }
                             return name;
                         });
