// Recordings in the whole program against an emulated controller on a
// pseudo-terminal: F7 with both dialogs answered, the records of the held
// values, the phase marks, the vehicle data of line 1, the recording played
// back, a file that cannot be created, and a controller swapped while the
// line is cut.

#include <QTest>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Gui_main.h"
#include "app/common/Gui_log_options.h"
#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "capture_file_builder.h"
#include "controller_emulator.h"
#include "controller_emulator_traffic.h"
#include "device/Dev_tarvos.h"
#include "files/Misc_capture_format.h"
#include "gui/display/Gui_display.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

namespace fs = std::filesystem;

// Splits at CR LF and leaves out a last piece without one: "a\r\nb\r\nc" gives "a" and "b". The
// tests read the file while it is being written, so a half-written record must not count as a
// line. A file that cannot be opened gives an empty list.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The held values are set in SetUp(), while start() is left to each test. The program therefore
// finds them on the emulated controller from its first read on. The tests then drive the real
// forms and wait by pumping events, as the controller's answers arrive over time.
class CaptureEndToEnd : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // Values the controller holds while it is recorded.
        const std::pair<const char*, long long> held[] = {
            {"display.currFuel", 2},      {"display.rpm", 2450},       {"display.tps", 77},
            {"display.petInjTime", 4321}, {"display.gasInjTime", 5012}, {"display.gasPress", 118},
            {"display.map", 42},          {"display.lambda", 23},      {"display.railTemp", 31},
            {"display.reducerTemp", 58},  {"display.accuVoltage", 139}, {"display.ecuTemp", 44},
            {"display.status1", 0x21},    {"display.status2", 0x80},    {"config.pressSensor.sensorType", 1},
            {"calib.advanced.counter1", 77}, {"calib.advanced.counter2", 5},
        };
        for (const auto& [node, value] : held) emulator->set(node, value);
    }

    // Builds the sample a record should hold from the emulator's values, not from the program's
    // tree, so that a wrong read on the way shows as a difference. The raw gas pressure is the
    // exception. Time and phase are left for the caller to fill in.
    sCaptureSample heldSample() const {
        sCaptureSample s;
        s.currFuel = static_cast<int>(emulator->get("display.currFuel"));
        s.status1 = static_cast<int>(emulator->get("display.status1"));
        s.status2 = static_cast<int>(emulator->get("display.status2"));
        s.rpm = static_cast<int>(emulator->get("display.rpm"));
        s.tps = static_cast<int>(emulator->get("display.tps"));
        s.petInjTime = static_cast<int>(emulator->get("display.petInjTime"));
        s.gasInjTime = static_cast<int>(emulator->get("display.gasInjTime"));
        s.gasPress = static_cast<int>(emulator->get("display.gasPress"));
        s.map = static_cast<int>(emulator->get("display.map"));
        s.sensorType = static_cast<int>(emulator->get("config.pressSensor.sensorType"));
        // The factor is 1 / 51, the same scale as the window's probe voltage: the held 23 becomes
        // about 0.451.
        s.lambda = static_cast<float>(emulator->get("display.lambda") * 0.0196078431372549);
        // Temperatures are signed bytes. The cast gives the right sign even if the emulator hands
        // back the byte as an unsigned number, where 246 would stand for -10.
        s.railTemp = static_cast<signed char>(emulator->get("display.railTemp"));
        s.reducerTemp = static_cast<signed char>(emulator->get("display.reducerTemp"));
        s.accuVoltage = static_cast<int>(emulator->get("display.accuVoltage"));
        s.ecuTemp = static_cast<signed char>(emulator->get("display.ecuTemp"));
        s.k = static_cast<float>(emulator->get("calib.autoCalib.k"));
        // The live reads leave the raw branch alone: the record carries what
        // the tree holds.
        gDevice->lock();
        s.rawGasPress = *gDevice->raw.gasPress.constValue();
        gDevice->unlock();
        s.rawGas = static_cast<int>(emulator->get("config.gasLevelSensor.rawGasLevel"));
        s.litCntr = static_cast<int>(emulator->get("config.gasLevelSensor.litersCntr"));
        s.cntr1 = static_cast<std::uint32_t>(emulator->get("calib.advanced.counter1"));
        s.cntr2 = static_cast<std::uint32_t>(emulator->get("calib.advanced.counter2"));
        return s;
    }

    // F7 with the file and the interval given to the two dialogs.
    void pressF7ToRecord(const std::string& path, const char* interval) {
        // Both answers have to be in place before the key is pressed, because the dialogs run
        // inside the handling of that key and nothing after it could answer them.
        dialogAnswer = QString::fromStdString(path);
        whenModal([interval] {
            // The interval is captured as a pointer, so the text must live until the dialog opens.
            // The callers pass string literals, which do.
            LogOptionsForm->LogIntED->setText(QString::fromLatin1(interval));
            LogOptionsForm->OkBtnClick();
        });
        QTest::keyClick(DisplayForm, Qt::Key_F7);
    }

    // The engine speed the live tree holds.
    static long long treeRpm() {
        // If the lock is not obtained the result is -1. That matches none of the speeds the tests
        // wait for, so a polling caller simply tries again.
        if (gDevice->lock() != 0) return -1;
        const long long rpm = *gDevice->display.rpm.constValue();
        gDevice->unlock();
        return rpm;
    }

    // The live reports the visualisation window has handled: each one a
    // sample it records while a capture runs.
    std::size_t liveReportsToTheWindow() const {
        // The recorder's list covers the whole run, so the number by itself says little: callers
        // note it and wait until it has grown. A comparison that holds adds 1.
        std::size_t n = 0;
        for (const QObject* w : recorder.receivers(WM_VIS_DAEMON, dcLiveData)) n += w == DisplayForm;
        return n;
    }

    // A recording opens with nine lines before its first record, the column names being the last
    // of them. Twelve lines are therefore three records. The test before the subtraction keeps a
    // shorter file from wrapping to a huge unsigned number.
    std::size_t recordCount(const std::string& path) {
        const std::size_t lines = linesOf(path).size();
        return lines > 9 ? lines - 9 : 0;
    }

    // One path serves all captures of a test, so each recording has to be examined before the next
    // one starts.
    TempCaptureFile file{"car.dat"};
};

}  // namespace

