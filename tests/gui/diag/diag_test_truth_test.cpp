// The rail section buttons against an emulated controller, around the edges
// where the window could show one thing while the controller does another: a
// press right after the connection began (the engine's state not yet known),
// a test the controller refuses to end or to go on with, a test found running
// on a running engine, an erase whose answer was lost, and a refused fuel
// switch while the capture request waits.

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/App_quit.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_errorlog.h"
#include "controller_emulator_reactions.h"
#include "device_daemon_on_port.h"
#include "diag_fixture.h"
#include "framework/Bs_result.h"
#include "gui/config/Gui_config.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "shown_label_texts.h"

using namespace diag_test;

namespace {

constexpr const char* truthTests = "diagn.tests";
constexpr const char* truthMaskOnGas = "config.injector.enableMaskOnGas";
constexpr const char* truthControl = "controller.control";

class DiagTestTruth : public DiagConnectedTest {
protected:
    static std::string line() { return DiagForm->WriteOutcomeLL->text().toStdString(); }
    static bool lineEndsWith(const std::string& text) {
        return pumpEventsUntil(
            [&] {
                const std::string l = line();
                return l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0;
            },
            15000);
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            DiagForm->InjectorControlTick();
            DiagForm->TestTMTimer();
            EXPECT_TRUE(waitIdle());
        }
    }

    // The codes written into diagn.tests, in order.
    std::vector<int> testCodesWritten() const {
        std::vector<int> out;
        for (const auto& bytes : writtenBytes(truthTests)) out.push_back(bytes.at(0));
        return out;
    }
    static bool isTestCode(int code) { return code > 10 && code <= 18; }

    // The controller's answer to the window's read of diagn.tests is in.
    bool testReadBack(std::size_t from) {
        return pumpEventsUntil([&] { return reads.seen(gDevice->diagn.tests, from); }, 10000);
    }

    // Connected to an engine idling on gas, the window shown; the injector
    // control ticks only when the test ticks it.
    bool onRunningEngine() {
        if (!connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, true); })) return false;
        DiagForm->InjCtrlTM->setInterval(3600 * 1000);
        return shownOnEngine() && DiagForm->EngineRunning == 1;
    }

    // The controller keeps test 12 (gas injector 2) and refuses to end it:
    // the window, shown again, has asked for the end, heard the refusal and
    // read the test back.
    ::testing::AssertionResult keepTestRefusingItsEnd() {
        controllerReactions(*emu).refuseWritesTo(truthTests);
        emu->set(truthTests, 12);
        DiagForm->Close();
        DiagForm->WriteOutcomeLL->clear();
        emu->clearRequests();
        std::size_t from = reads.values.size();
        if (!showAndReadErrorList()) return ::testing::AssertionFailure() << "the error list was not read";
        if (!testReadBack(from)) return ::testing::AssertionFailure() << "the test was not read on showing";
        from = reads.values.size();
        ticks(1);
        if (!lineEndsWith("The controller refused to end the test of gas injector 2: it keeps testing that injector.")) {
            return ::testing::AssertionFailure() << "the refused end was not said: " << line() << "\n"
                                                 << trafficDump(*emu);
        }
        if (!testReadBack(from)) return ::testing::AssertionFailure() << "the test was not read back";
        if (DiagForm->HeldTest != 12) return ::testing::AssertionFailure() << "held test " << DiagForm->HeldTest;
        return ::testing::AssertionSuccess();
    }
};

}  // namespace

