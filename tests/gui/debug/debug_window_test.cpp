// The debug window offscreen on a live tree of its own: the live labels, the
// read timer, keys, the write edits and the bit buttons.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>

#include "debug_window_fixture.h"
#include "device/Dd_debug_channels.h"
#include "gui/display/Gui_display.h"
#include "platform/Msw_colors.h"

using namespace debug_window_test;

namespace {

// Fixture that gives a test its own debug window on the fixture's tree; the window starts hidden,
// and tests call show() when they need it visible.
class DebugWindow : public WindowOnLiveTree {
protected:
    void SetUp() override {
        WindowOnLiveTree::SetUp();
        // Created after the base SetUp, so the window comes up with gDevice and gVisDaemon already
        // pointing at the fixture's tree and daemon.
        form = std::make_unique<TestDebugForm>();
    }
    void TearDown() override {
        // The window goes first, while the globals and the message box hook still lead to the
        // fixture; the base TearDown then puts the old ones back.
        form.reset();
        WindowOnLiveTree::TearDown();
    }

    // Brings the window up as the active one, so that its edits can take the focus, and waits
    // until it is visible. The closing settle() drops whatever showing has marked, so requests
    // found later come from the test's own steps or from the refresh timer.
    void show() {
        form->Show();
        QApplication::setActiveWindow(form.get());
        pumpEventsUntil([&] { return form->isVisible(); });
        settle();
    }

    // The user types text into an edit that has the focus.
    void type(QLineEdit* edit, const QString& text) {
        // Moves the focus as a click would, which also makes the edit that had it before lose it;
        // some tests rely on that to leave an edit.
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        // An empty text sends no keys, so the selected old text has to be deleted explicitly;
        // otherwise the first typed character replaces the selection.
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);   // emptied
        QTest::keyClicks(edit, text);
    }

    // Text of a value label by its position: 0-3 are rdByte, 4-7 rdInt, 8-10 rdLong and 11-23 the
    // algorithm values, with K8LL last. The index is not checked, so keep it below 24 and keep
    // this order in step with the expected texts in the tests.
    QString label(int i) const {
        QLabel* const labels[] = {form->Label12, form->Label13,   form->Label14, form->Label15,  form->RdInt0LL,
                                  form->RdInt1LL, form->RdInt2LL, form->RdInt3LL, form->Label20, form->Label21,
                                  form->Label22, form->KGlobalLL, form->KPsiLL,  form->KTgLL,   form->KPgLL,
                                  form->KPrognosisLL, form->K1LL, form->K2LL,    form->K3LL,    form->K4LL,
                                  form->K5LL,    form->K6LL,      form->K7LL,    form->K8LL};
        return labels[i]->text();
    }

    // Fills channels with values that tell signed from unsigned display: 0xFFFF in rdInt must read
    // -1, while the same 0xFFFF in kGlobal must read 65535. The matching label positions are 0, 5,
    // 6, 10, 11, 12 and 23.
    void setChannels() {
        live.debug.rdByte.value()[0] = 255;
        live.debug.rdInt.value()[1] = 0xFFFF;
        live.debug.rdInt.value()[2] = 0x8000;
        live.debug.rdLong.value()[2] = 0xFFFFFFFF;
        *live.algorithm.kGlobal.value() = 0xFFFF;
        *live.algorithm.kPsi.value() = 0x80000000u;
        *live.algorithm.k8.value() = 12345;
    }

    std::unique_ptr<TestDebugForm> form;
};

}  // namespace

// Checks the state before the first show: the placeholder texts at the borders of the label groups
// (0-10, 11-15, from 16 on), and a timer that is set to 100 ms but not yet running.
TEST_F(DebugWindow, IsAToolWindowWithItsPlaceholders) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Debug"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->font().bold());
    EXPECT_EQ(label(0), QStringLiteral("000"));
    EXPECT_EQ(label(10), QStringLiteral("000"));
    EXPECT_EQ(label(11), QStringLiteral("1000"));
    EXPECT_EQ(label(15), QStringLiteral("1000"));
    EXPECT_EQ(label(16), QStringLiteral("10000"));
    EXPECT_FALSE(form->isShown);
    EXPECT_FALSE(form->RefreshTM->isActive());
    EXPECT_EQ(form->RefreshTM->interval(), 100);
    EXPECT_EQ(form->SpeedButton12->text(), QStringLiteral("Gas Pressure"));
    for (QToolButton* b : {form->SpeedButton1, form->SpeedButton9, form->SpeedButton5, form->SpeedButton13}) {
        EXPECT_TRUE(b->isCheckable());
        // With auto-exclusion on, pressing one button would release its siblings, but several bits
        // of a byte may be set at once.
        EXPECT_FALSE(b->autoExclusive());
    }
}

