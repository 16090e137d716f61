// The visualisation window's recordings, headless: the capture start through
// its two dialogs, records per interval on an injected clock, the stop, the
// failures (a folder that refuses, a write that fails, another controller),
// the passport warning, and the charting tool's feed with a stand-in tool.

#include <QCoreApplication>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/App_shell_hooks.h"
#include "app/common/Gui_log_options.h"
#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "capture_file_builder.h"
#include "display_fixture.h"
#include "files/Misc_capture_format.h"
#include "framework/Bs_tick.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_message_box.h"
#include "platform/base/Msw_ini_file.h"

using namespace display_test;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR of each line end, which the checks compare. A file that cannot be
// opened reads as an empty text.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line counts only with its CR LF: text behind the last one is left out. A record cut short by a
// failed write is therefore not taken for a record.
std::vector<std::string> textLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// An empty field between two tabs is kept, so the positions stay right: "a\t\tb" gives three
// fields. Nothing is added for a tab at the very end, and an empty line gives no fields.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    return f;
}

// Puts the window among objects of its own: the global pointers lead to members, the file and
// message dialogs to hooks, and the clock to a number the test sets. A test writes into the live
// tree, moves the clock and posts a sample by hand, so the records come out the same at each run.
class DisplayCapture : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        // A capture asks the main window, here absent, for the vehicle and
        // the workshop, as in the program.
        registerShellHooks();
        // The previous pointers are kept before they are replaced, in the order of the fields of
        // Saved. TearDown() puts them back, so no global is left pointing into a destroyed
        // fixture.
        saved_ = {gDevice, gVelmora, gPetEcu, gVisDaemon, LogOptionsForm, gIniFile};
        gDevice = &live;
        gVelmora = &velmora;
        gPetEcu = &petEcu;
        gVisDaemon = &visDaemon;
        gIniFile = &ini;
        // These two are globals that outlive a test, so a phase marked in one test would otherwise
        // show up in the next.
        lastLambda = 0;
        phaseCounter = 0;
        *live.controller.softwareVer.value() = 1220000;
        *live.controller.id.value() = 7;
        // The capture reaches the options dialog through the global pointer, so the form must
        // exist and be set there before a test starts a capture.
        options = std::make_unique<TLogOptionsForm>();
        LogOptionsForm = options.get();
        window = std::make_unique<TDisplayForm>();
        // The request is kept for the tests to examine, and the answer is whatever saveAnswer
        // holds at that moment. An empty one stands for a cancelled dialog.
        oldFileHook_ = setFileDialogHook([this](const sFileDialogRequest& r) -> std::optional<QString> {
            fileRequests.push_back(r);
            return saveAnswer;
        });
        // Messages are collected and answered with OK at once, so a test does not stop at a box
        // waiting for a user.
        oldMessageHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            messages.push_back(r.text.toStdString());
            return mrOk;
        });
    }

    void TearDown() override {
        // The window goes first, while the globals, hooks and options form it works with are still
        // in place. The hooks capture this fixture and are taken out before it ends.
        window.reset();
        options.reset();
        setFileDialogHook(oldFileHook_);
        setMessageBoxHook(oldMessageHook_);
        gDevice = saved_.device;
        gVelmora = saved_.velmora;
        gPetEcu = saved_.petEcu;
        gVisDaemon = saved_.visDaemon;
        LogOptionsForm = saved_.logOptions;
        gIniFile = saved_.ini;
    }

    // The options dialog answered with an interval, or cancelled.
    void answerOptions(const char* interval, bool ok = true) {
        // The handler runs later, when the dialog is open, so its arguments are captured by value.
        // What the dialog offered, its warning and its interval, is noted before the answer
        // overwrites the text.
        whenModal([this, interval, ok] {
            warningShown = !options->WarningLL->isHidden();
            shownInterval = options->LogIntED->text().toStdString();
            options->LogIntED->setText(QString::fromLatin1(interval));
            if (ok) {
                options->OkBtnClick();
            } else {
                options->CancelBtnClick();
            }
        });
    }

    // "Capture" answered with a file and an interval.
    void startCapture(const std::string& path, const char* interval = "0.1") {
        // Both answers are prepared before the click, which runs through the two dialogs before it
        // returns.
        saveAnswer = QString::fromStdString(path);
        answerOptions(interval);
        QTest::mouseClick(window->btnCapture, Qt::LeftButton);
    }

    // One live sample at `ms` on the window's clock.
    void sampleAt(std::uint32_t ms) {
        // The clock is moved before the message is posted, because the window reads the time while
        // it handles the sample. Posting only queues the message, and processEvents() delivers it,
        // so the record is made by the time the caller goes on. Callers write now + 100 for a step
        // of 100 ms.
        now = ms;
        ASSERT_TRUE(postWindowMessage(window->Handle(), {WM_VIS_DAEMON, dcLiveData, 0, 0}));
        QCoreApplication::processEvents();
    }

    std::vector<std::string> records(const std::string& path) {
        std::vector<std::string> lines = textLinesOf(readAll(path));
        // A file with fewer than the nine opening lines has no records, and going nine lines into
        // it would run past the end.
        if (lines.size() < 9) return {};
        return {lines.begin() + 9, lines.end()};
    }

    cDevTarvos live;
    cVelmora velmora;
    cPetEcu petEcu;
    StubVisDaemon visDaemon;
    cIniFile ini{""};
    std::unique_ptr<TLogOptionsForm> options;
    std::unique_ptr<TDisplayForm> window;
    std::uint32_t now = 1000;
    // The lambda reads the member at each call, so assigning to now moves the window's time at
    // once. A capture started without any sample before it begins at 1000.
    cScopedTickSource clock{[this] { return now; }};
    std::optional<QString> saveAnswer;
    std::vector<sFileDialogRequest> fileRequests;
    std::vector<std::string> messages;
    bool warningShown = false;
    std::string shownInterval;
    TempCaptureFile file{"run.dat"};

