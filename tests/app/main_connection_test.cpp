// The main window's connection management end to end: the main window and
// emulated controllers on pseudo-terminals offered as extra ports.

#include <QTest>

#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "app/Gui_main_windows.h"
#include "app/common/Gui_rescale.h"
#include "elapsed_ms.h"
#include "main_window_fixture.h"
#include "shown_label_texts.h"
#include "startup_fixture.h"

using namespace main_window_test;

namespace {

// A controller that knows no address and refuses every request, in either
// protocol version.
class NoMemory : public cEmulatedMemory {
public:
    std::span<std::uint8_t> locate(const cMibAddress&) override { return {}; }
};

// The protocol version bytes of the well-formed requests a controller got:
// 2 for V1, 0 for V0.
std::vector<int> versionBytes(const cControllerEmulator& emu) {
    std::vector<int> out;
    for (const auto& r : emu.requests()) {
        if (r.frameOk && r.payload.size() >= 2) out.push_back(r.payload[1]);
    }
    return out;
}

void fillIdentity(cDevTarvos& t) {
    *t.controller.hardwareVer.value() = 3;
    *t.controller.bootloaderVer.value() = 2;
    *t.controller.serialNo.value() = 0x80000001u;
    *t.controller.id.value() = 0x04;
    const char date[] = "2024-05-06 12:30";
    std::memcpy(t.controller.dateTime.value(), date, sizeof date);
    const char make[] = "Halvcar";
    std::memcpy(t.passport.make.value(), make, sizeof make - 1);
    *t.passport.mileage.value() = 120;
}

class MainConnection : public MainWindowFixture {
protected:
    // The main window as the program has it once every window exists.
    TMainForm* createConnectedWindow(const std::string& savedInterface) {
        gIniFile->setText("[Config]\nEcuInterface=" + savedInterface + "\n");
        createWorkspaceWindows();
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        return w;
    }

    static bool identityShown(const TMainForm* w) { return !w->EcuTypeLL->isHidden() && !w->ConnStatusLL->isHidden(); }

    bool waitConnected(const TMainForm* w, int ms = 10000) {
        return pumpEventsUntil([&] { return identityShown(w); }, ms);
    }

    // Lets the window thread run for a while, for things that must not happen.
    static void pumpFor(int ms) {
        pumpEventsUntil([] { return false; }, ms);
    }

    // Blocks until the current daemon's thread has ended, its reports queued
    // but not yet handled.
    static bool waitDaemonEnded(int ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (gDevDaemon && gDevDaemon->isFinished()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static void post(TMainForm* w, int code, std::intptr_t value) {
        ASSERT_TRUE(postWindowMessage(w->Handle(), {WM_DEV_DAEMON, code, value, 0}));
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(MainConnection, AFixedPortConnectsWithV1AndShowsTheController) {
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000, fillIdentity);
    offerPorts({emu->portName()});
    TMainForm* w = createConnectedWindow(emu->portName());
    ASSERT_EQ(w->EcuIFaceCB->currentData().toString().toStdString(), emu->portName());

    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w));
    const QString port = QString::fromStdString(emu->portName());
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("3/1.22.00/2"));
    EXPECT_EQ(w->EcuDateLL->text(), QStringLiteral("2024-05-06 12:30"));
    EXPECT_EQ(w->EcuSerialNoLL->text(), QStringLiteral("2147483649"));
    EXPECT_EQ(w->ConnStatusLL->text(),
              QStringLiteral("connected (") + QString::fromStdString(portDisplayName(emu->portName())) + ")");
    EXPECT_EQ(w->ConnStatusLL->toolTip(), port);
    EXPECT_TRUE(w->StatusLL->isHidden());
    EXPECT_TRUE(w->ConnectBtn->isHidden());
    EXPECT_FALSE(w->CheatTM->isActive());
    ASSERT_NE(gDevDaemon, nullptr);
    EXPECT_EQ(gDevDaemon->getWriteThreshold(), 1);
    EXPECT_EQ(gDevDaemon->getReadThreshold(), 1);
    // Every request in V1.
    const auto versions = versionBytes(*emu);
    ASSERT_FALSE(versions.empty());
    EXPECT_TRUE(std::all_of(versions.begin(), versions.end(), [](int v) { return v == 2; }));
    // The interface in use is saved.
    EXPECT_NE(settingsText().find("EcuInterface=" + emu->portName()), std::string::npos) << settingsText();
    // The passport and the workspaces show the controller.
    EXPECT_FALSE(w->CarInfoGB->isHidden());
    EXPECT_EQ(w->MakeED->text(), QStringLiteral("Halvcar"));
    EXPECT_EQ(w->MileageED->text(), QStringLiteral("120"));
    for (const cDevTarvos* copy : {&ConfigForm->treeSnapshot(), &CalibForm->treeSnapshot(),
                                   &DisplayForm->treeSnapshot(), &DiagForm->treeSnapshot()}) {
        EXPECT_EQ(*copy->controller.softwareVer.constValue(), 1220000u);
    }
}

TEST_F(MainConnection, AFixedPortTriesV0NextWhenTheControllerSpeaksOnlyV0) {
    cControllerEmulator* emu = startEmulator(eMaVersion::V0, 1101341, fillIdentity);
    offerPorts({emu->portName()});
    TMainForm* w = createConnectedWindow(emu->portName());
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w));
    const auto versions = versionBytes(*emu);
    ASSERT_GT(versions.size(), 4u);
    // Three identifications in V1, then V0 from the next attempt on.
    EXPECT_EQ(std::vector<int>(versions.begin(), versions.begin() + 4), (std::vector<int>{2, 2, 2, 0}));
    EXPECT_TRUE(std::all_of(versions.begin() + 3, versions.end(), [](int v) { return v == 0; }));
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("3/1.10.13rc41/2"));
}

