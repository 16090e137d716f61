// The simulation window offscreen on a live tree of its own: loading writes
// nothing, the user's changes write what they show, the read-back, the
// commands and the keys.

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Gui_main.h"
#include "app/common/Gui_passwd_set.h"
#include "debug_window_fixture.h"

using namespace debug_window_test;

namespace {

// Puts values into the live tree, calls the form's hooks directly or works its widgets as a user
// would, and then checks the nodes, their read and write requests and the tree's change event.
// Showing the form loads the tree into the widgets. From there the tests keep two directions
// apart: a widget moved by loading or reading back must leave its node alone, while one moved by
// the user must write it. The tree and its marks are shared by all steps of a test, so settle()
// goes between steps to keep one action's marks out of the next check.
class SimulWindow : public WindowOnLiveTree {
protected:
    // The base comes first because it provides the tree the form is shown on. The password form is
    // a global that the store command's test reaches from lambdas without captures, so it has to
    // exist before any test body runs.
    void SetUp() override {
        WindowOnLiveTree::SetUp();
        SetPasswdForm = new TSetPasswdForm;
        form = std::make_unique<TestSimulForm>();
    }
    // Takes things down in the reverse order of SetUp: the window goes while the password form and
    // the tree still exist. The global is set back to null so that no later test finds a dangling
    // pointer.
    void TearDown() override {
        form.reset();
        delete SetPasswdForm, SetPasswdForm = nullptr;
        WindowOnLiveTree::TearDown();
    }

    // Returns after the event loop has run until the form is visible, so the checks that follow
    // see a loaded window. It can be called again after the form was closed.
    void show() {
        form->Show();
        QApplication::setActiveWindow(form.get());
        pumpEventsUntil([&] { return form->isVisible(); });
    }

