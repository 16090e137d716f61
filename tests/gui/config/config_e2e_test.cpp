// The configuration window against an emulated controller over a
// pseudo-terminal, connected through the main window: what its choices put
// on the wire, and that connecting, reconnecting, showing it and changing
// the language put nothing there.

#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/core/App_vis_daemon.h"
#include "capture_file_builder.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "controller_emulator_tree_memory.h"
#include "device_daemon_on_port.h"
#include "emulator_tick_pump.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "gui/config/core/App_config_edits.h"
#include "gui/config/core/App_config_rail.h"
#include "gui/display/Gui_display.h"
#include "main_window_fixture.h"
#include "pty_peer.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_window_messages.h"

using namespace main_window_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A visualisation daemon that says the data are live; its thread never runs.
class LiveVisDaemon : public cVisDaemon {
public:
    ~LiveVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return true; }
};

// Counts the device daemon's identifications as the main window receives them.
class IdentifyingCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON && m->code == dcIdentifying) ++count;
        }
        return false;
    }
    int count = 0;
};

// A type-8 controller (every rail), variant 8, new hardware, in line.
void plainController(cDevTarvos& t) {
    *t.controller.id.value() = 0x88;
    *t.controller.hardwareVer.value() = 7;
    *t.config.engine.cylCount.value() = 4;
    *t.config.engine.displacement.value() = 1598;
    *t.config.injector.type.value() = 2;
    *t.config.engine.nozzleDiameter.value() = 118;
    *t.calib.autoCalib.tau.value() = 55;
    *t.config.pressSensor.sensorType.value() = 1;
}

class ConfigOnTheLine : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
        savedVis_ = gVisDaemon;
    }
    void TearDown() override {
        gVisDaemon = savedVis_;
        MainWindowFixture::TearDown();
    }

    cControllerEmulator* controller(eMaVersion version, unsigned firmware,
                                    const std::function<void(cDevTarvos&)>& extra = {}) {
        cControllerEmulator* e = startEmulator(version, firmware, [extra](cDevTarvos& t) {
            plainController(t);
            if (extra) extra(t);
        });
        e->setLiveTickMs(0);
        return e;
    }

    // The main window on the offered ports, the saved interface as given.
    void openWindow(const std::vector<std::string>& ports, const std::string& interface) {
        offerPorts(ports);
        gIniFile->writeString("Config", "EcuInterface", interface);
        window = createMainWindow();
        window->installEventFilter(&identifying_);
        window->formsCreated = true;
        window->show();
    }

    bool connected(const cControllerEmulator& e) {
        return pumpEventsUntil(
            [&] {
                return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden() &&
                       window->portName() == e.portName();
            },
            20000);
    }

    void connectTo(cControllerEmulator& e) {
        if (!window) openWindow({e.portName()}, e.portName());
        window->EcuIFaceCBChange(nullptr);
        ASSERT_TRUE(connected(e));
        settle(e);
    }

    // Lets the daemon finish what is pending and the emulator answer it.
    static void settle(cControllerEmulator& e, int quietMs = 400) {
        pumpEventsUntil([] { return false; }, quietMs);
        e.waitUntilIdle(5000);
        pumpEventsUntil([] { return false; }, 50);
    }

    static std::vector<sTransaction> writes(const cControllerEmulator& e) {
        std::vector<sTransaction> w;
        for (const sTransaction& t : transactionsOf(e)) {
            if (t.isWrite()) w.push_back(t);
        }
        return w;
    }
    static std::set<std::string> writtenPaths(const cControllerEmulator& e) {
        std::set<std::string> paths;
        for (const sTransaction& t : writes(e)) paths.insert(t.path());
        return paths;
    }

    // The emulated controller's memory, leaf by leaf (the nodes its firmware
    // has), in the protocol's byte order.
    static std::map<std::string, Bytes> memoryOf(cControllerEmulator& e) {
        std::vector<std::string> paths;
        e.withMemory([&](cEmulatedMemory& memory) {
            cElementList all;
            dynamic_cast<cTreeEmulatedMemory&>(memory).tree().getLeaves(all);
            for (const cElement* leaf : all) {
                if (leaf->isPresent()) paths.push_back(leaf->getPath());
            }
        });
        std::map<std::string, Bytes> leaves;
        for (const std::string& path : paths) leaves[path] = e.bytes(path);
        return leaves;
    }

    // Runs a scenario on a new connection. On a loaded machine a late reply
    // makes the daemon start over with a new identification: the traffic is
    // not the scenario's, and the controller may hold part of its edits. Such
    // a run is repeated on the controller as it was before the first one.
    template <class Scenario>
    void onUndisturbedConnection(cControllerEmulator& e, Scenario scenario) {
        const std::map<std::string, Bytes> pristine = memoryOf(e);
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0) {
                for (const auto& [path, bytes] : memoryOf(e)) {
                    if (pristine.at(path) != bytes) e.setBytes(path, pristine.at(path));
                }
            }
            connectTo(e);
            e.clearRequests();
            identifiedAt_ = identifying_.count;
            scenario();
            if (!disturbed()) return;
            stopAndDeleteDeviceDaemon();
        }
        ADD_FAILURE() << "the line was lost in every attempt";
    }

    // The daemon identified a controller again since the scenario began.
    bool disturbed() const { return identifying_.count != identifiedAt_; }

    // Within a scenario: returns once a write phase of the daemon begun now
    // has ended and the emulator has answered it, so that what the program
    // held has gone out; a lost line ends the wait too.
    void flushed(cControllerEmulator& e) {
        const int result = gDevDaemon->flushWrites(10000);
        if (disturbed()) return;
        ASSERT_EQ(result, errOk) << trafficDump(e);
        ASSERT_TRUE(e.waitUntilIdle(5000));
    }

    // Within a scenario: waits until done; a lost line ends the wait too,
    // since the scenario is then repeated.
    void waitOnLine(const cControllerEmulator& e, const std::function<bool()>& done) {
        if (!pumpEventsUntil([&] { return done() || disturbed(); }, 20000)) ADD_FAILURE() << trafficDump(e);
    }

    static void choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    TMainForm* window = nullptr;
    IdentifyingCounter identifying_;

