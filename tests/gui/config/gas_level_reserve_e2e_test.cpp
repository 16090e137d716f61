// The reserve volume chosen in the configuration window against an emulated
// controller over a pseudo-terminal, connected through the main window, at
// the firmware versions around the tank class: the reserve exists from
// 1210000, the tank class only from 1210009.

#include <QTest>

#include "controller_emulator_traffic.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

using ReserveBytes = std::vector<std::uint8_t>;

constexpr unsigned reserveFrom = 1210000;
constexpr unsigned tankClassFrom = 1210009;

class ReserveOnTheLine : public MainWindowFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
    }

    // A controller without a gas pressure sensor (the tank controls are
    // offered then) holding a reserve of 10 litres and, where it keeps one,
    // the class "up to 80 litres"; connected, and its window shown.
    cControllerEmulator* connectedController() {
        cControllerEmulator* e = startEmulator(eMaVersion::V1, GetParam(), [](cDevTarvos& t) {
            *t.controller.id.value() = 0x88;
            *t.controller.hardwareVer.value() = 7;
            *t.config.engine.cylCount.value() = 4;
            *t.config.engine.sensorEmulation.value() = 0x08;
            *t.config.gasLevelSensor.liters.value() = 10;
            *t.config.gasLevelSensor.fuelTank.value() = 1;
        });
        e->setLiveTickMs(0);
        offerPorts({e->portName()});
        gIniFile->writeString("Config", "EcuInterface", e->portName());
        window = createMainWindow();
        window->formsCreated = true;
        window->show();
        window->EcuIFaceCBChange(nullptr);
        EXPECT_TRUE(pumpEventsUntil([&] { return gDevDaemon && gDevDaemon->isReady(); }, 20000)) << trafficDump(*e);
        ConfigForm->Show();
        return e;
    }

    static void chooseReserve(const QString& text) {
        QComboBox* list = ConfigForm->LitersCB;
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    TMainForm* window = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Firmware, ReserveOnTheLine, ::testing::Range(reserveFrom - 1, tankClassFrom + 1),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return std::to_string(info.param); });

TEST_P(ReserveOnTheLine, TheChosenReserveReachesTheController) {
    cControllerEmulator* e = connectedController();
    if (HasFailure()) return;
    if (GetParam() < reserveFrom) {
        // No reserve on this controller: the tank controls are not offered.
        EXPECT_FALSE(e->has("config.gasLevelSensor.liters"));
        EXPECT_FALSE(ConfigForm->LitersCB->isVisible());
        EXPECT_FALSE(ConfigForm->FuelTankCB->isVisible());
        return;
    }
    ASSERT_TRUE(ConfigForm->LitersCB->isVisible());
    ASSERT_TRUE(ConfigForm->LitersCB->isEnabled());
    ASSERT_EQ(ConfigForm->LitersCB->currentText(), QStringLiteral("10"));
    e->clearRequests();

    chooseReserve(QStringLiteral("20"));
    ASSERT_TRUE(pumpEventsUntil([&] { return !writesTo(*e, "config.gasLevelSensor.liters").empty(); }, 20000))
        << trafficDump(*e);
    pumpEventsUntil([] { return false; }, 300);
    const std::vector<sTransaction> writes = writesTo(*e, "config.gasLevelSensor.liters");
    ASSERT_EQ(writes.size(), 1u) << trafficDump(*e);
    EXPECT_EQ(writes[0].bytesOf("config.gasLevelSensor.liters"), (ReserveBytes{20}));
    EXPECT_EQ(e->get("config.gasLevelSensor.liters"), 20);
    if (e->has("config.gasLevelSensor.fuelTank")) {
        EXPECT_TRUE(writesTo(*e, "config.gasLevelSensor.fuelTank").empty()) << trafficDump(*e);
        EXPECT_EQ(e->get("config.gasLevelSensor.fuelTank"), 1);
    }
    EXPECT_EQ(ConfigForm->LitersCB->currentText(), QStringLiteral("20"));
    EXPECT_TRUE(ConfigForm->LitersCB->isEnabled());
}
