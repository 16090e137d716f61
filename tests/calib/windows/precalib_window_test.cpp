// The precalibration window offscreen: its fixed texts and layout, the Vpow
// field's filter as typed and pasted, Enter and leaving the field, the keys,
// and the calibration window's reload when it closes.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "app/common/Gui_rescale.h"
#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "test_application.h"

namespace {

// Gives the precalibration window a device, a Velmora object and a calibration window of the
// test's own through the globals, and restores the old pointers afterwards.
class Precalib : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        savedVelmora_ = gVelmora;
        savedCalibForm_ = CalibForm;
        gDevice = &live;
        gVelmora = &velmora;
        // The firmware is held in two places, the tree's version and the controller's softwareVer
        // node; both are set so that they agree.
        live.setVersion(1220000);
        *live.controller.softwareVer.value() = 1220000;
        calibForm = std::make_unique<TCalibForm>();
        CalibForm = calibForm.get();
        form = std::make_unique<TPrecalibForm>();
    }
    void TearDown() override {
        // The precalibration window goes first, while CalibForm still points at the window it
        // reloads on closing.
        form.reset();
        CalibForm = savedCalibForm_;
        calibForm.reset();
        gDevice = savedDevice_;
        gVelmora = savedVelmora_;
    }

    // Shows the window and lets the pending events run, so that activation and focus have been
    // handled before a test sends keys to the field.
    void showWithFocusInVpow() {
        form->Show();
        form->activateWindow();
        form->VpowED->setFocus();
        QCoreApplication::processEvents();
    }

    ScopedLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    cDevTarvos live;
    cVelmora velmora;
    std::unique_ptr<TCalibForm> calibForm;
    std::unique_ptr<TPrecalibForm> form;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
    TCalibForm* savedCalibForm_ = nullptr;
};

}  // namespace

