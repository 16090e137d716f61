// The configuration window's frame among the program's windows: tool bar,
// keys, the live preview and a change of language.

#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/core/App_vis_daemon.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "main_window_fixture.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_translate.h"
#include "platform/Msw_window_messages.h"
#include "platform/base/Msw_translation.h"

using namespace main_window_test;

namespace {

// A visualisation daemon whose answer the test sets; its thread never runs.
class StubVisDaemon : public cVisDaemon {
public:
    // finish() is called while the object is still a StubVisDaemon, so a virtual call made from it
    // still reaches the overrides below; from the base destructor it no longer would.
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    // The answer is read from the flag at the moment of the call, so a test can switch between
    // live and not live from one tick to the next.
    bool isLive() override { return live; }
    bool live = true;
};

// Puts a stub in place of the global visualisation daemon and drives the configuration window
// through the messages the daemons send. A test sets values in gDevice, sends a tick or a report
// and then reads labels and LED colours from the window.
class ConfigFrame : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
        savedVis_ = gVisDaemon;
        gVisDaemon = &vis;
        form = ConfigForm;
    }
    void TearDown() override {
        // The global goes back before the base class tears down: what runs there no longer meets
        // the stub, and no pointer to the member vis outlives this fixture.
        gVisDaemon = savedVis_;
        MainWindowFixture::TearDown();
    }

    // Posts the report to the window's handle and then runs the event loop, so its effect is there
    // when the call returns. Other events waiting in the queue are handled too. A failed ASSERT
    // leaves only this helper; the test that called it goes on.
    void report(unsigned message, int code) {
        ASSERT_TRUE(postWindowMessage(form->Handle(), {message, code, 0, 0}));
        QCoreApplication::processEvents();
    }
    void tick() { report(WM_VIS_DAEMON, dcLiveData); }
    // The tick alone, handed to the window without running the event loop:
    // other windows' timers then cannot take the tree's lock meanwhile.
    void tickOnly() {
        // sendEvent() delivers synchronously and does not take ownership, so the event may live on
        // the stack.
        cDaemonMessageEvent event({WM_VIS_DAEMON, dcLiveData, 0, 0});
        QCoreApplication::sendEvent(form, &event);
    }

    void showForm() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    // The order matters to the expected lists: the six level LEDs first, then the gas LED at index
    // 6 and the petrol LED at index 7.
    std::vector<int> ledColours() const {
        std::vector<int> colours;
        for (const cShape* led : {form->ConsGasLev1SH, form->ConsGasLev2SH, form->ConsGasLev3SH, form->ConsGasLev4SH,
                                  form->ConsGasLev5SH, form->ConsGasLev6SH, form->ConsGasLedSH, form->ConsPetLedSH}) {
            colours.push_back(windowColorFromColor(led->brushColor()));
        }
        return colours;
    }

    StubVisDaemon vis;
    TConfigForm* form = nullptr;

private:
    cVisDaemon* savedVis_ = nullptr;
};

// Colours as numbers with red in the low byte and green in the second: 65280 is 255 * 256, full
// green, and 16384 is 64 * 256, the same dim level as darkRed.
constexpr int red = 255, lime = 65280, darkRed = 64, darkGreen = 16384;

}  // namespace

// The buttons form a chain without gaps from x = 0, so their widths together must be the bar's
// width less 4. Widening one button without narrowing another breaks the last check.
TEST_F(ConfigFrame, TheToolBarEndsFourPixelsBeforeTheRightEdge) {
    const QWidget* previous = form->VrHyperButton1;
    EXPECT_EQ(previous->x(), 0);
    for (const QWidget* w : std::initializer_list<const QWidget*>{form->ConfigBtn, form->CalibBtn, form->DisplayBtn,
                                                                  form->DiagnBtn, form->ToolButton1, form->ExitBtn}) {
        EXPECT_EQ(w->x(), previous->x() + previous->width()) << w->objectName().toStdString();
        previous = w;
    }
    EXPECT_EQ(form->ExitBtn->x() + form->ExitBtn->width(), form->ToolBar1->width() - 4);
    EXPECT_TRUE(form->ConfigBtn->font().bold());
}