// However the presses fall around a new connection, no test code reaches the
// controller while its engine runs: until the connection's live values say
// how the engine stands, a press sends nothing and says so.
TEST_F(DiagTestTruth, PressesAroundAReconnectionSendNoTestCodeToARunningEngine) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, true); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    QToolButton* const buttons[] = {DiagForm->Lpg1Btn, DiagForm->Lpg2Btn, DiagForm->Lpg3Btn, DiagForm->Lpg4Btn};

    // The line drops for a while: the program finds the controller again.
    const int passes = reads.identifications;
    emu->clearRequests();
    emu->injectDrop(6);
    ASSERT_TRUE(pumpEventsUntil([&] { return reads.identifications > passes; }, 15000)) << trafficDump(*emu);
    // Presses while the program searches, while it reads the controller and
    // right after: the window's own timers go on meanwhile.
    bool pressSaid = false;
    int n = 0;
    while (!(gDevDaemon && gDevDaemon->isReady() && DiagForm->ConnectionRead) && n < 400) {
        buttons[n % 4]->click();
        pressSaid = pressSaid || line().find("the engine's state is not known yet") != std::string::npos;
        DiagForm->TestTMTimer();
        pumpEventsUntil([] { return false; }, 20);
        ++n;
    }
    ASSERT_TRUE(gDevDaemon && gDevDaemon->isReady());
    EXPECT_TRUE(pressSaid) << line();
    // The connection's live values in: presses are gas toggles again.
    ASSERT_TRUE(readDisplayAndFollowUps());
    ticks(2);
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    EXPECT_EQ(line().find("not known yet"), std::string::npos) << line();
    DiagForm->Lpg2Btn->click();
    ticks(2);
    EXPECT_EQ(emu->get(truthMaskOnGas), 0xFD) << trafficDump(*emu);

    const std::vector<int> codes = testCodesWritten();
    EXPECT_TRUE(std::none_of(codes.begin(), codes.end(), isTestCode)) << trafficDump(*emu);
    EXPECT_EQ(emu->get(truthTests), 255);
}

// After a lost connection the engine's state is not known until this
// connection's live values are in: the window has heard that the
// controller was read, but no read of display came since, so the engine
// counts as standing, a press sends nothing, and no mask is written.
TEST_F(DiagTestTruth, AfterALostConnectionTheEnginesStateWaitsForThisConnectionsLiveValues) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, true); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 1);
    ASSERT_FALSE(DiagForm->LiveValuesStale);

    const int passes = reads.identifications;
    emu->injectDrop(6);
    ASSERT_TRUE(pumpEventsUntil([&] { return reads.identifications > passes; }, 15000)) << trafficDump(*emu);
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady() && DiagForm->ConnectionRead; }, 15000));
    ASSERT_TRUE(waitIdle());
    emu->clearRequests();
    ticks(2);
    EXPECT_TRUE(DiagForm->LiveValuesStale);
    EXPECT_EQ(DiagForm->EngineRunning, 0);
    DiagForm->Lpg1Btn->click();
    // The click toggled the button; nothing is under test.
    EXPECT_FALSE(DiagForm->Lpg1Btn->isChecked());
    ticks(2);
    EXPECT_NE(line().find("Nothing was sent for gas injector 1: the engine's state is not known yet."),
              std::string::npos)
        << line();
    EXPECT_TRUE(writesTo(*emu, truthTests).empty()) << trafficDump(*emu);
    EXPECT_TRUE(writesTo(*emu, truthMaskOnGas).empty()) << trafficDump(*emu);

    // This connection's first live values: the engine runs again.
    ASSERT_TRUE(readDisplayAndFollowUps());
    ticks(1);
    EXPECT_FALSE(DiagForm->LiveValuesStale);
    EXPECT_EQ(DiagForm->EngineRunning, 1);
    EXPECT_EQ(line().find("not known yet"), std::string::npos) << line();
}