private:
    cVisDaemon* savedVis_ = nullptr;
    int identifiedAt_ = 0;
};

struct sLine {
    eMaVersion version;
    unsigned firmware;
    const char* tauAddress;
};

class ConfigRailOnTheLine : public ConfigOnTheLine, public ::testing::WithParamInterface<sLine> {};

INSTANTIATE_TEST_SUITE_P(Controllers, ConfigRailOnTheLine,
                         ::testing::Values(sLine{eMaVersion::V1, 1220000, "2.5.15"},
                                           sLine{eMaVersion::V0, 1220000, "2.5.15"},
                                           sLine{eMaVersion::V0, 10599, "2.4.14"}),
                         [](const ::testing::TestParamInfo<sLine>& info) {
                             return std::string(info.param.version == eMaVersion::V0 ? "V0_" : "V1_") +
                                    std::to_string(info.param.firmware);
                         });

}  // namespace

TEST_P(ConfigRailOnTheLine, RailAndNozzleChoicesLeaveTheControllersBytesAsTheTableSays) {
    const sLine line = GetParam();
    cControllerEmulator* e = controller(line.version, line.firmware);
    const bool nozzleList = line.firmware >= 1101332;
    // Matrix with 2.1 where the nozzle can be chosen; below, the stored 1.8 stays.
    const int nozzle = nozzleList ? 21 : 18;
    onUndisturbedConnection(*e, [&] {
        ConfigForm->Show();
        choose(ConfigForm->RailTypeCB, QStringLiteral("Matrix"));
        if (nozzleList) choose(ConfigForm->InjRevCB, QStringLiteral("2.1"));
        waitOnLine(*e, [&] {
            return e->get("config.injector.type") == 0 && e->get("config.engine.nozzleDiameter") == 100 + nozzle &&
                   e->get("calib.autoCalib.tau") == 0;
        });
        settle(*e);
    });

    const auto lastWriteTo = [&](const char* path) {
        const std::vector<sTransaction> w = writesTo(*e, path);
        return w.empty() ? std::string("none") : w.back().address;
    };
    EXPECT_EQ(lastWriteTo("config.injector.type"), "1.8.1") << trafficDump(*e);
    EXPECT_EQ(lastWriteTo("config.engine.nozzleDiameter"), "1.1.4");
    EXPECT_EQ(lastWriteTo("calib.autoCalib.tau"), line.tauAddress);
    EXPECT_EQ(e->bytes("calib.autoCalib.tau"), (Bytes{0, 0}));
    if (line.firmware >= 1100043) {
        EXPECT_EQ(lastWriteTo("config.injector.injCharacteristic"), "1.8.12");
        const tInjectorCharacteristic expected = injectorCharacteristic(0, nozzle);
        Bytes bytes;
        for (short point : expected) {
            const auto u = static_cast<std::uint16_t>(point);
            const std::uint8_t hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
            if (line.version == eMaVersion::V1) {
                bytes.insert(bytes.end(), {hi, lo});
            } else {
                bytes.insert(bytes.end(), {lo, hi});
            }
        }
        EXPECT_EQ(e->bytes("config.injector.injCharacteristic"), bytes);
        EXPECT_EQ(e->getAll("config.injector.injCharacteristic"),
                  std::vector<long long>(expected.begin(), expected.end()));
    } else {
        EXPECT_FALSE(e->has("config.injector.injCharacteristic"));
    }
}

namespace {

class ConfigEngineOnTheLine : public ConfigOnTheLine, public ::testing::WithParamInterface<eMaVersion> {};

INSTANTIATE_TEST_SUITE_P(ByteOrders, ConfigEngineOnTheLine, ::testing::Values(eMaVersion::V1, eMaVersion::V0),
                         [](const ::testing::TestParamInfo<eMaVersion>& info) {
                             return std::string(info.param == eMaVersion::V0 ? "V0" : "V1");
                         });

}  // namespace

