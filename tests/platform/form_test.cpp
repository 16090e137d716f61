/*
 * Drives a probe form through key handling, modal results, closing and daemon reports, and also
 * checks that exceptions leaving an event handler are shown. ShowModal returns only when its
 * display ends, so a test first hands whenModal the action that will run inside the display and
 * end it. Daemons and slots reach a form through its Handle, and their reports are recorded once
 * the test pumps events. The probe's handlers note what they receive, and its public fields steer
 * how they respond.
 */
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Mt_daemon.h"
#include "modal_answer_guard.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace {

// A form that records what its handlers saw.
class ProbeForm : public TForm {
public:
    // The layout and both controls have the form as parent, so Qt deletes them with it. The button
    // sets a modal result only; ending the display is left to the form.
    ProbeForm() {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("OK"), this);
        layout->addWidget(edit);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    }

    QLineEdit* edit;
    QPushButton* button;
    std::vector<int> keysDown, keysUp;
    // No Qt key has the value -1, so by default nothing is swallowed.
    int consumeKey = -1;    // key that FormKeyDown swallows
    int enterResult = mrNone;   // modal result set by Enter
    TCloseAction closeAction = TCloseAction::caHide;
    int shows = 0, closes = 0;
    struct Report {
        unsigned message;
        int code;
        std::intptr_t value;
    };
    std::vector<Report> reports;

protected:
    void FormShow() override { ++shows; }
    // The action is an in-out argument: what is written here decides whether the form hides, stays
    // open or is deleted.
    void FormClose(TCloseAction& action) override {
        ++closes;
        action = closeAction;
    }
    // The key is recorded before it can be set to 0, so a swallowed key still shows up in
    // keysDown. Setting it to 0 is how the handler keeps the key from the focused control.
    void FormKeyDown(int& key, Qt::KeyboardModifiers) override {
        keysDown.push_back(key);
        if (isEnterKey(key) && enterResult != mrNone) setModalResult(enterResult);
        if (key == Qt::Key_Escape) setModalResult(mrCancel);
        if (key == consumeKey) key = 0;
    }
    void FormKeyUp(int& key, Qt::KeyboardModifiers) override { keysUp.push_back(key); }
    // Each signal handler stores the message it stands for, so a test can tell from the record
    // which handler a report reached.
    void OnTreeSignal(int& code, std::intptr_t& value) override { reports.push_back({WM_DEV_DAEMON, code, value}); }
    void OnVisSignal(int& code, std::intptr_t& value) override { reports.push_back({WM_VIS_DAEMON, code, value}); }
    void OnObdSignal(int& code, std::intptr_t& value) override { reports.push_back({WM_OBD_DAEMON, code, value}); }
};

// Sends two reports from work(). A listener sees four, because dcStarted comes before them and
// dcFinished, with the result of work(), after them.
class ScriptedDaemon : public cDaemon {
public:
    // Finishing here rather than in a base destructor happens while this class's work() is still
    // the override in force.
    ~ScriptedDaemon() override { finish(); }
    int work() override {
        notify(dcIdentifying, 0);
        notify(dcElementRead, 0x1234);
        return errOk;
    }
};

class Form : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, so this runs ahead of each
    // test body.
    void SetUp() override { testApplication(); }
};

}  // namespace

TEST_F(Form, KeyPreviewSeesKeysBeforeTheFocusedControlAndCanConsumeThem) {
    ProbeForm form;
    form.setKeyPreview(true);
    form.consumeKey = Qt::Key_B;
    QTest::keyClick(form.edit, Qt::Key_A);
    QTest::keyClick(form.edit, Qt::Key_B);
    QTest::keyClick(form.edit, Qt::Key_C);
    // B was set to 0 in FormKeyDown, so it never reached the edit, while its release was still
    // reported to FormKeyUp.
    EXPECT_EQ(form.edit->text(), QStringLiteral("ac"));
    EXPECT_EQ(form.keysDown, (std::vector<int>{Qt::Key_A, Qt::Key_B, Qt::Key_C}));
    EXPECT_EQ(form.keysUp, (std::vector<int>{Qt::Key_A, Qt::Key_B, Qt::Key_C}));

    // Keys sent to the form itself are seen once.
    form.keysDown.clear();
    // With preview on, the form could meet this key twice, once as preview and once as its target;
    // one entry is required.
    QTest::keyClick(&form, Qt::Key_D);
    EXPECT_EQ(form.keysDown, (std::vector<int>{Qt::Key_D}));
}