TEST_F(MainConnection, AutoTriesV1ThenV0OnEachPort) {
    cControllerEmulator* silent = startEmulator(eMaVersion::V1, 1220000);
    silent->injectSilence(100000);
    cControllerEmulator* emu = startEmulator(eMaVersion::V0, 1220000, fillIdentity);
    offerPorts({silent->portName(), emu->portName()});
    TMainForm* w = createConnectedWindow("");
    ASSERT_EQ(w->EcuIFaceCB->currentText(), QStringLiteral("Auto"));
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w, 20000));
    EXPECT_EQ(versionBytes(*silent), (std::vector<int>{2, 2, 2, 0, 0, 0}));
    const auto versions = versionBytes(*emu);
    ASSERT_GT(versions.size(), 4u);
    EXPECT_EQ(std::vector<int>(versions.begin(), versions.begin() + 4), (std::vector<int>{2, 2, 2, 0}));
    EXPECT_EQ(w->portName(), emu->portName());
    // "Auto" stays the saved choice.
    EXPECT_NE(settingsText().find("EcuInterface=Auto"), std::string::npos) << settingsText();
}

TEST_F(MainConnection, APortThatCannotBeOpenedIsRetriedEvery500Ms) {
    offerPorts({"/dev/karsolin-no-such-port"});
    TMainForm* w = createConnectedWindow("/dev/karsolin-no-such-port");
    w->EcuIFaceCBChange(nullptr);
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("COM port error"));
    EXPECT_FALSE(w->StatusLL->isHidden());
    EXPECT_TRUE(w->ReconnectTM->isActive());
    EXPECT_EQ(w->portIndex, 1u);
    // The next attempt comes by itself and fails the same way.
    ASSERT_TRUE(pumpEventsUntil([&] { return w->portIndex >= 2; }, 3000));
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("COM port error"));
    EXPECT_EQ(gDevDaemon, nullptr);
    // Nothing was saved: no daemon was made.
    EXPECT_EQ(settingsText().find("EcuInterface=/dev"), std::string::npos);
}

TEST_F(MainConnection, AutoWalksEveryPortWithV1ThenV0AndStartsAgainWithTheFirst) {
    cControllerEmulator* first = startEmulator(eMaVersion::V1, 1220000);
    cControllerEmulator* second = startEmulator(eMaVersion::V1, 1220000);
    for (cControllerEmulator* e : {first, second}) e->injectSilence(100000);
    offerPorts({first->portName(), second->portName()});
    TMainForm* w = createConnectedWindow("Auto");
    const auto chosenAt = std::chrono::steady_clock::now();
    w->EcuIFaceCBChange(nullptr);

    // Every attempt identifies three times; the attempts, in the order the
    // controllers saw them, as (port, protocol version byte).
    auto attempts = [&] {
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::pair<int, int>>> seen;
        int port = 0;
        for (const cControllerEmulator* e : {first, second}) {
            for (const auto& r : e->requests()) {
                if (r.frameOk && r.payload.size() >= 2) seen.push_back({r.receivedAt, {port, r.payload[1]}});
            }
            ++port;
        }
        std::sort(seen.begin(), seen.end());
        std::vector<std::pair<int, int>> runs;
        for (const auto& s : seen) {
            if (runs.empty() || runs.back() != s.second) runs.push_back(s.second);
        }
        return runs;
    };
    ASSERT_TRUE(pumpEventsUntil([&] { return attempts().size() >= 5; }, 40000));
    using Attempts = std::vector<std::pair<int, int>>;
    const Attempts runs = attempts();
    const Attempts expected{{0, 2}, {0, 0}, {1, 2}, {1, 0}, {0, 2}};
    std::string record;
    int port = 0;
    for (const cControllerEmulator* e : {first, second}) {
        for (const auto& r : e->requests()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.receivedAt - chosenAt).count();
            record += "\n  port " + std::to_string(port) + " " + std::to_string(ms) + " ms after the choice, " + std::to_string(r.frame.size()) + " bytes" + (r.frameOk ? "" : " (bad frame)") +
                      (r.payload.size() >= 2 ? ", version " + std::to_string(r.payload[1]) : std::string());
        }
        ++port;
    }
    EXPECT_EQ(Attempts(runs.begin(), runs.begin() + 5), expected) << "the controllers saw:" << record;
    EXPECT_EQ(w->StatusLL->text().left(17), QStringLiteral("Connecting to ECU"));
}