TEST_P(ConfigEngineOnTheLine, EachEngineAndSensorChoiceWritesExactlyItsNodes) {
    cControllerEmulator* e = controller(GetParam(), 1220000, [](cDevTarvos& t) {
        *t.config.lambdaSensor.type.value() = 0;
        *t.config.rpmSensor.coilCount.value() = 0;
        *t.config.engine.injType.value() = 0;
        *t.config.engine.engineType.value() = 0x40;
        *t.config.engine.pdMax.value() = 1000;
        *t.config.tempSensor.railSensorType.value() = 0;
        *t.config.tempSensor.reducerSensorType.value() = 0;
        *t.config.engine.pgNom.value() = 100;
        *t.calib.changeOver.pressOff.value() = 30;
    });
    const std::map<std::string, Bytes> before = memoryOf(*e);
    onUndisturbedConnection(*e, [&] {
        ConfigForm->Show();
        TConfigForm& f = *ConfigForm;
        ASSERT_FALSE(f.TurbochargedCK->isChecked());
        choose(f.LambdaTypeCB, QStringLiteral("wide-band"));
        choose(f.CylCountCB, QStringLiteral("6 (123*567*)"));
        choose(f.CoilCountCB, QStringLiteral("2"));
        choose(f.InjTypeCB, QStringLiteral("Simultaneous"));
        f.DisplacementED->selectAll();
        QTest::keyClicks(f.DisplacementED, QStringLiteral("1998"));
        QTest::keyClick(f.DisplacementED, Qt::Key_Return);
        f.TurbochargedCK->click();
        f.InvertedPolarityCK->click();
        choose(f.RailTempSensorTypeCB, QStringLiteral("Thermistor 4K7"));
        choose(f.ReducerTempSensorTypeCB, QStringLiteral("Thermistor 4K7"));
        f.ReducerPressCB->setCurrentIndex(6);   // 1.05 bar
        Q_EMIT f.ReducerPressCB->activated(6);
        choose(f.PressSensorTypeCB, QStringLiteral("to atmosphere"));
        waitOnLine(*e, [&] { return e->get("calib.changeOver.pressOff") == 5; });
        settle(*e);
    });

    const std::set<std::string> edited = {
        "config.lambdaSensor.type",  "config.engine.cylCount", "config.rpmSensor.coilCount",
        "config.engine.injType",     "config.engine.displacement", "config.engine.engineType",
        "config.engine.pdMax",       "config.tempSensor.railSensorType", "config.tempSensor.reducerSensorType",
        "config.engine.pgNom",       "config.pressSensor.sensorType", "calib.changeOver.pressOff"};
    // Exactly these changed in the controller's memory.
    std::set<std::string> changed;
    for (const auto& [path, bytes] : memoryOf(*e)) {
        if (before.at(path) != bytes) changed.insert(path);
    }
    EXPECT_EQ(changed, edited);
    // Every write names one of them, or a branch the daemon wrote in one frame.
    for (const std::string& written : writtenPaths(*e)) {
        EXPECT_TRUE(std::any_of(edited.begin(), edited.end(),
                                [&](const std::string& leaf) {
                                    return leaf == written || leaf.rfind(written + ".", 0) == 0;
                                }))
            << written << "\n" << trafficDump(*e);
    }
    const std::pair<const char*, long long> values[] = {
        {"config.lambdaSensor.type", 5},           {"config.engine.cylCount", 6},
        {"config.rpmSensor.coilCount", 2},         {"config.engine.injType", 2},
        {"config.engine.displacement", 1998},      {"config.engine.engineType", 0x43},
        {"config.engine.pdMax", 1500},             {"config.tempSensor.railSensorType", 1},
        {"config.tempSensor.reducerSensorType", 1}, {"config.engine.pgNom", 105},
        {"config.pressSensor.sensorType", 2},      {"calib.changeOver.pressOff", 5},
    };
    for (const auto& [path, value] : values) EXPECT_EQ(e->get(path), value) << path;
    // 1998 = 0x07CE in the protocol's byte order.
    EXPECT_EQ(e->bytes("config.engine.displacement"),
              GetParam() == eMaVersion::V1 ? (Bytes{0x07, 0xCE}) : (Bytes{0xCE, 0x07}));
}

TEST_F(ConfigOnTheLine, CngWritesTheFuelTypeAndTheRailNodes) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000);
    onUndisturbedConnection(*e, [&] {
        ConfigForm->Show();
        choose(ConfigForm->FuelTypeCB, QStringLiteral("CNG"));
        waitOnLine(*e, [&] { return writtenPaths(*e).size() >= 5; });
        settle(*e);
    });
    EXPECT_EQ(writtenPaths(*e), (std::set<std::string>{"config.injector.fuelType", "config.injector.type",
                                                        "config.engine.nozzleDiameter", "calib.autoCalib.tau",
                                                        "config.injector.injCharacteristic"}))
        << trafficDump(*e);
    EXPECT_EQ(writesTo(*e, "config.injector.fuelType").front().address, "1.8.11");
    EXPECT_EQ(e->get("config.injector.fuelType"), 1);
    EXPECT_EQ(e->get("config.injector.type"), 2);
    EXPECT_EQ(e->get("config.engine.nozzleDiameter"), 118);
    EXPECT_EQ(e->get("calib.autoCalib.tau"), 0);
}