TEST_F(Form, WithoutKeyPreviewTheControlHasTheKeys) {
    ProbeForm form;
    form.consumeKey = Qt::Key_B;
    QTest::keyClick(form.edit, Qt::Key_B);
    EXPECT_EQ(form.edit->text(), QStringLiteral("b"));
    // FormKeyDown was not called for the edit's key, so consumeKey had no effect and the "b" was
    // typed.
    EXPECT_TRUE(form.keysDown.empty());
    QTest::keyClick(&form, Qt::Key_F2);
    EXPECT_EQ(form.keysDown, (std::vector<int>{Qt::Key_F2}));
}

TEST_F(Form, EscapeAndEnterDoOnlyWhatTheHandlersSay) {
    ProbeForm form;   // no key preview: keys sent to the form itself
    form.enterResult = mrNone;
    bool finished = false;
    whenModal([&] {
        const cModalAnswerGuard answer;
        QTest::keyClick(&form, Qt::Key_Return);   // handler sets nothing: the form stays
        EXPECT_TRUE(form.isVisible());
        form.enterResult = mrYes;
        // Qt has separate codes for Return and the keypad's Enter; the result mrYes depends on
        // isEnterKey accepting this one.
        QTest::keyClick(&form, Qt::Key_Enter);
        finished = true;
    });
    EXPECT_EQ(form.ShowModal(), mrYes);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(form.isVisible());
}