TEST_F(MainConnection, AChosenInterfaceNoLongerInTheListFailsAsAPortThatCannotBeOpened) {
    offerPorts({"/dev/karsolin-a"});
    TMainForm* w = createConnectedWindow("");
    for (int index : {5, -1}) {
        w->ReconnectTM->stop();
        w->StatusLL->setText(QStringLiteral("old"));
        w->portIndex = 0;
        w->comPortName = "before";
        w->ifaceIndex = index;
        w->connect(false);
        EXPECT_EQ(gDevDaemon, nullptr) << index;
        EXPECT_EQ(w->StatusLL->text(), QStringLiteral("COM port error")) << index;
        EXPECT_TRUE(w->ReconnectTM->isActive()) << index;
        // Moved on once for the lost item and once for the failed opening.
        EXPECT_EQ(w->portIndex, 2u) << index;
        EXPECT_EQ(w->comPortName, "before") << index;
    }
    w->ReconnectTM->stop();
}

TEST_F(MainConnection, AutoPassesAPortThatCannotBeOpenedAndTakesTheNextWithV1) {
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000, fillIdentity);
    offerPorts({"/dev/karsolin-no-such-port", emu->portName()});
    TMainForm* w = createConnectedWindow("Auto");
    w->EcuIFaceCBChange(nullptr);
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("COM port error"));
    ASSERT_TRUE(waitConnected(w));
    EXPECT_EQ(versionBytes(*emu).front(), 2);
    EXPECT_EQ(w->portName(), emu->portName());
}

TEST_F(MainConnection, APortThatVanishesBeforeItsV0AttemptDoesNotHideTheNextPort) {
    cControllerEmulator* vanishing = startEmulator(eMaVersion::V1, 1220000);
    vanishing->injectSilence(100000);
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000, fillIdentity);
    offerPorts({vanishing->portName(), emu->portName()});
    TMainForm* w = createConnectedWindow("Auto");
    w->EcuIFaceCBChange(nullptr);
    // The V1 attempt on the first port ends; the port goes before its V0 attempt.
    ASSERT_TRUE(waitDaemonEnded());
    vanishing->stop();
    ASSERT_TRUE(waitConnected(w));
    EXPECT_EQ(w->portName(), emu->portName());
    // The next port was tried with V1 first.
    EXPECT_EQ(versionBytes(*emu).front(), 2);
}

TEST_F(MainConnection, ThreeRefusalsInARowEndInTheWrongVersionMessage) {
    emulators.push_back(std::make_unique<cControllerEmulator>(std::make_unique<NoMemory>(), eMaVersion::V1, 0));
    cControllerEmulator* emu = emulators.back().get();
    emu->refuseOtherVersion(true);
    ASSERT_EQ(emu->start(), errOk);
    offerPorts({emu->portName()});
    TMainForm* w = createConnectedWindow(emu->portName());
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(pumpEventsUntil([&] { return !boxes.empty(); }, 8000));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Wrong version. Please upgrade\nyour software from\nwww.halvern-system.example."));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(w->ConnectBtn->isHidden());
    EXPECT_EQ(gDevDaemon, nullptr);
    EXPECT_FALSE(w->ReconnectTM->isActive());
    // One identification per attempt, the versions alternating.
    EXPECT_EQ(versionBytes(*emu), (std::vector<int>{2, 0, 2}));
    pumpFor(700);
    EXPECT_EQ(versionBytes(*emu).size(), 3u);
    EXPECT_EQ(boxes.size(), 1u);

    // F12 connects again: a new series of three.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::keyClick(w, Qt::Key_F12);
    EXPECT_TRUE(w->ConnectBtn->isHidden());
    ASSERT_TRUE(pumpEventsUntil([&] { return boxes.size() == 2; }, 8000));
    EXPECT_EQ(versionBytes(*emu), (std::vector<int>{2, 0, 2, 2, 0, 2}));
    EXPECT_FALSE(w->ConnectBtn->isHidden());
    // With the button hidden F12 does nothing.
    w->ConnectBtn->setVisible(false);
    QTest::keyClick(w, Qt::Key_F12);
    pumpFor(100);
    EXPECT_EQ(versionBytes(*emu).size(), 6u);
}

