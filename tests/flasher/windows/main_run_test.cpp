// The Program command: the question, the file's checks, the port by the
// controller family, the workers handed their run.

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "flasher/Mt_worker_messages.h"
#include "pyrelle_fixture.h"

using namespace pyrelle;
using Family = sWorkerRunRecord::eFamily;

namespace {

// Three S-records with CR LF ends: a header, 16 data bytes at C000, and the end record. The
// checksum is the complement of the low byte of the sum. In the second record 13 + C0 + 00 + 78
// (the sum of 00 to 0F) is 14B in hex, and the complement of 4B is B4.
const std::string kText = "S00600004844521B\r\nS113C000000102030405060708090A0B0C0D0E0FB4\r\nS9030000FC\r\n";

// Sets the line to a speed no run uses, so a run's speed shows.
void markLine(const cPtyPeer& peer) {
    // Starts from the line's present settings, so only the speed is changed.
    termios tio = peer.lineSettings();
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY);
    ::cfsetispeed(&tio, B1200);
    ::cfsetospeed(&tio, B1200);
    ::tcsetattr(fd, TCSANOW, &tio);
    ::close(fd);
}

}  // namespace

TEST_F(PyrelleTest, ProgramAsksFirstAndNoChangesNothing) {
    TMainForm& f = open();
    f.PathED->setText(QString::fromStdString(firmware("a.ep4")));
    // A text of the test's own, so that a No which touched the status would show.
    f.StatusLL->setText("before");
    // One answer is queued and used up by the first click; the second click finds none left and is
    // answered Yes.
    boxAnswers = {mrNo};
    f.ProgramBtn->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This will permanently\nerase all ECU settings.\nAre you sure you want to continue?");
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_EQ(boxes[0].owner, &f);
    EXPECT_TRUE(boxes[0].stayOnTop);
    EXPECT_EQ(status(), "before");
    EXPECT_TRUE(workers.runs().empty());
    // Yes programs.
    f.ProgramBtn->click();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(status(), "operation completed successfully");
}

TEST_F(PyrelleTest, AFileThatIsNotThereIsReportedWhoeverStarts) {
    TMainForm& f = open();
    const struct {
        const char* name;
        std::function<void()> start;
    } starts[] = {
        {"button", [&] { f.ProgramBtn->click(); }},
        {"program's own call", [&] { f.ProgramBtnClick(nullptr); }},
        {"simple method, cancelled chooser", [&] {
             f.SimpleMetodeMN->setChecked(true);
             // The chooser hands over a path that does not exist, so this start fails on gone.ep4,
             // while the other two fail on missing.ep4 from the path box.
             chosenFile = (dir_ / "gone.ep4").string();
             f.ChooseFileBtnClick();
             f.SimpleMetodeMN->setChecked(false);
         }},
    };
    for (const auto& s : starts) {
        f.PathED->setText(QString::fromStdString((dir_ / "missing.ep4").string()));
        // Cleared for every start, so each must set the message itself and cannot pass on the one
        // before.
        f.StatusLL->clear();
        s.start();
        EXPECT_EQ(status(), "FILE NOT FOUND") << s.name;
        EXPECT_TRUE(statusIsRed()) << s.name;
        EXPECT_EQ(applicationTitle(), "Pyrelle - FILE NOT FOUND") << s.name;
        EXPECT_TRUE(f.Label1->isVisible() && f.StatusLL->isVisible()) << s.name;
    }
    EXPECT_TRUE(workers.runs().empty());
}

TEST_F(PyrelleTest, SimpleMethodProgramsAConfirmedFileAtOnceAndACancelledChoiceNothing) {
    TMainForm& f = open();
    f.SimpleMetodeMN->trigger();
    // A good file stands in the path box, so a run would be possible: only the cancelled choice
    // keeps it from starting.
    f.PathED->setText(QString::fromStdString(firmware("old.ep4")));
    chosenFile.reset();
    f.ChooseFileBtnClick();
    pumpEventsUntil([] { return false; }, 30);
    EXPECT_TRUE(workers.runs().empty());
    EXPECT_TRUE(f.idle);

    // The file's type is 3 although its name ends in .ep4. The worker's family follows the type
    // inside the file, not the extension.
    chosenFile = firmware("new.ep4", 3);
    f.ChooseFileBtnClick();
    EXPECT_EQ(f.PathED->text().toStdString(), *chosenFile);
    EXPECT_EQ(f.PathED->cursorPosition(), f.PathED->text().size());
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(workers.runs()[0].family, Family::pemra3);
    // Neither the button nor the chooser asked.
    f.ProgramBtn->click();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].initialDir, f.OpenDlg.InitialDir);
}