TEST_F(ConfigOnTheLine, ConnectingShowingAndChangingTheLanguageWriteNothing) {
    makeCatalogue("de", {{"language-name", "Deutsch"}, {"No nozzle", "Keine Duese"}});
    // Keihin on a controller below 1200000, whose rail list lacks it.
    cControllerEmulator* e = controller(eMaVersion::V1, 1101341, [](cDevTarvos& t) {
        *t.controller.id.value() = 0x08;
        *t.config.injector.type.value() = 4;
        *t.config.engine.nozzleDiameter.value() = 100;
        *t.config.engine.engineType.value() = 0x01;
        *t.config.engine.pdMax.value() = 1000;
    });
    openWindow({e->portName()}, e->portName());
    ConfigForm->Show();
    window->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(connected(*e));
    EXPECT_EQ(ConfigForm->RailTypeCB->currentIndex(), -1);
    EXPECT_TRUE(ConfigForm->TurbochargedCK->isChecked());
    pumpEventsUntil([] { return false; }, 3000);

    ConfigForm->Close();
    ConfigForm->Show();
    window->LangCB->setCurrentIndex(window->LangCB->findText(QStringLiteral("Deutsch")));
    window->LangCBChange(window->LangCB);
    EXPECT_EQ(ConfigForm->InjRevCB->itemText(0), QStringLiteral("Keine Duese"));
    settle(*e, 1000);

    EXPECT_TRUE(writes(*e).empty()) << trafficDump(*e);
    EXPECT_EQ(e->get("config.injector.type"), 4);
    EXPECT_EQ(e->get("config.engine.pdMax"), 1000);
}

TEST_F(ConfigOnTheLine, ATurboControllerAfterANonTurboOneGetsNoPressureWrite) {
    cControllerEmulator* plain = controller(eMaVersion::V1, 1220000);
    cControllerEmulator* turbo = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.config.engine.engineType.value() = 0x01;
        *t.config.engine.pdMax.value() = 1000;
    });
    openWindow({plain->portName(), turbo->portName()}, "Auto");
    window->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(connected(*plain));
    ConfigForm->Show();
    ASSERT_FALSE(ConfigForm->TurbochargedCK->isChecked());

    plain->closeLine();
    ASSERT_TRUE(connected(*turbo));
    settle(*turbo, 1000);
    EXPECT_TRUE(ConfigForm->TurbochargedCK->isChecked());
    EXPECT_TRUE(writesTo(*turbo, "config.engine.pdMax").empty()) << trafficDump(*turbo);
    EXPECT_TRUE(writes(*turbo).empty()) << trafficDump(*turbo);
    EXPECT_EQ(turbo->get("config.engine.pdMax"), 1000);
}

TEST_F(ConfigOnTheLine, TheSameRpmSignalLevelSendsNothing) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) { *t.config.rpmSensor.type.value() = 1; });
    onUndisturbedConnection(*e, [&] {
        ConfigForm->Show();
        choose(ConfigForm->RpmSignalTypeCB, QStringLiteral("weak"));
        settle(*e);
        EXPECT_TRUE(writes(*e).empty()) << trafficDump(*e);
        choose(ConfigForm->RpmSignalTypeCB, QStringLiteral("standard"));
        waitOnLine(*e, [&] { return e->get("config.rpmSensor.type") == 0; });
        settle(*e);
    });
    EXPECT_EQ(writtenPaths(*e), std::set<std::string>{"config.rpmSensor.type"}) << trafficDump(*e);
}

TEST_F(ConfigOnTheLine, AnEditMadeOfflineNeverReachesTheController) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000);
    openWindow({e->portName()}, e->portName());
    // No connection yet: the window edits the offline tree.
    window->ReconnectTM->stop();
    ConfigForm->Show();
    choose(ConfigForm->LambdaTypeCB, QStringLiteral("wide-band"));
    choose(ConfigForm->RailTypeCB, QStringLiteral("Magic"));
    ConfigForm->TurbochargedCK->click();
    ASSERT_EQ(*gDevice->config.lambdaSensor.type.value(), 5);
    // Said at once: no controller gets it, and the next one read replaces it.
    EXPECT_TRUE(ConfigForm->WriteOutcomeLL->text().contains(
        QStringLiteral("\"Lambda probe type\" wide-band was not written: no controller is connected, and the "
                       "controller read next replaces it with its own value.")))
        << ConfigForm->WriteOutcomeLL->text().toStdString();

    window->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(connected(*e));
    settle(*e, 1000);
    EXPECT_TRUE(writes(*e).empty()) << trafficDump(*e);
    EXPECT_EQ(e->get("config.lambdaSensor.type"), 0);
    EXPECT_EQ(e->get("config.injector.type"), 2);
    // The window shows the controller's own values again.
    EXPECT_EQ(ConfigForm->LambdaTypeCB->currentIndex(), 0);
    EXPECT_EQ(ConfigForm->RailTypeCB->currentText(), QStringLiteral("Selwick"));
    EXPECT_FALSE(ConfigForm->TurbochargedCK->isChecked());
    // And the line agrees: nothing claims the program still has the edits.
    const QString line = ConfigForm->WriteOutcomeLL->text();
    EXPECT_TRUE(line.contains(QStringLiteral("\"Lambda probe type\" wide-band was not written: it was made while no "
                                             "controller was connected, and the controller read since keeps its own "
                                             "value.")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("read next"))) << line.toStdString();
}