TEST_F(MainConnection, TheLineClosingBringsAReconnectionOnTheNextPort) {
    cControllerEmulator* first = startEmulator(eMaVersion::V1, 1220000, fillIdentity);
    cControllerEmulator* second = startEmulator(eMaVersion::V1, 10900, fillIdentity);
    offerPorts({first->portName(), second->portName()});
    TMainForm* w = createConnectedWindow("Auto");
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w));
    EXPECT_EQ(w->portName(), first->portName());
    ASSERT_TRUE(versionBytes(*second).empty());

    first->closeLine();
    ASSERT_TRUE(pumpEventsUntil([&] { return identityShown(w) && w->portName() == second->portName(); }, 15000));
    // The second port was tried with V1 first.
    EXPECT_EQ(versionBytes(*second).front(), 2);
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("3/1.09.00/2"));
}

TEST_F(MainConnection, ReportsOfAReplacedDaemonStartNoAttempt) {
    cControllerEmulator* silent = startEmulator(eMaVersion::V1, 1220000);
    silent->injectSilence(100000);
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000, fillIdentity);
    offerPorts({silent->portName(), emu->portName()});
    TMainForm* w = createConnectedWindow(silent->portName());
    w->EcuIFaceCBChange(nullptr);
    // The attempt on the silent controller gives up: its "connect failed"
    // and "finished" wait in the queue while the user picks the other port.
    ASSERT_TRUE(waitDaemonEnded());
    w->EcuIFaceCB->setCurrentIndex(w->EcuIFaceCB->findData(QString::fromStdString(emu->portName())));
    w->EcuIFaceCBChange(w->EcuIFaceCB);
    cDevDaemon* current = gDevDaemon;
    ASSERT_TRUE(waitConnected(w));
    pumpFor(700);
    EXPECT_EQ(gDevDaemon, current);
    EXPECT_FALSE(w->ReconnectTM->isActive());
    EXPECT_TRUE(identityShown(w));
    EXPECT_EQ(versionBytes(*silent).size(), 3u);
}

TEST_F(MainConnection, TheEndOfADaemonDecidesAboutTheNextAttempt) {
    offerPorts({"/dev/karsolin-no-such-port"});
    TMainForm* w = createConnectedWindow("");
    struct Case {
        int result;
        bool timerBefore;
        QString status;
        bool timerAfter;
    } cases[] = {
        {0, false, QString(), false},
        {3, false, QString(), false},
        {-5, false, QString(), true},
        {-31, false, QString(), true},
        {-4, false, QStringLiteral("COM port error"), true},
        {-1, false, QStringLiteral("COM port error"), true},
        // A reconnection already pending leaves the status line alone.
        {-4, true, QStringLiteral("kept"), true},
    };
    for (const Case& c : cases) {
        w->ReconnectTM->stop();
        if (c.timerBefore) w->ReconnectTM->start();
        w->StatusLL->setText(QStringLiteral("kept"));
        w->EcuTypeLL->setVisible(true);
        post(w, dcFinished, c.result);
        EXPECT_EQ(w->StatusLL->text(), c.status) << c.result;
        EXPECT_EQ(w->ReconnectTM->isActive(), c.timerAfter) << c.result;
        EXPECT_EQ(w->EcuTypeLL->isHidden(), !c.timerBefore) << c.result;
    }
    w->ReconnectTM->stop();
    // "Connect failed" other than a refusal waits 500 ms.
    post(w, dcConnectFailed, 0);
    EXPECT_TRUE(w->ReconnectTM->isActive());
    w->ReconnectTM->stop();
    // Reports that need no reaction.
    for (int code : std::initializer_list<int>{dcStarted, dcBaudRateChanged, dcRandomPasswordDone, dcElementWritten, dcElementRead, 11, 12}) {
        post(w, code, 0);
        EXPECT_FALSE(w->ReconnectTM->isActive()) << code;
        EXPECT_FALSE(w->CheatTM->isActive()) << code;
    }
    post(w, dcIdentified, errBadReply);
    post(w, dcInitialReadDone, errTimeout);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainConnection, TheStatusLineCountsDotsAndLoadingProgress) {
    TMainForm* w = createConnectedWindow("");
    w->comPortName = "/dev/ttyS4";
    w->dotCount = 7;
    w->showConnecting();
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Connecting to ECU (ttyS4)........"));
    EXPECT_EQ(w->StatusLL->toolTip(), QStringLiteral("/dev/ttyS4"));
    w->showConnecting();
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Connecting to ECU (ttyS4)"));
    post(w, dcIdentifying, 0);
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Connecting to ECU (ttyS4)."));
    w->comPortName.clear();
    w->showConnecting();
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Connecting to ECU.."));
    EXPECT_TRUE(w->StatusLL->toolTip().isEmpty());

    post(w, dcInitialReadStarted, 0);
    EXPECT_TRUE(w->CheatTM->isActive());
    EXPECT_EQ(w->loadProgress, 0);
    ASSERT_TRUE(pumpEventsUntil([&] { return !w->CheatTM->isActive(); }, 3000));
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Loading data... 100%"));
    EXPECT_EQ(w->loadProgress, 100);
}