private:
    // The order of the fields has to match the list SetUp() assigns.
    struct Saved {
        cDevTarvos* device;
        cVelmora* velmora;
        cPetEcu* petEcu;
        cVisDaemon* visDaemon;
        TLogOptionsForm* logOptions;
        cIniFile* ini;
    } saved_{};
    FileDialogHook oldFileHook_;
    MessageBoxHook oldMessageHook_;
};

}  // namespace

TEST_F(DisplayCapture, RecordsOnePerIntervalFromTheLastRecordAndStopsWithF7) {
    *live.display.rpm.value() = 900;
    startCapture(file.path(), "0.1");
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_TRUE(fileRequests[0].save);
    EXPECT_TRUE(fileRequests[0].overwritePrompt);
    EXPECT_EQ(fileRequests[0].filter.toStdString(), "Data files *.dat|*.dat");
    EXPECT_EQ(shownInterval, "0.1");
    EXPECT_EQ(window->captureState, TDisplayForm::csRecording);
    // The dialog takes seconds and the window keeps milliseconds, so 0.1 becomes 100.
    EXPECT_EQ(window->logInterval, 100u);
    // Starting writes the nine opening lines and no record: the first record needs a sample.
    EXPECT_EQ(textLinesOf(readAll(file.path())).size(), 9u);

    // Samples at 60 ms steps from the start at 1000: a record at the first
    // sample at least 100 ms after the previous record.
    for (std::uint32_t t = 1060; t <= 1600; t += 60) sampleAt(t);
    const std::vector<std::string> r = records(file.path());
    std::vector<std::string> times;
    for (const std::string& line : r) times.push_back(fieldsOf(line)[1]);
    // The samples come 60, 120, 180 ms and so on after the start. 60 is too early, 120 is
    // recorded, 180 is just 60 after that, and 240 is recorded again. Counted on a fixed grid of
    // 100 ms the third record would already come at 300.
    EXPECT_EQ(times, (std::vector<std::string>{"120", "240", "360", "480", "600"}));
    EXPECT_EQ(window->PhaseLL->text(), QStringLiteral("Phase: 0"));
    EXPECT_EQ(window->DurationLL->text(), QStringLiteral("00:00:00"));

    // Space marks phases; the labels follow every sample.
    for (int i = 0; i < 3; ++i) QTest::keyClick(window.get(), Qt::Key_Space);
    // The clock stands at 63000 and the capture began at 1000, so 62 seconds have passed and the
    // label shows 00:01:02.
    sampleAt(2000 + 61000);
    EXPECT_EQ(fieldsOf(records(file.path()).back())[2], "3");
    EXPECT_EQ(window->PhaseLL->text(), QStringLiteral("Phase: 3"));
    EXPECT_EQ(window->DurationLL->text(), QStringLiteral("00:01:02"));

    QTest::keyClick(window.get(), Qt::Key_F7);
    EXPECT_FALSE(window->captureStream.is_open());
    EXPECT_EQ(window->captureState, TDisplayForm::csLive);
    EXPECT_EQ(window->PhaseLL->text(), QStringLiteral("Phase: 0"));
    EXPECT_EQ(window->DurationLL->text(), QStringLiteral("00:00:00"));
    // Counted after the stop, so that the later sample can be shown to add nothing.
    const std::size_t count = records(file.path()).size();
    sampleAt(70000);
    EXPECT_EQ(records(file.path()).size(), count);
}

