#pragma once

// The diagnostics window under test: on a live tree of its own without a
// connection, or with the main window and the workspaces connected to an
// emulated controller over a pseudo-terminal.

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App_shell_hooks.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "app/core/App_vis_daemon.h"
#include "controller_emulator.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_traffic.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "device_daemon_on_port.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "gui/diag/Gui_diag.h"
#include "main_window_fixture.h"
#include "platform/Msw_window_messages.h"
#include "test_application.h"

namespace diag_test {

// The addresses of the requests of one kind (0x12 read, 0x10 write), in order.
inline std::vector<std::string> addressesOf(const std::vector<sTransaction>& ts, std::uint8_t kind) {
    std::vector<std::string> out;
    for (const auto& t : ts) {
        if (t.kind == kind) out.push_back(t.address);
    }
    return out;
}

// An engine of four cylinders on gas, idling or stalled, with its masks as
// an installed controller holds them and no test running.
inline void engineOnGas(cControllerEmulator& e, bool running) {
    e.set("config.engine.cylCount", 4);
    e.set("display.currFuel", 2);
    e.set("config.injector.enableMaskOnGas", 0xFF);
    e.set("config.injector.enableMaskOnPet", 0x00);
    e.set("diagn.tests", 255);
    cEnginePlant& engine = attachEngine(e);
    if (running) {
        engine.idle(850);
    } else {
        engine.stall();
    }
}

// A visualisation daemon whose answer the test sets; its thread never runs.
class StubVisDaemon : public cVisDaemon {
public:
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return live; }
    bool live = true;
};

// Posts a daemon report to a window and lets it be handled.
inline void report(const TForm& form, unsigned message, int code, std::intptr_t value = 0) {
    ASSERT_TRUE(postWindowMessage(form.Handle(), {message, code, value, 0}));
    QCoreApplication::processEvents();
}

inline std::intptr_t nodeValue(const cElement& node) { return reinterpret_cast<std::intptr_t>(&node); }

// Records the device daemon's reports of nodes read that a window receives,
// before the window handles them.
class ReadReports : public QObject {
public:
    void watch(QObject* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON && !cWindowMessageTarget::isStale(*m)) {
                if (m->code == dcElementRead) values.push_back(m->value);
                if (m->code == dcIdentifying) ++identifications;
            }
        }
        return false;
    }
    // True when a report of node has come after the first `from`.
    bool seen(const cElement& node, std::size_t from = 0) const {
        for (std::size_t i = from; i < values.size(); ++i) {
            if (values[i] == reinterpret_cast<std::intptr_t>(&node)) return true;
        }
        return false;
    }
    std::vector<std::intptr_t> values;
    int identifications = 0;   // passes the device daemon started
};

// The window on a live tree of its own with the offline defaults; no
// connection, no main window.
class DiagWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        // calibrationRuns() asks the calibration windows, here absent, as in
        // the program.
        registerShellHooks();
        savedDevice_ = gDevice;
        savedVelmora_ = gVelmora;
        savedVis_ = gVisDaemon;
        gDevice = &live;
        setTreeDefaults(live);
        gVelmora = &velmora;
        gVisDaemon = &visDaemon;
        diag = std::make_unique<TDiagForm>();
    }
    void TearDown() override {
        diag.reset();
        gDevice = savedDevice_;
        gVelmora = savedVelmora_;
        gVisDaemon = savedVis_;
    }

    // The live tree as a controller of that firmware fills it.
    void setFirmware(unsigned firmware, const std::function<void(cDevTarvos&)>& fill = {}) {
        live.lock();
        live.setVersion(firmware);
        *live.controller.softwareVer.value() = firmware;
        if (fill) fill(live);
        live.unlock();
    }
    void change(const std::function<void(cDevTarvos&)>& fill) {
        live.lock();
        fill(live);
        live.unlock();
    }

    // One live tick as the live daemon reports it.
    void liveTick() { report(*diag, WM_VIS_DAEMON, dcLiveData); }
    void deviceReport(int code, std::intptr_t value = 0) { report(*diag, WM_DEV_DAEMON, code, value); }

    cDevTarvos live;
    cVelmora velmora;
    StubVisDaemon visDaemon;
    std::unique_ptr<TDiagForm> diag;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
    cVisDaemon* savedVis_ = nullptr;
};

