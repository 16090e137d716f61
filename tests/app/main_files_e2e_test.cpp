// Vehicle data files, the passport and the settings commands against an
// emulated controller over a pseudo-terminal: what each puts on the wire.

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/Gui_choose_file.h"
#include "app/Gui_main_files.h"
#include "app/Gui_passwd_progress.h"
#include "app/common/Gui_passwd_set.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "controller_emulator_tree_memory.h"
#include "device_daemon_on_port.h"
#include "files/Blowfish.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"
#include "gui/config/core/App_config_rail.h"
#include "main_window_fixture.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_window_messages.h"
#include "pty_peer.h"

using namespace main_window_test;

namespace {

constexpr unsigned char kWrite = 0x10;
constexpr unsigned char kRead = 0x12;

const QString damagedText = QStringLiteral("Incorrect format or file\nis damaged.");

// One request on the line: its kind, the path of the node it names, a
// write's bytes.
struct sFrame {
    unsigned char kind;
    std::string path;
    std::vector<unsigned char> data;
};

// A controller with values that tell its nodes apart and none that a load
// would normalise (no zero times, hardware that passes the smooth
// change-over test).
void fillController(cDevTarvos& t) {
    *t.controller.id.value() = 0x48;
    *t.controller.hardwareVer.value() = 7;
    *t.config.engine.cylCount.value() = 6;
    *t.config.engine.displacement.value() = 1998;
    *t.config.engine.nozzleDiameter.value() = 120;
    *t.config.injector.type.value() = 2;
    *t.calib.changeOver.railTempOn.value() = -15;
    *t.calib.changeOver.maxGasInjTime.value() = 25000;
    *t.calib.changeOver.overlappingPhaseTime.value() = 300;
    *t.calib.changeOver.overlappingTime.value() = 40;
    *t.calib.autoCalib.tau.value() = 0;
    *t.calib.autoCalib.k.value() = 1234;
    *t.calib.autoCalib.bMax.value() = 14000;
    *t.config.gasLevelSensor.liters.value() = 60;
    *t.config.gasLevelSensor.fuelTank.value() = 1;
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) {
            t.calib.userMap.value()[r][c] = static_cast<unsigned char>(90 + r + c);
            t.calib.coeffs.value()[r][c] = static_cast<unsigned short>(1000 + r * 6 + c);
        }
    }
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 11; ++c) t.calib.psiMap.value()[r][c] = static_cast<unsigned short>(1000 + r + c);
    const char make[] = "Skoda";
    std::memcpy(t.passport.make.value(), make, 5);
    *t.passport.mileage.value() = 120;
    const unsigned char date[4] = {0x00, 0x00, 0x98, 0x49};
    std::memcpy(t.passport.initDate.value(), date, 4);
}

// Counts the device daemon's identifications as the main window receives them.
class cIdentifyingCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON && m->code == dcIdentifying) ++count;
        }
        return false;
    }
    int count = 0;
};

class VehicleOnTheLine : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        data = root / "data";
        fs::create_directories(data);
        gIniFile->writeString("Config", "DataDir", data.string());
        createWorkspaceWindows();
        ChooseFileForm = new TChooseFileForm;
        SetPasswdForm = new TSetPasswdForm;
        SetPasswdProgressForm = new TSetPasswdProgressForm;
        savedWindows_ = vehicleLoadWindows();
    }

    void TearDown() override {
        vehicleLoadWindows() = savedWindows_;
        stopAndDeleteDeviceDaemon();
        destroyMainWindow();
        delete ChooseFileForm, ChooseFileForm = nullptr;
        delete SetPasswdForm, SetPasswdForm = nullptr;
        delete SetPasswdProgressForm, SetPasswdProgressForm = nullptr;
        MainWindowFixture::TearDown();
    }

    // The main window without a connection yet.
    void openWindow() {
        if (window) return;
        window = createMainWindow();
        window->installEventFilter(&identifying_);
        window->formsCreated = true;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void startController(eMaVersion version, unsigned firmware, bool paced = false) {
        emu = startEmulator(version, firmware, fillController);
        emu->setLiveTickMs(0);
        emu->setPacedAt9600(paced);
        offerPorts({emu->portName()});
        gIniFile->writeString("Config", "EcuInterface", emu->portName());
    }

    void beginConnecting() {
        openWindow();
        window->EcuIFaceCBDropDown(nullptr);
        window->EcuIFaceCB->setCurrentIndex(window->EcuIFaceCB->findData(QString::fromStdString(emu->portName())));
        window->EcuIFaceCBChange(window->EcuIFaceCB);
    }

    // Connected: the controller read and its identity shown.
    void connect(eMaVersion version, unsigned firmware) {
        startController(version, firmware);
        beginConnecting();
        ASSERT_TRUE(pumpEventsUntil(
            [this] { return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden(); }, 20000));
        settle();
        emu->clearRequests();
    }

    // Lets the daemon finish what is pending and the emulator answer it.
    void settle(int quietMs = 400) {
        pumpEventsUntil([] { return false; }, quietMs);
        emu->waitUntilIdle(5000);
        pumpEventsUntil([] { return false; }, 50);
    }

    // The emulated controller's own tree (its memory as the tree's values).
    template <class Fn>
    void withControllerTree(Fn&& fn) {
        emu->withMemory([&](cEmulatedMemory& memory) {
            auto& treeMemory = dynamic_cast<cTreeEmulatedMemory&>(memory);
            treeMemory.loadTree();
            fn(dynamic_cast<cDevTarvos&>(treeMemory.tree()), treeMemory);
        });
    }

    std::vector<sFrame> frames() {
        std::vector<sFrame> out;
        for (const sTransaction& t : transactionsOf(*emu)) out.push_back({t.kind, t.path(), t.data});
        return out;
    }

    std::vector<std::string> writes() {
        std::vector<std::string> paths;
        for (const sFrame& f : frames()) {
            if (f.kind == kWrite) paths.push_back(f.path);
        }
        return paths;
    }

    std::set<std::string> reads() {
        std::set<std::string> paths;
        for (const sFrame& f : frames()) {
            if (f.kind == kRead) paths.insert(f.path);
        }
        return paths;
    }

    // The keys of a text whose nodes the controller has, with their values.
    std::map<std::string, std::string> presentKeys(const std::string& text, unsigned version) {
        sVehicleFile file;
        stageVehicleFile(text, file);
        std::map<std::string, std::string> keys;
        withControllerTree([&](cDevTarvos& tree, cTreeEmulatedMemory&) {
            for (const sVehicleKey& row : vehicleKeyTable()) {
                if (!row.writtenAt(version) || !row.node || !row.node(tree).node->isPresent()) continue;
                const std::string name = std::string(row.key).substr(0, std::string(row.key).find_last_not_of(' ') + 1);
                const unsigned count = row.form == eKeyForm::indexed ? row.node(tree).count : 1;
                for (unsigned i = 0; i < count; ++i) {
                    const std::string key = row.form == eKeyForm::indexed ? name + std::to_string(i) : name;
                    keys[std::string(row.section) + "/" + key] = file.keys.readString(row.section, key, "<missing>");
                }
            }
        });
        return keys;
    }

    std::string controllerText() {
        std::string text;
        withControllerTree([&](cDevTarvos& tree, cTreeEmulatedMemory&) { text = vehicleDataText(tree); });
        return text;
    }

    std::string deciphered(const std::vector<unsigned char>& bytes) {
        TBlowfish cipher;
        std::string text;
        EXPECT_EQ(decipherVehicleFile(bytes, cipher, sVehicleFileCipher(), text), eVehicleFileFault::none);
        return text;
    }

    std::string file(const std::string& name) const { return (data / (name + ".pemra4")).string(); }

    std::vector<unsigned char> fileBytes(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void writeFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void chooseFile(const std::string& name) {
        whenModal([name] {
            ChooseFileForm->FileNameED->setText(QString::fromStdString(name));
            ChooseFileForm->ExecBtnClick();
        });
    }

    void save(const std::string& name) {
        chooseFile(name);
        window->SaveBtnClick(window->SaveBtn);
    }

    void load(const std::string& name) {
        chooseFile(name);
        window->LoadBtnClick(window->LoadBtn);
    }

    // The live tree's text as a save writes it.
    std::string liveText() {
        cDevTarvos copy;
        gDevice->lock();
        copy.assign(*gDevice);
        gDevice->unlock();
        return vehicleDataText(copy);
    }

    void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpEventsUntil([w] { return w->hasFocus(); }, 2000));
    }

    // Runs a scenario on a new connection and returns what it saw. The
    // program waits 100 ms for a reply; on a loaded machine a reply can come
    // later, the daemon then starts over with a new identification and the
    // scenario's traffic is not the one under test: such a run is repeated.
    template <class Scenario>
    auto onUndisturbedConnection(eMaVersion version, unsigned firmware, Scenario scenario) {
        decltype(scenario()) seen{};
        for (int attempt = 0; attempt < 3; ++attempt) {
            connect(version, firmware);
            const int before = identifying_.count;
            seen = scenario();
            if (identifying_.count == before) return seen;
        }
        ADD_FAILURE() << "the line was lost in every attempt";
        return seen;
    }

    // The device daemon's passes the main window has heard of.
    int identifications() const { return identifying_.count; }

    fs::path data;
    TMainForm* window = nullptr;
    cControllerEmulator* emu = nullptr;

