// The debug and simulation windows in the running program against an
// emulated controller over a pseudo-terminal: what they read, what reaches
// the controller after the user's actions, and that showing writes nothing.

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/common/Gui_passwd_set.h"
#include "controller_emulator_traffic.h"
#include "elapsed_ms.h"
#include "gui/debug/Gui_debug.h"
#include "gui/debug/Gui_simul.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Runs the whole program for each test. The tests share one pattern: take the time, act on a
// window, then look at the transactions the emulator recorded after that time.
class DebugWindowsOnTheWire : public StartupFixture {
protected:
    // The program running and connected to the controller, its identity
    // shown (so writes go out at once).
    void run() {
        // A failed ASSERT leaves only this method, not the test that called it. That is why each
        // test asks HasFatalFailure() right after run() and returns before it touches a window
        // that may not exist.
        ASSERT_EQ(start(), eStartup::running);
        ASSERT_TRUE(waitConnected(30000)) << trafficDump(*emulator);
        ASSERT_NE(DebugForm, nullptr);
        ASSERT_NE(SimulForm, nullptr);
    }

    static void show(TForm* form) {
        form->Show();
        // Key clicks and focus changes in the tests depend on the form being the active window.
        QApplication::setActiveWindow(form);
        pumpEventsUntil([&] { return form->isVisible(); });
    }

    // Every write that reached the controller after t.
    std::vector<sTransaction> writesSince(Clock::time_point t) const { return writesAfter(*emulator, t); }

    // Waits until a write to path arrived after t; then the line settles a
    // little. Generous: a loaded machine may keep the daemon waiting for seconds.
    bool waitForWrite(const char* path, Clock::time_point t, int ms = 30000) {
        const bool seen = pumpEventsUntil(
            [&] {
                // The list is fetched anew on each pass, so writes that arrive while the events
                // are pumped are found.
                for (const auto& w : writesSince(t)) {
                    if (w.path() == path) return true;
                }
                return false;
            },
            ms);
        // The extra time also lets a surplus write arrive, so the callers' checks for exactly one
        // write can catch it.
        pumpFor(300);
        return seen;
    }

    static void typeAndEnter(QLineEdit* edit, const QString& text) {
        edit->setFocus(Qt::MouseFocusReason);
        // With the old text selected, the typed text replaces it instead of being added to it.
        // Return then enters the value.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

// Reduces transactions to their paths in the order given, so one comparison checks which writes
// were sent, how many and in what order.
std::vector<std::string> paths(const std::vector<sTransaction>& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts) out.push_back(t.path());
    return out;
}

}  // namespace

TEST_F(DebugWindowsOnTheWire, ShownTheDebugWindowReadsItsChannelsAndStopsWhenClosed) {
    run();
    if (HasFatalFailure()) return;
    // Set before the window is shown, so the values must come through the reads it starts: 0xFFFF
    // appears as -1 and 0xFFFFFFFE as -2.
    emulator->set("debug.rdInt[1]", 0xFFFF);
    emulator->set("algorithm.k8", 0xFFFFFFFE);
    // Hidden, the window asks for nothing.
    pumpFor(400);
    EXPECT_TRUE(readsOf(*emulator, "debug.rdInt").empty()) << trafficDump(*emulator);

    show(DebugForm);
    ASSERT_TRUE(pumpEventsUntil([] { return DebugForm->RdInt1LL->text() == QStringLiteral("-1"); }, 30000))
        << trafficDump(*emulator);
    ASSERT_TRUE(pumpEventsUntil([] { return DebugForm->K8LL->text() == QStringLiteral("-2"); }, 30000));
    for (const char* path : {"debug.rdByte", "debug.rdInt", "debug.rdLong", "algorithm.kGlobal", "algorithm.k4",
                             "algorithm.k5", "algorithm.k8"}) {
        EXPECT_FALSE(readsOf(*emulator, path).empty()) << path;
    }
    // A new value shows within a few live ticks.
    emulator->set("debug.rdInt[1]", 0x8000);
    EXPECT_TRUE(pumpEventsUntil([] { return DebugForm->RdInt1LL->text() == QStringLiteral("-32768"); }, 30000));

    QTest::keyClick(DebugForm, Qt::Key_Escape);
    ASSERT_FALSE(DebugForm->isVisible());
    // The reads the timer asked for before the close may still go out.
    const auto pending = [] {
        // The daemon works on the same tree, so the requests are looked at under the lock. It is
        // released before returning, and no events are pumped while it is held.
        gDevice->lock();
        const bool any = gDevice->debug.rdByte.getReadRequest() || gDevice->debug.rdInt.getReadRequest() ||
                         gDevice->debug.rdLong.getReadRequest() || gDevice->algorithm.k1.getReadRequest();
        gDevice->unlock();
        return any;
    };
    // A request still marked may lead to a read that is no fault of a closed window, so the marks
    // must clear first. The further pause and the idle emulator cover reads already on their way.
    ASSERT_TRUE(pumpEventsUntil([&] { return !pending(); }, 30000));
    pumpFor(300);
    ASSERT_TRUE(emulator->waitUntilIdle(10000));
    // Taken only after the pending reads have drained: a read later than this means the window
    // still asks for data although it is closed.
    const auto closed = Clock::now();
    pumpFor(800);
    for (const char* path : {"debug.rdByte", "debug.rdInt", "debug.rdLong", "algorithm.k1"}) {
        for (const auto& r : readsOf(*emulator, path)) {
            // A negative distance means the read came before the closing time. Earlier reads are
            // expected and pass.
            EXPECT_LT(msBetween(closed, r.at), 0.0)
                << path << " read this many ms after the window had closed\n" << trafficDump(*emulator);
        }
    }
    // Reaches five seconds back, so it also covers the last part of the time the window was open:
    // showing and reading must not write.
    EXPECT_TRUE(writesSince(closed - std::chrono::seconds(5)).empty()) << trafficDump(*emulator);
}