// A test the controller keeps on a running engine and refuses to end: its
// button shows it, the end is asked again every few seconds and never on
// every tick, each refusal said on one line, and once the controller takes
// writes again the test ends, by itself, at a press of its button (which
// switches no gas), or when the window is shown again.
TEST_F(DiagTestTruth, ATestKeptOnARunningEngineEndsOnceTheControllerTakesWritesAgain) {
    const struct {
        const char* name;
        std::function<void()> end;
        const char* lastLine;   // empty: no line is left
    } cases[] = {
        {"by itself", [this] { ticks(TDiagForm::testEndRetryTicks + 1); },
         "The test of gas injector 2 was ended: the engine runs."},
        {"by its button",
         [this] {
             DiagForm->Lpg2Btn->click();
             ticks(1);
         },
         ""},
        {"shown again",
         [this] {
             DiagForm->Close();
             EXPECT_TRUE(showAndReadErrorList());
             ticks(2);
         },
         "The test of gas injector 2 was ended: the engine runs."},
    };
    const std::string refusedLine =
        "The controller refused to end the test of gas injector 2: it keeps testing that injector.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the test's own ticks count the pace.
        ASSERT_TRUE(onRunningEngine());

        std::size_t endsBeforeRetry = 0, endsAfterRetry = 0;
        std::string lineWhileRefused;
        QColor heldCaption, otherCaption;
        bool heldPressedIn = false, otherPressedIn = true;
        ASSERT_TRUE(withoutNewPass([&] {
            ASSERT_TRUE(keepTestRefusingItsEnd());
            ticks(TDiagForm::testEndRetryTicks - 2);
            endsBeforeRetry = writesTo(*emu, truthTests).size();
            heldCaption = DiagForm->railButtonCaptionColour(2);
            otherCaption = DiagForm->railButtonCaptionColour(1);
            heldPressedIn = DiagForm->Lpg2Btn->isChecked();
            otherPressedIn = DiagForm->Lpg1Btn->isChecked();
            ticks(3);
            endsAfterRetry = writesTo(*emu, truthTests).size();
            lineWhileRefused = line();
        }));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(endsBeforeRetry, 1u) << trafficDump(*emu);
        EXPECT_EQ(endsAfterRetry, 2u) << trafficDump(*emu);
        EXPECT_EQ(lineWhileRefused, refusedLine);
        EXPECT_EQ(emu->get(truthTests), 12);
        EXPECT_EQ(DiagForm->HeldTest, 12);
        // The held test's button is pressed in; the others show the gas.
        EXPECT_EQ(heldCaption, TDiagForm::gasOnCaptionRed);
        EXPECT_TRUE(heldPressedIn);
        EXPECT_EQ(otherCaption, TDiagForm::gasOnCaptionRed);
        EXPECT_FALSE(otherPressedIn);

        controllerReactions(*emu).allowWritesTo(truthTests);
        c.end();
        EXPECT_EQ(emu->get(truthTests), 255) << trafficDump(*emu);
        EXPECT_EQ(emu->get(truthMaskOnGas), 0xFF) << trafficDump(*emu);
        EXPECT_EQ(DiagForm->HeldTest, noTest);
        EXPECT_EQ(line(), c.lastLine);
        // The buttons show the gas again, none pressed in.
        EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);
        EXPECT_FALSE(DiagForm->Lpg2Btn->isChecked());
        DiagForm->Close();
    }
}

namespace {

// The boxes a quit answered Yes shows: the question, then the end's box when
// it says anything.
// What the controller goes on testing is no change of the user's: no
// heading speaks of one over it.
std::vector<QString> boxesOfTheQuit(const QString& said) {
    std::vector<QString> boxes{QStringLiteral("Do you really want to\nquit program?")};
    if (!said.isEmpty()) boxes.push_back(said);
    return boxes;
}

// How the end of a test the controller keeps on a running engine fares when
// the program ends.
struct sTestLeftRunning {
    const char* name;
    // While the quit question is open the end is refused and asked again.
    int retriesWhileAsked;
    // What becomes of the end's own write at the program's end.
    enum class eAtTheEnd { refused, answerLost, taken } atTheEnd;
    // The end's box after its heading; empty: no box.
    QString said;
    int heldAfter;
};

void PrintTo(const sTestLeftRunning& c, std::ostream* out) { *out << c.name; }

class DiagTestLeftRunning : public DiagTestTruth, public ::testing::WithParamInterface<sTestLeftRunning> {};

}  // namespace