TEST_F(DebugWindow, HiddenItIgnoresLiveData) {
    setChannels();
    // The stub daemon reports live and the tree holds new values, so the hidden state alone must
    // keep the labels at their placeholders.
    form->tick();
    EXPECT_EQ(label(0), QStringLiteral("000"));
    EXPECT_EQ(label(5), QStringLiteral("000"));
}

TEST_F(DebugWindow, HiddenItDoesNotWaitForTheTreesLock) {
    // Another thread holds the lock until the tick is over, 5 s at most: a
    // tick that waited for the lock would take those 5 s.
    std::atomic<bool> held{false}, ticked{false};
    // The holder sets held after it has the lock, and the test spins on that flag, so the tick
    // cannot run before the lock is taken.
    std::thread holder([&] {
        live.lock();
        held = true;
        // The time limit lets a tick that does block come free in the end, so the test fails
        // instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ticked && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        live.unlock();
    });
    while (!held) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    form->tick();
    const auto waited = std::chrono::steady_clock::now() - t0;
    // Lets the holder leave its loop and unlock; it must come before join(), which would otherwise
    // wait out the 5 s.
    ticked = true;
    holder.join();
    // A tick that waited for the lock would measure about 5 s, so 4 s separates the two cases and
    // still leaves room for a slow machine.
    EXPECT_LT(waited, std::chrono::seconds(4));
    EXPECT_EQ(label(0), QStringLiteral("000"));
}

// Goes through the states in which a tick must not copy, a daemon that is not live and no daemon
// at all, before the one in which it must.
TEST_F(DebugWindow, ShownTheLabelsFollowTheTreeWhileDataAreLive) {
    show();
    setChannels();
    vis.live = false;
    form->tick();
    EXPECT_EQ(label(0), QStringLiteral("000"));
    // A null daemon counts as no live data; the tick has to cope with it without touching the
    // labels.
    gVisDaemon = nullptr;
    form->tick();
    EXPECT_EQ(label(0), QStringLiteral("000"));
    gVisDaemon = &vis;
    vis.live = true;
    form->tick();
    // Expected texts in the order of label(). Position 6 is 0x8000 as a signed 16-bit value,
    // -32768; position 10 is 0xFFFFFFFF as a signed 32-bit value, -1; position 12 is 0x80000000,
    // -2147483648.
    const char* expected[] = {"255", "0", "0", "0", "0",  "-1", "-32768", "0", "0", "0", "-1", "65535",
                              "-2147483648", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "12345"};
    for (int i = 0; i < debugReadLabelCount; ++i) EXPECT_EQ(label(i).toStdString(), expected[i]) << i;
    // A refresh only copies: nothing is marked and the daemon is not woken.
    EXPECT_TRUE(readRequests().empty());
    // As settle() relies on, isSet() also clears the event, so a second call after a true answer
    // would return false.
    EXPECT_FALSE(live.changeEvent()->isSet());
}

TEST_F(DebugWindow, LabelsKeepTheirValuesWhenAConnectionEndsOrStartsAgain) {
    show();
    setChannels();
    form->tick();
    // The tree now differs from the label, so a window that copied again on one of these codes
    // would show 1, and one that reset its labels would show 000.
    live.debug.rdByte.value()[0] = 1;
    for (int code : {int(dcFinished), int(dcIdentifying), int(dcIdentified)}) form->tree(code);
    EXPECT_EQ(label(0), QStringLiteral("255"));
    EXPECT_EQ(label(5), QStringLiteral("-1"));
}