TEST_F(DebugWindowsOnTheWire, EditsAndButtonsSendOneWriteFrameEach) {
    run();
    if (HasFatalFailure()) return;
    show(DebugForm);
    pumpFor(300);
    // The button toggles its bit, so the expected byte depends on what the controller holds now: a
    // held 0x00 becomes 0x08, a held 0x08 becomes 0x00.
    const auto emulation = static_cast<std::uint8_t>(emulator->get("config.engine.sensorEmulation"));
    struct Case {
        const char* path;
        std::function<void()> act;
        Bytes bytes;
    };
    // A write carries the whole node, not just the edited cell. Edit2 fills the second of ten
    // bytes; Edit20 fills the last of ten words, where 65534 is 0xFFFE and goes out as 0xFF, 0xFE.
    // SpeedButton6 sets bit 4, which is 0x10.
    const Case cases[] = {
        {"debug.wrByte", [] { typeAndEnter(DebugForm->Edit2, QStringLiteral("200")); },
         Bytes{0, 200, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The protocol's byte order of this controller family: high byte first.
        {"debug.wrInt", [] { typeAndEnter(DebugForm->Edit20, QStringLiteral("65534")); },
         Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE}},
        {"debug.wrBits", [] { QTest::mouseClick(DebugForm->SpeedButton6, Qt::LeftButton); }, Bytes{0x10}},
        {"config.engine.sensorEmulation", [] { QTest::mouseClick(DebugForm->SpeedButton12, Qt::LeftButton); },
         Bytes{static_cast<std::uint8_t>(emulation ^ 0x08)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Taken anew for each case, before the action, so writes of earlier cases don't count.
        const auto t = Clock::now();
        c.act();
        ASSERT_TRUE(waitForWrite(c.path, t)) << trafficDump(*emulator);
        const auto sent = writesSince(t);
        ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
        EXPECT_EQ(sent[0].bytesOf(c.path), c.bytes);
    }
    // Tabbing past untouched edits sends nothing.
    const auto t = Clock::now();
    DebugForm->Edit5->setFocus(Qt::MouseFocusReason);
    // The focused widget is asked for on each pass because every Tab moves the focus on. Leaving
    // an edit without typing must not count as an entry.
    for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    pumpFor(500);
    EXPECT_TRUE(writesSince(t).empty()) << trafficDump(*emulator);
}

TEST_F(DebugWindowsOnTheWire, F12SwitchesTheFuelThroughTheControlByte) {
    run();
    if (HasFatalFailure()) return;
    show(DebugForm);
    const unsigned char before = *gDevice->controller.control.value();
    // Only the top bit of the old control byte is kept, and the rest becomes 1: a byte of 0x85
    // would give 0x80 | 0x01 = 0x81.
    const Bytes expected{static_cast<std::uint8_t>((before & 0x80) | 0x01)};
    auto t = Clock::now();
    // The key goes to an edit, not to the form, to show that the shortcut works while an entry
    // field has the focus.
    QTest::keyClick(DebugForm->Edit1, Qt::Key_F12, Qt::ShiftModifier);
    ASSERT_TRUE(waitForWrite("controller.control", t)) << trafficDump(*emulator);
    auto sent = writesSince(t);
    ASSERT_EQ(sent.size(), 1u) << trafficDump(sent);
    EXPECT_EQ(sent[0].bytesOf("controller.control"), expected);
    t = Clock::now();
    QTest::keyClick(DebugForm->Edit1, Qt::Key_F12, Qt::ControlModifier);
    pumpFor(500);
    EXPECT_TRUE(writesSince(t).empty()) << trafficDump(*emulator);
}

TEST_F(DebugWindowsOnTheWire, ShowingTheSimulationWindowWritesNothingAndTheUsersBarWritesOnce) {
    run();
    if (HasFatalFailure()) return;
    auto t = Clock::now();
    show(SimulForm);
    pumpFor(800);
    EXPECT_TRUE(writesSince(t).empty()) << trafficDump(*emulator);

    t = Clock::now();
    // triggerAction() takes the path of a user's step on the bar, unlike a plain setValue() from
    // the program.
    SimulForm->SB_RPM->triggerAction(QAbstractSlider::SliderSingleStepAdd);   // from the bar's end, 1, to 2
    ASSERT_TRUE(waitForWrite("simul.rpm", t)) << trafficDump(*emulator);
    const auto sent = writesSince(t);
    ASSERT_EQ(paths(sent), std::vector<std::string>{"simul.rpm"}) << trafficDump(sent);
    EXPECT_EQ(sent[0].bytesOf("simul.rpm"), (Bytes{0x00, 0x02}));
}

TEST_F(DebugWindowsOnTheWire, StoreWritesTheTypedPasswordThenTheMemoryCommandAndCancelNothing) {
    run();
    if (HasFatalFailure()) return;
    show(SimulForm);
    auto t = Clock::now();
    // Set up before the click, because the click doesn't return until the modal dialog has closed.
    whenModal([] { SetPasswdForm->setModalResult(mrCancel); });
    SimulForm->Button_Strore->click();
    pumpFor(500);
    EXPECT_TRUE(writesSince(t).empty()) << trafficDump(*emulator);

    t = Clock::now();
    whenModal([] {
        SetPasswdForm->Passwd1ED->setText(QStringLiteral("q1w2e3r4"));
        SetPasswdForm->Passwd2ED->setText(QStringLiteral("q1w2e3r4"));
        SetPasswdForm->ApplyBtnClick();
    });
    SimulForm->Button_Strore->click();
    // Waits for the second of the two writes, by which time the password must have arrived as
    // well.
    ASSERT_TRUE(waitForWrite("controller.eepromMemSet", t)) << trafficDump(*emulator);
    const auto sent = writesSince(t);
    // The order matters: the password bytes have to be in the controller before the command to
    // store them. The full comparison also rules out further writes.
    ASSERT_EQ(paths(sent), (std::vector<std::string>{"controller.passwdCmp", "controller.eepromMemSet"}))
        << trafficDump(sent);
    EXPECT_EQ(sent[0].bytesOf("controller.passwdCmp"), (Bytes{'q', '1', 'w', '2', 'e', '3', 'r', '4'}));
    EXPECT_EQ(sent[1].bytesOf("controller.eepromMemSet"), Bytes{1});
}

TEST_F(DebugWindowsOnTheWire, ASensorEmulationClickWithoutAConnectionNeverReachesTheController) {
    // The click comes before the first connection exists.
    bool clicked = false;
    // Must be set before run(), since it is called while the program starts.
    onProgress = [&](int, const std::string& window) {
        // Acts once, at the progress step of the debug window, and only when that window exists.
        if (clicked || !DebugForm || window != "DebugForm") return;
        DebugForm->Show();
        QTest::mouseClick(DebugForm->SpeedButton12, Qt::LeftButton);
        // True only if the click really changed the bit in the tree. Otherwise the test could pass
        // merely because the click had no effect.
        clicked = gDevice && (*gDevice->config.engine.sensorEmulation.value() & 0x08);
    };
    run();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(clicked);
    pumpFor(800);
    // Looks at the whole run without a starting time, so a write sent right at the moment of
    // connecting is found too.
    EXPECT_TRUE(writesTo(*emulator, "config.engine.sensorEmulation").empty()) << trafficDump(*emulator);
    // The buttons show what the controller holds once it was read.
    EXPECT_EQ(DebugForm->SpeedButton12->isChecked(), (emulator->get("config.engine.sensorEmulation") & 0x08) != 0);
}