private:
    sVehicleLoadWindows savedWindows_;
    cIdentifyingCounter identifying_;
};

const std::set<std::string> kReadBack = {"calib.changeOver", "calib.userMap", "calib.psiMap"};

}  // namespace

struct sController {
    eMaVersion protocol;
    unsigned firmware;
};

class VehicleSave : public VehicleOnTheLine, public ::testing::WithParamInterface<sController> {};

TEST_P(VehicleSave, ASaveHoldsTheControllersValues) {
    const sController c = GetParam();
    connect(c.protocol, c.firmware);
    save("car");
    const auto saved = presentKeys(deciphered(fileBytes("car")), c.firmware);
    EXPECT_GT(saved.size(), 30u);
    EXPECT_EQ(saved, presentKeys(controllerText(), c.firmware));
    EXPECT_TRUE(writes().empty());
}

INSTANTIATE_TEST_SUITE_P(Controllers, VehicleSave,
                         ::testing::Values(sController{eMaVersion::V1, 1220000}, sController{eMaVersion::V1, 1100000},
                                           sController{eMaVersion::V1, 10600}, sController{eMaVersion::V0, 10600},
                                           sController{eMaVersion::V0, 1220000}),
                         [](const ::testing::TestParamInfo<sController>& info) {
                             return std::string(info.param.protocol == eMaVersion::V0 ? "V0_" : "V1_") +
                                    std::to_string(info.param.firmware);
                         });

TEST_F(VehicleOnTheLine, SaveThenLoadWritesOnlyTheRailTypeChangeAndReadsTheCalibrationBack) {
    struct sSeen {
        std::vector<std::string> written;
        std::set<std::string> read;
    };
    const sSeen seen = onUndisturbedConnection(eMaVersion::V1, 1220000, [this] {
        save("car");
        load("car");
        pumpEventsUntil([this] { return reads().count("calib.psiMap") > 0; }, 10000);
        settle();
        sSeen s{writes(), reads()};
        std::sort(s.written.begin(), s.written.end());
        return s;
    });
    EXPECT_EQ(seen.written, (std::vector<std::string>{"calib.autoCalib.tau", "config.engine.nozzleDiameter",
                                                      "config.injector.injCharacteristic", "config.injector.type"}));
    for (const std::string& branch : kReadBack) EXPECT_TRUE(seen.read.count(branch)) << branch;
    // The load says at its end that the controller took it.
    ASSERT_TRUE(pumpEventsUntil([this] { return !boxes.empty(); }, 10000));
    for (const QString& text : boxTexts()) EXPECT_EQ(text, QStringLiteral("The vehicle data file was written to the controller."));
    // The configuration window's own rail change: the stored rail (2) and
    // nozzle (2.0 mm) with their default characteristic.
    EXPECT_EQ(emu->get("config.injector.type"), 2);
    EXPECT_EQ(emu->get("config.engine.nozzleDiameter"), 120);
    const tInjectorCharacteristic curve = injectorCharacteristic(2, 20);
    EXPECT_EQ(emu->getAll("config.injector.injCharacteristic"), std::vector<long long>(curve.begin(), curve.end()));
}