TEST_F(PyrelleTest, DamagedOrForeignFilesGetTheirMessageAndNothingReachesThePort) {
    TMainForm& f = open();
    auto damaged = [&] {
        auto bytes = buildFirmwareFile([&] {
            sFirmwareRecipe s;
            s.text = kText;
            s.keySeed = seeds.keySeed;
            s.ivSeed = seeds.ivSeed;
            return s;
        }());
        // Flips a single bit in the body, which starts at byte 32, so the stored checksum no
        // longer fits.
        bytes[40] ^= 0x10;
        return writeFile("damaged.ep4", bytes);
    };
    auto badPadding = [&] {
        sFirmwareRecipe s;
        s.format = 0;
        // Two whole 8-byte blocks, so the length is fine. The last byte is 'x', 78 in hex or 120,
        // which is more than any padding within 16 bytes could be.
        s.paddedText = std::vector<std::uint8_t>(16, 'x');
        s.keySeed = seeds.keySeed;
        s.ivSeed = seeds.ivSeed;
        return writeFile("padding.ep4", buildFirmwareFile(s));
    };
    // One case for each check on the way to the port. The short file's 20 bytes do not even fill
    // the 32-byte header. The last one shows that the extension is compared by case: .ENC is read
    // as a controller file and refused, while .enc would go to the module worker unread.
    const struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"checksum", damaged(), "INVALID FILE FORMAT"},
        {"format 3", firmware("f3.ep4", 2, 3), "UNSUPPORTED FILE FORMAT"},
        {"type 5", firmware("t5.ep4", 5, 1), "INVALID FILE FORMAT"},
        {"short", writeFile("short.ep4", std::vector<std::uint8_t>(20, 2)), "INVALID FILE FORMAT"},
        {"padding", badPadding(), "INVALID FILE FORMAT"},
        {"body of 13 bytes",
         [&] {
             auto bytes = buildFirmwareFile([&] {
                 sFirmwareRecipe s;
                 s.format = 1;
                 s.text = "0123456789";
                 s.keySeed = seeds.keySeed;
                 s.ivSeed = seeds.ivSeed;
                 return s;
             }());
             // Keeps the 32-byte header and 13 bytes of body. Blowfish works on blocks of 8, and
             // 13 is no multiple of 8.
             bytes.resize(32 + 13);
             return writeFile("thirteen.ep4", bytes);
         }(),
         "INVALID FILE FORMAT"},
        {"upper-case .ENC is a controller file", firmware("module.ENC", 9), "INVALID FILE FORMAT"},
    };
    // Marked once before all cases: if any of them had opened the port with a run's settings, the
    // speed would no longer be 1200 at the end.
    markLine(peer);
    for (const auto& c : cases) {
        programAndWait(c.path);
        EXPECT_EQ(status(), c.message) << c.name;
        EXPECT_TRUE(statusIsRed()) << c.name;
        EXPECT_TRUE(f.idle && f.ProgramBtn->isEnabled()) << c.name;
        // No key may stay set in the cipher after a refused file.
        EXPECT_FALSE(f.Blowfish.KeySet()) << c.name;
    }
    EXPECT_TRUE(workers.runs().empty());
    EXPECT_TRUE(peer.receivedBytes().empty());
    EXPECT_EQ(peer.lineSpeed(), 1200);
}

TEST_F(PyrelleTest, ThePortIsOpenedByTheFamilysLineSettingsAndTheWorkerGetsItsRun) {
    TMainForm& f = open();
    // This is the programming speed handed to the worker as a value. The port itself is opened at
    // the family's own rate, 2400 or 9600, whatever is chosen here.
    f.N115200->trigger();
    f.password = "secret";
    // Types 0, 4 and 8 share one worker family and its line settings; types 2 and 3 have their
    // own.
    const struct {
        std::uint8_t type;
        Family family;
        int baud, interval, constant, multiplier;
    } cases[] = {
        {2, Family::pemra2, 2400, 200, 300, 200}, {3, Family::pemra3, 9600, 50, 100, 50},
        {0, Family::tarvo, 9600, 50, 100, 50},    {4, Family::tarvo, 9600, 50, 100, 50},
        {8, Family::tarvo, 9600, 50, 100, 50},
    };
    sWorkerScript holds;
    holds.waitForStop = false;
    for (const auto& c : cases) {
        // Marked again for each case, because four in a row use 9600: otherwise the speed left by
        // the one before would satisfy the check.
        markLine(peer);
        const std::size_t before = workers.runs().size();
        programAndWait(firmware("f.ep4", c.type, 2, kText));
        ASSERT_EQ(workers.runs().size(), before + 1);
        const sWorkerRunRecord& r = workers.runs().back();
        EXPECT_EQ(r.family, c.family);
        EXPECT_TRUE(r.portOpen);
        EXPECT_EQ(r.portName, peer.path());
        EXPECT_EQ(r.baudRate, c.baud);
        EXPECT_EQ(r.interval, c.interval);
        EXPECT_EQ(r.constant, c.constant);
        EXPECT_EQ(r.multiplier, c.multiplier);
        EXPECT_FALSE(r.abortOnError);
        EXPECT_EQ(std::string(r.text.begin(), r.text.end()), kText);
        EXPECT_EQ(r.speed, 115200);
        EXPECT_EQ(r.password, "secret");
        EXPECT_EQ(r.controllerType, c.type);
        EXPECT_EQ(r.mode, wmProgram);
        EXPECT_EQ(r.window, f.Handle());
        // The window keeps the file's type, not the worker's family, so 0, 4 and 8 stay distinct
        // here.
        EXPECT_EQ(f.ecuFamily, c.type);
        // The slave side was set as the worker got it.
        EXPECT_EQ(peer.lineSpeed(), c.baud);
    }
}