// The program ends while the controller keeps test 12 on a running engine:
// the window's own asks for the end (again every few seconds while the quit
// question is open, then at the end) are not the user's edits, and the end
// says once what the controller does after the program.
TEST_P(DiagTestLeftRunning, AtTheEndATestTheControllerStillRunsIsSaidOnce) {
    const sTestLeftRunning& c = GetParam();
    ASSERT_TRUE(onRunningEngine());
    ASSERT_TRUE(keepTestRefusingItsEnd());
    std::vector<QString> boxes;
    const std::size_t endsBefore = writesTo(*emu, truthTests).size();
    std::size_t endsWhileAsked = 0;
    setMessageBoxHook([&](const sMessageBoxRequest& r) {
        boxes.push_back(r.text);
        if (r.buttons == TMsgButtons::YesNo) {
            ticks(c.retriesWhileAsked * TDiagForm::testEndRetryTicks);
            endsWhileAsked = writesTo(*emu, truthTests).size() - endsBefore;
            if (c.atTheEnd != sTestLeftRunning::eAtTheEnd::refused) controllerReactions(*emu).allowWritesTo(truthTests);
            if (c.atTheEnd == sTestLeftRunning::eAtTheEnd::answerLost) emu->injectSilence(1, true, truthTests);
        }
        return int(r.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    DiagForm->ExitBtnClick();
    endWrites(&MainForm->quitRecord, [] { stopAndDeleteDeviceDaemon(); });
    EXPECT_EQ(endsWhileAsked, static_cast<std::size_t>(c.retriesWhileAsked)) << trafficDump(*emu);
    EXPECT_EQ(boxes, boxesOfTheQuit(c.said)) << trafficDump(*emu);
    EXPECT_EQ(emu->get(truthTests), c.heldAfter) << trafficDump(*emu);
}

INSTANTIATE_TEST_SUITE_P(
    EndOfTheTest, DiagTestLeftRunning,
    ::testing::Values(
        sTestLeftRunning{"RefusedAndAskedAgainWhileTheQuestionWasOpen", 3, sTestLeftRunning::eAtTheEnd::refused,
                         QStringLiteral("The controller still runs the test of gas injector 2."), 12},
        sTestLeftRunning{"AnswerLost", 0, sTestLeftRunning::eAtTheEnd::answerLost,
                         QStringLiteral("It is not known whether the controller still runs the test of gas injector 2: "
                                        "its answer to the test's end never came."),
                         255},
        // Refused while the question was open, the end the controller took
        // at last leaves nothing to say.
        sTestLeftRunning{"RefusedWhileAskedTakenAtTheEnd", 2, sTestLeftRunning::eAtTheEnd::taken, {}, 255}),
    [](const ::testing::TestParamInfo<sTestLeftRunning>& info) { return std::string(info.param.name); });

namespace {

// The user's end of test 13 on a standing engine, refused while the quit
// question is open, and what the end's own write of it becomes.
struct sUsersEndAtQuit {
    const char* name;
    bool refusedAtTheEnd;
    // The end's box after its heading; empty: no box.
    QString said;
    int heldAfter;
};

void PrintTo(const sUsersEndAtQuit& c, std::ostream* out) { *out << c.name; }

class DiagUsersEndAtQuit : public DiagTestTruth, public ::testing::WithParamInterface<sUsersEndAtQuit> {};

// The tree's lock held by the test from the press until the quit question
// is open, so that the press's write can only go out (and be refused) while
// the question is open; let go however the test leaves.
class cTreeHeldUntilAsked {
public:
    cTreeHeldUntilAsked() { held_ = gDevice->lock() == errOk; }
    ~cTreeHeldUntilAsked() { letGo(); }
    cTreeHeldUntilAsked(const cTreeHeldUntilAsked&) = delete;
    cTreeHeldUntilAsked& operator=(const cTreeHeldUntilAsked&) = delete;
    void letGo() {
        if (held_) gDevice->unlockAndNotify();
        held_ = false;
    }

private:
    bool held_ = false;
};

}  // namespace

// On a standing engine the user ends test 13 and quits at once, so that the
// controller refuses the end while the question is open. The end's own write
// of the end then ends the test or is refused too: the box says what the
// controller runs at the end, and never the user's refused end beside it.
TEST_P(DiagUsersEndAtQuit, TheEndSaysWhatTheControllerRunsNotTheUsersRefusal) {
    const sUsersEndAtQuit& c = GetParam();
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, false); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 0);
    DiagForm->Lpg3Btn->click();
    ticks(2);
    ASSERT_EQ(emu->get(truthTests), 13) << trafficDump(*emu);
    controllerReactions(*emu).refuseWritesTo(truthTests);
    DiagForm->WriteOutcomeLL->clear();

    std::vector<QString> boxes;
    bool refusedWhileAsked = false;
    cTreeHeldUntilAsked held;
    setMessageBoxHook([&](const sMessageBoxRequest& r) {
        boxes.push_back(r.text);
        if (r.buttons != TMsgButtons::YesNo) return int(mrOk);
        held.letGo();
        refusedWhileAsked =
            lineEndsWith("The controller refused to end the test of gas injector 3: it keeps testing that injector.");
        if (!c.refusedAtTheEnd) controllerReactions(*emu).allowWritesTo(truthTests);
        return int(mrYes);
    });
    DiagForm->Lpg3Btn->click();
    DiagForm->ExitBtnClick();
    held.letGo();
    endWrites(&MainForm->quitRecord, [] { stopAndDeleteDeviceDaemon(); });
    EXPECT_TRUE(refusedWhileAsked) << line() << trafficDump(*emu);
    EXPECT_EQ(boxes, boxesOfTheQuit(c.said)) << trafficDump(*emu);
    EXPECT_EQ(emu->get(truthTests), c.heldAfter) << trafficDump(*emu);
}

INSTANTIATE_TEST_SUITE_P(
    EndOfTheTest, DiagUsersEndAtQuit,
    ::testing::Values(sUsersEndAtQuit{"TakenAtTheEnd", false, {}, 255},
                      sUsersEndAtQuit{"RefusedAtTheEndToo", true,
                                      QStringLiteral("The controller still runs the test of gas injector 3."), 13}),
    [](const ::testing::TestParamInfo<sUsersEndAtQuit>& info) { return std::string(info.param.name); });

// A refused end leaves the test shown as the controller runs it, and the
// line says so; the next press ends it.
TEST_F(DiagTestTruth, ARefusedEndLeavesTheTestShownWhileTheControllerRunsIt) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, false); }));
    ASSERT_TRUE(shownOnEngine());
    ASSERT_EQ(DiagForm->EngineRunning, 0);
    DiagForm->Lpg3Btn->click();
    ticks(2);
    ASSERT_EQ(emu->get(truthTests), 13) << trafficDump(*emu);

    std::size_t writes = 0;
    ASSERT_TRUE(withoutNewPass([&] {
        controllerReactions(*emu).refuseWritesTo(truthTests);
        DiagForm->WriteOutcomeLL->clear();
        const std::size_t from = reads.values.size();
        emu->clearRequests();
        DiagForm->Lpg3Btn->click();
        ASSERT_TRUE(lineEndsWith("it keeps testing that injector.")) << line();
        ASSERT_TRUE(testReadBack(from));
        ticks(6);
        writes = writesTo(*emu, truthTests).size();
    }));
    EXPECT_EQ(line(), "The controller refused to end the test of gas injector 3: it keeps testing that injector.");
    EXPECT_EQ(writes, 1u) << trafficDump(*emu);
    EXPECT_EQ(emu->get(truthTests), 13);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(3), TDiagForm::gasOnCaptionRed);
    EXPECT_EQ(DiagForm->SelectedTest, noTest);

    // Taken now: the press ends it, and the button lets it go.
    controllerReactions(*emu).allowWritesTo(truthTests);
    DiagForm->Lpg3Btn->click();
    ticks(2);
    EXPECT_EQ(emu->get(truthTests), 255) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(3), QColor(Qt::black));
    EXPECT_EQ(DiagForm->SelectedTest, noTest);
}