TEST_F(VehicleOnTheLine, AChangedFileWritesWhatDiffersAndNeverTheIdentity) {
    struct sSeen {
        std::vector<std::string> written;
        std::map<std::string, std::string> controller, expected;
    };
    const sSeen seen = onUndisturbedConnection(eMaVersion::V1, 1220000, [this] {
        cDevTarvos changed;
        gDevice->lock();
        changed.assign(*gDevice);
        gDevice->unlock();
        *changed.config.engine.cylCount.value() = 4;
        *changed.calib.changeOver.railTempOn.value() = -20;
        changed.calib.userMap.value()[3][2] = 77;
        std::memcpy(changed.passport.model.value(), "Fabia", 5);
        // A file of another controller: its identity must stay out.
        *changed.controller.id.value() = 0x11;
        *changed.controller.hardwareVer.value() = 9;
        TBlowfish cipher;
        writeFile("changed", encipherVehicleText(vehicleDataText(changed), cipher, sVehicleFileCipher()));

        load("changed");
        pumpEventsUntil([this] { return reads().count("calib.psiMap") > 0; }, 10000);
        settle();
        sSeen s{writes(), presentKeys(controllerText(), 1220000), presentKeys(vehicleDataText(changed), 1220000)};
        std::sort(s.written.begin(), s.written.end());
        return s;
    });
    EXPECT_EQ(seen.written, (std::vector<std::string>{"calib.autoCalib.tau", "calib.changeOver.railTempOn", "calib.userMap",
                                                      "config.engine.cylCount", "config.engine.nozzleDiameter",
                                                      "config.injector.injCharacteristic", "config.injector.type",
                                                      "passport.model"}));
    // The controller now holds the file, its identity its own.
    auto expected = seen.expected;
    expected["CONTROLLER/ID"] = "72";
    expected["CONTROLLER/HardwareVer"] = "7";
    EXPECT_EQ(seen.controller, expected);
}

TEST_F(VehicleOnTheLine, RefusedFilesPutNothingOnTheLine) {
    connect(eMaVersion::V1, 1220000);
    save("good");
    const std::vector<unsigned char> good = fileBytes("good");
    const std::string text = deciphered(good);
    auto enciphered = [](const std::string& t, const char* key = sVehicleFileCipher::defaultKey) {
        TBlowfish cipher;
        sVehicleFileCipher keys;
        keys.key = key;
        return encipherVehicleText(t, cipher, keys);
    };
    auto replaced = [&](const std::string& key, const std::string& value) {
        std::string t = text;
        const std::size_t at = t.find("\r\n" + key + "=") + 2 + key.size() + 1;
        return t.replace(at, t.find("\r\n", at) - at, value);
    };
    std::vector<unsigned char> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 131 + 7);
    std::string missing = text;
    missing.erase(missing.find("CHANGE_OVER_RPM_OFF="), missing.find("\r\n", missing.find("CHANGE_OVER_RPM_OFF=")) + 2 -
                                                         missing.find("CHANGE_OVER_RPM_OFF="));
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"random", noise},
        {"less its last block", std::vector<unsigned char>(good.begin(), good.end() - 8)},
        {"plus three bytes", [&] {
             auto b = good;
             b.insert(b.end(), {1, 2, 3});
             return b;
         }()},
        {"another key", enciphered(text, "WOMBATFIDDLF")},
        {"empty", {}},
        {"Version=0", enciphered(replaced("Version", "0"))},
        {"Version=abc", enciphered(replaced("Version", "abc"))},
        {"hello", enciphered("hello")},
        {"missing one key", enciphered(missing)},
    };
    const std::string before = liveText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("bad", c.bytes);
        boxes.clear();
        emu->clearRequests();
        load("bad");
        // The reader refuses before it touches the tree: the daemon is not even woken.
        settle(100);
        EXPECT_EQ(boxTexts(), std::vector<QString>{damagedText});
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(liveText(), before);
    }
    save("after");
    EXPECT_EQ(fileBytes("after"), good);
}

TEST_F(VehicleOnTheLine, ALoadWhileTheControllerIsBeingReadIsRefused) {
    {
        // A file from another controller.
        cDevTarvos other;
        fillController(other);
        *other.controller.softwareVer.value() = 1099999;
        *other.controller.id.value() = 0x11;
        TBlowfish cipher;
        writeFile("other", encipherVehicleText(vehicleDataText(other), cipher, sVehicleFileCipher()));
    }
    // Paced as on the real line, the initial read takes seconds.
    startController(eMaVersion::V1, 1220000, true);
    beginConnecting();
    ASSERT_TRUE(gDevDaemon);
    // The controller has answered: its identity and values are on their way.
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isControllerAnswering(); }, 10000));
    ASSERT_FALSE(gDevDaemon->isReady());
    load("other");
    EXPECT_EQ(boxTexts(), std::vector<QString>{QStringLiteral("Please wait until the ECU is connected.")});
    ASSERT_TRUE(pumpEventsUntil([this] { return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden(); },
                                30000));
    settle();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(*gDevice->controller.softwareVer.value(), 1220000u);
    EXPECT_EQ(*gDevice->controller.id.value(), 0x48);
}

TEST_F(VehicleOnTheLine, AnOfflineLoadIsReplacedByTheNextConnectionsRead) {
    cDevTarvos other;
    fillController(other);
    *other.controller.softwareVer.value() = 1220000;
    *other.config.engine.cylCount.value() = 3;
    std::memcpy(other.passport.make.value(), "Lada!", 5);
    TBlowfish cipher;
    writeFile("other", encipherVehicleText(vehicleDataText(other), cipher, sVehicleFileCipher()));
    openWindow();
    load("other");
    EXPECT_EQ(*gDevice->config.engine.cylCount.value(), 3);
    EXPECT_EQ(window->MakeED->text(), QStringLiteral("Lada!"));
    // The load is said as the load's: no window names a value of it as one
    // the user typed and that was not written.
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_EQ(window->WriteOutcomeLL->text().toStdString(),
              "The vehicle data file was loaded with no controller connected: nothing was written.");
    // Wrapped at its width, it needs no more rows than the line has.
    EXPECT_LE(window->WriteOutcomeLL->heightForWidth(window->WriteOutcomeLL->width()),
              window->WriteOutcomeLL->height());
    EXPECT_EQ(ConfigForm->WriteOutcomeLL->text().toStdString(), "");
    EXPECT_EQ(CalibForm->WriteOutcomeLL->text().toStdString(), "");

    connect(eMaVersion::V1, 1220000);
    EXPECT_EQ(*gDevice->config.engine.cylCount.value(), 6);
    EXPECT_EQ(window->MakeED->text(), QStringLiteral("Skoda"));
    EXPECT_EQ(window->WriteOutcomeLL->text().toStdString(), "");
    EXPECT_EQ(ConfigForm->WriteOutcomeLL->text().toStdString(), "");
    EXPECT_EQ(presentKeys(liveText(), 1220000), presentKeys(controllerText(), 1220000));
    // Nothing of the file went to the controller.
    settle();
    EXPECT_TRUE(writes().empty());
}