TEST_F(ConfigFrame, TheToolBarLeadsToTheOtherWorkspaces) {
    TMainForm* main = createMainWindow();
    main->formsCreated = true;
    struct Case {
        const char* name;
        // A pointer to member, applied to the form only at the click. The two functions below
        // likewise read the global window pointers when they are called, not when the table is
        // built.
        cHyperButton* Ui::TConfigForm::*button;
        std::function<TForm*()> target;
        std::function<QWidget*()> focused;
    };
    const Case cases[] = {
        {"Options", &TConfigForm::VrHyperButton1, [] { return static_cast<TForm*>(MainForm); },
         [] { return static_cast<QWidget*>(MainForm->VrHyperButton1); }},
        {"Calibration", &TConfigForm::CalibBtn, [] { return static_cast<TForm*>(CalibForm); },
         [] { return static_cast<QWidget*>(CalibForm->CalibBtn); }},
        {"Visualization", &TConfigForm::DisplayBtn, [] { return static_cast<TForm*>(DisplayForm); },
         [] { return static_cast<QWidget*>(DisplayForm->DisplayBtn); }},
        {"Diagnostics", &TConfigForm::DiagnBtn, [] { return static_cast<TForm*>(DiagForm); },
         [] { return static_cast<QWidget*>(DiagForm->DiagnBtn); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other windows are hidden before each case; otherwise a target left open by the case
        // before would pass the visibility check without the click having opened it.
        for (QWidget* w : std::initializer_list<QWidget*>{main, CalibForm, DisplayForm, DiagForm}) w->hide();
        showForm();
        ASSERT_TRUE(form->shown);
        QTest::mouseClick(form->*c.button, Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        // Leaving has to clear the window's own shown flag as well as hide it; the ticks and edits
        // in other tests depend on the window being shown.
        EXPECT_FALSE(form->shown);
        EXPECT_TRUE(c.target()->isVisible());
        EXPECT_EQ(c.target()->ActiveControl(), c.focused());
    }
    // Its own button does nothing.
    showForm();
    QTest::mouseClick(form->ConfigBtn, Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConfigFrame, TheQuitQuestion) {
    TMainForm* main = createMainWindow();
    main->formsCreated = true;
    main->show();
    showForm();
    // The scripted reply for the next message box; the box itself is recorded in boxes. "No" must
    // leave both windows open, and only then is the same click repeated with "Yes".
    answers = {mrNo};
    QTest::mouseClick(form->ExitBtn, Qt::LeftButton);
    // ASSERT, because the lines below index boxes[0], which does not exist if the question never
    // came.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
    EXPECT_EQ(boxes[0].owner, form);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(main->isVisible());

    answers = {mrYes};
    QTest::mouseClick(form->ExitBtn, Qt::LeftButton);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(ConfigFrame, NoKeyHasAnEffectOfTheWindowsOwn) {
    *gDevice->controller.softwareVer.value() = 1220000;
    *gDevice->controller.control.value() = 0x80;
    showForm();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->LambdaTypeCB->setFocus();
    // Write requests start at 0, so a request found on the control byte at the end was raised by
    // the key presses.
    gDevice->setWriteRequest(0);
    gDevice->changeEvent()->isSet();
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F6, Qt::Key_F7, Qt::Key_F10, Qt::Key_F11,
                        Qt::Key_F12, Qt::Key_Escape, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // Ten keys, each plain and with Ctrl, make twenty presses. The windows are checked after
        // both presses of a key, and the trace names the key.
        for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            QTest::keyClick(form->RailTempSensorTypeCB, key, m);
        }
        EXPECT_TRUE(form->isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{CalibForm, DisplayForm, DiagForm}) EXPECT_FALSE(w->isVisible());
    }
    // No fuel switch: the command byte is as it was and nothing waits.
    EXPECT_EQ(*gDevice->controller.control.value(), 0x80);
    EXPECT_EQ(gDevice->controller.control.getWriteRequest(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConfigFrame, ADisplacementStillInTheEditIsStoredWhenTheToolBarClosesTheWindow) {
    showForm();
    // Selecting first makes the digits replace the old text instead of joining it. The edit is
    // never left by Tab, so the click on the tool bar alone has to bring 1998 into the tree.
    form->DisplacementED->selectAll();
    QTest::keyClicks(form->DisplacementED, QStringLiteral("1998"));
    QTest::mouseClick(form->DisplayBtn, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(*gDevice->config.engine.displacement.value(), 1998);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConfigFrame, ThePreviewFollowsLiveDataOnlyWhileShown) {
    cDevTarvos& t = *gDevice;
    *t.controller.softwareVer.value() = 1220000;
    *t.display.rpm.value() = 900;
    *t.config.gasLevelSensor.rawGasLevel.value() = 150;
    *t.display.gasLevel.value() = 3;
    *t.display.currFuel.value() = 2;

    // Hidden: nothing changes and the rpm ring does not advance.
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("0000"));
    EXPECT_EQ(form->labRawGasLevel->text(), QStringLiteral("0"));
    // The design's colours until the first refresh.
    EXPECT_EQ(ledColours(), (std::vector<int>{darkRed, darkGreen, darkGreen, darkGreen, darkGreen, darkGreen,
                                              darkGreen, darkRed}));

    showForm();
    std::vector<QString> rpm;
    for (int i = 0; i < 3; ++i) {
        tick();
        rpm.push_back(form->PreviewRpmLL->text());
    }
    // The label shows an average over three samples in which those not yet taken count as 0: 900 /
    // 3 = 300, 1800 / 3 = 600, 2700 / 3 = 900.
    EXPECT_EQ(rpm, (std::vector<QString>{"300", "600", "900"}));
    EXPECT_EQ(form->labRawGasLevel->text(), QStringLiteral("150"));
    // At gasLevel 3 and currFuel 2 the second and third level LEDs and the gas LED are lime; the
    // other five show their dark colour.
    EXPECT_EQ(ledColours(), (std::vector<int>{darkGreen, lime, lime, darkRed, darkRed, darkRed, lime, darkGreen}));

    *t.display.rpm.value() = 12000;
    // It takes three ticks to push the old samples out: the average goes from 900 through 4600 and
    // 8300 to 12000.
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("12000"));

    // Not live: the labels keep their values.
    vis.live = false;
    *t.display.rpm.value() = 0;
    // A live tick would have taken the 0 in and shown (12000 + 12000 + 0) / 3 = 8000, so an
    // unchanged label proves that the sample was not taken.
    tick();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("12000"));
    vis.live = true;

    // Firmware without a raw reading: no number of another car.
    *t.controller.softwareVer.value() = 1101335;
    tick();
    EXPECT_EQ(form->labRawGasLevel->text(), QStringLiteral("-"));
}

TEST_F(ConfigFrame, ATickTouchesTheTreeOnlyWhileShownAndLive) {
    *gDevice->controller.softwareVer.value() = 1220000;
    *gDevice->display.rpm.value() = 900;
    showForm();

    // Another thread holds the tree's lock: a tick that took a snapshot
    // would wait for it, and the holder lets go only when told (or, should
    // the window wait, after a long while, which the test then sees).
    std::promise<void> letGo;
    // Atomic because both threads use them: held tells the test that the lock is taken,
    // releasedByItself that the holder ran out of patience.
    std::atomic<bool> held{false}, releasedByItself{false};
    std::thread holder([&, done = letGo.get_future()] {
        gDevice->lock();
        held = true;
        // The time limit turns a deadlock into a failed check. A tick blocked on the lock gets it
        // after 30 seconds, and since the flag is set before unlock(), the test then finds it
        // true.
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) releasedByItself = true;
        gDevice->unlock();
    });
    while (!held) std::this_thread::yield();

    vis.live = false;
    tickOnly();   // shown, but no live data
    vis.live = true;
    // Closing happens with the lock still held, so Close() may not wait for the tree either.
    form->Close();
    tickOnly();   // live data, window hidden
    // EXPECT and not ASSERT: an early return here would destroy a thread that is still joinable,
    // and that terminates the whole program.
    EXPECT_FALSE(releasedByItself);
    letGo.set_value();
    // The thread uses this function's locals by reference, so it has to end before they do.
    holder.join();
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("0000"));

    // Shown and live again: the samples from before did not count.
    showForm();
    tick();
    // 300 is 900 / 3, one sample and two empty places. Either of the two earlier ticks, had it
    // counted, would have made this 600.
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("300"));
}