// A refused repeat of a running test is said, and the button shows what the
// controller holds, as it answers the read-back.
TEST_F(DiagTestTruth, ARefusedRepeatIsSaidAndTheButtonFollowsTheController) {
    const struct {
        const char* name;
        int heldByController;   // what the controller holds once it refuses
        QColor caption;
    } cases[] = {
        {"the controller goes on testing", 13, TDiagForm::gasOnCaptionRed},
        {"the controller ended the test itself", 255, QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, false); }));
        ASSERT_TRUE(shownOnEngine());
        DiagForm->WriteOutcomeLL->clear();
        DiagForm->Lpg3Btn->click();
        ticks(2);
        ASSERT_EQ(emu->get(truthTests), 13) << trafficDump(*emu);

        std::size_t writes = 0;
        ASSERT_TRUE(withoutNewPass([&] {
            emu->set(truthTests, c.heldByController);
            controllerReactions(*emu).refuseWritesTo(truthTests);
            const std::size_t from = reads.values.size();
            emu->clearRequests();
            ticks(1);
            ASSERT_TRUE(lineEndsWith("The controller refused to go on with the test of gas injector 3.")) << line();
            ASSERT_TRUE(testReadBack(from));
            ticks(5);
            writes = writesTo(*emu, truthTests).size();
        }));
        EXPECT_EQ(line(), "The controller refused to go on with the test of gas injector 3.");
        EXPECT_LE(writes, 2u) << trafficDump(*emu);
        EXPECT_EQ(DiagForm->SelectedTest, noTest);
        EXPECT_EQ(DiagForm->railButtonCaptionColour(3), c.caption);
        DiagForm->Close();
    }
}

// A test the window finds the controller running while the engine runs is
// ended, and said.
TEST_F(DiagTestTruth, ATestFoundRunningOnARunningEngineIsEndedAndSaid) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        engineOnGas(e, true);
        e.set(truthTests, 14);
    }));
    const std::size_t from = reads.values.size();
    ASSERT_TRUE(showAndReadErrorList());
    ASSERT_TRUE(testReadBack(from));
    ASSERT_TRUE(readDisplayAndFollowUps());
    ticks(2);
    ASSERT_TRUE(lineEndsWith("The test of gas injector 4 was ended: the engine runs.")) << line();
    EXPECT_EQ(emu->get(truthTests), 255) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->HeldTest, noTest);
    // Its button shows the section's gas again.
    EXPECT_EQ(DiagForm->railButtonCaptionColour(4), TDiagForm::gasOnCaptionRed);
}