TEST_F(Precalib, FixedTextsAcrossTheScreen) {
    EXPECT_EQ(form->Label1->text(), QStringLiteral("AUTOCALIBRATION"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("PRECALIBRATION"));
    EXPECT_EQ(form->DispLL->text(), QStringLiteral("Displacement: 1600cm3"));
    EXPECT_EQ(form->RailTypeLL->text(), QStringLiteral("Rail type: Matrix"));
    EXPECT_EQ(form->NozzleLL->text(), QStringLiteral("Nozzle: 2,5 mm"));
    EXPECT_EQ(form->TurboLL->text(), QStringLiteral("Turbo: no"));
    EXPECT_EQ(form->GroupBox1->title(), QStringLiteral(" Vpow "));
    EXPECT_EQ(form->KED->text(), QStringLiteral("1,00"));
    EXPECT_FALSE(form->KED->isEnabled());
    EXPECT_TRUE(form->KED->isReadOnly());
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Memo1"));
    EXPECT_EQ(form->CalcBtn->text(), QStringLiteral("F6  Calculate settings"));
    EXPECT_EQ(form->ExitBtn->text(), QStringLiteral("F10  Exit"));
    EXPECT_TRUE(form->VpowED->text().isEmpty());
    EXPECT_TRUE(form->predefSettings.empty());
    EXPECT_EQ(form->x(), 0);
    EXPECT_EQ(form->width(), screenMetrics().width);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
}

TEST_F(Precalib, TypedCharactersOtherThanDigitsAndCommasGoAtOnce) {
    showWithFocusInVpow();
    // The dot is removed as soon as it is typed and the caret steps back with it, from 3 to 2, so
    // the 5 lands right behind the 2 and the caret ends at 3.
    QTest::keyClicks(form->VpowED, QStringLiteral("12.5"));
    EXPECT_EQ(form->VpowED->text(), QStringLiteral("125"));
    EXPECT_EQ(form->VpowED->cursorPosition(), 3);
    form->VpowED->clear();
    QTest::keyClicks(form->VpowED, QStringLiteral("1,2,3"));
    EXPECT_EQ(form->VpowED->text(), QStringLiteral("1,2,3"));
    QTest::keyClicks(form->VpowED, QStringLiteral("-x "));
    // The event is built by hand so that it carries exactly this letter; a character outside ASCII
    // must be dropped like any other.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(form->VpowED, &accented);
    EXPECT_EQ(form->VpowED->text(), QStringLiteral("1,2,3"));
    EXPECT_EQ(form->VpowED->cursorPosition(), 5);
}

TEST_F(Precalib, APasteKeepsDigitsAndCommasInOrderAndMovesTheCaretBackPerLetter) {
    showWithFocusInVpow();
    form->VpowED->setText(QStringLiteral("99"));
    form->VpowED->setCursorPosition(1);
    // The field briefly holds "91a,2b9" with the caret at 6. Dropping a and b moves it back by
    // two, to 4, so it still stands between the pasted 2 and the old 9.
    form->VpowED->insert(QStringLiteral("1a,2b"));   // caret after the pasted text: 6
    EXPECT_EQ(form->VpowED->text(), QStringLiteral("91,29"));
    EXPECT_EQ(form->VpowED->cursorPosition(), 4);
    // Letters alone at the start: the caret stops at 0.
    form->VpowED->clear();
    form->VpowED->insert(QStringLiteral("ab"));
    EXPECT_TRUE(form->VpowED->text().isEmpty());
    EXPECT_EQ(form->VpowED->cursorPosition(), 0);
}

TEST_F(Precalib, EnterInTheFieldSelectsItsWholeTextAndNothingElse) {
    showWithFocusInVpow();
    QTest::keyClicks(form->VpowED, QStringLiteral("4,5"));
    // Enter must neither change the text nor close the window; selecting all lets the next typed
    // character replace the old value.
    QTest::keyClick(form->VpowED, Qt::Key_Return);
    EXPECT_EQ(form->VpowED->selectedText(), QStringLiteral("4,5"));
    EXPECT_EQ(form->VpowED->text(), QStringLiteral("4,5"));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Precalib, EscapeClosesAndTheCalibrationWindowLoadsAndRefreshesWhileHidden) {
    *live.calib.autoCalib.k.value() = 1230;
    showWithFocusInVpow();
    // None of these three may close the window or reload the calibration window, so formShown has
    // to be still false afterwards.
    QTest::keyClick(form.get(), Qt::Key_F10);
    QTest::keyClick(form.get(), Qt::Key_F6);
    form->CalcBtn->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(calibForm->formShown);

    QTest::keyClick(form->VpowED, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(calibForm->isHidden());
    EXPECT_TRUE(calibForm->formShown);   // its live strip moves from now on
    // With this firmware 1000 stands for 1.00, so 1230 reads "1,23": the hidden window has loaded
    // the tree's value.
    EXPECT_EQ(calibForm->KED->text(), QStringLiteral("1,23"));

    // Cleared by hand, since the first closing left it true; only then does the check at the end
    // say something about the Exit button.
    calibForm->formShown = false;
    form->Show();
    form->ExitBtn->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(calibForm->formShown);
}

TEST_F(Precalib, DaemonReportsChangeNothingVisible) {
    form->VpowED->setText(QStringLiteral("1,5"));
    // Three messages with four codes each make twelve reports. They are only queued here and reach
    // the window in processEvents(), so the checks must come after it.
    for (unsigned message : {WM_USER + 0u, WM_USER + 1u, WM_USER + 2u}) {
        for (int code : {dcFinished, dcIdentifying, dcIdentified, dcLiveData}) {
            ASSERT_TRUE(postWindowMessage(form->Handle(), {message, code, 0, 0}));
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(form->VpowED->text(), QStringLiteral("1,5"));
    EXPECT_EQ(form->DispLL->text(), QStringLiteral("Displacement: 1600cm3"));
    // The window was not shown in this test, and a report must not bring it up.
    EXPECT_FALSE(form->isVisible());
}