// Runs the same recording twice, first with the window hidden and then with it shown, because
// records must not depend on the window being visible. The recording of the second pass is then
// played back into the tree.
TEST_F(CaptureEndToEnd, RecordsTheHeldValuesShownOrHiddenAndReplaysThem) {
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected()) << connectionState() << "\n" << trafficDump(*emulator);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (shown) MainForm->DisplayBtnClick(nullptr);
        ASSERT_EQ(DisplayForm->isVisible(), shown);
        // Taken before the capture starts, to be compared afterwards with the bytes decoded from
        // the file's first line.
        const std::vector<unsigned char> image = MainForm->writeVehicleData();
        pressF7ToRecord(file.path(), "0.1");
        ASSERT_EQ(DisplayForm->captureState, TDisplayForm::csRecording);
        ASSERT_TRUE(pumpEventsUntil([&] { return recordCount(file.path()) >= 10; }, 20000));
        // The marks come after ten records and before ten more, so the file holds records of phase
        // 0 as well as of phase 3.
        for (int i = 0; i < 3; ++i) QTest::keyClick(DisplayForm, Qt::Key_Space);
        ASSERT_TRUE(pumpEventsUntil([&] { return recordCount(file.path()) >= 20; }, 20000));
        EXPECT_EQ(DisplayForm->PhaseLL->text(), QStringLiteral("Phase: 3"));
        QTest::keyClick(DisplayForm, Qt::Key_F7);
        // One press of F7 ends the recording, and the two labels go back to their starting texts
        // at once, without waiting for another sample.
        EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
        EXPECT_EQ(DisplayForm->PhaseLL->text(), QStringLiteral("Phase: 0"));
        EXPECT_EQ(DisplayForm->DurationLL->text(), QStringLiteral("00:00:00"));

        const std::vector<std::string> lines = linesOf(file.path());
        // Nine opening lines and the twenty records waited for.
        ASSERT_GE(lines.size(), 29u);
        std::string bytes;
        ASSERT_TRUE(decodeImageLine(lines[0], bytes));
        EXPECT_EQ(bytes, std::string(image.begin(), image.end()));
        EXPECT_EQ(lines[1], "; Company: ");
        EXPECT_EQ(lines[4], "; Comment: ");
        EXPECT_EQ(lines[8].substr(0, 8), "TimeStr\t");

        // Starting at -100 lets a first record at time 0 pass the distance check below.
        long previous = -100;
        int lastPhase = 0;
        for (std::size_t i = 9; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            std::istringstream in(lines[i]);
            std::string timeText;
            long time = 0;
            int phase = 0;
            in >> timeText >> time >> phase;
            // The interval was 0.1 s, so two records lie at least 100 ms apart. There is no upper
            // limit to check, as a record waits for the next live sample.
            EXPECT_GE(time - previous, 100);
            previous = time;
            // Phases can only stay or rise within a recording; the last one is compared with the
            // three marks after the loop.
            EXPECT_GE(phase, lastPhase);
            lastPhase = phase;
            // Time and phase cannot be known beforehand, so they are copied from the line itself
            // and were checked above. The rest of the line has to match the held values character
            // for character.
            sCaptureSample s = heldSample();
            s.timeMs = static_cast<std::int32_t>(time);
            s.phase = phase;
            EXPECT_EQ(lines[i], CaptureFileBuilder(1220000).recordText(s));
        }
        EXPECT_EQ(lastPhase, 3);
    }

    // The recording played back: the tree holds the recorded values again.
    for (const char* node : {"display.rpm", "display.currFuel", "display.petInjTime"}) emulator->set(node, 1);
    // The controller now holds 1 in three of the nodes, so the recorded values can reach the tree
    // only from the file. Play asks for that file through the dialog answered here.
    dialogAnswer = QString::fromStdString(file.path());
    Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay);
    ASSERT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    // The checks wait for the end of the replay, when the last record has been applied. The
    // pointer is tested first because the daemon may be absent at a poll.
    ASSERT_TRUE(pumpEventsUntil([] { return gVisDaemon && gVisDaemon->isFinished(); }, 20000));
    gDevice->lock();
    const auto& d = gDevice->display;
    const sCaptureSample s = heldSample();
    // Numbers are written out here because the emulator was changed to 1 for three of these nodes,
    // so heldSample() would no longer give what was recorded. The temperatures and the voltage
    // were left alone and can be taken from it.
    EXPECT_EQ(*d.rpm.constValue(), 2450);
    EXPECT_EQ(*d.currFuel.constValue(), 2);
    EXPECT_EQ(*d.petInjTime.constValue(), 4321);
    EXPECT_EQ(*d.gasInjTime.constValue(), 5012);
    EXPECT_EQ(*d.railTemp.constValue(), s.railTemp);
    EXPECT_EQ(*d.reducerTemp.constValue(), s.reducerTemp);
    EXPECT_EQ(*d.accuVoltage.constValue(), s.accuVoltage);
    EXPECT_EQ(*d.ecuTemp.constValue(), s.ecuTemp);
    gDevice->unlock();
    // Capture and F7 do nothing while replaying.
    const std::size_t asked = dialogs.size();
    // An attempt to start a capture would open a file dialog, so an unchanged count of dialogs
    // shows that the key and the button were ignored.
    QTest::keyClick(DisplayForm, Qt::Key_F7);
    QTest::mouseClick(DisplayForm->btnCapture, Qt::LeftButton);
    EXPECT_EQ(dialogs.size(), asked);
    // Stop is what leaves the replay and brings the window back to live.
    DisplayForm->btnStopClick();
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
}