TEST_F(ConfigOnTheLine, ThePreviewFollowsAScriptedRpm) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000);
    connectTo(*e);
    LiveVisDaemon vis;
    gVisDaemon = &vis;
    ConfigForm->Show();
    e->setScript("display.rpm", scriptFunction([](long long t) { return 700 + 300 * t; }));

    cRpmPreview expected;
    std::vector<std::pair<QString, QString>> shown;
    cEmulatorTickPump pump(*e, *gDevice);
    pump.setAfterTick([&] {
        gDevice->lock();
        const unsigned rpm = *gDevice->display.rpm.value();
        gDevice->unlock();
        ASSERT_TRUE(postWindowMessage(ConfigForm->Handle(), {WM_VIS_DAEMON, dcLiveData, 0, 0}));
        QCoreApplication::processEvents();
        shown.push_back({ConfigForm->PreviewRpmLL->text(), QString::number(expected.add(int(rpm)))});
    });
    ASSERT_TRUE(pump.run(6));
    gVisDaemon = nullptr;
    ASSERT_EQ(shown.size(), 6u);
    for (const auto& [text, mean] : shown) EXPECT_EQ(text, mean.rightJustified(3, QLatin1Char('0')));
    // The samples changed from tick to tick.
    EXPECT_NE(shown[3].first, shown[5].first);
}

// An edit the controller refuses or never gets: the window names it with its
// value and shows the controller's value again; a later edit is written as
// usual.
namespace {

struct sUnwrittenEdit {
    const char* name;
    std::function<void(cControllerEmulator&)> fault;
    const char* line;
    // Sent once (refused, or lost on the line), never again by itself.
    std::size_t displacementWrites;
};

class ConfigEditNotWritten : public ConfigOnTheLine, public ::testing::WithParamInterface<sUnwrittenEdit> {};

INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigEditNotWritten,
    ::testing::Values(
        sUnwrittenEdit{"Refused",
                       [](cControllerEmulator& c) { controllerReactions(c).refuseWritesTo("config.engine.displacement"); },
                       "The controller refused \"Displacement [cm3]\" 1800: it keeps its own value.", 1},
        // The write goes out and nothing comes back: the program cannot tell
        // whether the controller took it before the line went.
        sUnwrittenEdit{"LineLost", [](cControllerEmulator& c) { c.injectDrop(12, true); },
                       "It is not known whether \"Displacement [cm3]\" 1800 was written: the connection was lost before "
                       "the controller answered.",
                       1}),
    [](const ::testing::TestParamInfo<sUnwrittenEdit>& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(ConfigEditNotWritten, IsNamedWithItsValueAndTheFieldShowsTheControllersValue) {
    const sUnwrittenEdit c = GetParam();
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000);
    connectTo(*e);
    ConfigForm->Show();
    e->clearRequests();
    c.fault(*e);
    TConfigForm& f = *ConfigForm;
    f.DisplacementED->setFocus();
    f.DisplacementED->selectAll();
    QTest::keyClicks(f.DisplacementED, QStringLiteral("1800"));
    QTest::keyClick(f.DisplacementED, Qt::Key_Return);
    ASSERT_TRUE(pumpEventsUntil([&] { return !f.WriteOutcomeLL->text().isEmpty(); }, 20000)) << trafficDump(*e);
    EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(), c.line);
    EXPECT_EQ(f.DisplacementED->text().toStdString(), "1598");
    EXPECT_EQ(e->get("config.engine.displacement"), 1598);

    // Another edit is written as usual once the controller is read again
    // (after the drop is over), and the line keeps what was not.
    ASSERT_TRUE(pumpEventsUntil([&] { return e->pendingFaults() == 0; }, 20000));
    ASSERT_TRUE(connected(*e));
    choose(f.CylCountCB, QStringLiteral("6 (123*567*)"));
    ASSERT_TRUE(pumpEventsUntil([&] { return e->get("config.engine.cylCount") == 6; }, 20000))
        << f.WriteOutcomeLL->text().toStdString() << "\n" << trafficDump(*e);
    EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(), c.line);
    EXPECT_EQ(writesTo(*e, "config.engine.displacement").size(), c.displacementWrites) << trafficDump(*e);
}

// A refused edit and another made with it travel in one write phase: the
// other one is written, the refused one named, nothing else lost.
TEST_F(ConfigOnTheLine, ARefusalInAPhaseLosesNoOtherEdit) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.config.engine.engineType.value() = 0x00;
        *t.config.engine.pdMax.value() = 1000;
    });
    const long long pdMaxBefore = 1000;
    onUndisturbedConnection(*e, [&] {
        controllerReactions(*e).refuseWritesTo("config.engine.engineType");
        ConfigForm->Show();
        ConfigForm->WriteOutcomeLL->clear();
        // Both edits under one hold of the lock is what a fast user gets at
        // worst: they reach the daemon in one phase.
        gDevice->lock();
        ConfigForm->TurbochargedCK->click();
        choose(ConfigForm->CylCountCB, QStringLiteral("5"));
        gDevice->unlockAndNotify();
        waitOnLine(*e, [&] { return !ConfigForm->WriteOutcomeLL->text().isEmpty() && e->get("config.engine.cylCount") == 5; });
        settle(*e);
    });
    EXPECT_EQ(e->get("config.engine.cylCount"), 5);
    EXPECT_EQ(e->get("config.engine.engineType"), 0);
    // The pressure limit Turbocharged sets with it is not left behind.
    EXPECT_EQ(e->get("config.engine.pdMax"), pdMaxBefore) << trafficDump(*e);
    EXPECT_FALSE(ConfigForm->TurbochargedCK->isChecked());
    EXPECT_EQ(ConfigForm->WriteOutcomeLL->text().toStdString(),
              "The controller refused \"Turbocharged\" on as a whole: it keeps its own values.");
}

