// The diagnostics window when its controller goes away: every indication of
// live values goes back at once to how a window without a connection shows
// it, and stays so while the live tree still holds the last controller's
// values, until live data flow again.

#include <QLocale>

#include <map>
#include <string>
#include <vector>

#include "app/core/App_live_gate.h"
#include "diag_fixture.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "readability_check.h"

using namespace diag_test;

namespace {

// What the window shows of live values, by control: texts, light colours,
// what is shown, and the rail sections' caption colours. The preview and the
// position times are ClearLive's, with tests of their own.
std::map<std::string, QString> liveIndications(const TDiagForm& d) {
    std::map<std::string, QString> shown;
    for (const QLabel* l : {d.EcuTempLL, d.Out5VLL, d.RailTemp1ED, d.RailTemp2ED, d.BatteryVoltageMinLL,
                            d.BatteryVoltageMaxLL, d.EcuTempMinLL, d.EcuTempMaxLL}) {
        shown[l->objectName().toStdString()] = l->text();
    }
    shown["ReducerTempED"] = d.ReducerTempED->text();
    for (const cShape* led : {d.ConsGasLev1SH, d.ConsGasLev2SH, d.ConsGasLev3SH, d.ConsGasLev4SH, d.ConsGasLev5SH,
                              d.ConsGasLev6SH, d.ConsGasLedSH, d.ConsPetLedSH}) {
        shown[led->objectName().toStdString()] = led->brushColor().name();
    }
    for (const QLabel* firing : {d.BInj1IM, d.BInj2IM, d.BInj3IM, d.BInj4IM, d.BInj5IM, d.BInj6IM, d.BInj7IM,
                                 d.BInj8IM}) {
        shown[firing->objectName().toStdString()] = firing->isHidden() ? "hidden" : "shown";
    }
    int markers = 0;
    for (const auto& position : d.InjMarkers) {
        for (const cShape* marker : position) markers += marker->isHidden() ? 0 : 1;
    }
    shown["markers shown"] = QString::number(markers);
    for (int n = 1; n <= 8; ++n) shown["Lpg" + std::to_string(n) + "Btn"] = d.railButtonCaptionColour(n).name();
    return shown;
}

// How a diagnostics window that has never had a connection shows them.
std::map<std::string, QString> neverConnectedIndications() {
    TDiagForm fresh;
    return liveIndications(fresh);
}

// An engine idling on gas, with every live value the window shows.
void idlingOnGas(cDevTarvos& t) {
    *t.config.engine.cylCount.value() = 4;
    *t.display.rpm.value() = 850;
    *t.display.currFuel.value() = 2;
    *t.display.gasLevel.value() = 4;
    *t.display.ecuTemp.value() = 50;
    *t.display.vccVoltage.value() = 50;
    *t.display.status1.value() = 1;
    *t.display.railTemp.value() = 31;
    *t.display.reducerTemp.value() = 45;
    *t.display.petInjStatus.value() = 0x0F;
    *t.diagn2.minBatteryVoltage.value() = 118;
    *t.diagn2.maxBatteryVoltage.value() = 145;
    *t.diagn2.minEcuTemp.value() = -20;
    *t.diagn2.maxEcuTemp.value() = 85;
    *t.diagn2.cycle.value() = 1000;
    for (int c = 0; c < 4; ++c) {
        for (int l = 0; l < 5; ++l) t.diagn2.injStack.value()[c][l] = static_cast<unsigned short>(100 * (l + 1));
    }
}

std::vector<QColor> railCaptions(const TDiagForm& d) {
    std::vector<QColor> c;
    for (int n = 1; n <= 8; ++n) c.push_back(d.railButtonCaptionColour(n));
    return c;
}
const std::vector<QColor> gasOnEverySection(8, TDiagForm::gasOnCaptionRed);

class DiagLostLine : public DiagWindowTest {
protected:
    void SetUp() override {
        DiagWindowTest::SetUp();
        setFirmware(1220000, idlingOnGas);
        diag->ConfigureForEcu();
        diag->Show();
    }

    // The window with a live connection: values shown, the engine's gas on.
    void showLiveValues() {
        visDaemon.live = true;
        for (int i = 0; i < 3; ++i) liveTick();
        deviceReport(dcElementRead, nodeValue(live.diagn2));
        diag->InjectorControlTick();
    }
};

}  // namespace

TEST_F(DiagLostLine, EveryLiveIndicationGoesBackAtOnceAndStaysUntilLiveDataFlowAgain) {
    ScopedLocale comma(QLocale(QLocale::Polish, QLocale::Poland));
    const std::map<std::string, QString> noConnection = neverConnectedIndications();
    for (int code : {dcIdentifying, dcFinished}) {
        SCOPED_TRACE(code);
        showLiveValues();
        ASSERT_EQ(railCaptions(*diag), gasOnEverySection);
        ASSERT_NE(liveIndications(*diag), noConnection);

        // The line is lost: no live data, the tree keeps the engine running.
        visDaemon.live = false;
        deviceReport(code);
        EXPECT_EQ(liveIndications(*diag), noConnection);
        // The mask timer's ticks do not bring the engine's gas back.
        for (int i = 0; i < 3; ++i) diag->InjectorControlTick();
        EXPECT_EQ(liveIndications(*diag), noConnection);
        // The engine's state is not known: a press switches no section off
        // and chooses no test, and says so.
        const int gasMask = diag->InjectorMasks.onGas;
        diag->Lpg3Btn->click();
        EXPECT_EQ(diag->InjectorMasks.onGas, gasMask);
        EXPECT_EQ(diag->SelectedTest, noTest);
        EXPECT_EQ(diag->WriteOutcomeLL->text().toStdString(),
                  "Nothing was sent for gas injector 3: the engine's state is not known yet. Press again in a moment.");
        live.lock();
        EXPECT_EQ(live.config.injector.enableMaskOnGas.getWriteRequest(), 0);
        EXPECT_EQ(live.diagn.tests.getWriteRequest(), 0);
        live.unlock();

        // Live data again: the engine's gas and the values come back.
        visDaemon.live = true;
        diag->InjectorControlTick();
        EXPECT_EQ(railCaptions(*diag), gasOnEverySection);
        liveTick();
        EXPECT_EQ(diag->EcuTempLL->text(), QStringLiteral("50°C"));
    }
}