TEST_F(VehicleOnTheLine, ThePassportWritesOnlyTheUsersChanges) {
    struct sSeen {
        QDate shown;
        std::vector<std::string> passing, leaving, entering;
        std::vector<unsigned char> model;
    };
    const sSeen seen = onUndisturbedConnection(eMaVersion::V1, 1220000, [this] {
        sSeen s;
        // A controller whose passport was never filled: every byte 0xFF.
        gDevice->lock();
        cPassport& p = gDevice->passport;
        for (cElement* leaf : std::initializer_list<cElement*>{&p.make, &p.model, &p.vin, &p.initDate, &p.initGasDate,
                                                              &p.others, &p.mileage}) {
            std::vector<unsigned char> ff(leaf->getSize(), 0xFF);
            leaf->loadRaw(ff.data());
            leaf->setWriteRequest(1);
        }
        gDevice->unlockAndNotify();
        settle();
        emu->clearRequests();

        // Shown, and a pass through every control: nothing.
        window->showPassport();
        s.shown = window->InitDateDP->date();
        for (QWidget* w : std::initializer_list<QWidget*>{window->MakeED, window->ModelED, window->MileageED,
                                                          window->VinED, window->InitDateDP, window->GasInitDateDP,
                                                          window->CommentsED, window->MakeED}) {
            focus(w);
        }
        settle();
        s.passing = writes();

        // A changed model: one write.
        focus(window->ModelED);
        QTest::keyClicks(window->ModelED, QStringLiteral("Fabia"));
        focus(window->VinED);
        settle();
        s.leaving = writes();
        for (const sFrame& f : frames()) {
            if (f.kind == kWrite) s.model = f.data;
        }

        // Enter, then leaving: one write.
        emu->clearRequests();
        QTest::keyClicks(window->VinED, QStringLiteral("WVW"));
        QTest::keyClick(window->VinED, Qt::Key_Return);
        focus(window->CommentsED);
        settle();
        s.entering = writes();
        return s;
    });
    EXPECT_EQ(seen.shown, QDate::currentDate());
    EXPECT_TRUE(seen.passing.empty());
    EXPECT_EQ(seen.leaving, std::vector<std::string>{"passport.model"});
    EXPECT_EQ(seen.model, std::vector<unsigned char>({'F', 'a', 'b', 'i', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen.entering, std::vector<std::string>{"passport.vin"});
}

TEST_F(VehicleOnTheLine, StoreAndFactorySettings) {
    struct sSeen {
        std::vector<sFrame> stored;
        std::vector<std::string> refused;
        std::vector<sFrame> restored;
        bool entriesCleared = false;
    };
    auto writeFrames = [this] {
        std::vector<sFrame> out;
        for (const sFrame& f : frames()) {
            if (f.kind == kWrite) out.push_back(f);
        }
        return out;
    };
    const sSeen seen = onUndisturbedConnection(eMaVersion::V1, 1220000, [&] {
        sSeen s;
        whenModal([] {
            SetPasswdForm->Passwd1ED->setText(QStringLiteral("abcdefgh"));
            SetPasswdForm->Passwd2ED->setText(QStringLiteral("abcdefgh"));
            SetPasswdForm->ApplyBtnClick();
            whenShown(SetPasswdProgressForm, [] {
                while (SetPasswdProgressForm->isVisible()) SetPasswdProgressForm->CheatTMTimer();
            });
        });
        window->StoreBtnClick(window->StoreBtn);
        s.entriesCleared = SetPasswdForm->Passwd1ED->text().isEmpty() && SetPasswdForm->Passwd2ED->text().isEmpty();
        settle();
        s.stored = writeFrames();

        // Factory settings: No writes nothing, Yes one command.
        emu->clearRequests();
        answers.push_back(mrNo);
        window->RestoreBtnClick(window->RestoreBtn);
        settle();
        s.refused = writes();
        answers.push_back(mrYes);
        window->RestoreBtnClick(window->RestoreBtn);
        settle();
        s.restored = writeFrames();
        return s;
    });
    EXPECT_TRUE(seen.entriesCleared);
    ASSERT_EQ(seen.stored.size(), 2u);
    EXPECT_EQ(seen.stored[0].path, "controller.passwdCmp");
    EXPECT_EQ(seen.stored[0].data, std::vector<unsigned char>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    EXPECT_EQ(seen.stored[1].path, "controller.eepromMemSet");
    EXPECT_EQ(seen.stored[1].data, std::vector<unsigned char>{1});
    EXPECT_TRUE(seen.refused.empty());
    ASSERT_EQ(seen.restored.size(), 1u);
    EXPECT_EQ(seen.restored[0].path, "controller.eepromMemSet");
    EXPECT_EQ(seen.restored[0].data, std::vector<unsigned char>{2});
    // The question, then what the controller did: no word about the store,
    // which the progress window carried to its end.
    ASSERT_TRUE(pumpEventsUntil([this] { return boxes.size() >= 3; }, 10000)) << boxes.size();
    const std::vector<QString> texts = boxTexts();
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("Are you sure\nyou want to restore\nECU factory settings?"));
    EXPECT_EQ(texts.back(), QStringLiteral("The controller took the command to restore its factory settings.\n"
                                           "Its settings are being read again: the windows show them once they are "
                                           "read."));
}

namespace {

// Counts the device daemon's reports as the main window receives them: a
// count seen grown after a pass of the event loop was handled in it.
class cDaemonReportCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (const sPostedMessage* m = cWindowMessageTarget::messageOf(event)) {
            if (m->message == WM_DEV_DAEMON) ++counts_[{m->code, m->value}];
        }
        return false;
    }
    int count(int code, std::intptr_t value = 0) const {
        const auto it = counts_.find({code, value});
        return it == counts_.end() ? 0 : it->second;
    }

private:
    std::map<std::pair<int, std::intptr_t>, int> counts_;
};

// While it lives, "Save to file" (and, with load, "Load from file") is
// pressed while the box that says what became of "Factory settings" is open,
// before the window goes on to any later report; what they said is kept.
// Without a file dialog a press that went on would end without a word.
class cPressedAtFactoryOutcome {
public:
    cPressedAtFactoryOutcome(TMainForm& window, bool load) {
        previous_ = setMessageBoxHook([this, &window, load](const sMessageBoxRequest& r) {
            const int answer = previous_(r);
            if (pressing_) {
                said.push_back(r.text);
                return answer;
            }
            if (r.buttons == TMsgButtons::YesNo || !r.text.contains(QStringLiteral("factory settings"))) return answer;
            outcome = r.text;
            pressing_ = true;
            TChooseFileForm* const dialog = ChooseFileForm;
            ChooseFileForm = nullptr;
            window.SaveBtnClick(window.SaveBtn);
            if (load) window.LoadBtnClick(window.LoadBtn);
            ChooseFileForm = dialog;
            pressing_ = false;
            return answer;
        });
    }
    ~cPressedAtFactoryOutcome() { setMessageBoxHook(previous_); }
    cPressedAtFactoryOutcome(const cPressedAtFactoryOutcome&) = delete;
    cPressedAtFactoryOutcome& operator=(const cPressedAtFactoryOutcome&) = delete;

    QString outcome;            // the outcome's box, once shown
    std::vector<QString> said;  // what the presses said meanwhile

private:
    MessageBoxHook previous_;
    bool pressing_ = false;
};

// The positions a diagnostics control shows, 1-based.
std::string diagPositionsShown(const std::function<const QWidget*(int)>& control) {
    std::string shown;
    for (int k = 0; k < 8; ++k) {
        if (!control(k)->isHidden()) shown += char('1' + k);
    }
    return shown;
}

}  // namespace