// The controller erased its errors, but its answer never came: the line says
// that it is not known, until the list read again tells. The window thread
// may take the outcome and the list read since in one pass of its event loop
// (a machine that lets it lag), so the line is judged by every text it showed.
TEST_F(DiagTestTruth, AnEraseWhoseAnswerWasLostIsSaidUnknownUntilTheListReadAgainTells) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.attach<cErrorLogRecorder>().setErrors({30, 12}); }));
    ASSERT_TRUE(showAndReadErrorList());
    ASSERT_FALSE(DiagForm->ErrorGridCell(0, 1).isEmpty());
    emu->injectSilence(1, true, "diagn.logEraseRequest");
    answers = {mrYes};
    cShownLabelTexts shown(DiagForm->WriteOutcomeLL);
    // The first text the line showed from `from` on that ends with `text`.
    auto shownAt = [&](const std::string& text, std::size_t from = 0) -> std::optional<std::size_t> {
        const auto& texts = shown.shown();
        for (std::size_t i = from; i < texts.size(); ++i) {
            if (texts[i].first.endsWith(QString::fromStdString(text))) return i;
        }
        return std::nullopt;
    };
    auto shownTexts = [&] {
        std::string out = "the line showed:";
        for (const auto& [text, toolTip] : shown.shown()) out += "\n  \"" + text.toStdString() + "\"";
        return out;
    };
    DiagForm->EraseErrorCodesBtn->click();
    const std::string unknown =
        "It is not known whether the controller deleted its errors: the connection was lost before it answered.";
    ASSERT_TRUE(pumpEventsUntil([&] { return shownAt(unknown).has_value(); }, 15000))
        << shownTexts() << "\n" << trafficDump(*emu);
    EXPECT_EQ(emu->attached<cErrorLogRecorder>()->erasures(), 1);
    const std::string readBack =
        "The answer to \"Delete errors\" was lost; the controller's list read since is empty: its errors were deleted.";
    ASSERT_TRUE(pumpEventsUntil([&] { return shownAt(readBack, *shownAt(unknown) + 1).has_value(); }, 15000))
        << shownTexts();
    EXPECT_TRUE(DiagForm->ErrorGridCell(0, 1).isEmpty());
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("no errors"));
}

// "Gas / Petrol" and the capture request share the controller's command byte:
// a refused fuel switch asked while a capture request waits refuses nothing
// of the capture, which goes on at its next tick.
TEST_F(DiagTestTruth, ARefusedFuelSwitchLeavesTheCaptureRequestGoing) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { e.set("display.currFuel", 3); }));
    // The controller refuses the fuel switch (bit 0) and takes the capture.
    emu->addHook({.acceptWrite = [](cControllerModel&, const sNodeAccess& a) {
        return !(a.covers(truthControl) && !a.bytes.empty() && (a.bytes[0] & 0x01));
    }});
    ASSERT_TRUE(showAndReadErrorList());
    std::size_t capturesAfter = 0;
    ASSERT_TRUE(withoutNewPass([&] {
        ConfigForm->WriteOutcomeLL->clear();
        // Both asked before a write phase takes either.
        gDevDaemon->setWriteThreshold(100);
        DiagForm->CaptInjTMTimer();
        ConfigForm->ConsoleBtn->click();
        gDevDaemon->setWriteThreshold(1);
        markDisplay();
        ASSERT_TRUE(pumpEventsUntil([] { return !ConfigForm->WriteOutcomeLL->text().isEmpty(); }, 15000));
        ASSERT_TRUE(waitIdle());
        emu->clearRequests();
        for (int i = 0; i < 3; ++i) {
            DiagForm->CaptInjTMTimer();
            EXPECT_TRUE(waitIdle());
        }
        for (const auto& bytes : writtenBytes(truthControl)) capturesAfter += (bytes.at(0) >> 2 & 1) ? 1 : 0;
    }));
    EXPECT_EQ(ConfigForm->WriteOutcomeLL->text().toStdString(),
              "The controller refused \"Gas / Petrol\": it keeps its own value.");
    EXPECT_GE(capturesAfter, 2u) << trafficDump(*emu);
    EXPECT_EQ(emu->get("display.currFuel"), 3);
}