TEST_F(MainConnection, TheInterfaceListKeepsItsChoiceWhileThePortIsThere) {
    offerPorts({"/dev/karsolin-a", "/dev/karsolin-b"});
    TMainForm* w = createConnectedWindow("/dev/karsolin-b");
    ASSERT_EQ(w->EcuIFaceCB->currentIndex(), 2);
    // Shown by the device name, found by the path.
    EXPECT_EQ(w->EcuIFaceCB->currentText(), QStringLiteral("karsolin-b"));
    EXPECT_EQ(w->EcuIFaceCB->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/karsolin-b"));
    w->EcuIFaceCBDropDown(w->EcuIFaceCB);
    EXPECT_EQ(w->EcuIFaceCB->currentData().toString(), QStringLiteral("/dev/karsolin-b"));
    EXPECT_EQ(w->ifaceIndex, 2);
    offerPorts({"/dev/karsolin-b"});
    w->EcuIFaceCBDropDown(w->EcuIFaceCB);
    EXPECT_EQ(w->EcuIFaceCB->currentIndex(), 1);
    EXPECT_EQ(w->ifaceIndex, 1);
    offerPorts({"/dev/karsolin-a"});
    w->EcuIFaceCBDropDown(w->EcuIFaceCB);
    EXPECT_EQ(w->EcuIFaceCB->currentIndex(), -1);
    EXPECT_EQ(w->ifaceIndex, 1);
    w->EcuIFaceCB->setCurrentIndex(0);
    w->EcuIFaceCBDropDown(w->EcuIFaceCB);
    EXPECT_EQ(w->EcuIFaceCB->currentText(), QStringLiteral("Auto"));
    EXPECT_EQ(w->ifaceIndex, 0);
    EXPECT_EQ(w->comPorts, std::vector<std::string>{"/dev/karsolin-a"});
}

TEST_F(MainConnection, NoAttemptWhileTheFlasherRunsOrInTerminalMode) {
    offerPorts({"/dev/karsolin-no-such-port"});
    TMainForm* w = createConnectedWindow("/dev/karsolin-no-such-port");
    w->StatusLL->setText(QStringLiteral("old"));
    w->useV0Next = true;
    w->portIndex = 3;
    w->flasherRunning = 1;
    w->EcuIFaceCBChange(w->EcuIFaceCB);
    EXPECT_TRUE(w->StatusLL->text().isEmpty());
    EXPECT_FALSE(w->useV0Next);
    EXPECT_EQ(w->portIndex, 0u);
    EXPECT_FALSE(w->ReconnectTM->isActive());
    w->connect(false);
    EXPECT_FALSE(w->ReconnectTM->isActive());
    w->flasherRunning = 0;

    // As after a confirmed terminal command.
    DiagForm->TerminalMode = true;
    ASSERT_TRUE(DiagForm->IsTerminalMode());
    w->EcuIFaceCBChange(w->EcuIFaceCB);
    EXPECT_FALSE(w->ReconnectTM->isActive());
    EXPECT_TRUE(w->StatusLL->text().isEmpty());
}

// A choice made while a retry after a failure is pending (the first
// attempt's port could not be opened): the chosen port's attempt runs whole,
// in V1 first, and the pending retry does not cut it short.
TEST_F(MainConnection, AChoiceMadeWhileARetryIsPendingTriesItsPortWhole) {
    cControllerEmulator* silent = startEmulator(eMaVersion::V1, 1220000);
    silent->injectSilence(100000);
    offerPorts({silent->portName()});
    TMainForm* w = createConnectedWindow("Auto");
    w->ReconnectTM->start();
    const auto chosenAt = std::chrono::steady_clock::now();
    w->EcuIFaceCBChange(nullptr);
    EXPECT_FALSE(w->ReconnectTM->isActive());

    // The identifications the controller saw: when (ms after the choice)
    // and in which protocol version (2 for V1, 0 for V0).
    struct Seen {
        double ms;
        int version;
    };
    auto identifications = [&] {
        std::vector<Seen> seen;
        for (const auto& r : silent->requests()) {
            if (r.frameOk && r.payload.size() >= 2) seen.push_back({msBetween(chosenAt, r.receivedAt), r.payload[1]});
        }
        return seen;
    };
    ASSERT_TRUE(pumpEventsUntil([&] { return identifications().size() >= 4; }, 20000));
    const std::vector<Seen> seen = identifications();
    std::string record;
    std::vector<int> versions;
    for (const Seen& s : seen) {
        record += "\n  " + std::to_string(std::lround(s.ms)) + " ms after the choice, version " +
                  std::to_string(s.version);
        versions.push_back(s.version);
    }
    EXPECT_EQ(std::vector<int>(versions.begin(), versions.begin() + 4), (std::vector<int>{2, 2, 2, 0}))
        << "the controller saw:" << record;
    // The V1 attempt ends by itself: its third identification waits out the
    // reply's allowance (100 + 100 ms), the attempt fails, and only the
    // retry's 500 ms later does V0 begin. The retry pending from before the
    // choice would fire 500 ms after it was started, while the third
    // identification still waits, and begin V0 at once.
    EXPECT_GE(seen[3].ms - seen[2].ms, 500.0)
        << "ms from the last V1 identification to the first V0 one; the controller saw:" << record;
}

TEST_F(MainConnection, AutoNamesEachPortAsItIsTried) {
    cControllerEmulator* first = startEmulator(eMaVersion::V1, 1220000);
    cControllerEmulator* second = startEmulator(eMaVersion::V1, 1220000);
    for (cControllerEmulator* e : {first, second}) e->injectSilence(100000);
    offerPorts({first->portName(), second->portName()});
    TMainForm* w = createConnectedWindow("Auto");
    // The ports the status line names as it changes, each with its tool tip:
    // every text it shows is recorded, however quickly the next replaces it.
    cShownLabelTexts status(w->StatusLL);
    w->EcuIFaceCBChange(nullptr);

    const QString prefix = QStringLiteral("Connecting to ECU (");
    auto portsNamed = [&] {
        std::vector<std::pair<QString, QString>> named;
        for (const auto& [text, toolTip] : status.shown()) {
            if (!text.startsWith(prefix)) continue;
            const QString port = text.mid(prefix.size(), text.indexOf(QLatin1Char(')')) - prefix.size());
            if (named.empty() || named.back().first != port) named.push_back({port, toolTip});
        }
        return named;
    };
    ASSERT_TRUE(pumpEventsUntil([&] { return portsNamed().size() >= 3; }, 40000));
    const auto seen = portsNamed();
    auto shown = [](const cControllerEmulator* e) {
        return std::make_pair(QString::fromStdString(portDisplayName(e->portName())),
                              QString::fromStdString(e->portName()));
    };
    std::string texts;
    for (const auto& [text, toolTip] : status.shown()) texts += "\n  " + text.toStdString() + " [" + toolTip.toStdString() + "]";
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 3),
              (std::vector<std::pair<QString, QString>>{shown(first), shown(second), shown(first)}))
        << "the status line showed:" << texts;
}