TEST_F(DebugWindow, TheTimerRunsFromShowToCloseAndMarksTheChannels) {
    show();
    EXPECT_TRUE(form->isShown);
    EXPECT_TRUE(form->RefreshTM->isActive());
    // show() ended with settle(), so a request seen here was marked by a later timer tick.
    ASSERT_TRUE(pumpEventsUntil([&] { return live.debug.rdInt.getReadRequest() == 1; }, 5000));
    EXPECT_EQ(live.debug.rdByte.getReadRequest(), 1);
    EXPECT_EQ(live.debug.rdLong.getReadRequest(), 1);
    EXPECT_EQ(live.algorithm.k8.getReadRequest(), 1);
    EXPECT_TRUE(live.changeEvent()->isSet());

    QTest::keyClick(form->Edit3, Qt::Key_Escape);   // Escape closes also from an edit
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isShown);
    EXPECT_FALSE(form->RefreshTM->isActive());
    // Clears what the timer marked while the window was open, so the wait below would catch only
    // requests made after closing.
    settle();
    setChannels();
    form->tick();
    EXPECT_EQ(label(0), QStringLiteral("000"));
    // 300 ms covers three timer intervals of 100 ms, so a timer still running would be noticed.
    EXPECT_FALSE(pumpEventsUntil([&] { return !readRequests().empty(); }, 300));

    show();   // shown again
    form->tick();
    EXPECT_EQ(label(0), QStringLiteral("255"));
}

TEST_F(DebugWindow, F12WithoutAConnectionAndCtrlF12ChangeNothing) {
    show();
    *live.controller.control.value() = 0x83;
    *live.display.currFuel.value() = 3;
    // The values set above are non-zero, so a key that reset them or toggled a bit would show up,
    // with plain F12 as well as with Ctrl.
    for (auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QTest::keyClick(form->Edit1, Qt::Key_F12, modifiers);
        EXPECT_EQ(*live.controller.control.value(), 0x83);
        EXPECT_EQ(*live.display.currFuel.value(), 3);
        EXPECT_TRUE(writeRequests().empty());
        EXPECT_FALSE(live.changeEvent()->isSet());
    }
}

TEST_F(DebugWindow, LoadingFillsTheEditsAndEveryButtonShowsItsOwnBit) {
    for (int i = 0; i < 10; ++i) {
        // The pattern stays within the type and differs between neighbours: index 0 gives 250,
        // index 5 gives 255, index 6 starts again at 250 and index 9 gives 253. The 16-bit values
        // run from 65530 in the same way, so Edit20 expects 65533.
        live.debug.wrByte.value()[i] = static_cast<unsigned char>(250 + i % 6);
        live.debug.wrInt.value()[i] = static_cast<unsigned short>(65530 + i % 6);
    }
    *live.debug.wrBits.value() = 0x11;
    *live.config.engine.sensorEmulation.value() = 0x81;
    // The window already exists, so the edits and buttons have to pick up these values on showing.
    show();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("250"));
    EXPECT_EQ(form->Edit10->text(), QStringLiteral("253"));
    EXPECT_EQ(form->Edit11->text(), QStringLiteral("65530"));
    EXPECT_EQ(form->Edit20->text(), QStringLiteral("65533"));
    // Partners of one group on the original form: all four stay down.
    EXPECT_TRUE(form->SpeedButton1->isChecked());
    // 0x11 sets bits 0 and 4 of wrBits, SpeedButton1 and SpeedButton6; 0x81 sets bits 0 and 7 of
    // sensorEmulation, SpeedButton5 and SpeedButton13.
    EXPECT_TRUE(form->SpeedButton6->isChecked());
    EXPECT_TRUE(form->SpeedButton5->isChecked());
    EXPECT_TRUE(form->SpeedButton13->isChecked());
    // Counting all the buttons proves that no other one is down besides these four.
    int down = 0;
    for (QToolButton* b : form->findChildren<QToolButton*>()) down += b->isChecked();
    EXPECT_EQ(down, 4);
    EXPECT_TRUE(writeRequests().empty());
    EXPECT_FALSE(live.changeEvent()->isSet());
}