// "Factory settings" changes the controller's settings behind the program's
// back, so its settings are read again; until they are, "Save to file" says
// it waits and saves nothing (a load into the controller too), since the tree
// may hold settings the controller no longer has. The read ends in one of
// four ways, taken one after the other on the connection (or reconnection)
// the way before left, each with factory settings of its own that differ
// from what the controller held:
// - read: the windows show what the controller holds now (the
//   diagnostics window its positions for the new cylinder count), and a file
//   saved holds it;
// - the read cut by a lost line: nothing is said to be read; the
//   reconnection's initial read reads the controller, and Save saves it;
// - the command's answer lost: the controller may have restored them; the
//   next connection's read is waited for, then Save saves what it read;
// - the answer lost and no controller back: Save keeps saying the settings
//   have not been read since.
TEST_F(VehicleOnTheLine, AfterFactorySettingsSaveWaitsUntilTheControllerIsReadAgain) {
    enum class eEnd { read, readCut, answerLost, answerLostForGood };
    const struct {
        const char* name;
        eEnd end;
        // The factory settings: displacement, cylinder count and the
        // positions the diagnostics window shows for it, mileage, k.
        long long displacement, cylinders;
        const char* positions;
        long long mileage, k;
    } rows[] = {
        {"read", eEnd::read, 1600, 4, "1234", 7, 1000},
        {"the read cut by a lost line", eEnd::readCut, 1700, 5, "12356", 8, 1100},
        {"the command's answer lost", eEnd::answerLost, 1800, 3, "123", 9, 1200},
        {"the command's answer lost, no controller back", eEnd::answerLostForGood, 1900, 8, "12345678", 10, 1300},
    };
    const QString beingReadText = QStringLiteral(
        "The controller's settings are being read again after \"Factory settings\". Try again once they are read.");
    const QString notReadText = QStringLiteral(
        "The controller's settings have not been read since \"Factory settings\". Try again once it is connected "
        "and read.");
    const QString tookText = QStringLiteral(
        "The controller took the command to restore its factory settings.\n"
        "Its settings are being read again: the windows show them once they are read.");
    const QString notKnownText = QStringLiteral(
        "It is not known whether the factory settings were restored: the connection was lost before the controller "
        "answered.\nIts settings are read again once it is connected.");
    const char* const shownPaths[] = {"config.engine.displacement", "config.engine.cylCount", "passport.mileage",
                                      "calib.autoCalib.k"};

    startController(eMaVersion::V1, 1220000);
    openWindow();
    cDaemonReportCounter reports;
    window->installEventFilter(&reports);
    beginConnecting();
    ASSERT_TRUE(pumpEventsUntil(
        [this] { return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden(); }, 20000));
    settle();
    ConfigForm->Show();
    CalibForm->Show();
    ASSERT_EQ(ConfigForm->DisplacementED->text(), QStringLiteral("1998"));
    ASSERT_EQ(window->MileageED->text(), QStringLiteral("120"));
    // Six cylinders, as connected.
    EXPECT_EQ(diagPositionsShown([](int k) { return DiagForm->InjImages[k]; }), "123567");

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "restored" + std::to_string(static_cast<int>(row.end));
        ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 30000));
        settle();
        // The factory settings differ from what the controller holds, which
        // the windows show.
        std::vector<long long> held;
        for (const char* path : shownPaths) held.push_back(emu->get(path));
        emu->set("config.engine.displacement", row.displacement);
        emu->set("config.engine.cylCount", row.cylinders);
        emu->set("passport.mileage", row.mileage);
        emu->set("calib.autoCalib.k", row.k);
        controllerReactions(*emu).keepAsFactorySettings();
        for (std::size_t i = 0; i < held.size(); ++i) emu->set(shownPaths[i], held[i]);

        int cutHook = -1;
        switch (row.end) {
        case eEnd::read:
            break;
        case eEnd::readCut: {
            // Once the command is taken, the line goes silent for a while
            // after the first read of the settings read.
            const auto armed = std::make_shared<std::atomic<bool>>(false);
            cutHook = emu->addHook({.afterWrite =
                                        [armed](cControllerModel&, const sNodeAccess& a) {
                                            const auto command = a.bytesOf("controller.eepromMemSet");
                                            if (!command.empty() && command[0] == 2) *armed = true;
                                        },
                                    .beforeRead =
                                        [armed](cControllerModel& m, const sNodeAccess& a) {
                                            const bool setting = a.touches("passport") || a.touches("config") ||
                                                                 a.touches("calib");
                                            if (setting && armed->exchange(false)) m.silenceLine(500);
                                        }});
            break;
        }
        case eEnd::answerLost:
            emu->injectSilence(1, true, "controller.eepromMemSet");
            break;
        case eEnd::answerLostForGood:
            emu->injectSilence(1, true, "controller.eepromMemSet");
            emu->injectDrop(1000000);
            break;
        }
        const int settingsReads = reports.count(dcSettingsRead);
        const int initialReads = reports.count(dcInitialReadDone, 0);
        const int passes = identifications();
        const int failedConnections = reports.count(dcConnectFailed);
        const auto rowBegan = std::chrono::steady_clock::now();

        // At the outcome's box the settings are not read yet: a save (and a
        // load into the controller) waits.
        std::vector<QString> saidAtOutcome;
        QString outcome;
        {
            cPressedAtFactoryOutcome presses(*window, row.end == eEnd::read);
            answers.push_back(mrYes);
            window->RestoreBtnClick(window->RestoreBtn);
            ASSERT_TRUE(pumpEventsUntil([&] { return !presses.outcome.isEmpty(); }, 30000)) << trafficDump(*emu);
            saidAtOutcome = presses.said;
            outcome = presses.outcome;
        }
        const bool answered = row.end == eEnd::read || row.end == eEnd::readCut;
        EXPECT_EQ(outcome, answered ? tookText : notKnownText);
        EXPECT_EQ(saidAtOutcome.size(), row.end == eEnd::read ? 2u : 1u);
        for (const QString& said : saidAtOutcome) {
            // Read on the same connection the daemon is ready; a read cut by
            // a lost line may be going on still, or a new pass begun; after a
            // lost answer nothing is read until the controller is back.
            if (row.end == eEnd::read) {
                EXPECT_EQ(said, beingReadText);
            } else if (row.end == eEnd::readCut) {
                EXPECT_TRUE(said == beingReadText || said == notReadText) << said.toStdString();
            } else {
                EXPECT_EQ(said, notReadText);
            }
        }
        // The controller restored them, whatever became of the answer.
        EXPECT_EQ(emu->get("config.engine.displacement"), row.displacement);

        if (row.end == eEnd::answerLostForGood) {
            // The line is lost and stays lost: Save says so at each try.
            ASSERT_TRUE(pumpEventsUntil([&] { return identifications() > passes; }, 30000)) << trafficDump(*emu);
            // Without a file dialog a press that went on would end without a word.
            TChooseFileForm* const dialog = ChooseFileForm;
            ChooseFileForm = nullptr;
            boxes.clear();
            window->SaveBtnClick(window->SaveBtn);
            const bool failed =
                pumpEventsUntil([&] { return reports.count(dcConnectFailed) > failedConnections; }, 30000);
            window->SaveBtnClick(window->SaveBtn);
            ChooseFileForm = dialog;
            EXPECT_TRUE(failed);
            std::vector<std::string> said;
            for (const QString& text : boxTexts()) said.push_back(text.toStdString());
            EXPECT_EQ(said, std::vector<std::string>(2, notReadText.toStdString()));
            if (cutHook >= 0) emu->removeHook(cutHook);
            continue;
        }

        if (row.end == eEnd::read) {
            ASSERT_TRUE(pumpEventsUntil([&] { return reports.count(dcSettingsRead) > settingsReads; }, 30000))
                << trafficDump(*emu);
        } else {
            // The reconnection's initial read.
            ASSERT_TRUE(pumpEventsUntil([&] { return reports.count(dcInitialReadDone, 0) > initialReads; }, 30000))
                << trafficDump(*emu);
            // A settings read that did not end is never said to be in.
            EXPECT_EQ(reports.count(dcSettingsRead), settingsReads);
        }
        if (cutHook >= 0) emu->removeHook(cutHook);
        // Every window shows what the controller holds now.
        EXPECT_EQ(ConfigForm->DisplacementED->text(), QString::number(row.displacement));
        EXPECT_EQ(window->MileageED->text(), QString::number(row.mileage));
        EXPECT_EQ(CalibForm->KED->text(), FormatFloat("0.00", static_cast<double>(row.k) / 1000.0));
        EXPECT_EQ(diagPositionsShown([](int k) { return DiagForm->InjImages[k]; }), row.positions);
        EXPECT_EQ(diagPositionsShown([](int k) { return DiagForm->railButton(k + 1); }), row.positions);

        // And Save saves it.
        boxes.clear();
        whenModal([name] {
            if (!ChooseFileForm->isVisible()) return;   // Save said something instead
            ChooseFileForm->FileNameED->setText(QString::fromStdString(name));
            ChooseFileForm->ExecBtnClick();
        });
        window->SaveBtnClick(window->SaveBtn);
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        ASSERT_TRUE(fs::exists(file(name)));
        EXPECT_EQ(presentKeys(deciphered(fileBytes(name)), 1220000), presentKeys(controllerText(), 1220000));
        EXPECT_EQ(*gDevice->config.engine.displacement.value(), row.displacement);
        // Nothing of what the tree held before went back to the controller.
        for (const sTransaction& t : writesAfter(*emu, rowBegan)) {
            EXPECT_EQ(t.path(), "controller.eepromMemSet") << trafficDump(*emu);
        }
    }
}