TEST_F(DisplayCapture, EachRecordIsTheBuildersTextOfTheSample) {
    // The two firmware numbers lie on either side of the change in the status fields, so both
    // forms of a record are compared with the builder's text.
    for (const unsigned firmware : {1220000u, 1101335u}) {
        SCOPED_TRACE(firmware);
        *live.controller.softwareVer.value() = firmware;
        auto& d = live.display;
        *d.currFuel.value() = 2;
        *d.rpm.value() = 2500;
        *d.tps.value() = 100;
        *d.petInjTime.value() = 4000;
        *d.gasInjTime.value() = 5120;
        *d.gasPress.value() = 110;
        *d.map.value() = 40;
        *d.lambda.value() = 30;
        *d.statusOld.value() = 0xFFFF;
        *live.config.pressSensor.sensorType.value() = 1;
        *live.calib.autoCalib.k.value() = 1250;
        *live.calib.advanced.counter1.value() = 0x80000001u;
        // Ends the recording of the pass before, as a capture does not start while one is running.
        window->btnStopClick();
        // An interval of 0 records every sample, so the one sample 50 ms after the start gives one
        // record with time 50.
        startCapture(file.path(), "0");
        sampleAt(now + 50);
        sCaptureSample s;
        s.timeMs = 50;
        s.currFuel = 2;
        s.statusOld = 0xFFFF;
        s.rpm = 2500;
        s.tps = 100;
        s.petInjTime = 4000;
        s.gasInjTime = 5120;
        s.gasPress = 110;
        s.map = 40;
        s.sensorType = 1;
        // The expected text takes the lambda the window itself has worked out. Its value is
        // checked separately below: the probe's 30 / 51 is about 0.588.
        s.lambda = lastLambda;
        s.k = 1250;
        s.rawGasPress = 0;
        // The counter has its top bit set, so a record that treated it as signed would show a
        // negative number.
        s.cntr1 = 0x80000001u;
        ASSERT_EQ(records(file.path()).size(), 1u);
        EXPECT_EQ(records(file.path())[0], CaptureFileBuilder(firmware).recordText(s));
        EXPECT_FLOAT_EQ(lastLambda, 30.0f / 51);
    }
}

TEST_F(DisplayCapture, CancelledDialogsChangeNothing) {
    // The file has content before the capture is asked for. Choosing it and then cancelling the
    // second dialog must not empty it, so the file may be created only after both answers.
    std::ofstream(file.path()) << "kept";
    saveAnswer.reset();
    window->btnCaptureClick();
    EXPECT_EQ(window->captureState, TDisplayForm::csLive);
    saveAnswer = QString::fromStdString(file.path());
    answerOptions("0.5", false);
    window->btnCaptureClick();
    EXPECT_EQ(window->captureState, TDisplayForm::csLive);
    EXPECT_FALSE(window->captureStream.is_open());
    // The 0.5 typed into the cancelled dialog is not taken over, and the interval stays at 100 ms.
    EXPECT_EQ(window->logInterval, 100u);
    EXPECT_EQ(readAll(file.path()), "kept");
}

