/*
 * Exercises the watch window and its edit dialog as live widgets on the test application. Daemon
 * messages are posted through a signal slot to the form's handle, and a counting subclass tallies
 * them before passing them on, so a test can wait for delivery and then check that the grid is
 * untouched. The other tests drive resizing, mouse and keyboard input, and read back widget state
 * once the event loop has run. The edit dialog blocks while modal, so its input is handed over
 * before it is opened.
 */
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Gui_watch.h"
#include "app/Gui_watch_edit.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "test_application.h"

namespace {

class Watch : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget, so this must run before a test body
    // builds its form.
    void SetUp() override { testApplication(); }
};

// Counts what reaches the handlers, and leaves the rest to the window.
class CountingWatchForm : public TWatchForm {
public:
    int reports = 0;

protected:
    void OnTreeSignal(int& code, std::intptr_t& value) override {
        // Counted before the base handler runs, so the tally shows arrival whatever the base does
        // with the message.
        ++reports;
        TWatchForm::OnTreeSignal(code, value);
    }
    void OnVisSignal(int& code, std::intptr_t& value) override {
        ++reports;
        TWatchForm::OnVisSignal(code, value);
    }
    void OnObdSignal(int& code, std::intptr_t& value) override {
        ++reports;
        TWatchForm::OnObdSignal(code, value);
    }
};

}  // namespace

TEST_F(Watch, TheGrid) {
    TWatchForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Watch"));
    EXPECT_EQ(form.WatchSG->columnCount(), 3);
    EXPECT_EQ(form.WatchSG->rowCount(), 1);   // below the header row
    EXPECT_TRUE(form.WatchSG->horizontalHeader()->isVisible() || !form.isVisible());
    EXPECT_EQ(form.WatchSG->horizontalHeaderItem(0)->text(), QString());
    EXPECT_EQ(form.WatchSG->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 200);
    EXPECT_FALSE(form.AlwaysOnTopCB->isChecked());
}

TEST_F(Watch, DaemonReportsAreConsumedAndChangeNothing) {
    CountingWatchForm form;
    // A marker cell: a report that cleared or refilled the grid would lose this text.
    form.WatchSG->setItem(0, 0, new QTableWidgetItem(QStringLiteral("keep")));
    for (int id : {devDaemonMessageId, visDaemonMessageId, obdDaemonMessageId}) {
        cSimpleSignalSlot slot(form.Handle());
        for (int code : {dcStarted, dcLiveData, dcElementRead, dcFinished}) {
            ASSERT_EQ(slot.post(id, code, 0), errOk);
        }
    }
    ASSERT_TRUE(pumpEventsUntil([&] { return form.reports == 12; }));
    // Three ids with four codes make 12 reports. Flushing what is still posted to the form lets a
    // duplicate delivery show up as a 13th.
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_EQ(form.reports, 12);
    EXPECT_EQ(form.WatchSG->item(0, 0)->text(), QStringLiteral("keep"));
    EXPECT_EQ(form.WatchSG->rowCount(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Watch, ResizingGivesTheMiddleColumnTheRest) {
    // 740 - 64 - 64 leaves 612, and 6 more pixels are held back, giving 606.
    EXPECT_EQ(watchMiddleColumnWidth(740, 64, 64), 606);
    TWatchForm form;
    form.WatchSG->setColumnWidth(0, 80);
    form.WatchSG->setColumnWidth(2, 50);
    form.show();
    // Shrinks and then grows the window, so the middle column has to follow in both directions.
    for (int width : {740, 500, 900}) {
        form.resize(width, 193);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.WatchSG->columnWidth(0), 80);
        EXPECT_EQ(form.WatchSG->columnWidth(2), 50);
        EXPECT_EQ(form.WatchSG->columnWidth(1), form.WatchSG->width() - 80 - 50 - 6) << width;
    }
    form.hide();
}

TEST_F(Watch, AlwaysOnTopFollowsTheMouseOnly) {
    TWatchForm form;
    form.show();
    QTest::mouseClick(form.AlwaysOnTopCB, Qt::LeftButton);
    ASSERT_TRUE(pumpEventsUntil([&] { return bool(form.windowFlags() & Qt::WindowStaysOnTopHint); }));
    // Qt hides a shown window when its flags change, so the form has to be visible again
    // afterwards.
    EXPECT_TRUE(form.isVisible());
    form.AlwaysOnTopCB->setFocus();
    // Space unchecks the box but leaves the flag set, so the two disagree until the next click.
    QTest::keyClick(form.AlwaysOnTopCB, Qt::Key_Space);   // by keyboard: the style stays
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.AlwaysOnTopCB->isChecked());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // The flag is already set here, so there is no change to wait for and one pass of the event
    // loop is enough.
    QTest::mouseClick(form.AlwaysOnTopCB, Qt::LeftButton);   // checked again: on top
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.AlwaysOnTopCB->isChecked());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::mouseClick(form.AlwaysOnTopCB, Qt::LeftButton);
    ASSERT_TRUE(pumpEventsUntil([&] { return !(form.windowFlags() & Qt::WindowStaysOnTopHint); }));
    EXPECT_FALSE(form.AlwaysOnTopCB->isChecked());
    form.hide();
}

TEST_F(Watch, TheEditDialog) {
    TWatchEditForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit Watch"));
    EXPECT_EQ(form.ConversionCB->count(), 5);
    EXPECT_EQ(form.ConversionCB->currentIndex(), -1);
    EXPECT_FALSE(form.TypeED->isEnabled());
    EXPECT_FALSE(form.SizeED->isEnabled());
    whenModal([&] {
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(form.ActiveControl(), form.NameED);
        QTest::keyClicks(form.NameED, QStringLiteral("rpm value"));
        // Neither Return nor Escape in the name field may close the dialog, and the typed space is
        // swallowed.
        QTest::keyClick(form.NameED, Qt::Key_Return);
        QTest::keyClick(form.NameED, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.NameED->text(), QStringLiteral("rpmvalue"));
        // Shown by hand so that the focus move has an open list to hide.
        form.CompleteLB->show();
        form.setActiveControl(form.OkBtn);   // the name loses the focus
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.CompleteLB->isVisible());
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    // The same form is opened again, so the earlier mrOk must not carry over.
    whenModal([&] { QTest::mouseClick(form.CancelBtn, Qt::LeftButton); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(watchNameSwallows(QStringLiteral(" ")));
    EXPECT_FALSE(watchNameSwallows(QStringLiteral("a")));
}