TEST_F(MainConnection, AfterTheSerialSpeedChangeTheUserIsShownConnectWhichReconnects) {
    // The controller listens at another speed (code 4): the daemon sets 9600
    // and ends.
    cControllerEmulator* emu = startEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        fillIdentity(t);
        *t.controller.sciBaudrate.value() = 4;
    });
    offerPorts({emu->portName()});
    TMainForm* w = createConnectedWindow(emu->portName());
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(pumpEventsUntil([&] { return !w->ConnectBtn->isHidden(); }, 10000));
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("ECU serial speed changed"));
    // The daemon's end leaves the message, and nothing starts by itself.
    ASSERT_TRUE(waitDaemonEnded());
    const std::size_t requests = emu->requests().size();
    pumpFor(700);
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("ECU serial speed changed"));
    EXPECT_FALSE(w->StatusLL->isHidden());
    EXPECT_FALSE(w->ConnectBtn->isHidden());
    EXPECT_FALSE(w->ReconnectTM->isActive());
    EXPECT_EQ(emu->requests().size(), requests);
    EXPECT_FALSE(identityShown(w));

    // Connect: the controller answers at 9600 now.
    QTest::mouseClick(w->ConnectBtn, Qt::LeftButton);
    EXPECT_TRUE(w->ConnectBtn->isHidden());
    ASSERT_TRUE(waitConnected(w));
    EXPECT_TRUE(w->StatusLL->isHidden());
    EXPECT_TRUE(w->ConnectBtn->isHidden());
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("3/1.22.00/2"));
}

namespace {

// The main window laid out for a screen of the given size.
class MainPortLabels : public MainConnection {
protected:
    void TearDown() override {
        overrideScreenMetrics(std::nullopt);
        MainConnection::TearDown();
    }
};

// The shown text fits the control's text area.
bool fitsLabel(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width() - 2 * label->margin();
}

}  // namespace