TEST_F(DisplayCapture, WithoutAVehicleTheProposedNameIsTheMomentInTheLastFolder) {
    // The first capture is there to make its folder the last one used. The second is cancelled, as
    // just the name it proposes matters.
    saveAnswer = QString::fromStdString(file.path());
    answerOptions("0.1");
    window->btnCaptureClick();
    window->btnStopClick();
    saveAnswer.reset();
    window->btnCaptureClick();
    ASSERT_EQ(fileRequests.size(), 2u);
    const std::string name = fileRequests[1].fileName.toStdString();
    // No main window here: no make and no model, so the name is the moment
    // alone, yyyy-MM-dd-HHmmss.
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(file.folder()));
    const std::string base = fs::path(name).filename().string();
    // yyyy-MM-dd-HHmmss has 17 characters with dashes at positions 4, 7 and 10. No dash may come
    // in front, since an empty make leaves out its separator too.
    ASSERT_EQ(base.size(), 17u) << base;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(base[0]))) << base;
    EXPECT_EQ(base[4], '-');
    EXPECT_EQ(base[10], '-');
}

TEST_F(DisplayCapture, AFileThatCannotBeCreatedIsReportedAndTheWindowStaysLive) {
    // A folder that is not there refuses for every user, root included.
    const std::string path = file.folder() + "/gone/run.dat";
    startCapture(path, "0.7");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(path), std::string::npos);
    EXPECT_EQ(window->captureState, TDisplayForm::csLive);
    EXPECT_FALSE(window->captureStream.is_open());
    // The failed start does not keep its 0.7 either, so the interval is still 100 ms.
    EXPECT_EQ(window->logInterval, 100u);
    EXPECT_TRUE(fs::is_empty(file.folder()));
    // F7 starts the next try rather than doing nothing.
    saveAnswer = QString::fromStdString(file.path());
    answerOptions("0.7");
    QTest::keyClick(window.get(), Qt::Key_F7);
    EXPECT_EQ(window->captureState, TDisplayForm::csRecording);
    // 0.7 has no exact binary form and the nearest float lies just below it, so 1000 times that,
    // cut to whole milliseconds, is 699. The floats for 0.1 and 0.2 lie just above and give 100
    // and 200.
    EXPECT_EQ(window->logInterval, 699u);
}

TEST_F(DisplayCapture, AWriteThatFailsEndsTheRecordingWithAMessage) {
    startCapture(file.path(), "0");
    // Moves the phase to 1, so that its return to 0 after the failure can be seen.
    QTest::keyClick(window.get(), Qt::Key_Space);
    sampleAt(now + 100);
    ASSERT_EQ(records(file.path()).size(), 1u);
    // A file size limit stands in for a full disk.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    // The signal is ignored because by default it ends the process when a file grows past its
    // limit. Ignored, the write returns an error that the window can report.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Ten bytes more than the file has now are too few for another record. Only the soft limit is
    // lowered, so the process may raise it again afterwards.
    small.rlim_cur = fs::file_size(file.path()) + 10;
    ::setrlimit(RLIMIT_FSIZE, &small);
    sampleAt(now + 100);
    // A second sample after the failure must not bring a second message.
    sampleAt(now + 100);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the signal handling apply to the whole process. They are restored before the
    // first ASSERT, which would leave the test early when it fails.
    std::signal(SIGXFSZ, old);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(file.path()), std::string::npos);
    EXPECT_EQ(window->captureState, TDisplayForm::csLive);
    EXPECT_FALSE(window->captureStream.is_open());
    EXPECT_EQ(window->PhaseLL->text(), QStringLiteral("Phase: 0"));
    EXPECT_EQ(window->DurationLL->text(), QStringLiteral("00:00:00"));
}