    // The user's choice in a list.
    static void choose(QComboBox* list, int index) {
        // setCurrentIndex alone stands for a change made by the program, because Qt emits
        // activated only for a user's choice. Emitting it by hand after the index is set makes the
        // handler see the new entry.
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    // Nothing marked, nothing changed that the daemon would be woken for.
    void expectNoWrite() {
        // Both marks are needed: a plain value change shows up only in the change event, with no
        // write request. After an earlier user action this holds only once settle() has been
        // called.
        EXPECT_TRUE(writeRequests().empty());
        EXPECT_FALSE(live.changeEvent()->isSet());
    }

    std::unique_ptr<TestSimulForm> form;
};

// The mode bytes set boxes from each of the three groups, and the cycle count of 17 is nonzero so
// that a restart to 0 can be seen. The value 60000 puts the off time bar at its maximum, which the
// bar test has to allow for.
void fillSimul(cDevTarvos& t) {
    *t.simul.type.value() = 9;
    *t.simul.rpm.value() = 2000;
    *t.simul.gasInjTime.value() = 2000;
    *t.simul.timer1.value() = 150;
    *t.simul.timer2.value() = 60000;
    *t.simul.cycleSet.value() = 5000;
    *t.simul.cycle.value() = 17;
    *t.simul.mode1.value() = 0x81;
    *t.simul.mode2.value() = 0x02;
    *t.simul.mode3.value() = 0x40;
    *t.config.engine.cylCount.value() = 6;
    *t.config.rpmSensor.coilCount.value() = 2;
    *t.config.injector.sustainCurrentPercentage.value() = 35;
    *t.config.injector.maxCurrentTime.value() = 2500;
}

}  // namespace

TEST_F(SimulWindow, ShowingATreeOfZerosWritesNothingAndShowsTheNodes) {
    show();
    expectNoWrite();
    // The bars for rpm and injection time cannot go below 1, so loading a 0 moves them to a value
    // the node does not hold. These checks fail if that correction is written back as 1.
    EXPECT_EQ(*live.simul.rpm.value(), 0);
    EXPECT_EQ(*live.simul.gasInjTime.value(), 0);
    EXPECT_EQ(*live.simul.cycleSet.value(), 0u);
    EXPECT_EQ(form->SB_RPM->value(), 1);   // the bar's end
    // The label is made from the node and not from the bar, hence 0 here beside a bar that stands
    // at 1.
    EXPECT_EQ(form->Label_RPM->text(), QStringLiteral("0 obr/min"));
    EXPECT_EQ(form->SB_InjTime->value(), 1);
    EXPECT_EQ(form->Label_InjTime->text(), QStringLiteral("0,00 ms"));
    EXPECT_EQ(form->SB_CycleSet->value(), 0);
    EXPECT_EQ(form->Label_CycleSet->text(), QStringLiteral("0"));
    EXPECT_EQ(form->OnTimeLL->text(), QStringLiteral("0 ms"));
    EXPECT_EQ(form->CB_TestType->currentIndex(), 0);
    // The cylinder list has no entry for 0, so nothing is selected, while the coil list uses the
    // count itself as its index and has an entry for 0.
    EXPECT_EQ(form->CB_Cyl_No->currentIndex(), -1);
    EXPECT_EQ(form->CoilCntCB->currentIndex(), 0);
}

TEST_F(SimulWindow, LoadingShowsEveryValueAndEachIdentificationLoadsAgainWithoutWriting) {
    fillSimul(live);
    show();
    expectNoWrite();
    EXPECT_EQ(form->CB_TestType->currentIndex(), 9);
    EXPECT_EQ(form->CB_Cyl_No->currentText(), QStringLiteral("6"));
    EXPECT_EQ(form->CoilCntCB->currentIndex(), 2);
    EXPECT_EQ(form->SB_RPM->value(), 2000);
    EXPECT_EQ(form->Label_RPM->text(), QStringLiteral("2000 obr/min"));
    EXPECT_EQ(form->SB_InjTime->value(), 2000);
    EXPECT_EQ(form->Label_InjTime->text(), QStringLiteral("2,00 ms"));
    EXPECT_EQ(form->OnTimeSB->value(), 150);
    EXPECT_EQ(form->OnTimeLL->text(), QStringLiteral("150 ms"));
    EXPECT_EQ(form->OffTimeLL->text(), QStringLiteral("60000 ms"));
    EXPECT_EQ(form->SB_CycleSet->value(), 5000);
    EXPECT_EQ(form->Label_CycleSet->text(), QStringLiteral("5000"));
    EXPECT_EQ(form->PwmED->text(), QStringLiteral("35"));
    EXPECT_EQ(form->MaxCurrentTimeED->text(), QStringLiteral("2500"));
    const auto boxes = form->modeBoxes();
    for (int i = 0; i < simulModeBoxCount; ++i) {
        // The boxes run through the three mode bytes from the lowest bit up: 0x81 in the first
        // ticks 0 and 7, 0x02 in the second ticks 8 + 1 = 9, and 0x40 in the third ticks 16 + 6 =
        // 22.
        EXPECT_EQ(boxes[i]->isChecked(), i == 0 || i == 7 || i == 9 || i == 22) << i;
    }
    // A user's change of the cycle setting restarts this count, so a count still at 17 shows that
    // loading the setting into its bar was not taken for one.
    EXPECT_EQ(*live.simul.cycle.value(), 17u);

    // Another controller: values outside the lists and bars.
    *live.simul.type.value() = 13;
    *live.config.engine.cylCount.value() = 9;
    *live.config.rpmSensor.coilCount.value() = 9;
    *live.simul.rpm.value() = 65535;
    *live.simul.mode1.value() = 0;
    // Calls the identification hook directly on the open window. Values without a list entry must
    // clear the selection instead of leaving the previous controller's choice standing.
    form->tree(dcIdentified, 0);
    expectNoWrite();
    EXPECT_EQ(form->CB_TestType->currentIndex(), -1);
    EXPECT_EQ(form->CB_Cyl_No->currentIndex(), -1);
    EXPECT_EQ(form->CoilCntCB->currentIndex(), -1);
    // The bar stops at its maximum of 6000, but the label and the node keep 65535: a value out of
    // the bar's range is shown as it is and is not cut down in the tree.
    EXPECT_EQ(form->SB_RPM->value(), 6000);
    EXPECT_EQ(form->Label_RPM->text(), QStringLiteral("65535 obr/min"));
    EXPECT_EQ(*live.simul.rpm.value(), 65535);
    EXPECT_FALSE(boxes[0]->isChecked());
    // The hooks of a connection's end and start change nothing.
    form->tree(dcFinished);
    form->tree(dcIdentifying);
    EXPECT_EQ(form->SB_RPM->value(), 6000);
    expectNoWrite();
}

TEST_F(SimulWindow, TheUsersBarsWriteTheirNodeAndLabel) {
    fillSimul(live);
    show();
    // Each row names a bar and its label by member pointer, because the form is a new object in
    // every test. The expected value is the one from fillSimul plus the bar's single step: 2000 +
    // 1 for rpm, 2000 + 10 for the injection time, 150 + 10 for the on time.
    struct Case {
        QScrollBar* TestSimulForm::*bar;
        const char* node;
        unsigned expected;
        QLabel* TestSimulForm::*label;
        QString text;
        bool restartsCount;
    };
    const Case cases[] = {
        {&TestSimulForm::SB_RPM, "rpm", 2001, &TestSimulForm::Label_RPM, QStringLiteral("2001 obr/min"), false},
        {&TestSimulForm::SB_InjTime, "gasInjTime", 2010, &TestSimulForm::Label_InjTime, QStringLiteral("2,01 ms"), false},
        {&TestSimulForm::OnTimeSB, "timer1", 160, &TestSimulForm::OnTimeLL, QStringLiteral("160 ms"), false},
        {&TestSimulForm::OffTimeSB, "timer2", 60000, &TestSimulForm::OffTimeLL, QStringLiteral("60000 ms"), false},
        {&TestSimulForm::SB_CycleSet, "cycleSet", 5001, &TestSimulForm::Label_CycleSet, QStringLiteral("5001"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        // Clears the marks of the previous row. The cycle count is then put back to 17, since the
        // row that restarts it would otherwise hide what a following row does.
        settle();
        *live.simul.cycle.value() = 17;
        QScrollBar* bar = form.get()->*c.bar;
        // OffTimeSB stands at its top: a step down and back up.
        if (bar->value() == bar->maximum()) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // triggerAction goes the way of a user's step and emits actionTriggered, which a bare
        // setValue does not. That makes it the right means to test user input on a bar.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        const std::string n = c.node;
        const unsigned value = n == "rpm"          ? *live.simul.rpm.value()
                               : n == "gasInjTime" ? *live.simul.gasInjTime.value()
                               : n == "timer1"     ? *live.simul.timer1.value()
                               : n == "timer2"     ? *live.simul.timer2.value()
                                                   : *live.simul.cycleSet.value();
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ((form.get()->*c.label)->text(), c.text);
        EXPECT_TRUE(live.changeEvent()->isSet());
        EXPECT_EQ(*live.simul.cycle.value(), c.restartsCount ? 0u : 17u);
        // The bars' own nodes carry no write request, the change event alone announces them. Only
        // the restarted cycle count is marked explicitly.
        EXPECT_EQ(writeRequests(),
                  c.restartsCount ? std::vector<cElement*>{&live.simul.cycle} : std::vector<cElement*>{});
    }
    // The test time goes nowhere.
    settle();
    form->SB_TestTime->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(form->Label_TimeSet->text(), QStringLiteral("2 s"));
    expectNoWrite();
}

TEST_F(SimulWindow, UpAndDownOnTheCycleCountStepByAHundredWithinTheRange) {
    *live.simul.cycleSet.value() = 999950;
    show();
    form->SB_CycleSet->setFocus();
    // A full step would give 1000050, so the value stops at the maximum of 1000000. The two steps
    // down then count from there: 999900, 999800.
    QTest::keyClick(form->SB_CycleSet, Qt::Key_Up);
    EXPECT_EQ(form->SB_CycleSet->value(), 1000000);
    EXPECT_EQ(*live.simul.cycleSet.value(), 1000000u);
    EXPECT_EQ(live.simul.cycle.getWriteRequest(), 1);
    QTest::keyClick(form->SB_CycleSet, Qt::Key_Down);
    QTest::keyClick(form->SB_CycleSet, Qt::Key_Down);
    EXPECT_EQ(form->SB_CycleSet->value(), 999800);
    EXPECT_EQ(form->Label_CycleSet->text(), QStringLiteral("999800"));
    EXPECT_EQ(*live.simul.cycleSet.value(), 999800u);
}

TEST_F(SimulWindow, ListChoicesWriteAtOnce) {
    fillSimul(live);
    show();
    choose(form->CB_TestType, 3);
    EXPECT_EQ(*live.simul.type.value(), 3);
    EXPECT_EQ(*live.simul.cycle.value(), 0u);
    // Choosing another test restarts the cycle count, and that count is the only node marked. The
    // type itself is announced by the change event, like the bars' values.
    EXPECT_EQ(writeRequests(), std::vector<cElement*>{&live.simul.cycle});
    settle();
    // The entry is looked up by its text because the cylinder list's index is not the count. For
    // the coils the index is the count, so index 0 stores 0.
    choose(form->CB_Cyl_No, form->CB_Cyl_No->findText(QStringLiteral("8")));
    EXPECT_EQ(*live.config.engine.cylCount.value(), 8);
    EXPECT_TRUE(live.changeEvent()->isSet());
    choose(form->CoilCntCB, 0);
    EXPECT_EQ(*live.config.rpmSensor.coilCount.value(), 0);
    EXPECT_TRUE(writeRequests().empty());
}

TEST_F(SimulWindow, EachModeBoxTheUserTogglesWritesItsBit) {
    show();
    cVariable<unsigned char>* const nodes[] = {&live.simul.mode1, &live.simul.mode2, &live.simul.mode3};
    const auto boxes = form->modeBoxes();
    // Fixes the box order at the points where a mix-up would matter: the two boxes with a meaning
    // of their own, the first box of the second byte and the last of the third.
    EXPECT_EQ(boxes[1], form->ModeKnobCK);
    EXPECT_EQ(boxes[2], form->RpmWaveCK);
    EXPECT_EQ(boxes[8], form->Bit20CK);
    EXPECT_EQ(boxes[23], form->Bit37CK);
    for (int i = 0; i < simulModeBoxCount; ++i) {
        SCOPED_TRACE(boxes[i]->objectName().toStdString());
        // Box i belongs to byte i / 8 and bit i % 8, so box 22 is bit 6 of mode3, 0x40. Each box
        // is unticked again before the next one, which is why the node can be compared with the
        // single bit.
        cVariable<unsigned char>& node = *nodes[i / 8];
        const auto bit = static_cast<unsigned char>(1u << (i % 8));
        settle();
        // A check box reacts to clicks on its indicator and text, not on its whole width. A point
        // near the left edge hits the indicator even when the widget is much wider than its text.
        const QPoint onTheBox(6, boxes[i]->height() / 2);
        QTest::mouseClick(boxes[i], Qt::LeftButton, {}, onTheBox);
        EXPECT_EQ(*node.value(), bit);
        EXPECT_EQ(writeRequests(), std::vector<cElement*>{&node});
        settle();
        boxes[i]->setFocus();
        QTest::keyClick(boxes[i], Qt::Key_Space);   // the keyboard writes too
        EXPECT_FALSE(boxes[i]->isChecked());
        EXPECT_EQ(*node.value(), 0);
        EXPECT_EQ(writeRequests(), std::vector<cElement*>{&node});
        settle();
        QTest::mouseClick(boxes[i], Qt::RightButton, {}, onTheBox);   // not a toggle
        expectNoWrite();
    }
}

TEST_F(SimulWindow, StartStoresTheChosenTestAndStopOnlyTheType) {
    *live.simul.type.value() = 13;   // nothing selected
    *live.simul.cycleSet.value() = 400;
    show();
    // Type 13 has no list entry, so the selection is empty and Start must leave the type alone
    // instead of storing an index of -1.
    form->Button_Start->click();
    expectNoWrite();
    EXPECT_EQ(*live.simul.type.value(), 13);

    form->CB_TestType->setCurrentIndex(5);   // shown, not chosen: nothing written yet
    form->Button_Start->click();
    EXPECT_EQ(*live.simul.type.value(), 5);
    EXPECT_EQ(*live.simul.cycleSet.value(), 400u);
    EXPECT_TRUE(writeRequests().empty());
    EXPECT_TRUE(live.changeEvent()->isSet());

    // With the test time chosen the cycle bar is disabled and Start stores a cycle setting of 0,
    // in place of the 400 the bar still held.
    QTest::mouseClick(form->RB_TestTime, Qt::LeftButton, {}, QPoint(6, form->RB_TestTime->height() / 2));
    EXPECT_TRUE(form->SB_TestTime->isEnabled());
    EXPECT_FALSE(form->SB_CycleSet->isEnabled());
    EXPECT_FALSE(form->Label_CycleSet->isEnabled());
    form->Button_Start->click();
    EXPECT_EQ(*live.simul.cycleSet.value(), 0u);

    *live.simul.rpm.value() = 1234;
    settle();
    // The rpm was changed to 1234 behind the window's back, so the bar still stands at an older
    // value. Stop must set the type to 0 without storing the bars, or 1234 would be lost.
    form->Button_Stop->click();
    EXPECT_EQ(*live.simul.type.value(), 0);
    EXPECT_EQ(*live.simul.cycleSet.value(), 0u);
    EXPECT_EQ(*live.simul.rpm.value(), 1234);
    EXPECT_TRUE(writeRequests().empty());
    EXPECT_TRUE(live.changeEvent()->isSet());

    QTest::mouseClick(form->RB_CyclesSet, Qt::LeftButton, {}, QPoint(6, form->RB_CyclesSet->height() / 2));
    EXPECT_FALSE(form->SB_TestTime->isEnabled());
    EXPECT_TRUE(form->SB_CycleSet->isEnabled());
}

TEST_F(SimulWindow, LiveSamplesAskForTheSimulatedValuesOnlyWhileTheyVary) {
    show();
    // Passes the display node as a live sample would. With neither box ticked the window must not
    // ask for the simulated values.
    form->read(live.display);
    EXPECT_TRUE(readRequests().empty());
    EXPECT_FALSE(live.changeEvent()->isSet());

    form->RpmWaveCK->setChecked(true);
    form->read(live.display);
    EXPECT_EQ(readRequests(), std::vector<cElement*>{&live.simul.rpm});
    EXPECT_TRUE(live.changeEvent()->isSet());
    settle();
    // The wave is unticked so that the rpm request below can only come from the knob box, which
    // asks for the injection time as well.
    form->RpmWaveCK->setChecked(false);
    form->ModeKnobCK->setChecked(true);
    form->read(live.display);
    EXPECT_EQ(live.simul.rpm.getReadRequest(), 1);
    EXPECT_EQ(live.simul.gasInjTime.getReadRequest(), 1);
    // Another node read asks for nothing.
    settle();
    form->read(live.display.rpm);
    EXPECT_TRUE(readRequests().empty());
}

TEST_F(SimulWindow, TheValuesReadBackMoveTheBarsWithoutWriting) {
    show();
    *live.simul.rpm.value() = 3000;
    form->read(live.simul.rpm);
    EXPECT_EQ(form->SB_RPM->value(), 3000);
    EXPECT_EQ(form->Label_RPM->text(), QStringLiteral("3000 obr/min"));
    *live.simul.gasInjTime.value() = 12345;
    form->read(live.simul.gasInjTime);
    EXPECT_EQ(form->SB_InjTime->value(), 12345);
    // The label divides by 1000 and rounds to two decimals with a comma: 12345 gives 12,345 and is
    // shown as 12,35, while the bar keeps the full 12345.
    EXPECT_EQ(form->Label_InjTime->text(), QStringLiteral("12,35 ms"));
    *live.simul.rpm.value() = 0;
    // Reading back a 0 moves the bar from 3000 to its minimum of 1. The node must stay at 0, or
    // the window would overwrite the value it has just been given.
    form->read(live.simul.rpm);
    EXPECT_EQ(form->SB_RPM->value(), 1);
    EXPECT_EQ(form->Label_RPM->text(), QStringLiteral("0 obr/min"));
    EXPECT_EQ(*live.simul.rpm.value(), 0);
    expectNoWrite();
}

TEST_F(SimulWindow, StoreWritesTheTypedPasswordAndCancelNothing) {
    show();
    // The answer is arranged before the click because the click does not return until the password
    // dialog has been closed.
    whenModal([] { SetPasswdForm->setModalResult(mrCancel); });
    form->Button_Strore->click();
    expectNoWrite();
    EXPECT_EQ(*live.controller.eepromMemSet.value(), 0);

    whenModal([] {
        SetPasswdForm->Passwd1ED->setText(QStringLiteral("Ab3#xy7Z"));
        SetPasswdForm->Passwd2ED->setText(QStringLiteral("Ab3#xy7Z"));
        SetPasswdForm->ApplyBtnClick();
    });
    form->Button_Strore->click();
    const std::string typed = "Ab3#xy7Z";
    // Compares exactly eight bytes, so the check does not depend on a terminating zero behind them
    // in the node.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(live.controller.passwdCmp.value()), 8), typed);
    EXPECT_EQ(*live.controller.eepromMemSet.value(), 1);
    EXPECT_EQ(writeRequests(), (std::vector<cElement*>{&live.controller.passwdCmp, &live.controller.eepromMemSet}));
    // The dialog is a global object that outlives this command, so the typed text must not be
    // there when it is opened again.
    EXPECT_TRUE(SetPasswdForm->Passwd1ED->text().isEmpty());
}

TEST_F(SimulWindow, KeysEscapeClosesF4IsSwallowedTheInjectorEditsTakeDigitsOnly) {
    show();
    struct KeyCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool passes;
    };
    const KeyCase keys[] = {
        {Qt::Key_5, {}, true},          {Qt::Key_0, {}, true},        {Qt::Key_Backspace, {}, true},
        {Qt::Key_Delete, {}, true},     {Qt::Key_Left, {}, true},     {Qt::Key_End, {}, true},
        {Qt::Key_5, Qt::KeypadModifier, false}, {Qt::Key_Minus, {}, false}, {Qt::Key_Period, {}, false},
        {Qt::Key_Return, {}, false},    {Qt::Key_A, {}, false},
    };
    for (const KeyCase& k : keys) {
        int key = k.key;
        // The handler takes the key by reference and sets it to 0 to swallow it, so each case
        // works on a copy. A failure prints k.key, as the copy may be 0 by then.
        form->PwmEDKeyDown(key, k.modifiers);
        EXPECT_EQ(key != 0, k.passes) << k.key;
    }
    int f4 = Qt::Key_F4;
    form->FormKeyDown(f4, {});
    EXPECT_EQ(f4, 0);
    int other = Qt::Key_F5;
    form->FormKeyDown(other, {});
    EXPECT_EQ(other, Qt::Key_F5);
    EXPECT_TRUE(form->PwmED->isReadOnly());

    // The key is sent to a bar and not to the form, which shows that Escape closes the window from
    // whichever child is given here the focus of the key press.
    QTest::keyClick(form->SB_RPM, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    show();
    form->ExitBtn->click();
    EXPECT_FALSE(form->isVisible());
    expectNoWrite();
}

TEST_F(SimulWindow, TheHelpHintShowsOnlyWhenTheProgramsFolderHasTheHelpFile) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/karsolin-simul-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // holds the real folder name from here on.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    TMainForm::setProgramFolder(folder.string());
    // A help file in the working folder does not count.
    const fs::path saved = fs::current_path();
    const fs::path work = folder / "work";
    fs::create_directories(work);
    std::ofstream(work / "Velmora.hlp") << "help";
    fs::current_path(work);
    // Each check builds a new form because the hint is decided during construction. isHidden is
    // asked since isVisible would be false for any child of a form that was never shown.
    EXPECT_TRUE(TestSimulForm().HelpDescLL->isHidden());
    std::ofstream(folder / "Velmora.hlp") << "help";
    EXPECT_FALSE(TestSimulForm().HelpDescLL->isHidden());
    // The working folder and the program folder belong to the whole process, so both are put back
    // for later tests, and the process leaves the temporary folder before it is removed.
    fs::current_path(saved);
    TMainForm::setProgramFolder("");
    fs::remove_all(folder);
}