// The name F7 offers: the make of the main window where it is set, then the
// moment; it never begins with the "-" a shell takes for an option.
TEST_F(CaptureEndToEnd, TheOfferedNameIsTheMakeWhereItIsSetThenTheMoment) {
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected()) << connectionState() << "\n" << trafficDump(*emulator);
    // A make that is set is followed by a dash, and an empty one leaves no dash behind. From "-rf"
    // the leading dash is dropped, so the name begins "rf-".
    const struct {
        const char* name;
        const char* make;
        std::string begins;
    } cases[] = {
        {"a make", "Corvane", "Corvane-"},
        {"no make", "", ""},
        {"a make that looks like an option", "-rf", "rf-"},
    };
    dialogAnswer.reset();   // each dialog cancelled: nothing is recorded
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm->MakeED->setText(QString::fromUtf8(c.make));
        MainForm->ModelED->setText(QStringLiteral("Astra"));   // no part of the name
        const std::size_t asked = dialogs.size();
        QTest::keyClick(DisplayForm, Qt::Key_F7);
        // Just one dialog more: with the file dialog cancelled, no second dialog may follow.
        ASSERT_EQ(dialogs.size(), asked + 1);
        const std::string base = fs::path(dialogs.back().fileName.toStdString()).filename().string();
        // Then the moment, yyyy-MM-dd-HHmmss.
        ASSERT_EQ(base.size(), c.begins.size() + 17) << base;
        // The moment has 17 characters, so "Corvane-" makes a name of 25 and "rf-" one of 20. The
        // length was checked first, which keeps the indexing below within the name.
        EXPECT_EQ(base.substr(0, c.begins.size()), c.begins);
        // The moment must start directly behind the prefix: a digit first, and a dash four places
        // on, after the year. The cast is needed because isdigit() is undefined for negative char
        // values.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(base[c.begins.size()]))) << base;
        EXPECT_EQ(base[c.begins.size() + 4], '-') << base;
        EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    }
}