TEST_F(DisplayCapture, AnotherControllerEndsTheRecordingTheSameOneKeepsIt) {
    startCapture(file.path(), "0");
    sampleAt(now + 100);
    *live.display.rpm.value() = 1000;   // the same controller, new values
    sampleAt(now + 100);
    // A new engine speed is no new controller: both samples are recorded.
    EXPECT_EQ(records(file.path()).size(), 2u);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"firmware", [this] { *live.controller.softwareVer.value() = 1220001; }},
        {"id", [this] { *live.controller.id.value() = 8; }},
        {"hardware", [this] { *live.controller.hardwareVer.value() = 3; }},
        // Another unit of the same model and firmware.
        {"serial number", [this] { *live.controller.serialNo.value() = 40002; }},
    };
    // Each case starts from the same identity and changes one of its four parts, so each part has
    // to be enough to end the recording.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *live.controller.softwareVer.value() = 1220000;
        *live.controller.id.value() = 7;
        *live.controller.hardwareVer.value() = 0;
        *live.controller.serialNo.value() = 40001;
        // Ends the recording left from before the loop. The identity was set just above without a
        // sample in between, so the next capture begins with these values.
        window->btnStopClick();
        startCapture(file.path(), "0");
        ASSERT_EQ(window->captureState, TDisplayForm::csRecording);
        sampleAt(now + 100);
        ASSERT_EQ(records(file.path()).size(), 1u);
        messages.clear();
        c.change();
        // The first sample of the other controller ends the recording and is not written itself,
        // so the file stays at one record.
        sampleAt(now + 100);
        EXPECT_EQ(window->captureState, TDisplayForm::csLive);
        EXPECT_FALSE(window->captureStream.is_open());
        EXPECT_EQ(records(file.path()).size(), 1u);
        // Said once, with the file that keeps the first controller's records.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Another controller was connected. The recording keeps only the first one's values:\n" +
                                   file.path() + "\nThe recording has stopped.");
        // A further sample neither repeats the message nor reaches the file.
        sampleAt(now + 100);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(records(file.path()).size(), 1u);
    }
}

TEST_F(DisplayCapture, StartsDoNothingWhileRecordingOrReplaying) {
    startCapture(file.path(), "0.1");
    ASSERT_EQ(fileRequests.size(), 1u);
    QTest::mouseClick(window->btnCapture, Qt::LeftButton);
    // Called directly with the record button. With a capture running, neither this nor the button
    // may open another file dialog.
    window->VrNavigator1oldButtonClick(window->VrNavigator1old, cNavigator::btRecord);
    EXPECT_EQ(fileRequests.size(), 1u);
    window->btnStopClick();
    // The state is set by hand, so the refusal can be checked without a replay file.
    window->captureState = TDisplayForm::csReplaying;
    QTest::mouseClick(window->btnCapture, Qt::LeftButton);
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->VrNavigator1oldButtonClick(window->VrNavigator1old, cNavigator::btRecord);
    EXPECT_EQ(fileRequests.size(), 1u);
    window->captureState = TDisplayForm::csLive;
    // The player's record runs the same start.
    answerOptions("0.2");
    window->VrNavigator1oldButtonClick(window->VrNavigator1old, cNavigator::btRecord);
    EXPECT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(window->captureState, TDisplayForm::csRecording);
    // The file answer is still the one from the first start; the new interval of 0.2 s shows that
    // the options dialog was gone through again.
    EXPECT_EQ(window->logInterval, 200u);
}