// The main window and the workspaces connected to an emulated controller, as
// the program has them after its first connection (without the live daemon:
// tests give the live ticks themselves).
class DiagConnectedTest : public main_window_test::MainWindowFixture {
protected:
    void TearDown() override {
        stopAndDeleteDeviceDaemon();
        MainWindowFixture::TearDown();
    }

    // Connects to a new emulated controller, its values set by `prepare`
    // first; true once its initial read is done and the main window has
    // shown its identity.
    ::testing::AssertionResult connectTo(unsigned firmware,
                                         const std::function<void(cControllerEmulator&)>& prepare = {},
                                         eMaVersion version = eMaVersion::V1) {
        disconnect();
        emu = startEmulator(version, firmware);
        if (prepare) prepare(*emu);
        offerPorts({emu->portName()});
        gIniFile->setText("[Config]\nEcuInterface=" + emu->portName() + "\n");
        if (!MainForm) {
            createMainWindow();
            createWorkspaceWindows();
            // These tests count the diagnostics window's reads: the gas-injector
            // window's mask poll (its own tests' subject) stays off.
            GasInjConfigForm->RefreshTM.stop();
        }
        if (!watching_) {
            reads.watch(DiagForm);
            watching_ = true;
        }
        MainForm->EcuIFaceCBDropDown(nullptr);
        MainForm->EcuIFaceCB->setCurrentIndex(MainForm->EcuIFaceCB->findData(QString::fromStdString(emu->portName())));
        MainForm->formsCreated = true;
        MainForm->EcuIFaceCBChange(nullptr);
        if (!pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady() && !MainForm->EcuTypeLL->isHidden(); },
                             15000)) {
            return ::testing::AssertionFailure() << "the controller was not read and shown\n" << trafficDump(*emu);
        }
        return waitIdle();
    }

    void disconnect() {
        stopAndDeleteDeviceDaemon();
        QCoreApplication::processEvents();
        emu = nullptr;
    }

    // What the windows put in the tree has been written, the daemon has
    // answered everything and the windows have handled its reports. It waits
    // for the write phase that took the windows' last wake, never waking the
    // daemon before: an emulator that has nothing to answer yet says nothing
    // of writes the daemon has not sent, and a wait that woke the daemon
    // itself would pass a window that forgot to.
    ::testing::AssertionResult waitIdle(int ms = 5000) {
        // A daemon that lost the line writes nothing: the emulator alone says.
        if (gDevDaemon && gDevDaemon->isReady()) {
            const int written = gDevDaemon->waitForNotifiedWrites(ms);
            if (written == errTimeout) {
                return ::testing::AssertionFailure() << "the write phase that took the windows' last wake did not end "
                                                        "within "
                                                     << ms << " ms\n"
                                                     << trafficDump(*emu);
            }
            if (written == errOk) {
                ::testing::AssertionResult woken = noWriteLeftWithoutAWake(ms);
                if (!woken) return woken;
            }
        }
        const bool idle = emu->waitUntilIdle(ms);
        pumpEventsUntil([] { return false; }, 50);
        if (idle && emu->waitUntilIdle(ms)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the emulated controller still had requests to answer after " << ms
                                             << " ms\n"
                                             << trafficDump(*emu);
    }

    // Everything the windows woke the daemon for has been written: wakes it
    // once, and what that phase writes a window left in the tree without a
    // wake (unlock for unlockAndNotify), to wait for whatever woke the daemon
    // next.
    ::testing::AssertionResult noWriteLeftWithoutAWake(int ms) {
        const auto woken = std::chrono::steady_clock::now();
        const int flushed = gDevDaemon->flushWrites(ms);
        if (flushed == errTimeout) {
            return ::testing::AssertionFailure() << "the write phase the test woke the daemon for did not end within "
                                                 << ms << " ms\n"
                                                 << trafficDump(*emu);
        }
        // The line went meanwhile: the emulator says the rest.
        if (flushed != errOk) return ::testing::AssertionSuccess();
        const std::vector<sTransaction> left = writesAfter(*emu, woken);
        if (left.empty()) return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "a window left a write in the tree without waking the device daemon:";
        for (const sTransaction& t : left) failure << " " << (t.path().empty() ? t.address : t.path());
        return failure << "\n" << trafficDump(*emu);
    }

    // The live daemon's tick: display is marked for reading.
    void markDisplay() {
        gDevice->lock();
        gDevice->display.setReadRequest(1);
        gDevice->unlockAndNotify();
    }

    // A live tick's reads done and reported to the diagnostics window:
    // display, and while the window is shown the reads of diagn2 it asks for
    // (the branch at once, or its last child but the recorder).
    bool readDisplayAndFollowUps() {
        const std::size_t from = reads.values.size();
        markDisplay();
        if (!pumpEventsUntil([&] { return reads.seen(gDevice->display, from); }, 10000)) return false;
        if (!DiagForm->FormShown) return true;
        const cElement* last = nullptr;
        gDevice->lock();
        cElementList children;
        gDevice->diagn2.getChildren(children);
        for (cElement* c : children) {
            if (c != &gDevice->diagn2.events) last = c;
        }
        gDevice->unlock();
        if (!last) return true;
        return pumpEventsUntil(
            [&] { return reads.seen(gDevice->diagn2, from) || reads.seen(*last, from); }, 10000);
    }

    // The window shown, this connection's live values in, the engine's
    // state read.
    ::testing::AssertionResult shownOnEngine() {
        ::testing::AssertionResult shown = showAndReadErrorList();
        if (!shown) return shown;
        if (!readDisplayAndFollowUps()) return ::testing::AssertionFailure() << "the live values were not read";
        DiagForm->InjectorControlTick();
        return waitIdle();
    }

    // Showing the window asks for the error list: its read done.
    ::testing::AssertionResult showAndReadErrorList() {
        const std::size_t from = reads.values.size();
        DiagForm->Show();
        gDevice->lock();
        const bool present = gDevice->diagn.events.isPresent();
        gDevice->unlock();
        if (present && !pumpEventsUntil([&] { return reads.seen(gDevice->diagn.events, from); }, 10000)) {
            return ::testing::AssertionFailure() << "the error list was not read\n" << trafficDump(*emu);
        }
        return waitIdle();
    }

    // A ready connection: commands are given only then.
    static bool ready() { return pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 15000); }

    // Gives a command once on a ready connection and waits until `arrived`
    // holds. A new pass of the device daemon (after a reply late on a loaded
    // machine) drops the requests it finds: the command is not given again
    // behind the test's back, the test fails and says so.
    ::testing::AssertionResult giveCommand(const std::function<void()>& give, const std::function<bool()>& arrived) {
        if (!ready()) return ::testing::AssertionFailure() << "no ready connection to give the command on";
        const int passes = reads.identifications;
        give();
        if (pumpEventsUntil(arrived, 5000)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (reads.identifications != passes ? newPassText() : std::string("the command never arrived\n"))
               << trafficDump(*emu);
    }

    // Runs attempt once and fails when the device daemon started a new pass
    // meanwhile (a reply late on a loaded machine makes it identify the
    // controller again, which reads the tree anew, clears the window and
    // drops what waited): what the attempt saw is then no answer to what it
    // did. Nothing of it is tried again.
    ::testing::AssertionResult withoutNewPass(const std::function<void()>& attempt) {
        const int passes = reads.identifications;
        attempt();
        if (reads.identifications == passes) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << newPassText() << trafficDump(*emu);
    }
    static std::string newPassText() {
        return "the device daemon identified the controller again meanwhile (a reply came late), "
               "which dropped what waited for the controller\n";
    }

    std::vector<sTransaction> transactions() const { return transactionsOf(*emu); }
    // The bytes of every write of the node at `path`.
    std::vector<std::vector<std::uint8_t>> writtenBytes(std::string_view path) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const sTransaction& t : writesTo(*emu, path)) out.push_back(t.bytesOf(path));
        return out;
    }

    cControllerEmulator* emu = nullptr;
    ReadReports reads;

private:
    bool watching_ = false;
};

}  // namespace diag_test