TEST_F(PyrelleTest, APortHeldByAnotherProgramCannotBeOpenedAndProgramTriesAgain) {
    TMainForm& f = open();
    const int holder = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY);
    // flock locks belong to the open file, not to the process, so a lock taken through this
    // separate descriptor keeps the form out just as another program's would. Closing the
    // descriptor releases it.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string path = firmware("a.ep4");
    programAndWait(path);
    EXPECT_EQ(status().toStdString(), "CANNOT OPEN PORT " + peer.path());
    EXPECT_TRUE(statusIsRed());
    // A failed open has to give the controls back, or the second try below could not be made by
    // the user.
    EXPECT_TRUE(f.idle && f.PortCB->isEnabled() && f.ProgramBtn->isEnabled());
    EXPECT_TRUE(workers.runs().empty());
    ::close(holder);
    programAndWait(path);
    EXPECT_EQ(workers.runs().size(), 1u);
}

TEST_F(PyrelleTest, ModuleFilesGoToTheModuleWorkerUnread) {
    driver.loaded = true;
    TMainForm& f = open();
    // The "USB" item is in the list only because the driver was loaded before open().
    f.PortCB->setCurrentIndex(f.PortCB->findText("USB"));
    // Three bytes could not pass the checks of a controller file, so a run that starts shows that
    // the content was not looked at.
    const std::string path = writeFile("m.enc", {1, 2, 3});
    sWorkerScript s;
    s.statuses = {{wsProgramming, 0}, {wsDone, 0}};
    workers.queue(s);
    programAndWait(path);
    ASSERT_EQ(workers.runs().size(), 1u);
    EXPECT_EQ(workers.runs()[0].family, Family::zentro);
    EXPECT_EQ(workers.runs()[0].modulePortName, "USB");
    EXPECT_EQ(workers.runs()[0].moduleFileName, path);
    EXPECT_EQ(status(), "operation completed successfully");
    EXPECT_EQ(sounds, std::vector<unsigned char>{scDone});
    // Also without the driver: the module worker decides what that means.
    driver.loaded = false;
    // The port list has not been read again, so "USB" is still selected although the driver is
    // gone.
    programAndWait(path);
    EXPECT_EQ(workers.runs().size(), 2u);
}

TEST_F(PyrelleTest, WithoutAWorkerForTheFamilyTheRunFails) {
    TMainForm& f = open();
    // From here no worker is made. The file is good and the port can be opened, so the failure
    // comes after both steps.
    workers.setMakeNothing(true);
    programAndWait(firmware("a.ep4", 3));
    EXPECT_EQ(status(), "PROGRAMMING ERROR");
    EXPECT_TRUE(f.idle && f.ProgramBtn->isEnabled());
    // The port was given back.
    cComPort again;
    // A port still held by the form would refuse this second open.
    again.setName(peer.path());
    again.setBaudRate(9600);
    EXPECT_EQ(again.open(), cComPort::rOk);
}

TEST_F(PyrelleTest, NothingStartsASecondRunWhileOneRuns) {
    TMainForm& f = open();
    sWorkerScript s;
    // The run stays on its port until requestStop() below, so every call in between meets a run in
    // progress.
    s.waitOnPort = true;
    workers.queue(s);
    const std::string path = firmware("a.ep4");
    f.PathED->setText(QString::fromStdString(path));
    f.ProgramBtn->click();
    ASSERT_TRUE(f.isRunning());
    EXPECT_FALSE(f.idle);
    for (QWidget* w : std::initializer_list<QWidget*>{f.PortCB, f.PathED, f.ChooseFileBtn, f.ProgramBtn}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    // Kept to show below that the same worker is still running, not a new one put in its place.
    cWorker* running = f.runningWorker();
    // The disabled button only stops the user. These calls go past it to each function that can
    // start a run, so each has to refuse by itself.
    f.ProgramBtnClick(nullptr);
    f.programFile(readFirmwareFile(path, seeds, f.Blowfish), "x");
    f.RetryTMTimer();
    f.restartController();
    f.updateModule();
    EXPECT_EQ(workers.runs().size(), 1u);
    EXPECT_EQ(f.runningWorker(), running);
    // The menus stay: a speed chosen now is for the next run.
    f.N38400->trigger();
    EXPECT_EQ(f.Set_Speed(), 38400);
    running->requestStop();
    // The worker ends in its own thread, and the form is idle again only after its end has been
    // handled, so idle is checked after this wait.
    waitForEnd();
    EXPECT_TRUE(f.idle);
}