// A port that exists with nothing behind it, with "Auto" or with the port
// chosen: the search never ends, and a load, whether the daemon is asking
// or waiting to ask again, is an offline load; the search goes on after it.
class VehicleLoadWhileSearching : public VehicleOnTheLine, public ::testing::WithParamInterface<bool> {};

TEST_P(VehicleLoadWhileSearching, EveryLoadIsOfflineAndTheSearchGoesOn) {
    const bool automatic = GetParam();
    constexpr int kLoads = 6;
    for (int i = 0; i < kLoads; ++i) {
        cDevTarvos prepared;
        fillController(prepared);
        *prepared.controller.softwareVer.value() = 1220000;
        *prepared.config.engine.cylCount.value() = static_cast<unsigned char>(2 + i);
        TBlowfish cipher;
        writeFile("prepared" + std::to_string(i), encipherVehicleText(vehicleDataText(prepared), cipher,
                                                                      sVehicleFileCipher()));
    }
    cPtyPeer line;
    ASSERT_TRUE(line.valid());
    offerPorts({line.path()});
    openWindow();
    cIdentifyingCounter asking;
    window->installEventFilter(&asking);
    window->EcuIFaceCBDropDown(nullptr);
    window->EcuIFaceCB->setCurrentIndex(automatic ? 0
                                                  : window->EcuIFaceCB->findData(QString::fromStdString(line.path())));
    window->EcuIFaceCBChange(window->EcuIFaceCB);

    for (int i = 0; i < kLoads; ++i) {
        SCOPED_TRACE(i);
        const int asked = asking.count;
        ASSERT_TRUE(pumpEventsUntil([&] { return asking.count > asked; }, 10000)) << "no search";
        // Now while an identification is on the line, now between attempts.
        if (i % 2 == 1) {
            ASSERT_TRUE(pumpEventsUntil([this] { return window->ReconnectTM->isActive(); }, 10000));
        }
        boxes.clear();
        load("prepared" + std::to_string(i));
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        EXPECT_EQ(*gDevice->config.engine.cylCount.value(), 2 + i);
    }
    const int asked = asking.count;
    EXPECT_TRUE(pumpEventsUntil([&] { return asking.count > asked; }, 10000)) << "the search stopped";
    window->removeEventFilter(&asking);
}