TEST_F(DisplayCapture, TheWarningFollowsThePassportAndNeverBlocks) {
    struct Case {
        unsigned firmware;
        bool filled;
        bool warning;
    };
    // The filled case comes last on purpose: the live tree is kept between cases, and only the
    // make is cleared in each, so an earlier filled case would leave its other fields behind.
    const Case cases[] = {{1099999, false, false}, {1220000, false, true}, {1220000, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << (c.filled ? " filled" : " empty"));
        *live.controller.softwareVer.value() = c.firmware;
        auto& p = live.passport;
        std::memset(p.make.value(), 0, 10);
        if (c.filled) {
            // The copied texts carry no terminator. The make was cleared just above, so zeros
            // follow its four characters.
            std::memcpy(p.make.value(), "Make", 4);
            std::memcpy(p.model.value(), "Model", 5);
            std::memcpy(p.vin.value(), "WVWZZZ1JZXW000001", 17);
            p.initDate.value()[3] = 1;
            p.initGasDate.value()[3] = 2;
            *p.mileage.value() = 100;
        }
        window->btnStopClick();
        startCapture(file.path(), "0.1");
        // Noted by the handler of the options dialog while it was open. An old firmware gives no
        // warning even though its passport is empty, and the recording starts with or without the
        // warning.
        EXPECT_EQ(warningShown, c.warning);
        EXPECT_EQ(window->captureState, TDisplayForm::csRecording);
        // For firmware 1099999 the passport counts as complete although nothing is filled in.
        EXPECT_EQ(window->IsPassportComplete(), !c.warning);
    }
}

TEST_F(DisplayCapture, RecordsComeWhileTheWindowIsHidden) {
    // The window has not been shown in this test, so the samples must be handled without it being
    // visible.
    ASSERT_FALSE(window->isVisible());
    startCapture(file.path(), "0");
    for (int i = 0; i < 5; ++i) sampleAt(now + 100);
    EXPECT_EQ(records(file.path()).size(), 5u);
}