// One form is shown four times and left by a button, a key, Close and reject. Its counters run on
// across the displays, so shows is 2 after the second.
TEST_F(Form, ModalResultsFromButtonsKeysAndClosing) {
    ProbeForm form;
    form.setKeyPreview(true);

    whenModal([&] {
        const cModalAnswerGuard answer;
        QTest::mouseClick(form.button, Qt::LeftButton);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.closes, 1);

    whenModal([&] {
        const cModalAnswerGuard answer;
        QTest::keyClick(form.edit, Qt::Key_Escape);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.shows, 2);

    whenModal([&] {
        const cModalAnswerGuard answer;
        // No modal result has been set at this point; closing alone has to yield mrCancel.
        form.Close();   // as the user closes it
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);

    whenModal([&] {
        const cModalAnswerGuard answer;
        form.reject();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.ModalResult(), mrCancel);
}

TEST_F(Form, FormCloseCanKeepAModalFormOpen) {
    ProbeForm form;
    form.setKeyPreview(true);
    form.closeAction = TCloseAction::caNone;
    int attempts = 0;
    whenModal([&] {
        const cModalAnswerGuard answer;
        // FormClose answers caNone, so the result is taken back to mrNone and the display goes on.
        // Once closeAction is caHide, mrNo below ends it.
        form.setModalResult(mrOk);   // refused by FormClose
        ++attempts;
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.ModalResult(), mrNone);
        form.closeAction = TCloseAction::caHide;
        form.setModalResult(mrNo);
    });
    EXPECT_EQ(form.ShowModal(), mrNo);
    // The refused result did not end the display or run the action again.
    EXPECT_EQ(attempts, 1);
}

TEST_F(Form, ShowModalOnAFormAlreadyModalLeavesTheRunningDisplayAlone) {
    ProbeForm form;
    form.setKeyPreview(true);
    // Starts at -1 so that the mrNone checked later can only come from the nested call.
    int nested = -1;
    whenModal([&] {
        const cModalAnswerGuard answer;
        // The nested call returns at once with mrNone instead of starting a second display, and
        // FormShow is not run again, so shows stays 1.
        nested = form.ShowModal();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isShowingModal());
        EXPECT_EQ(form.shows, 1);
        // The display that runs still ends by its own way out.
        QTest::mouseClick(form.button, Qt::LeftButton);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(nested, mrNone);
    EXPECT_FALSE(form.isShowingModal());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Form, AFormWithoutACaptionIsShownWithTheApplicationTitle) {
    setApplicationTitle(QStringLiteral("Karsolin"));
    struct Case {
        QString caption;
        QString shown;
    } cases[] = {
        {QString(), QStringLiteral("Karsolin")},
        {QStringLiteral("Watch"), QStringLiteral("Watch")},
    };
    for (const Case& c : cases) {
        ProbeForm form;
        form.setWindowTitle(c.caption);
        form.Show();
        EXPECT_EQ(form.windowTitle(), c.shown) << c.caption.toStdString();
        form.Close();
    }
    // The title belongs to the application and not to one form, so it is cleared after use.
    setApplicationTitle(QString());
}

TEST_F(Form, ClosingAWorkspaceHidesIt) {
    ProbeForm form;
    form.Show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.shows, 1);
    form.Close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.closes, 1);

    // With caNone, Close leaves a form that is not modal visible too; the caHide that follows lets
    // the last Close take it off the screen.
    form.closeAction = TCloseAction::caNone;
    form.Show();
    form.Close();
    EXPECT_TRUE(form.isVisible());
    form.closeAction = TCloseAction::caHide;
    form.Close();
}

TEST_F(Form, CloseActionFreeDeletesTheForm) {
    // The form must be on the heap because caFree makes it delete itself. QPointer turns null when
    // that happens, which is what the wait below looks for.
    QPointer<ProbeForm> form = new ProbeForm;
    form->closeAction = TCloseAction::caFree;
    form->Show();
    form->Close();
    EXPECT_TRUE(pumpEventsUntil([&] {
        // Qt holds deferred deletions back until control returns to a suitable event loop, so they
        // are sent explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }));
}

TEST_F(Form, ActiveControlIsTheFocusedOne) {
    ProbeForm form;
    // The form is not yet shown and no control can have the focus, so the choice itself has to be
    // remembered.
    form.setActiveControl(form.button);
    EXPECT_EQ(form.ActiveControl(), form.button);
    form.Show();
    form.setActiveControl(form.edit);
    EXPECT_EQ(form.ActiveControl(), form.edit);
    form.Close();
}

TEST_F(Form, DaemonReportsGoToTheirHandlersInOrder) {
    ProbeForm form;
    ScriptedDaemon device;
    device.addSlot(new cSimpleSignalSlot(form.Handle()));
    device.setMessageId(devDaemonMessageId);
    ScriptedDaemon vis;
    vis.addSlot(new cSimpleSignalSlot(form.Handle()));
    vis.setMessageId(visDaemonMessageId);
    device.resume();
    // The second daemon starts only after all four reports of the first are in, so the expected
    // order does not depend on how the two run side by side.
    ASSERT_TRUE(pumpEventsUntil([&] { return form.reports.size() == 4; }));
    vis.resume();
    ASSERT_TRUE(pumpEventsUntil([&] { return form.reports.size() == 8; }));
    // An OBD report, posted by hand: no daemon sends one.
    cSimpleSignalSlot obd(form.Handle());
    ASSERT_EQ(obd.post(obdDaemonMessageId, dcObdModuleVersion, 1), errOk);
    ASSERT_TRUE(pumpEventsUntil([&] { return form.reports.size() == 9; }));

    const std::vector<std::pair<unsigned, int>> expected = {
        {WM_DEV_DAEMON, dcStarted},   {WM_DEV_DAEMON, dcIdentifying}, {WM_DEV_DAEMON, dcElementRead},
        {WM_DEV_DAEMON, dcFinished},  {WM_VIS_DAEMON, dcStarted},     {WM_VIS_DAEMON, dcIdentifying},
        {WM_VIS_DAEMON, dcElementRead}, {WM_VIS_DAEMON, dcFinished},  {WM_OBD_DAEMON, dcObdModuleVersion}};
    // The wait above has made sure of nine reports, one for each expected entry, so the indexing
    // stays in range.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(form.reports[i].message, expected[i].first) << i;
        EXPECT_EQ(form.reports[i].code, expected[i].second) << i;
    }
    // Entry 2 carries the value work() passed to notify, and entry 3, dcFinished, carries what
    // work() returned.
    EXPECT_EQ(form.reports[2].value, 0x1234);
    EXPECT_EQ(form.reports[3].value, errOk);
    device.stop(200, -1);
    vis.stop(200, -1);
}

TEST_F(Form, ReportsArriveDuringAModalDisplay) {
    ProbeForm form;
    form.setKeyPreview(true);
    ScriptedDaemon device;
    device.addSlot(new cSimpleSignalSlot(form.Handle()));
    whenModal([&] {
        const cModalAnswerGuard answer;
        // The daemon starts inside the display, so its reports must get through while the
        // ShowModal call below has not yet returned. The result is set only after the wait, which
        // keeps the display open until then.
        device.resume();
        EXPECT_TRUE(pumpEventsUntil([&] { return form.reports.size() == 4; })) << "the reports never came";
        form.setModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.reports.size(), 4u);
}

TEST_F(Form, ReportsOfADeletedDaemonAreDropped) {
    ProbeForm form;
    {
        ScriptedDaemon device;
        device.addSlot(new cSimpleSignalSlot(form.Handle()));
        device.resume();
        device.finish();
    }
    // The test delivers the form's posted events only after the daemon has been destroyed;
    // whatever it had sent must then leave no record.
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_TRUE(form.reports.empty());
}

TEST_F(Form, PostsToADeletedFormFail) {
    WindowHandle h;
    {
        ProbeForm form;
        // The handle is kept past the form's life on purpose. Posting to it must report errSystem
        // rather than reach for the deleted form.
        h = form.Handle();
        EXPECT_NE(h, 0);
    }
    cSimpleSignalSlot slot(h);
    EXPECT_EQ(slot.post(devDaemonMessageId, dcStarted, 0), errSystem);
}

TEST_F(Form, CentredOnTheScreenWhenShown) {
    ProbeForm form;
    form.setPosition(TFormPosition::poScreenCenter);
    form.resize(200, 100);
    // Gives the form a known place away from the centre, so the position checked below must come
    // from showing it.
    form.move(0, 0);
    form.Show();
    const QRect screen = form.screen()->geometry();
    // On a screen of 1920 by 1080 at the origin, a form of 200 by 100 lands at x = 860 and y =
    // 490.
    EXPECT_EQ(form.x(), screen.x() + (screen.width() - 200) / 2);
    EXPECT_EQ(form.y(), screen.y() + (screen.height() - 100) / 2);
    form.Close();
}

TEST_F(Form, AnExceptionLeavingAHandlerIsShownAndTheLoopGoesOn) {
    std::vector<sMessageBoxRequest> shown;
    // The hook answers in place of a real box, so nothing waits for a user, and it keeps each
    // request for the checks.
    const auto old = setMessageBoxHook([&](const sMessageBoxRequest& r) {
        shown.push_back(r);
        return mrOk;
    });
    setApplicationTitle(QStringLiteral("Karsolin"));
    // A window whose handler of a posted event fails.
    class Failing : public QWidget {
    protected:
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) throw std::runtime_error("conversion failed");
            return QWidget::event(e);
        }
    } window;
    // Two events are posted so that the second shows delivery going on after the first one threw;
    // hence two boxes are expected.
    QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&window, QEvent::User);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("conversion failed"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Karsolin"));
    EXPECT_EQ(shown[0].icon, TMsgIcon::Error);
    EXPECT_EQ(shown[0].buttons, TMsgButtons::Ok);
    setMessageBoxHook(old);
}

// A form that acts on reads only while it is shown lets them wait while it
// is hidden, and gets them at once while it is shown; always in order.
TEST_F(Form, ReadReportsWaitOnlyWhileAFormThatWantsThemWhenShownIsHidden) {
    ProbeForm form;
    form.setReadReports(eReadReports::whileShown);
    auto readFromWorker = [&form](std::intptr_t value) {
        // The report comes from another thread, as a daemon's would. Joining at once means the
        // post is complete before the next step, which fixes the order.
        std::thread([&form, value] {
            sPostedMessage m;
            m.message = WM_DEV_DAEMON;
            m.code = dcElementRead;
            m.value = value;
            postWindowMessage(form.Handle(), m);
        }).join();
    };
    // What a wake-up of the window thread runs, without the event loop's
    // look at waiting reports before it sleeps.
    auto wakeUp = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); };
    auto values = [&form] {
        std::vector<std::intptr_t> v;
        for (const auto& r : form.reports) v.push_back(r.value);
        return v;
    };
    wakeUp();   // a hand-out left by an earlier test goes first
    readFromWorker(1);
    wakeUp();
    EXPECT_TRUE(form.reports.empty()) << "hidden: it waits";
    // Report 1 is still waiting here. Report 2 arrives while the form is visible and must not
    // overtake it, so the record reads 1, 2.
    form.show();
    readFromWorker(2);
    wakeUp();
    EXPECT_EQ(values(), (std::vector<std::intptr_t>{1, 2})) << "shown: at once, after the one that waited";
    form.hide();
    readFromWorker(3);
    wakeUp();
    EXPECT_EQ(values().size(), 2u) << "hidden again: it waits";
    // The form is still hidden, yet pumping the full event loop delivers report 3: waiting delays
    // a report but does not lose it.
    ASSERT_TRUE(pumpEventsUntil([&] { return form.reports.size() == 3; })) << "the waiting report never came";
    EXPECT_EQ(values(), (std::vector<std::intptr_t>{1, 2, 3}));
}