INSTANTIATE_TEST_SUITE_P(Ports, VehicleLoadWhileSearching, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Auto" : "ChosenPort");
                         });

TEST_F(VehicleOnTheLine, AControllerThatAnswersAfterAnOfflineLoadIsReadAndGetsNothingOfTheFile) {
    cDevTarvos other;
    fillController(other);
    *other.controller.softwareVer.value() = 1220000;
    *other.config.engine.cylCount.value() = 3;
    std::memcpy(other.passport.make.value(), "Lada!", 5);
    TBlowfish cipher;
    writeFile("other", encipherVehicleText(vehicleDataText(other), cipher, sVehicleFileCipher()));

    // The controller is there but silent for a while: the daemon searches.
    startController(eMaVersion::V1, 1220000);
    emu->withModel([](cControllerModel& m) { m.silenceLine(5000); });
    openWindow();
    cIdentifyingCounter asking;
    window->installEventFilter(&asking);
    beginConnecting();
    ASSERT_TRUE(pumpEventsUntil([&] { return asking.count > 0; }, 10000));
    ASSERT_FALSE(gDevDaemon->isControllerAnswering());
    load("other");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(*gDevice->config.engine.cylCount.value(), 3);

    // Once it answers, it is read as usual and the file goes.
    ASSERT_TRUE(pumpEventsUntil([this] { return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden(); },
                                30000));
    settle();
    EXPECT_EQ(*gDevice->config.engine.cylCount.value(), 6);
    EXPECT_EQ(window->MakeED->text(), QStringLiteral("Skoda"));
    EXPECT_EQ(presentKeys(liveText(), 1220000), presentKeys(controllerText(), 1220000));
    EXPECT_TRUE(writes().empty()) << trafficDump(*emu);
    window->removeEventFilter(&asking);
}

// ---- what the controller did with the writes ----

namespace {

// A file from the controller of fillController with eight values changed.
cDevTarvos& withEightChanges(cDevTarvos& t) {
    fillController(t);
    *t.controller.softwareVer.value() = 1220000;
    *t.config.engine.cylCount.value() = 4;
    *t.config.engine.displacement.value() = 1600;
    *t.calib.changeOver.railTempOn.value() = -10;
    *t.calib.changeOver.maxGasInjTime.value() = 22000;
    *t.calib.changeOver.rpmOn.value() = 2100;
    *t.calib.autoCalib.k.value() = 1300;
    *t.calib.autoCalib.bMax.value() = 15000;
    *t.config.gasLevelSensor.liters.value() = 40;
    return t;
}

const std::pair<const char*, long long> kEightChanges[] = {
    {"config.engine.cylCount", 4},           {"config.engine.displacement", 1600},
    {"calib.changeOver.railTempOn", -10},    {"calib.changeOver.maxGasInjTime", 22000},
    {"calib.changeOver.rpmOn", 2100},        {"calib.autoCalib.k", 1300},
    {"calib.autoCalib.bMax", 15000},         {"config.gasLevelSensor.liters", 40},
};

}  // namespace

// Values the controller refuses cost nothing else: the six others arrive,
// the load names the refused ones as the windows label them, each in quotes
// so that names of several words stay apart, and the windows show what the
// controller keeps.
TEST_F(VehicleOnTheLine, ALoadOfWhichTheControllerRefusesTwoValuesWritesTheOthersAndNamesThem) {
    cDevTarvos prepared;
    TBlowfish cipher;
    writeFile("changed", encipherVehicleText(vehicleDataText(withEightChanges(prepared)), cipher, sVehicleFileCipher()));
    const std::set<std::string> refusedPaths = {"config.engine.displacement", "calib.changeOver.rpmOn"};
    const std::vector<QString> seen = onUndisturbedConnection(eMaVersion::V1, 1220000, [this, &refusedPaths] {
        boxes.clear();
        for (const std::string& path : refusedPaths) controllerReactions(*emu).refuseWritesTo(path);
        load("changed");
        pumpEventsUntil([this] { return !boxes.empty(); }, 15000);
        return boxTexts();
    });
    ASSERT_EQ(seen.size(), 1u) << trafficDump(*emu);
    const QString& text = seen[0];
    const QString refusedEitherWay[] = {
        QStringLiteral("The controller refused: \"Displacement [cm3]\", \"RPM for change over (Gas)\"."),
        QStringLiteral("The controller refused: \"RPM for change over (Gas)\", \"Displacement [cm3]\"."),
    };
    EXPECT_TRUE(text.contains(refusedEitherWay[0]) || text.contains(refusedEitherWay[1])) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Everything else of the file was written."))) << text.toStdString();
    for (const auto& [path, value] : kEightChanges) {
        if (refusedPaths.count(path) != 0) continue;
        EXPECT_EQ(emu->get(path), value) << path;
    }
    EXPECT_EQ(emu->get("config.engine.displacement"), 1998);
    EXPECT_EQ(*gDevice->config.engine.displacement.value(), 1998);
    EXPECT_EQ(ConfigForm->DisplacementED->text(), QStringLiteral("1998"));
    EXPECT_EQ(writesTo(*emu, "config.engine.displacement").size(), 1u);
    EXPECT_NE(emu->get("calib.changeOver.rpmOn"), 2100);
}