TEST_F(ConfigFrame, TheDisplayFilterCaptionFollowsCalibStep) {
    showForm();
    // Of these three steps only 3 gives "Enable"; the neighbour 4 is there to show that the
    // caption does not depend on a simple "not zero".
    const std::pair<unsigned char, const char*> cases[] = {{0, "Disable"}, {3, "Enable"}, {4, "Disable"}};
    for (const auto& [step, caption] : cases) {
        *gDevice->config.gasLevelSensor.calibStep.value() = step;
        tick();
        EXPECT_EQ(form->DisableFilterBtn->text(), QString::fromLatin1(caption)) << int(step);
    }
}

TEST_F(ConfigFrame, TheGasLedBlinksTwiceInTenTicksWaitingOnPetrol) {
    *gDevice->display.currFuel.value() = 1;
    showForm();
    report(WM_DEV_DAEMON, dcFinished);   // all dark, the counter where it was (0)
    std::vector<int> gas;
    for (int i = 0; i < 10; ++i) {
        tick();
        gas.push_back(windowColorFromColor(form->ConsGasLedSH->brushColor()));
    }
    // The count alone would accept the five lit ticks in any order. The single positions below fix
    // the phase: dark on the fourth tick, lit on the fifth, dark again on the tenth.
    EXPECT_EQ(std::count(gas.begin(), gas.end(), lime), 5);
    EXPECT_EQ(gas[3], darkRed);
    EXPECT_EQ(gas[4], lime);
    EXPECT_EQ(gas[9], darkRed);
    EXPECT_EQ(windowColorFromColor(form->ConsPetLedSH->brushColor()), darkGreen);
}