// While the controller keeps a test on a running engine and refuses to end
// it, the other rail buttons show the gas mask and switch their section's
// gas: the caption follows the press at once, and the controller's own
// mask comes back when it refuses. The held test's button stays pressed in.
// "At once" is judged with the daemon held on the tree's lock: the press's
// write cannot go out, nor its outcome come back, before the caption is
// looked at. The press is made once.
TEST_F(DiagTestTruth, BesideATestKeptOnARunningEngineTheOtherButtonsSwitchTheGasTheyShow) {
    const struct {
        const char* name;
        bool maskRefused;
        int maskAfter;          // the controller's gas mask after the press
        QColor captionAfter;    // the pressed section's caption once settled
        const char* lastLine;   // the line's end once settled
    } cases[] = {
        {"taken", false, 0xFE, QColor(Qt::black), "it keeps testing that injector."},
        {"refused", true, 0xFF, TDiagForm::gasOnCaptionRed, "The controller refused to switch gas injector 1 off."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(onRunningEngine());
        ASSERT_EQ(emu->get(truthMaskOnGas), 0xFF);
        if (c.maskRefused) controllerReactions(*emu).refuseWritesTo(truthMaskOnGas);
        ASSERT_TRUE(keepTestRefusingItsEnd());
        EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);

        QColor captionAtOnce;
        bool pressedInAtOnce = true;
        ASSERT_TRUE(withoutNewPass([&] {
            gDevice->lock();
            DiagForm->Lpg1Btn->click();
            captionAtOnce = DiagForm->railButtonCaptionColour(1);
            pressedInAtOnce = DiagForm->Lpg1Btn->isChecked();
            gDevice->unlockAndNotify();
            ASSERT_TRUE(waitIdle());
            if (c.maskRefused) {
                ASSERT_TRUE(lineEndsWith(c.lastLine)) << line();
            }
        }));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(captionAtOnce, QColor(Qt::black));
        EXPECT_FALSE(pressedInAtOnce);
        EXPECT_EQ(emu->get(truthMaskOnGas), c.maskAfter) << trafficDump(*emu);
        EXPECT_EQ(DiagForm->railButtonCaptionColour(1), c.captionAfter);
        EXPECT_TRUE(lineEndsWith(c.lastLine)) << line();
        // The test goes on as the controller keeps it; its button says so.
        EXPECT_EQ(emu->get(truthTests), 12);
        EXPECT_TRUE(DiagForm->Lpg2Btn->isChecked());
        EXPECT_EQ(DiagForm->railButtonCaptionColour(2), TDiagForm::gasOnCaptionRed);
        for (QToolButton* other : {DiagForm->Lpg1Btn, DiagForm->Lpg3Btn, DiagForm->Lpg4Btn}) {
            EXPECT_FALSE(other->isChecked()) << other->objectName().toStdString();
        }
        controllerReactions(*emu).allowWritesTo(truthTests);
        controllerReactions(*emu).allowWritesTo(truthMaskOnGas);
        DiagForm->Close();
    }
}

// A press of the held test's button asks for its end; until the end is in,
// the button stays pressed in, whatever the click did to the button's own
// look. Judged with the daemon held on the tree's lock, so that the end
// cannot be written before the look is taken.
TEST_F(DiagTestTruth, ThePressedButtonOfAHeldTestStaysPressedInUntilTheEndIsIn) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "engine running" : "engine standing");
        if (running) {
            ASSERT_TRUE(onRunningEngine());
            ASSERT_TRUE(keepTestRefusingItsEnd());
            controllerReactions(*emu).allowWritesTo(truthTests);
        } else {
            ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
                engineOnGas(e, false);
                e.set(truthTests, 12);
            }));
            DiagForm->InjCtrlTM->setInterval(3600 * 1000);
            const std::size_t from = reads.values.size();
            ASSERT_TRUE(shownOnEngine());
            ASSERT_TRUE(testReadBack(from));
            ASSERT_EQ(DiagForm->EngineRunning, 0);
        }
        ASSERT_EQ(DiagForm->HeldTest, 12);
        ASSERT_TRUE(DiagForm->Lpg2Btn->isChecked());

        bool pressedInAtOnce = false;
        QColor captionAtOnce;
        ASSERT_TRUE(withoutNewPass([&] {
            gDevice->lock();
            DiagForm->Lpg2Btn->click();
            // On a standing engine the end goes out with the test timer.
            DiagForm->TestTMTimer();
            pressedInAtOnce = DiagForm->Lpg2Btn->isChecked();
            captionAtOnce = DiagForm->railButtonCaptionColour(2);
            gDevice->unlockAndNotify();
            ASSERT_TRUE(waitIdle());
        }));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(pressedInAtOnce);
        EXPECT_EQ(captionAtOnce, TDiagForm::gasOnCaptionRed);
        // The end is in: no button is pressed in.
        EXPECT_EQ(emu->get(truthTests), 255) << trafficDump(*emu);
        EXPECT_EQ(DiagForm->HeldTest, noTest);
        EXPECT_FALSE(DiagForm->Lpg2Btn->isChecked());
        DiagForm->Close();
    }
}