// A sensor type presets the LED thresholds in further holds of the lock:
// still one edit, so when the controller refuses the type, the thresholds
// it took go back too, and the line says the edit was refused whole.
TEST_F(ConfigOnTheLine, ASensorTypeTheControllerRefusesTakesItsPresetThresholdsBackWithIt) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.config.gasLevelSensor.type.value() = 2;   // Hallotron
        const unsigned char kept[5] = {9, 8, 7, 6, 5};
        std::copy(std::begin(kept), std::end(kept), t.config.gasLevelSensor.customMap.value());
    });
    onUndisturbedConnection(*e, [&] {
        controllerReactions(*e).refuseWritesTo("config.gasLevelSensor.type");
        ConfigForm->Show();
        ConfigForm->WriteOutcomeLL->clear();
        choose(ConfigForm->GasLevelSensorTypeCB, QStringLiteral("11 segments"));
        waitOnLine(*e, [&] { return !ConfigForm->WriteOutcomeLL->text().isEmpty(); });
        // A write phase begun after the refusal has ended: whatever the
        // program still held of the edit would have gone out in it.
        flushed(*e);
    });
    EXPECT_EQ(e->get("config.gasLevelSensor.type"), 2);
    EXPECT_EQ(e->getAll("config.gasLevelSensor.customMap"), (std::vector<long long>{9, 8, 7, 6, 5})) << trafficDump(*e);
    EXPECT_EQ(ConfigForm->WriteOutcomeLL->text().toStdString(),
              "The controller refused \"Gas level sensor\" 11 segments as a whole: it keeps its own values.");
    EXPECT_EQ(ConfigForm->GasLevelSensorTypeCB->currentText(), QStringLiteral("Hallotron"));
    EXPECT_EQ(ConfigForm->seLed0->text(), QStringLiteral("9"));
}

// The same edit's later hold of the lock, made after the controller refused
// its first: taken back at once, so nothing of it reaches the controller.
TEST_F(ConfigOnTheLine, AHoldOfAnEditAfterItsRefusalNeverGoesOut) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.config.gasLevelSensor.type.value() = 2;
        *t.config.gasLevelSensor.customMap.value() = 9;
    });
    const int asker = 0;
    onUndisturbedConnection(*e, [&] {
        gWriteLedger->takeSettled(&asker);   // an attempt before
        controllerReactions(*e).refuseWritesTo("config.gasLevelSensor.type");
        cElement& type = gDevice->config.gasLevelSensor.type;
        const cAskedEdit edit(&asker, "Gas level sensor", "11 segments");
        storeValue(*gDevice, gDevice->config.gasLevelSensor.type, static_cast<unsigned char>(1));
        waitOnLine(*e, [&] { return gWriteLedger->refusalAskedBy(&type) == &asker; });
        ASSERT_EQ(gDevice->lock(), errOk);
        cAskedLeaves second(*gDevice);
        *gDevice->config.gasLevelSensor.customMap.value() = 117;
        gDevice->config.gasLevelSensor.customMap.setWriteRequest(1);
        second.ask();
        gDevice->unlockAndNotify();
        flushed(*e);
    });
    EXPECT_TRUE(writesTo(*e, "config.gasLevelSensor.customMap").empty()) << trafficDump(*e);
    EXPECT_EQ(*gDevice->config.gasLevelSensor.customMap.value(), 9);
    const std::vector<sAskedWrite> settled = gWriteLedger->takeSettled(&asker);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, eAskedOutcome::refused);
}