TEST_F(CaptureEndToEnd, AFileThatCannotBeCreatedIsReportedAndNothingIsRecorded) {
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected()) << connectionState() << "\n" << trafficDump(*emulator);
    // The folder "gone" does not exist, so creating the file fails whatever rights the user has.
    const std::string path = file.folder() + "/gone/car.dat";
    pressF7ToRecord(path, "0.1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QString::fromStdString(path)));
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
    EXPECT_FALSE(DisplayForm->captureStream.is_open());
    // Events run on for several intervals of 0.1 s, so a recording that had started after all
    // would have time to show itself in the folder.
    pumpFor(300);
    EXPECT_TRUE(fs::is_empty(file.folder()));
}

// The line is cut both ways, as a pulled plug; meanwhile the controller on it
// may be swapped, with its engine at another speed; then the line comes back.
// The same controller goes on being recorded; another one ends the recording
// with a message, and none of its values reach the file.
TEST_F(CaptureEndToEnd, ARecordingBelongsToTheControllerItBeganWithAcrossACutLine) {
    // The speed tells the controllers apart in the file: 900 belongs to the time before the cut
    // and 3000 to the time after it. Each case records, cuts the line, changes the identity or
    // not, restores the line and then looks at which speeds were written.
    struct Case {
        const char* what;
        const char* changed;   // the identity's node the swap changes; nullptr: no swap
        bool recording;
    };
    const Case cases[] = {
        {"the same controller back", nullptr, true},
        {"another unit of the same model and firmware", "controller.serialNo", false},
        {"another model", "controller.id", false},
    };
    constexpr long long kRpmBefore = 900, kRpmAfter = 3000;
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected()) << connectionState() << "\n" << trafficDump(*emulator);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left 3000 on the controller. The recording may start only when the tree
        // shows 900 again, or an old 3000 would be taken for a record made after the cut.
        emulator->set("display.rpm", kRpmBefore);
        ASSERT_TRUE(pumpEventsUntil([] { return treeRpm() == kRpmBefore; }, 20000));
        // Cleared so that the count further down covers this case's messages alone.
        boxes.clear();
        pressF7ToRecord(file.path(), "0.1");
        ASSERT_EQ(DisplayForm->captureState, TDisplayForm::csRecording);
        ASSERT_TRUE(pumpEventsUntil([&] { return recordCount(file.path()) >= 3; }, 20000));

        emulator->injectDrop(1000000);
        // The change is made only once the program has noticed the cut. Changed earlier, the new
        // values could still be read over the old connection.
        ASSERT_TRUE(pumpEventsUntil([] { return !gDevDaemon || !gDevDaemon->isReady(); }, 30000))
            << connectionState();
        // Counts the firmware reads so far. One more of them after the line is restored proves a
        // new identification, whereas waitConnected() by itself could be met by a state left from
        // before.
        const std::size_t identifications = readsOf(*emulator, "controller.softwareVer").size();
        // Adding 1 to whatever is there makes the identity differ from the one this recording
        // began with, also when an earlier case has already changed another node.
        if (c.changed) emulator->set(c.changed, emulator->get(c.changed) + 1);
        emulator->set("display.rpm", kRpmAfter);
        emulator->clearFaults();
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return readsOf(*emulator, "controller.softwareVer").size() > identifications; }, 30000));
        ASSERT_TRUE(waitConnected()) << connectionState() << "\n" << trafficDump(*emulator);

        // The engine speed is the seventh field of a record, separated by tabs. A shorter line
        // gives -1, which equals neither of the two speeds.
        const auto rpmOf = [](const std::string& record) {
            std::vector<std::string> fields;
            std::istringstream in(record);
            for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
            return fields.size() > 6 ? std::stoll(fields[6]) : -1;
        };
        const auto recordedRpms = [&] {
            const std::vector<std::string> lines = linesOf(file.path());
            std::vector<long long> rpms;
            for (std::size_t i = 9; i < lines.size(); ++i) rpms.push_back(rpmOf(lines[i]));
            return rpms;
        };
        const auto recordedAfter = [&] {
            const std::vector<long long> rpms = recordedRpms();
            return std::count(rpms.begin(), rpms.end(), kRpmAfter) > 0;
        };
        if (c.recording) {
            // A record with 3000 proves that the recording went on across the cut, into the same
            // file and without a message.
            ASSERT_TRUE(pumpEventsUntil(recordedAfter, 20000));
            EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csRecording);
            EXPECT_TRUE(boxes.empty());
            // Stops the recording, since the next case presses F7 to start one and would otherwise
            // end this one instead.
            QTest::keyClick(DisplayForm, Qt::Key_F7);
            continue;
        }
        // Ended at the first sample of the other controller, or a record of it shows.
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return DisplayForm->captureState == TDisplayForm::csLive || recordedAfter(); }, 20000));
        EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csLive);
        EXPECT_FALSE(DisplayForm->captureStream.is_open());
        // Live samples of the other controller, each a chance to record it.
        ASSERT_TRUE(pumpEventsUntil([] { return treeRpm() == kRpmAfter; }, 20000));
        // Counted only after the tree holds 3000, so the five further reports belong to the other
        // controller. Each would have added a record if the capture were still running.
        const std::size_t samples = liveReportsToTheWindow();
        ASSERT_TRUE(pumpEventsUntil([&] { return liveReportsToTheWindow() >= samples + 5; }, 20000));
        const std::vector<long long> rpms = recordedRpms();
        // Makes sure the loop below has records to look at, as it would pass on an empty list.
        ASSERT_GE(rpms.size(), 3u);
        for (const long long rpm : rpms) EXPECT_EQ(rpm, kRpmBefore);
        // Exactly one message, although more samples of the other controller have come in since.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Another controller was connected."))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QString::fromStdString(file.path())));
    }
}