// At exactly the threshold speed the engine stands for a press as for the
// captions: beside a test the controller keeps, a press chooses a test and
// switches no section's gas; the captions show tests, and the refusal is
// said.
TEST_F(DiagTestTruth, AtTheThresholdSpeedAPressBesideAHeldTestSwitchesNoGas) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        engineOnGas(e, true);
        enginePlant(e).setJitter(false);
        enginePlant(e).idle(200);
        e.set(truthTests, 12);
        controllerReactions(e).refuseWritesTo(truthTests);
    }));
    DiagForm->InjCtrlTM->setInterval(3600 * 1000);
    const std::size_t from = reads.values.size();
    ASSERT_TRUE(shownOnEngine());
    ASSERT_TRUE(testReadBack(from));
    ASSERT_EQ(DiagForm->CurrentRpm, DiagForm->RpmThreshold);
    ASSERT_EQ(DiagForm->EngineRunning, 0);
    ASSERT_EQ(DiagForm->HeldTest, 12);
    ASSERT_TRUE(waitIdle());
    emu->clearRequests();

    ASSERT_TRUE(withoutNewPass([&] {
        DiagForm->Lpg1Btn->click();
        // The captions show tests: the one chosen.
        EXPECT_EQ(DiagForm->railButtonCaptionColour(1), TDiagForm::gasOnCaptionRed);
        ticks(2);
        ASSERT_TRUE(lineEndsWith("The controller refused the test of gas injector 1."))
            << line() << "\n"
            << trafficDump(*emu);
    }));
    ASSERT_FALSE(HasFatalFailure());
    // No gas was switched: only the standing engine's default mask went out.
    for (const auto& bytes : writtenBytes(truthMaskOnGas)) EXPECT_EQ(bytes.at(0), 0x00) << trafficDump(*emu);
    EXPECT_EQ(emu->get(truthTests), 12);
    EXPECT_EQ(DiagForm->HeldTest, 12);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(1), QColor(Qt::black));
    EXPECT_EQ(DiagForm->railButtonCaptionColour(2), TDiagForm::gasOnCaptionRed);
    EXPECT_TRUE(DiagForm->Lpg2Btn->isChecked());
}

// A press made before the window has heard that the controller refused an
// older keep-alive of the test is the user's newer word: the refusal drops
// neither the press nor its write. Here the press ends the test; the
// controller takes writes again by the time the end goes out.
TEST_F(DiagTestTruth, ARefusalOfAnOlderKeepAliveDropsNoPressMadeSince) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) { engineOnGas(e, false); }));
    ASSERT_TRUE(shownOnEngine());
    DiagForm->TestTM->stop();
    DiagForm->Lpg3Btn->click();
    ticks(2);
    ASSERT_EQ(emu->get(truthTests), 13) << trafficDump(*emu);

    ASSERT_TRUE(withoutNewPass([&] {
        // The keep-alive goes out and is refused; the window thread waits for
        // the phase without handling the report.
        controllerReactions(*emu).refuseWritesTo(truthTests);
        DiagForm->TestTMTimer();
        ASSERT_EQ(gDevDaemon->flushWrites(5000), errOk);
        ASSERT_EQ(writesTo(*emu, truthTests).back().bytesOf(truthTests), std::vector<std::uint8_t>{13});
        controllerReactions(*emu).allowWritesTo(truthTests);
        DiagForm->Lpg3Btn->click();
        // The report of the refusal is handled before the test timer's tick.
        QCoreApplication::processEvents();
        ticks(2);
    }));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(emu->get(truthTests), 255) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->HeldTest, noTest);
    EXPECT_EQ(DiagForm->railButtonCaptionColour(3), QColor(Qt::black));
    EXPECT_FALSE(DiagForm->Lpg3Btn->isChecked());
}
