// A firmware update the way a workshop takes it: Karsolin's connection to the
// controller ends and it starts Pyrelle with its own argument list; Pyrelle
// (in-process: Karsolin's -m0 waits for a user) programs the controller
// through its bootloader on the same line; the controller runs the new
// firmware, and a new device daemon reads the new version from it.

#include <chrono>
#include <memory>
#include <thread>

#include "app/Gui_main_texts.h"
#include "controller_emulator_bootloader.h"
#include "controller_emulator_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "device_daemon_on_port.h"
#include "flasher/workers/Mt_worker_factories.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "recording_window.h"
#include "srecord_text_builder.h"
#include "../windows/pyrelle_fixture.h"

using namespace pyrelle;

namespace {

// Both versions share the controller's tree layout.
constexpr unsigned kOldFirmware = 1101400, kNewFirmware = 1101500;
constexpr std::uint32_t kVersionAddress = 0xC000;

class WholeRoad : public PyrelleTest {
protected:
    void SetUp() override {
        PyrelleTest::SetUp();
        saved_ = gVelmora;
        velmora_ = std::make_unique<cVelmora>();
        gVelmora = velmora_.get();
    }
    void TearDown() override {
        gVelmora = saved_;
        PyrelleTest::TearDown();
    }

    // A device daemon as Karsolin's main window starts one on the port: it
    // identifies the controller and reads its tree; then it is stopped as
    // the window stops it before starting Pyrelle. The version read, or 0.
    static unsigned connectAndReadVersion(const std::string& port) {
        cDevTarvos live;
        RecordingWindow window;
        cDevDaemon* daemon = newDeviceDaemonOnPort(live, port, true, 1000);
        if (daemon == nullptr) return 0;
        daemon->setBaudRate(9600);
        daemon->addSlot(new cSimpleSignalSlot(window.handle()));
        daemon->setMessageId(devDaemonMessageId);
        unsigned version = 0;
        if (daemon->resume() == errOk) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            bool done = false;
            while (!done && std::chrono::steady_clock::now() < until) {
                for (const auto& m : window.messages()) done = done || m.code == dcInitialReadDone;
                if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (done) {
                live.lock();
                version = static_cast<unsigned>(*live.controller.softwareVer.value());
                live.unlock();
            }
        }
        daemon->stop(200, -1);
        delete daemon;
        return version;
    }

    std::unique_ptr<cVelmora> velmora_;
    cVelmora* saved_ = nullptr;
};

}  // namespace

TEST_F(WholeRoad, KarsolinStartsPyrelleWhichProgramsTheControllerAndTheDaemonReadsTheNewVersion) {
    auto controller = makeTarvosControllerEmulator(eMaVersion::V1, kOldFirmware);
    ASSERT_EQ(controller->start(), errOk);
    cControllerBootloaderSide boot(*controller, kVersionAddress);
    const std::string port = controller->portName();

    ASSERT_EQ(connectAndReadVersion(port), kOldFirmware);

    // The new firmware: its version where the controller's program keeps it.
    std::vector<std::uint8_t> image = {kNewFirmware >> 24 & 0xFF, kNewFirmware >> 16 & 0xFF, kNewFirmware >> 8 & 0xFF,
                                       kNewFirmware & 0xFF};
    const auto body = countingBytes(60, 3);
    image.insert(image.end(), body.begin(), body.end());
    const std::string file = firmware("new.ep4", 4, 2, sRecordText({{kVersionAddress, image}}));

    // The technician switches the ignition so the controller waits in its
    // bootloader; Pyrelle is started with Karsolin's arguments.
    boot.enter();
    ports = {port};
    sProgramSetup p;
    p.args = flasherArguments(port, "en");
    p.programFolder = KARSOLIN_PROGRAM_DIR;
    p.settingsPath = settingsPath;
    p.workers = pyrelleWorkerFactories(defaultBootloaderConstants());
    p.moduleDriver = &driver;
    p.listPorts = [this] { return ports; };
    std::string finalStatus;
    p.started = [&](TMainForm& f, TGetPasswdForm&) {
        EXPECT_EQ(f.PortCB->currentText().toStdString(), port);
        f.PathED->setText(QString::fromStdString(file));
        f.ProgramBtn->click();
        pumpEventsUntil([&] { return !f.isRunning(); }, 30000);
        finalStatus = f.StatusLL->text().toStdString();
        f.Exit();
    };
    EXPECT_EQ(runPyrelle(p), 0);
    EXPECT_EQ(finalStatus, "operation completed successfully");
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), scDone);

    // The bootloader holds the image and started it; the program runs again.
    for (std::size_t i = 0; i < image.size(); ++i) {
        EXPECT_EQ(boot.bootloader().flashAt(kVersionAddress + static_cast<std::uint32_t>(i)), image[i]) << i;
    }
    EXPECT_FALSE(boot.inBootloader());
    EXPECT_EQ(boot.startedVersion(), kNewFirmware);

    // Pyrelle's end brings Karsolin's connection back: a new daemon.
    EXPECT_EQ(connectAndReadVersion(port), kNewFirmware);
    controller->stop();
}