// The user stops the connection while the answer to a written displacement
// is awaited, by choosing another port (where nothing answers) or by starting
// a replay: the controller took it, so the line says at once that it is not
// known whether it was written, never that it was not, although the daemon
// that knew is gone.
TEST_F(ConfigOnTheLine, AWriteTakenAsTheConnectionIsStoppedIsSaidNotKnown) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000);
    cPtyPeer silent;
    ASSERT_TRUE(silent.valid());
    TempCaptureFile recording;
    sCaptureSample sample;
    sample.rpm = 800;
    ASSERT_TRUE(CaptureFileBuilder().header().record(sample).writeTo(recording.path()));
    openWindow({e->portName(), silent.path()}, e->portName());
    const auto choosePort = [this](const std::string& port) {
        window->EcuIFaceCB->setCurrentIndex(window->EcuIFaceCB->findData(QString::fromStdString(port)));
        window->EcuIFaceCBChange(window->EcuIFaceCB);
    };
    const struct {
        const char* name;
        const char* typed;
        std::function<void()> stop;
    } ways[] = {
        {"another port chosen", "1850", [&] { choosePort(silent.path()); }},
        {"a replay started", "1860",
         [&] { Q_EMIT DisplayForm->VrNavigator1old->buttonClick(cNavigator::btPlay); }},
    };
    const FileDialogHook previousDialogs = setFileDialogHook(
        [&](const sFileDialogRequest&) -> std::optional<QString> { return QString::fromStdString(recording.path()); });
    TConfigForm& f = *ConfigForm;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        choosePort(e->portName());
        ASSERT_TRUE(connected(*e));
        settle(*e);
        f.Show();
        f.WriteOutcomeLL->clear();
        // The controller takes the write and its answer never comes.
        e->injectSilence(1, true, "config.engine.displacement");
        const auto taken = std::make_shared<std::atomic<bool>>(false);
        const int hook = e->addHook({.afterWrite = [taken](cControllerModel&, const sNodeAccess& a) {
            if (a.covers("config.engine.displacement")) *taken = true;
        }});
        f.DisplacementED->setFocus(Qt::MouseFocusReason);
        f.DisplacementED->selectAll();
        QTest::keyClicks(f.DisplacementED, QString::fromLatin1(way.typed));
        QTest::keyClick(f.DisplacementED, Qt::Key_Return);
        // The event loop runs meanwhile, and the thread sleeps between looks: a
        // spin here would keep a core from the emulator and the daemon.
        ASSERT_TRUE(pumpEventsUntil([&] { return taken->load(); }, 10000)) << trafficDump(*e);
        way.stop();

        ASSERT_TRUE(pumpEventsUntil([&] { return !f.WriteOutcomeLL->text().isEmpty(); }, 10000));
        EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(),
                  "It is not known whether \"Displacement [cm3]\" " + std::string(way.typed) +
                      " was written: the connection was lost before the controller answered.");
        EXPECT_EQ(e->get("config.engine.displacement"), std::stoi(way.typed));
        e->removeHook(hook);
    }
    EXPECT_EQ(DisplayForm->captureState, TDisplayForm::csReplaying);
    // The replay writes into the live tree until it stops.
    stopVisDaemon();
    setFileDialogHook(previousDialogs);
}

// Between two connections the tree has no firmware and the program searches:
// an edit then is said at once to give way to the controller read next, and
// that controller keeps its own value, as the line then says.
TEST_F(ConfigOnTheLine, AnEditWhileTheProgramSearchesIsSaidToGiveWayToTheNextController) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) { *t.config.engine.pgNom.value() = 100; });
    e->linkPortName((root / "controller").string());
    openWindow({(root / "controller").string()}, (root / "controller").string());
    window->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 20000));
    ConfigForm->Show();
    e->closeLine();
    // A node of the later firmwares: absent while the tree has none.
    ASSERT_TRUE(pumpEventsUntil([] { return !gDevice->config.engine.pgNom.isPresent(); }, 20000));
    TConfigForm& f = *ConfigForm;
    const int kept = f.ReducerPressCB->currentIndex();
    const int other = kept == 6 ? 7 : 6;
    f.ReducerPressCB->setCurrentIndex(other);
    Q_EMIT f.ReducerPressCB->activated(other);
    EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(),
              "\"Reducer pressure\" " + f.ReducerPressCB->itemText(other).toStdString() +
                  " was not written: no controller is connected, and the controller read next replaces it with its "
                  "own value.");

    ASSERT_EQ(f.ReducerPressCB->currentIndex(), other);

    ASSERT_EQ(e->reopenLine(), 0);
    ASSERT_TRUE(connected(*e));
    // The window has taken the values read, and a write phase of the daemon
    // has ended after it: whatever the program kept would have gone out.
    EXPECT_TRUE(pumpEventsUntil([&] { return f.ReducerPressCB->currentIndex() == kept; }, 20000));
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*e);
    ASSERT_TRUE(e->waitUntilIdle(5000));
    EXPECT_EQ(e->get("config.engine.pgNom"), 100);
    EXPECT_TRUE(writesTo(*e, "config.engine.pgNom").empty()) << trafficDump(*e);
    EXPECT_EQ(f.ReducerPressCB->currentIndex(), kept);
    EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(),
              "\"Reducer pressure\" " + f.ReducerPressCB->itemText(other).toStdString() +
                  " was not written: it was made while no controller was connected, and the controller read since "
                  "keeps its own value.");
}

// An outcome that comes while the user types into a field leaves the field
// alone: its text, cursor and selection stay, and Enter then writes what was
// typed. So also when the keyboard went to another window meanwhile and
// came back; the setting that was refused shows the controller's value.
TEST_F(ConfigOnTheLine, ADisplacementBeingTypedOutlivesAnotherSettingsRefusal) {
    cControllerEmulator* e = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.config.lambdaSensor.type.value() = 0;
    });
    connectTo(*e);
    controllerReactions(*e).refuseWritesTo("config.lambdaSensor.type");
    TConfigForm& f = *ConfigForm;
    f.Show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    const struct {
        const char* name;
        bool toAnotherWindow;
        const char* typed;
        const char* refused;
    } cases[] = {
        {"in the window", false, "1700", "wide-band"},
        {"while another window had the keyboard", true, "1750", "0 - 5V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t displacementWrites = writesTo(*e, "config.engine.displacement").size();
        f.DisplacementED->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(pumpEventsUntil([&] { return f.DisplacementED->hasFocus(); }, 2000));
        f.DisplacementED->selectAll();
        QTest::keyClicks(f.DisplacementED, QString::fromLatin1(c.typed));
        f.DisplacementED->setSelection(1, 2);
        QWidget other;
        if (c.toAnotherWindow) {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        // Another setting's refusal: the window shows the controller's values again.
        choose(f.LambdaTypeCB, QString::fromLatin1(c.refused));
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return f.WriteOutcomeLL->text().contains(QString::fromLatin1(c.refused)); }, 20000))
            << trafficDump(*e);
        EXPECT_EQ(f.LambdaTypeCB->currentIndex(), 0);
        if (c.toAnotherWindow) {
            other.hide();
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            ASSERT_TRUE(pumpEventsUntil([&] { return f.DisplacementED->hasFocus(); }, 2000));
        }
        EXPECT_EQ(f.DisplacementED->text().toStdString(), c.typed);
        EXPECT_EQ(f.DisplacementED->selectedText().toStdString(), std::string(c.typed).substr(1, 2));
        EXPECT_EQ(writesTo(*e, "config.engine.displacement").size(), displacementWrites) << trafficDump(*e);

        QTest::keyClick(f.DisplacementED, Qt::Key_Return);
        ASSERT_TRUE(pumpEventsUntil([&] { return e->get("config.engine.displacement") == std::stoi(c.typed); }, 20000))
            << trafficDump(*e);
        EXPECT_EQ(f.DisplacementED->text().toStdString(), c.typed);
    }
}