TEST_F(DebugWindow, EachButtonWritesOnlyItsOwnBit) {
    struct Case {
        QToolButton* TestDebugForm::*button;
        bool emulation;
        unsigned char bit;
    };
    // Which button stands for which bit. The sensor emulation buttons do not follow their numbers:
    // bits 0 to 3 are 5, 10, 11 and 12, while bits 4 to 7 run backwards from 16 to 13.
    const Case cases[] = {
        {&TestDebugForm::SpeedButton1, false, 0x01},  {&TestDebugForm::SpeedButton2, false, 0x02},
        {&TestDebugForm::SpeedButton3, false, 0x04},  {&TestDebugForm::SpeedButton4, false, 0x08},
        {&TestDebugForm::SpeedButton6, false, 0x10},  {&TestDebugForm::SpeedButton7, false, 0x20},
        {&TestDebugForm::SpeedButton8, false, 0x40},  {&TestDebugForm::SpeedButton9, false, 0x80},
        {&TestDebugForm::SpeedButton5, true, 0x01},   {&TestDebugForm::SpeedButton10, true, 0x02},
        {&TestDebugForm::SpeedButton11, true, 0x04},  {&TestDebugForm::SpeedButton12, true, 0x08},
        {&TestDebugForm::SpeedButton16, true, 0x10},  {&TestDebugForm::SpeedButton15, true, 0x20},
        {&TestDebugForm::SpeedButton14, true, 0x40},  {&TestDebugForm::SpeedButton13, true, 0x80},
    };
    show();
    for (const Case& c : cases) {
        QToolButton* button = form.get()->*c.button;
        SCOPED_TRACE(button->objectName().toStdString());
        // The byte the button belongs to, and the other one, which must stay at zero and without a
        // write request.
        cVariable<unsigned char>& node = c.emulation ? live.config.engine.sensorEmulation : live.debug.wrBits;
        cVariable<unsigned char>& other = c.emulation ? live.debug.wrBits : live.config.engine.sensorEmulation;
        *node.value() = 0;
        *other.value() = 0;
        // Drops the requests that the previous button's two clicks left behind, so the list below
        // holds this click's alone.
        settle();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(*node.value(), c.bit);
        EXPECT_EQ(*other.value(), 0);
        EXPECT_EQ(writeRequests(), std::vector<cElement*>{&node});
        EXPECT_TRUE(live.changeEvent()->isSet());
        // The second click must take the bit back out, which also leaves the button up.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(*node.value(), 0);
    }
}

TEST_F(DebugWindow, GasPressureThenRpmAndTheBitButtonOfTheSameRow) {
    show();
    QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);   // "Gas Pressure"
    // Bits add up within one byte: 0x08 from this click, then 0x01 from the next, gives 0x09. The
    // bit button of the same row goes to wrBits and leaves that sum alone.
    EXPECT_EQ(*live.config.engine.sensorEmulation.value(), 0x08);
    QTest::mouseClick(form->SpeedButton5, Qt::LeftButton);    // "rpm "
    EXPECT_EQ(*live.config.engine.sensorEmulation.value(), 0x09);
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);    // its row's "bit"
    EXPECT_EQ(*live.debug.wrBits.value(), 0x01);
    EXPECT_TRUE(form->SpeedButton1->isChecked());
    EXPECT_TRUE(form->SpeedButton5->isChecked());
    EXPECT_EQ(*live.config.engine.sensorEmulation.value(), 0x09);
}

TEST_F(DebugWindow, ASensorEmulationClickSetsTheMetersUpAgainAndABitClickDoesNot) {
    // The test swaps the global display window for its own and must put the old pointer back
    // before its own window is destroyed at the end of the scope.
    TDisplayForm* const saved = DisplayForm;
    auto display = std::make_unique<TDisplayForm>();
    DisplayForm = display.get();
    show();
    // The meters follow the tree when they are set up: the pressure labels
    // go with the firmware.
    setFirmware(live, 1100001);
    // MapLL serves as the probe: setting the meters up shows it with firmware 1100001 and hides it
    // with 1000000.
    QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
    EXPECT_FALSE(display->MapLL->isHidden());
    setFirmware(live, 1000000);
    // The firmware has changed, but a click on a wrBits button must not set up the meters, so
    // MapLL keeps its outdated visible state until the sensor emulation click below.
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(display->MapLL->isHidden());
    QTest::mouseClick(form->SpeedButton5, Qt::LeftButton);
    EXPECT_TRUE(display->MapLL->isHidden());
    DisplayForm = saved;
}

TEST_F(DebugWindow, AClickChangesOnlyItsBitOfTheByteANewConnectionRead) {
    show();
    // Another controller's initial read brings a byte with the gas pressure
    // sensor marked as missing.
    *live.config.engine.sensorEmulation.value() = 0x08;
    // The window was not told of the new byte, so the click must start from the tree and not from
    // the buttons: 0x08 with bit 0x02 gives 0x0A, whereas a byte built from the buttons would be
    // 0x02 and lose the sensor mark.
    QTest::mouseClick(form->SpeedButton10, Qt::LeftButton);   // "rpm sync"
    EXPECT_EQ(*live.config.engine.sensorEmulation.value(), 0x0A);
    // The buttons follow the byte once the initial read is done.
    *live.config.engine.sensorEmulation.value() = 0x04;
    *live.debug.wrBits.value() = 0x80;
    // Value 0 reports success, so both rows are loaded again: 0x04 presses SpeedButton11 and 0x80
    // presses SpeedButton9, and the buttons of the old byte come up.
    form->tree(dcInitialReadDone, 0);
    EXPECT_TRUE(form->SpeedButton11->isChecked());
    EXPECT_FALSE(form->SpeedButton10->isChecked());
    EXPECT_FALSE(form->SpeedButton12->isChecked());
    EXPECT_TRUE(form->SpeedButton9->isChecked());
    // A failed initial read leaves them.
    *live.config.engine.sensorEmulation.value() = 0;
    // Value -1 reports failure. The byte is now 0, so a reload would release SpeedButton11; it has
    // to stay down.
    form->tree(dcInitialReadDone, -1);
    EXPECT_TRUE(form->SpeedButton11->isChecked());
}

