// The password dialog's exchange with a real device daemon that waits for
// the password of an emulated, locked controller on a pseudo-terminal.

#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "device_daemon_on_port.h"
#include "app/Gui_passwd_get.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "recording_window.h"
#include "test_application.h"

namespace {

const char kPassword[] = "Gx7!pq2Z";

class PasswordExchange : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedVelmora_ = gVelmora;
        gVelmora = &velmora_;
        dialog = std::make_unique<TGetPasswdForm>();
    }

    void TearDown() override {
        stopAndDeleteDeviceDaemon();
        if (emu) emu->stop();
        dialog.reset();
        gVelmora = savedVelmora_;
    }

    // A locked controller and a daemon, built as the main window builds one,
    // that reports to the dialog and to a recorder; returns once the daemon
    // waits for the password.
    void connectLocked() {
        emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
        ASSERT_EQ(emu->start(), errOk);
        emu->lock(kPassword);

        gDevDaemon = newDeviceDaemonOnPort(live, emu->portName());
        ASSERT_NE(gDevDaemon, nullptr);
        gDevDaemon->addSlot(new cSimpleSignalSlot(dialog->Handle()));
        gDevDaemon->addSlot(new cSimpleSignalSlot(recorder.handle()));
        gDevDaemon->setMessageId(devDaemonMessageId);
        ASSERT_EQ(gDevDaemon->resume(), errOk);
        ASSERT_TRUE(waitForReport(dcIdentified, errPasswordRequired));
    }

    int reports(int code, std::intptr_t value) const {
        int n = 0;
        for (const auto& m : recorder.messages()) n += m.code == code && m.value == value;
        return n;
    }

    bool waitForReport(int code, std::intptr_t value, int count = 1) {
        return pumpEventsUntil([&] { return reports(code, value) >= count; }, 10000);
    }

    std::unique_ptr<TGetPasswdForm> dialog;
    cDevTarvos live;
    RecordingWindow recorder;
    std::unique_ptr<cControllerEmulator> emu;

private:
    cVelmora velmora_;
    cVelmora* savedVelmora_ = nullptr;
};

}  // namespace

TEST_F(PasswordExchange, TheGeneratedKeyArrivesInTheOpenDialogAndTheTypedPasswordUnlocks) {
    connectLocked();
    QString shownKey;
    whenModal([&] {
        QTest::mouseClick(dialog->ForgottenLL, Qt::LeftButton);
        QTest::mouseClick(dialog->GenKeyBtn, Qt::LeftButton);
        EXPECT_TRUE(pumpEventsUntil([&] { return !dialog->RndPasswdED->text().isEmpty(); }, 10000));
        shownKey = dialog->RndPasswdED->text();
        QTest::keyClicks(dialog->PasswdED, kPassword);
        QTest::keyClick(dialog->PasswdED, Qt::Key_Return);
    });
    ASSERT_TRUE(dialog->execute());
    EXPECT_EQ(shownKey.size(), 8);
    EXPECT_EQ(shownKey.toStdString(), emu->lastRandomKey());
    // The dialog took the key; the daemon holds it no more.
    std::string again = "x";
    EXPECT_EQ(gDevDaemon->getRandomPassword(again), 0);
    EXPECT_EQ(again, "");

    // The main window hands the typed text to the daemon as it is.
    ASSERT_EQ(gDevDaemon->submitPassword(dialog->PasswdED->text().toStdString()), 0);
    ASSERT_TRUE(waitForReport(dcInitialReadDone, 0));
    EXPECT_FALSE(emu->isLocked());
}

TEST_F(PasswordExchange, AKeyRequestTheControllerSpoilsLeavesTheShownKeyAndEachPressAsksAgain) {
    connectLocked();
    whenModal([&] {
        // A failed assertion below still ends the modal display.
        const std::unique_ptr<void, std::function<void(void*)>> closeAnyway(
            dialog.get(), [this](void*) { dialog->setModalResult(mrNo); });
        dialog->ForgottenLLClick();
        QTest::mouseClick(dialog->GenKeyBtn, Qt::LeftButton);
        ASSERT_TRUE(waitForReport(dcRandomPasswordDone, 0));
        ASSERT_TRUE(pumpEventsUntil([&] { return !dialog->RndPasswdED->text().isEmpty(); }));
        const QString first = dialog->RndPasswdED->text();

        // The controller's answer to the next request is corrupted: the report
        // carries the failure, and the dialog keeps the first key.
        emu->injectCorruptCrc();
        QTest::mouseClick(dialog->GenKeyBtn, Qt::LeftButton);
        ASSERT_TRUE(waitForReport(dcRandomPasswordDone, errBadReply));
        ASSERT_TRUE(waitForReport(dcIdentified, errPasswordRequired, 2));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->RndPasswdED->text(), first);

        // The daemon waits for the password again and serves a new request.
        QTest::mouseClick(dialog->GenKeyBtn, Qt::LeftButton);
        ASSERT_TRUE(waitForReport(dcRandomPasswordDone, 0, 2));
        EXPECT_TRUE(pumpEventsUntil(
            [&] { return dialog->RndPasswdED->text().toStdString() == emu->lastRandomKey(); }));
        EXPECT_NE(dialog->RndPasswdED->text(), first);
        QTest::keyClick(dialog->PasswdED, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog->execute());
    EXPECT_TRUE(emu->isLocked());
}