TEST_F(MainPortLabels, APortNameFitsTheStatusLabelsAndTheListWithTheDeviceNameShown) {
    const std::string emulatorPath = "/tmp/karsolin-run.Ab12Cd/a-folder-for-an-emulator/controller";
    ASSERT_EQ(emulatorPath.size(), 60u);
    struct Port {
        std::string path;
        QString name;   // always in sight
    } ports[] = {{"/dev/ttyUSB0", QStringLiteral("ttyUSB0")}, {emulatorPath, QStringLiteral("controller")}};
    for (const sScreenMetrics& screen : {sScreenMetrics{1024, 768, 96}, sScreenMetrics{1920, 1080, 96}}) {
        overrideScreenMetrics(screen);
        offerPorts({ports[0].path, ports[1].path});
        TMainForm* w = createConnectedWindow("Auto");
        for (const Port& port : ports) {
            SCOPED_TRACE(std::to_string(screen.width) + " " + port.path);
            w->comPortName = port.path;
            // The longest status line: eight dots.
            w->dotCount = 7;
            w->showConnecting();
            EXPECT_TRUE(w->StatusLL->text().startsWith(QStringLiteral("Conn"))) << w->StatusLL->text().toStdString();
            EXPECT_TRUE(w->StatusLL->text().endsWith(port.name + QStringLiteral(")........")))
                << w->StatusLL->text().toStdString();
            EXPECT_TRUE(fitsLabel(w->StatusLL)) << w->StatusLL->text().toStdString();
            EXPECT_EQ(w->StatusLL->toolTip(), QString::fromStdString(port.path));

            w->showEcuIdentity();
            EXPECT_TRUE(w->ConnStatusLL->text().startsWith(QStringLiteral("conn")))
                << w->ConnStatusLL->text().toStdString();
            EXPECT_TRUE(w->ConnStatusLL->text().endsWith(port.name + QStringLiteral(")")))
                << w->ConnStatusLL->text().toStdString();
            EXPECT_TRUE(fitsLabel(w->ConnStatusLL)) << w->ConnStatusLL->text().toStdString();
            EXPECT_EQ(w->ConnStatusLL->toolTip(), QString::fromStdString(port.path));

            const int item = w->EcuIFaceCB->findData(QString::fromStdString(port.path));
            ASSERT_GT(item, 0);
            EXPECT_TRUE(w->EcuIFaceCB->itemText(item).endsWith(port.name));
            EXPECT_LE(w->EcuIFaceCB->fontMetrics().horizontalAdvance(w->EcuIFaceCB->itemText(item)),
                      w->EcuIFaceCB->width());
            EXPECT_EQ(w->EcuIFaceCB->itemData(item, Qt::ToolTipRole).toString(), QString::fromStdString(port.path));
        }
        // A short name is shown whole.
        EXPECT_EQ(w->EcuIFaceCB->itemText(1), QStringLiteral("ttyUSB0"));
        destroyMainWindow();
        destroyWorkspaceWindows();
    }
}

namespace {

// A locked controller: the password dialog comes up on the connection.
class MainPassword : public MainConnection {
protected:
    TMainForm* connectLocked(const std::string& password) {
        emu_ = startEmulator(eMaVersion::V1, 1220000, fillIdentity);
        emu_->lock(password);
        offerPorts({emu_->portName()});
        TMainForm* w = createConnectedWindow(emu_->portName());
        return w;
    }

    // Answers the next password dialog when it shows.
    void answerDialog(std::function<void()> answer) { whenShown(GetPasswdForm, std::move(answer)); }

    static void enter(const QString& password) {
        GetPasswdForm->PasswdED->setText(password);
        QTest::keyClick(GetPasswdForm->PasswdED, Qt::Key_Return);
    }

    cControllerEmulator* emu_ = nullptr;
};

}  // namespace

TEST_F(MainPassword, TheRightPasswordConnects) {
    TMainForm* w = connectLocked("secret12");
    int dialogs = 0;
    answerDialog([&] {
        ++dialogs;
        EXPECT_TRUE(w->isVisible());
        enter(QStringLiteral("secret12"));
    });
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(emu_->isLocked());
    EXPECT_TRUE(w->ConnectBtn->isHidden());
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("3/1.22.00/2"));
}

TEST_F(MainPassword, AWrongPasswordAsksAgain) {
    TMainForm* w = connectLocked("secret12");
    int dialogs = 0;
    std::function<void()> answer = [&] {
        ++dialogs;
        if (dialogs == 1) {
            answerDialog(answer);
            enter(QStringLiteral("wrong123"));
        } else {
            enter(QStringLiteral("secret12"));
        }
    };
    answerDialog(answer);
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w));
    EXPECT_EQ(dialogs, 2);
}

TEST_F(MainPassword, AGeneratedKeyShowsInTheDialog) {
    TMainForm* w = connectLocked("secret12");
    QString shownKey;
    answerDialog([&] {
        GetPasswdForm->ForgottenLLClick();
        QTest::mouseClick(GetPasswdForm->GenKeyBtn, Qt::LeftButton);
        EXPECT_TRUE(pumpEventsUntil([&] { return !GetPasswdForm->RndPasswdED->text().isEmpty(); }));
        shownKey = GetPasswdForm->RndPasswdED->text();
        enter(QStringLiteral("secret12"));
    });
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w));
    EXPECT_EQ(shownKey.size(), 8);
    EXPECT_EQ(shownKey.toStdString(), emu_->lastRandomKey());
}