// The line drops after the third write: the load names what it did not
// write, and says the controller may hold a mix.
TEST_F(VehicleOnTheLine, ALoadCutByALostLineSaysWhatWasNotWrittenAndThatItMayBeMixed) {
    cDevTarvos prepared;
    TBlowfish cipher;
    writeFile("changed", encipherVehicleText(vehicleDataText(withEightChanges(prepared)), cipher, sVehicleFileCipher()));
    connect(eMaVersion::V1, 1220000);
    emu->injectDrop(12, true, 3);
    load("changed");
    ASSERT_TRUE(pumpEventsUntil([this] { return !boxes.empty(); }, 30000)) << trafficDump(*emu);
    const QString text = boxes.front().text;
    EXPECT_EQ(boxes.front().icon, TMsgIcon::Warning);
    EXPECT_TRUE(text.contains(QStringLiteral("Not written, because the connection was lost: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("load the file again once it is connected"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    // The nozzle and the offset the rail change writes equal the
    // controller's: it has them, lost line or not, and they are not listed
    // as missing (the characteristic it computes differs, and is).
    for (const char* held : {"Nozzle", "offset [ms]"}) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(held))) << held << "\n" << text.toStdString();
    }
    // What did arrive was written before the drop.
    int arrived = 0;
    for (const auto& [path, value] : kEightChanges) arrived += emu->get(path) == value;
    EXPECT_LE(arrived, 3);
}

// "Store in ECU " and "Factory settings" end with success only when the
// controller took the command: a refusal or a lost line closes the progress
// and says the settings were not stored, and whether the password was; of a
// command whose answer alone was lost, neither is known.
TEST_F(VehicleOnTheLine, StoreAndFactorySettingsThatDoNotReachTheControllerSaySo) {
    const struct {
        const char* name;
        std::function<void(cControllerEmulator&)> fault;
        QString store;
        QString factory;
        bool lineLost;         // the daemon starts a new pass after the store
        bool controllerActs;   // it takes the command, only its answer is lost
    } cases[] = {
        {"refused", [](cControllerEmulator& e) { controllerReactions(e).refuseWritesTo("controller.eepromMemSet"); },
         QStringLiteral("The controller refused to store its settings: they were not stored.\n"
                        "The new password was written to the controller, but it was not stored."),
         QStringLiteral("The controller refused to restore its factory settings: it keeps its settings."), false,
         false},
        // The password goes first and is the write whose answer is lost;
        // the store command behind it never goes out.
        {"line lost", [](cControllerEmulator& e) { e.injectDrop(12, true); },
         QStringLiteral("The settings were not stored: the connection was lost before the controller took the "
                        "command.\nIt is not known whether the new password was written."),
         // The command goes out alone and its answer is lost.
         QStringLiteral("It is not known whether the factory settings were restored: the connection was lost before "
                        "the controller answered.\nIts settings are read again once it is connected."),
         true, false},
        {"the command's answer lost",
         [](cControllerEmulator& e) { e.injectSilence(1, true, "controller.eepromMemSet"); },
         QStringLiteral("It is not known whether the settings were stored: the connection was lost before the "
                        "controller answered.\nThe new password was written to the controller; it is not known "
                        "whether it was stored."),
         QStringLiteral("It is not known whether the factory settings were restored: the connection was lost before "
                        "the controller answered.\nIts settings are read again once it is connected."),
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connect(eMaVersion::V1, 1220000);
        boxes.clear();
        c.fault(*emu);
        const int passes = identifications();
        bool progressRanOut = false;
        whenModal([&progressRanOut] {
            SetPasswdForm->Passwd1ED->setText(QStringLiteral("abcdefgh"));
            SetPasswdForm->Passwd2ED->setText(QStringLiteral("abcdefgh"));
            SetPasswdForm->ApplyBtnClick();
            // The progress closes early; its own end would be a success.
            whenShown(SetPasswdProgressForm, [&progressRanOut] {
                if (!pumpEventsUntil([] { return !SetPasswdProgressForm->isVisible(); }, 20000)) {
                    progressRanOut = true;
                    SetPasswdProgressForm->Close();
                }
            });
        });
        window->StoreBtnClick(window->StoreBtn);
        EXPECT_FALSE(progressRanOut);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.store) << boxes[0].text.toStdString();
        if (!c.controllerActs) {
            EXPECT_NE(emu->get("controller.eepromMemSet"), 1);   // nothing stored
        }

        // The line comes back first, the fault over: a line lost at the
        // store has the daemon start a new pass, whose read must be done
        // (until the pass begins the daemon still counts as ready).
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                return emu->pendingFaults() == 0 && (!c.lineLost || identifications() > passes) && gDevDaemon &&
                       gDevDaemon->isReady();
            },
            30000));
        c.fault(*emu);
        answers.push_back(mrYes);
        window->RestoreBtnClick(window->RestoreBtn);
        ASSERT_TRUE(pumpEventsUntil([this] { return boxes.size() >= 3; }, 30000)) << trafficDump(*emu);
        EXPECT_EQ(boxes[2].text, c.factory) << boxes[2].text.toStdString();
        EXPECT_EQ(boxes[2].icon, TMsgIcon::Warning);
        EXPECT_EQ(controllerReactions(*emu).storeCommands().empty(), !c.controllerActs);
        stopAndDeleteDeviceDaemon();
        emu->stop();
    }
}

// A passport field the controller refuses: the field shows the controller's
// value again and the line below the commands names it; a later field is
// written as usual.
TEST_F(VehicleOnTheLine, APassportFieldTheControllerRefusesIsNamedAndShownAsTheControllerKeepsIt) {
    const QString line = onUndisturbedConnection(eMaVersion::V1, 1220000, [this] {
        controllerReactions(*emu).refuseWritesTo("passport.make");
        focus(window->MakeED);
        window->MakeED->selectAll();
        QTest::keyClicks(window->MakeED, QStringLiteral("Lada"));
        QTest::keyClick(window->MakeED, Qt::Key_Return);
        pumpEventsUntil([this] { return !window->WriteOutcomeLL->text().isEmpty(); }, 10000);
        return window->WriteOutcomeLL->text();
    });
    EXPECT_EQ(line, QStringLiteral("The controller refused \"Make\" Lada: it keeps its own value."));
    EXPECT_EQ(window->MakeED->text(), QStringLiteral("Skoda"));
    EXPECT_EQ(emu->bytes("passport.make").front(), 'S');
}