TEST_F(ConfigFrame, TheDeviceDaemonsEndAndNewIdentificationResetThePreview) {
    *gDevice->controller.softwareVer.value() = 1220000;
    *gDevice->display.rpm.value() = 3000;
    *gDevice->config.gasLevelSensor.rawGasLevel.value() = 99;
    *gDevice->display.currFuel.value() = 3;
    *gDevice->display.gasLevel.value() = 6;
    showForm();
    // Three ticks fill the average, so the label reads the full 3000 before each report. After a
    // reset the samples start from nothing again: 1000, 2000, 3000.
    const auto lit = [&] {
        for (int i = 0; i < 3; ++i) tick();
    };
    // The reset state is not the design's: each LED has the other dark colour than before the
    // first refresh, as ThePreviewFollowsLiveDataOnlyWhileShown lists it.
    const std::vector<int> dark = {darkGreen, darkRed, darkRed, darkRed, darkRed, darkRed, darkRed, darkGreen};
    for (int code : {dcFinished, dcIdentifying}) {
        SCOPED_TRACE(code);
        lit();
        ASSERT_EQ(form->PreviewRpmLL->text(), QStringLiteral("3000"));
        // The visualisation daemon's own end resets nothing.
        report(WM_VIS_DAEMON, dcFinished);
        EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("3000"));
        report(WM_DEV_DAEMON, code);
        // Three zeros after a reset, against the four of the design, so the text shows that the
        // reset has really run.
        EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("000"));
        EXPECT_EQ(form->labRawGasLevel->text(), QStringLiteral("-"));
        EXPECT_EQ(ledColours(), dark);
    }
    // Other reports of the device daemon change nothing.
    lit();
    for (int code : {dcStarted, dcIdentified, dcInitialReadDone, dcElementWritten}) report(WM_DEV_DAEMON, code);
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("3000"));
}

TEST_F(ConfigFrame, AChangeOfLanguageKeepsTheListsAndThePreview) {
    makeCatalogue("de", {{"language-name", "Deutsch"},
                         {"standard", "normal"},
                         {"weak", "schwach"},
                         {"No nozzle", "Keine Duese"},
                         {"Enable", "Ein"},
                         {"Disable", "Aus"}});
    cVelmora& caps = *gVelmora;
    // The capabilities are set before the window is shown, together with the tree's firmware
    // number, so that the rail list offers "Keihin", stored as code 4.
    caps.update(1220000, 0x88, 0, 4);
    *gDevice->controller.softwareVer.value() = 1220000;
    *gDevice->config.injector.type.value() = 4;
    *gDevice->config.rpmSensor.type.value() = 1;
    *gDevice->config.gasLevelSensor.calibStep.value() = 3;
    *gDevice->display.rpm.value() = 840;
    showForm();
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(form->RailTypeCB->currentText(), QStringLiteral("Keihin"));

    i18n::UseLanguage("de");
    RetranslateComponent(form);
    EXPECT_EQ(form->RpmSignalTypeCB->currentText(), QStringLiteral("schwach"));
    // The list and railCodes must keep the same length, since the selected rail's code is looked
    // up there. A list translated without its codes would store the wrong rail.
    EXPECT_EQ(form->RailTypeCB->count(), 8);
    EXPECT_EQ(form->RailTypeCB->currentText(), QStringLiteral("Keihin"));
    EXPECT_EQ(form->railCodes.size(), 8u);
    // No tick has come since the change of language, so the label must have kept its text rather
    // than been filled again.
    EXPECT_EQ(form->PreviewRpmLL->text(), QStringLiteral("840"));
    EXPECT_EQ(form->CoilCountCB->count(), 9);
    // The next load and tick speak the new language.
    form->LoadFromDevice();
    EXPECT_EQ(form->InjRevCB->itemText(0), QStringLiteral("Keine Duese"));
    EXPECT_EQ(form->DisableFilterBtn->text(), QStringLiteral("Ein"));
    // The language is global to the program; without the way back, later tests would meet German
    // texts.
    i18n::UseLanguage("en");
    RetranslateComponent(form);
}