TEST_F(DebugWindow, EnterStoresTheEditEveryTimeAndTheTextStaysAsTyped) {
    show();
    type(form->Edit7, QStringLiteral("012"));
    QTest::keyClick(form->Edit7, Qt::Key_Return);
    // Edit7 belongs to index 6. The leading zero does not make the number octal: "012" is stored
    // as 12, not 10.
    EXPECT_EQ(live.debug.wrByte.value()[6], 12);
    EXPECT_EQ(writeRequests(), std::vector<cElement*>{&live.debug.wrByte});
    EXPECT_TRUE(live.changeEvent()->isSet());
    EXPECT_EQ(form->Edit7->text(), QStringLiteral("012"));
    EXPECT_TRUE(form->Edit7->hasFocus());
    settle();
    // The text has not changed since the last store, yet Enter must request the write again; this
    // time it is the keypad's key.
    QTest::keyClick(form->Edit7, Qt::Key_Enter);
    EXPECT_EQ(writeRequests(), std::vector<cElement*>{&live.debug.wrByte});

    settle();
    type(form->Edit11, QStringLiteral("65535"));
    QTest::keyClick(form->Edit11, Qt::Key_Return);
    EXPECT_EQ(live.debug.wrInt.value()[0], 65535);
    EXPECT_EQ(writeRequests(), std::vector<cElement*>{&live.debug.wrInt});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DebugWindow, BadTextsShowTheirMessageOnceAndTouchNothing) {
    struct Case {
        QLineEdit* TestDebugForm::*edit;
        const char* text;
        QString message;
    };
    // The numbers lie one step outside the range at either end, as 256 for a byte and 65536 for a
    // 16-bit value. Text that is no number and an empty edit each have a message of their own.
    const Case cases[] = {
        {&TestDebugForm::Edit1, "256", QStringLiteral("Value out of range [0, 255]")},
        {&TestDebugForm::Edit10, "-1", QStringLiteral("Value out of range [0, 255]")},
        {&TestDebugForm::Edit11, "-1", QStringLiteral("Value out of range [0, 65535]")},
        {&TestDebugForm::Edit20, "65536", QStringLiteral("Value out of range [0, 65535]")},
        {&TestDebugForm::Edit5, "abc", QStringLiteral("'abc' is not a valid integer value")},
        {&TestDebugForm::Edit5, "", QStringLiteral("Enter a number.")},
    };
    show();
    for (const Case& c : cases) {
        QLineEdit* edit = form.get()->*c.edit;
        SCOPED_TRACE(edit->objectName().toStdString());
        boxes.clear();
        settle();
        type(edit, QString::fromLatin1(c.text));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        // The refused text stays and is selected whole, so the next typing replaces it.
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_TRUE(writeRequests().empty());
        EXPECT_FALSE(live.changeEvent()->isSet());
    }
    EXPECT_EQ(live.debug.wrByte.value()[0], 0);
    EXPECT_EQ(live.debug.wrInt.value()[0], 0);
}