TEST_F(MainPassword, ACancelledPasswordGivesUpUntilConnectIsPressed) {
    TMainForm* w = connectLocked("secret12");
    answerDialog([] { QTest::keyClick(GetPasswdForm, Qt::Key_Escape); });
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(pumpEventsUntil([&] { return !w->ConnectBtn->isHidden(); }, 8000));
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Press 'Connect' and enter password"));
    EXPECT_EQ(gDevDaemon, nullptr);
    // The stopped daemon's last report does not wipe the request.
    pumpFor(700);
    EXPECT_EQ(w->StatusLL->text(), QStringLiteral("Press 'Connect' and enter password"));
    EXPECT_FALSE(w->ReconnectTM->isActive());
    EXPECT_EQ(gDevDaemon, nullptr);

    answerDialog([] { enter(QStringLiteral("secret12")); });
    QTest::mouseClick(w->ConnectBtn, Qt::LeftButton);
    EXPECT_TRUE(w->ConnectBtn->isHidden());
    ASSERT_TRUE(waitConnected(w));
}

TEST_F(MainConnection, EveryDaemonReportsToTheTwelveWindowsInOrder) {
    TMainForm* w = createConnectedWindow("");
    EXPECT_EQ(deviceDaemonWindows(),
              (std::vector<TForm*>{w, ConfigForm, CalibForm, DisplayForm, AutoIdleForm, AutoDriveForm, GetPasswdForm,
                                   DiagForm, DebugForm, PrecalibForm, WatchForm, GasInjConfigForm}));
    for (TForm* f : deviceDaemonWindows()) EXPECT_NE(f, nullptr);
}

TEST_F(MainConnection, OpeningTheInterfaceListRefillsIt) {
    offerPorts({"/dev/karsolin-a"});
    TMainForm* w = createConnectedWindow("/dev/karsolin-a");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    offerPorts({"/dev/karsolin-a", "/dev/karsolin-b"});
    QTest::mouseClick(w->EcuIFaceCB, Qt::LeftButton);
    EXPECT_EQ(w->EcuIFaceCB->count(), 3);
    EXPECT_EQ(w->EcuIFaceCB->currentData().toString(), QStringLiteral("/dev/karsolin-a"));
    w->EcuIFaceCB->hidePopup();
    // Choosing is what starts an attempt, not opening the list.
    EXPECT_FALSE(w->ReconnectTM->isActive());
    EXPECT_EQ(gDevDaemon, nullptr);
}

TEST_F(MainPassword, AFailedKeyRequestLeavesTheOpenDialogUsableAndItsAnswerUnlocks) {
    TMainForm* w = connectLocked("secret12");
    startup_test::ReportRecorder recorder;
    recorder.watch(w);
    auto passwordRequests = [&] { return recorder.receivers(WM_DEV_DAEMON, dcIdentified).size(); };
    int dialogs = 0;
    QString key;
    answerDialog([&] {
        ++dialogs;
        GetPasswdForm->ForgottenLLClick();
        QTest::keyClicks(GetPasswdForm->PasswdED, "secr");
        // The key request's reply is spoilt: the daemon asks the controller
        // again, which wants the password again.
        const std::size_t before = passwordRequests();
        emu_->injectCorruptCrc();
        QTest::mouseClick(GetPasswdForm->GenKeyBtn, Qt::LeftButton);
        ASSERT_TRUE(pumpEventsUntil([&] { return passwordRequests() > before; }, 8000));
        pumpFor(300);
        // The dialog is the same, still open and modal, with what it held.
        EXPECT_TRUE(GetPasswdForm->isVisible());
        EXPECT_TRUE(GetPasswdForm->isShowingModal());
        EXPECT_EQ(GetPasswdForm->height(), TGetPasswdForm::tallHeight);
        EXPECT_EQ(GetPasswdForm->PasswdED->text(), QStringLiteral("secr"));
        EXPECT_NE(gDevDaemon, nullptr);
        EXPECT_TRUE(w->ConnectBtn->isHidden());

        // It still works: a key, then the password.
        QTest::mouseClick(GetPasswdForm->GenKeyBtn, Qt::LeftButton);
        EXPECT_TRUE(pumpEventsUntil([&] { return !GetPasswdForm->RndPasswdED->text().isEmpty(); }, 8000));
        key = GetPasswdForm->RndPasswdED->text();
        QTest::keyClicks(GetPasswdForm->PasswdED, "et12");
        QTest::keyClick(GetPasswdForm->PasswdED, Qt::Key_Return);
    });
    w->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(waitConnected(w, 15000));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(emu_->isLocked());
    EXPECT_EQ(key.toStdString(), emu_->lastRandomKey());
    EXPECT_FALSE(GetPasswdForm->isVisible());
    EXPECT_TRUE(w->ConnectBtn->isHidden());
}