namespace {

// A stand-in charting tool that writes its arguments, one a line, and the
// first line of the file it is given into a log file.
class DisplayScope : public DisplayCapture {
protected:
    // Gives the feed a runtime folder of its own and a shell script as the charting tool. The
    // tool's name contains a blank, so its path has to be passed on as one piece. The script
    // appends to its log, which makes each start add to the lines already there.
    void SetUp() override {
        DisplayCapture::SetUp();
        runtime = file.folder() + "/runtime";
        fs::create_directory(runtime);
        ::chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        tool = file.folder() + "/chart tool";
        log = file.folder() + "/tool.log";
        std::ofstream(tool) << "#!/bin/sh\n"
                               "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\n"
                               "head -n 1 \"$2\" >> '" + log + "'\n";
        ::chmod(tool.c_str(), 0755);
        ini.setText("[Config]\nChartingTool=" + tool + "\n");
    }
    // The environment belongs to the whole process. A variable that was not set before is removed
    // again instead of being left empty.
    void TearDown() override {
        if (oldRuntime_) {
            setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        DisplayCapture::TearDown();
    }

    // The tool's log once it holds `lines` lines.
    std::vector<std::string> toolLog(std::size_t lines) {
        // The tool runs as a process of its own, so its log is read again until enough lines are
        // there. After a time-out the lines found so far are returned, and the caller has to check
        // their number.
        std::vector<std::string> out;
        pumpEventsUntil([&] {
            std::ifstream in(log);
            out.clear();
            for (std::string l; std::getline(in, l);) out.push_back(l);
            return out.size() >= lines;
        }, 20000);
        return out;
    }

    std::string runtime, tool, log;

private:
    // Read while the fixture is constructed, which is before SetUp() changes the variable.
    std::optional<std::string> oldRuntime_ =
        getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(getenv("XDG_RUNTIME_DIR")) : std::nullopt;
};

}  // namespace

TEST_F(DisplayScope, OnOffOnGivesAFreshPrivateFileAndAToolStartEachTime) {
    window->GrapherBtnClick();
    ASSERT_TRUE(window->scopeStream.is_open());
    const std::string first = window->scopeStream.fileName();
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(runtime) / "karsolin");
    struct stat st {};
    ASSERT_EQ(::stat((runtime + "/karsolin").c_str(), &st), 0);
    // The mask keeps the permission bits: the folder may be opened by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The feed's file starts directly with the column names, without the eight lines a recording
    // has before them. "\xB0" is kept apart from the "C" because a hex escape would take in the C
    // as another digit.
    const std::string header =
        "TimeStr\tTime\tPhase\t1-Auto/2-Gas/3-Petrol\t"
        "    tp       Tg      Tred     Tecu    time    RPM     EZ    Starter\t"
        "GasLev   Perr    Agent   tpFul    tgLg    KEY RPMmn RPMmx\tTPS [V]\tPressure [bar]\tT.gas [?C]\t"
        "T.reducer [\xB0" "C]\tECU temperature [\xB0" "C]\tBattery voltage [V]\tLambda [V]\tRPM\tPetrol\tGas\t"
        "ShTrim\tLnTrim\r\n";
    EXPECT_EQ(readAll(first), header);
    // One start logs five lines: the tool's path, its three arguments, and the first line of the
    // file it was given. That last one shows that the header was already in the file when the tool
    // read it.
    std::vector<std::string> l = toolLog(5);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], tool);
    EXPECT_EQ(l[1], "-f");
    EXPECT_EQ(l[2], first);
    EXPECT_EQ(l[3], "--play");
    EXPECT_EQ(l[4], header.substr(0, header.size() - 1));   // its CR kept

    sampleAt(now + 100);
    sampleAt(now + 100);
    // The header and two records.
    EXPECT_EQ(textLinesOf(readAll(first)).size(), 3u);   // a record every sample
    window->GrapherBtnClick();
    EXPECT_FALSE(window->scopeStream.is_open());
    sampleAt(now + 100);
    EXPECT_EQ(textLinesOf(readAll(first)).size(), 3u);

    window->GrapherBtnClick();
    ASSERT_TRUE(window->scopeStream.is_open());
    // Switching on again makes a file with a new name and removes the earlier one, so the feed
    // does not go on in a file the first tool may still have open.
    EXPECT_NE(window->scopeStream.fileName(), first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(readAll(window->scopeStream.fileName()), header);
    // Two starts with five lines each.
    EXPECT_EQ(toolLog(10).size(), 10u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DisplayScope, AMissingToolIsReportedAndTheFileKeepsOnlyItsHeader) {
    ini.setText("[Config]\nChartingTool=" + file.folder() + "/missing\n");
    window->GrapherBtnClick();
    // The stream is closed again when the tool cannot be started, so later samples would have
    // nothing to write to. The file with its single header line stays in the folder.
    EXPECT_FALSE(window->scopeStream.is_open());
    EXPECT_EQ(messages, (std::vector<std::string>{"Plotvane.exe not found."}));
    const std::vector<fs::path> files{fs::directory_iterator(runtime + "/karsolin"), fs::directory_iterator()};
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(textLinesOf(readAll(files[0].string())).size(), 1u);
}

TEST_F(DisplayScope, ACaptureStartedBesideTheFeedSharesItsTimeBase) {
    window->GrapherBtnClick();
    const std::string scope = window->scopeStream.fileName();
    // The phase is marked while the feed runs and before the capture starts. A capture on its own
    // would begin at phase 0, so the 1 seen below shows that it joined the running count.
    QTest::keyClick(window.get(), Qt::Key_Space);
    sampleAt(now + 1500);
    startCapture(file.path(), "0");
    EXPECT_EQ(phaseCounter, 1);   // not reset by the capture
    sampleAt(now + 2000);
    const std::vector<std::string> c = records(file.path());
    const std::vector<std::string> s = textLinesOf(readAll(scope));
    ASSERT_EQ(c.size(), 1u);
    // The header and two records. The second record comes from the same sample as the capture's
    // single one, so these two can be compared.
    ASSERT_EQ(s.size(), 3u);
    const std::vector<std::string> cf = fieldsOf(c[0]);
    const std::vector<std::string> sf = fieldsOf(s[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cf[i], sf[i]) << i;
    // The time runs from the start of the feed: 1500 ms before the capture and 2000 after it make
    // 3500. Counted from the capture it would be 2000. The text field drops the half second and
    // shows three seconds.
    EXPECT_EQ(cf[1], "3500");
    EXPECT_EQ(cf[0], "\"00:00:03\"");
}