TEST_F(DebugWindow, LeavingAnEditStoresOnlyAfterAnEdit) {
    show();
    // Tabbing past untouched edits writes nothing.
    form->Edit1->setFocus(Qt::MouseFocusReason);
    // The focus widget is asked for anew each time, since every Tab moves the focus to another
    // control.
    for (int i = 0; i < 5; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The condition never holds, so this simply runs the event loop for 50 ms and gives a store
    // put off until after the focus change time to happen.
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(writeRequests().empty());
    // An edited one is stored when the user moves on, once.
    type(form->Edit2, QStringLiteral("77"));
    QTest::keyClick(form->Edit2, Qt::Key_Tab);
    ASSERT_TRUE(pumpEventsUntil([&] { return !writeRequests().empty(); }, 2000));
    EXPECT_EQ(live.debug.wrByte.value()[1], 77);
    settle();
    // Edit2 is visited again without typing; its text was stored already, so leaving it must not
    // write a second time.
    form->Edit2->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form->Edit2, Qt::Key_Tab);
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(writeRequests().empty());
    // A bad text: its message when leaving, again when leaving again.
    type(form->Edit12, QStringLiteral("x"));
    QTest::keyClick(form->Edit12, Qt::Key_Tab);
    ASSERT_TRUE(pumpEventsUntil([&] { return boxes.size() == 1; }, 2000));
    // Runs on after the first message so that a repeated one would be counted; the focus must then
    // be back in the refused edit.
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(form->Edit12->hasFocus());
    // Nothing is typed in between: the text still counts as edited and is refused again.
    QTest::keyClick(form->Edit12, Qt::Key_Tab);
    ASSERT_TRUE(pumpEventsUntil([&] { return boxes.size() == 2; }, 2000));
    EXPECT_TRUE(writeRequests().empty());
}

TEST_F(DebugWindow, ClosingOrDeactivatingWithAnEditedEditWritesNothing) {
    show();
    type(form->Edit3, QStringLiteral("99"));
    ASSERT_TRUE(form->Edit3->hasFocus());
    QWidget other;   // another window becomes the active one
    other.show();
    QApplication::setActiveWindow(&other);
    // The edit loses the focus because another window became active, which must not count as
    // leaving it: 99 stays unsaved.
    pumpEventsUntil([&] { return !form->Edit3->hasFocus(); }, 1000);
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(writeRequests().empty());
    other.hide();
    // Back in the window, the user leaves the edited edit by a click.
    show();
    // Gives the focus back with the reason of a window activation, which must not clear the mark
    // that Edit3 was edited.
    form->Edit3->setFocus(Qt::ActiveWindowFocusReason);
    // Moving to Edit4 is the real departure from Edit3, so 99 must now arrive at index 2.
    type(form->Edit4, QStringLiteral("98"));
    ASSERT_TRUE(pumpEventsUntil([&] { return live.debug.wrByte.value()[2] == 99; }, 2000));
    settle();
    // Edit4 holds an unsaved 98 as the window closes; it is dropped without a write or a message,
    // and index 3 keeps its 0.
    QTest::keyClick(form->Edit4, Qt::Key_Escape);
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(writeRequests().empty());
    EXPECT_EQ(live.debug.wrByte.value()[3], 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DebugWindow, OnlyDescribedChannelsChangeTheirCaptionAndColour) {
    // The caption and colour tables are global, so they are saved here and restored at the end to
    // keep later tests unaffected.
    const auto savedCaptions = debugChannelCaptions;
    const auto savedColours = debugChannelColours;
    show();
    EXPECT_EQ(form->RdByte0DescLL->text(), QStringLiteral("byte [0]:"));
    EXPECT_EQ(form->WrInt9DescLL->text().isEmpty(), false);
    EXPECT_EQ(form->SpeedButton9->text(), QStringLiteral("bit"));
    // The window is closed and shown again because the new captions are expected after the next
    // show.
    form->Close();

    debugChannelCaptions[0] = "lambda";
    debugChannelColours[0] = 0x0000FF;   // red, as window colours hold it
    debugChannelCaptions[38] = "cut-off";
    debugChannelColours[38] = 0;
    show();
    // Index 0 is the first read channel. Index 38 is bit 7 of wrBits: 11 read channels and 20
    // write edits come before the bits, and 31 + 7 = 38, which is SpeedButton9.
    EXPECT_EQ(form->RdByte0DescLL->text(), QStringLiteral("lambda"));
    EXPECT_EQ(form->RdByte0DescLL->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(form->SpeedButton9->text(), QStringLiteral("cut-off"));
    // For a button the colour goes to the text, whereas the label above takes it as its
    // background.
    EXPECT_EQ(form->SpeedButton9->palette().color(QPalette::ButtonText), QColor(Qt::black));
    // The neighbours have no description of their own and must keep their default captions.
    EXPECT_EQ(form->RdByte1DescLL->text(), QStringLiteral("byte [1]:"));
    EXPECT_EQ(form->SpeedButton8->text(), QStringLiteral("bit"));
    debugChannelCaptions = savedCaptions;
    debugChannelColours = savedColours;
}