TEST_F(DiagLostLine, TheSectionsOnGasReadOnTheirButtons) {
    showLiveValues();
    ASSERT_EQ(railCaptions(*diag), gasOnEverySection);
    QCoreApplication::processEvents();
    std::vector<readability::sFinding> onButtons;
    for (const readability::sFinding& f : readability::checkWindow(diag.get(), QStringLiteral("diagnostics"))) {
        if (f.widget.startsWith(QStringLiteral("Lpg"))) onButtons.push_back(f);
    }
    EXPECT_TRUE(onButtons.empty()) << readability::describeAll(onButtons);
}

namespace {

// The live daemon's rule: live exactly while the device daemon is ready.
class LostLineVisDaemon : public cVisDaemon {
public:
    ~LostLineVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return deviceIsConnected(); }
};

class DiagLostLineEndToEnd : public DiagConnectedTest {
protected:
    void SetUp() override {
        DiagConnectedTest::SetUp();
        savedVis_ = gVisDaemon;
        gVisDaemon = &visDaemon;
    }
    void TearDown() override {
        gVisDaemon = savedVis_;
        DiagConnectedTest::TearDown();
    }

    // A live tick: display and the follow-up reads done, the window told.
    bool tick() {
        if (!readDisplayAndFollowUps()) return false;
        report(*DiagForm, WM_VIS_DAEMON, dcLiveData);
        DiagForm->InjectorControlTick();
        return true;
    }

    LostLineVisDaemon visDaemon;

private:
    cVisDaemon* savedVis_ = nullptr;
};

void idlingOnGasController(cControllerEmulator& e) {
    e.set("config.engine.cylCount", 4);
    e.set("display.rpm", 850);
    e.set("display.currFuel", 2);
    e.set("display.gasLevel", 4);
    e.set("display.ecuTemp", 50);
    e.set("display.vccVoltage", 50);
    e.set("display.status1", 1);
    e.set("display.railTemp", 31);
    e.set("display.petInjStatus", 0x0F);
    e.set("diagn2.minBatteryVoltage", 118);
    e.set("diagn2.maxEcuTemp", 85);
}

}  // namespace

TEST_F(DiagLostLineEndToEnd, TheWindowShowsNoConnectionAsSoonAsTheLineIsLostAndTheEngineAgainOnceItIsBack) {
    ScopedLocale comma(QLocale(QLocale::Polish, QLocale::Poland));
    const std::string link = (root / "ttyDIAG").string();
    ASSERT_TRUE(connectTo(1220000, [&](cControllerEmulator& e) {
        idlingOnGasController(e);
        ASSERT_EQ(e.linkPortName(link), 0);
    }));
    ASSERT_TRUE(showAndReadErrorList());
    std::vector<QColor> captionsBefore;
    ASSERT_TRUE(withoutNewPass([&] {
        for (int i = 0; i < 3; ++i) tick();
        captionsBefore = railCaptions(*DiagForm);
    }));
    ASSERT_EQ(captionsBefore, gasOnEverySection);
    ASSERT_EQ(DiagForm->EcuTempLL->text(), QStringLiteral("50°C"));
    const std::map<std::string, QString> noConnection = neverConnectedIndications();

    // The window learns of the lost line from the device daemon: the rpm
    // read-out and every other indication change in the same moment, while
    // the mask timer keeps ticking.
    emu->closeLine();
    ASSERT_TRUE(pumpEventsUntil([] { return DiagForm->PreviewRpmLL->text() == QStringLiteral("000"); }, 15000));
    EXPECT_EQ(liveIndications(*DiagForm), noConnection);
    pumpEventsUntil([] { return false; }, 1000);
    EXPECT_EQ(liveIndications(*DiagForm), noConnection);
    // A press and the mask timer's next tick, with no report between them:
    // neither a section switched off nor a test chosen.
    const int gasMask = DiagForm->InjectorMasks.onGas;
    DiagForm->Lpg3Btn->click();
    DiagForm->InjectorControlTick();
    EXPECT_EQ(DiagForm->InjectorMasks.onGas, gasMask);
    EXPECT_EQ(DiagForm->SelectedTest, noTest);
    EXPECT_EQ(railCaptions(*DiagForm)[2], QColor(Qt::black));

    // The line comes back: the main window connects again and the engine's
    // gas shows again.
    ASSERT_EQ(emu->reopenLine(), 0);
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }, 30000));
    ASSERT_TRUE(waitIdle());
    std::vector<QColor> captionsBack;
    QString ecuTempBack;
    ASSERT_TRUE(withoutNewPass([&] {
        for (int i = 0; i < 3; ++i) tick();
        captionsBack = railCaptions(*DiagForm);
        ecuTempBack = DiagForm->EcuTempLL->text();
    }));
    EXPECT_EQ(captionsBack, gasOnEverySection);
    EXPECT_EQ(ecuTempBack, QStringLiteral("50°C"));
    DiagForm->Close();
}