// A displacement typed and not committed when a controller is read: another
// one (another serial number) drops it, the field shows that controller's
// value, the line says it was not written, and leaving the field writes
// nothing to the new controller, nor to the old one. The same controller,
// read again after its line came back, keeps it, and leaving the field
// writes it there.
struct sTypedAcrossControllers {
    const char* name;
    bool sameController;
};

class ConfigTypedAcrossControllers : public ConfigOnTheLine,
                                     public ::testing::WithParamInterface<sTypedAcrossControllers> {};

INSTANTIATE_TEST_SUITE_P(Reads, ConfigTypedAcrossControllers,
                         ::testing::Values(sTypedAcrossControllers{"AnotherController", false},
                                           sTypedAcrossControllers{"TheSameControllerAgain", true}),
                         [](const ::testing::TestParamInfo<sTypedAcrossControllers>& info) { return info.param.name; });

TEST_P(ConfigTypedAcrossControllers, ATypedDisplacementReachesOnlyTheControllerItWasTypedFor) {
    const bool same = GetParam().sameController;
    cControllerEmulator* first = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) { *t.controller.serialNo.value() = 1001; });
    cControllerEmulator* next = controller(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
        *t.controller.serialNo.value() = 1002;
        *t.config.engine.displacement.value() = 1390;
    });
    const std::string link = (root / "controller").string();
    if (same) {
        ASSERT_EQ(first->linkPortName(link), 0);
        openWindow({link}, link);
    } else {
        openWindow({first->portName(), next->portName()}, "Auto");
    }
    window->EcuIFaceCBChange(nullptr);
    ASSERT_TRUE(connected(*first));
    TConfigForm& f = *ConfigForm;
    f.Show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.DisplacementED->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(pumpEventsUntil([&] { return f.DisplacementED->hasFocus(); }, 2000));
    f.DisplacementED->selectAll();
    QTest::keyClicks(f.DisplacementED, QStringLiteral("1850"));

    first->closeLine();
    cControllerEmulator& read = same ? *first : *next;
    if (same) {
        // The program has lost the line before it comes back.
        ASSERT_TRUE(pumpEventsUntil([] { return !(gDevDaemon && gDevDaemon->isReady()); }, 20000));
        ASSERT_EQ(first->reopenLine(), 0);
    }
    ASSERT_TRUE(connected(read));
    if (same) {
        EXPECT_EQ(f.DisplacementED->text(), QStringLiteral("1850"));
        EXPECT_TRUE(f.WriteOutcomeLL->text().isEmpty()) << f.WriteOutcomeLL->text().toStdString();
    } else {
        ASSERT_TRUE(pumpEventsUntil([&] { return !f.WriteOutcomeLL->text().isEmpty(); }, 20000));
        EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(),
                  "\"Displacement [cm3]\" 1850 was not written: it was typed for another controller, and the field "
                  "shows the value of the controller read since.");
        EXPECT_EQ(f.DisplacementED->text(), QStringLiteral("1390"));
    }
    // Left as the user leaves it (its commit runs from the event loop), and
    // everything the program held written out.
    QTest::keyClick(f.DisplacementED, Qt::Key_Tab);
    ASSERT_TRUE(pumpEventsUntil([&] { return !f.DisplacementED->hasFocus(); }, 2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(read);
    ASSERT_TRUE(read.waitUntilIdle(5000));
    if (same) {
        EXPECT_EQ(first->get("config.engine.displacement"), 1850) << trafficDump(*first);
        EXPECT_EQ(f.DisplacementED->text(), QStringLiteral("1850"));
    } else {
        EXPECT_EQ(next->get("config.engine.displacement"), 1390);
        EXPECT_TRUE(writesTo(*next, "config.engine.displacement").empty()) << trafficDump(*next);
        EXPECT_EQ(first->get("config.engine.displacement"), 1598);
        EXPECT_TRUE(writesTo(*first, "config.engine.displacement").empty()) << trafficDump(*first);
        EXPECT_EQ(f.DisplacementED->text(), QStringLiteral("1390"));
    }
}
