// The diagnostics window's injection-timing markers, rail section tests, gas
// enable masks and corrections on a live tree of its own, without a
// connection.

#include <QMouseEvent>
#include <QTimer>

#include "app/common/App_calibration_runs.h"
#include "diag_fixture.h"
#include "gui/diag/core/App_diag_timing.h"

using namespace diag_test;

namespace {

const QColor sectionRed(TDiagForm::gasOnCaptionRed), sectionBlack(Qt::black);

class DiagTimingWindow : public DiagWindowTest {
protected:
    void SetUp() override {
        DiagWindowTest::SetUp();
        setFirmware(1220000, [](cDevTarvos& t) { *t.config.engine.cylCount.value() = 4; });
        diag->Show();
        // A band of known geometry and markers of a known size.
        diag->InjBgndHeight = 123.0f;
        diag->InjBgndTop = 200.0f;
        for (auto& position : diag->InjMarkers) {
            for (cShape* m : position) m->resize(14, 14);
        }
    }
    void TearDown() override {
        setCalibrationRunsForTests(nullptr);
        DiagWindowTest::TearDown();
    }

    void setStack(const std::vector<std::pair<int, unsigned short>>& entries, unsigned short cycle) {
        change([&](cDevTarvos& t) {
            unsigned short(*s)[5] = t.diagn2.injStack.value();
            for (int c = 0; c < 8; ++c) std::fill(s[c], s[c] + 5, 0);
            for (const auto& [index, value] : entries) s[index / 5][index % 5] = value;
            *t.diagn2.cycle.value() = cycle;
        });
    }
    void setEngine(unsigned rpm, unsigned char fuel) {
        change([&](cDevTarvos& t) {
            *t.display.rpm.value() = static_cast<unsigned short>(rpm);
            *t.display.currFuel.value() = fuel;
        });
    }
    std::vector<QColor> captions() const {
        std::vector<QColor> c;
        for (int n = 1; n <= 8; ++n) c.push_back(diag->railButtonCaptionColour(n));
        return c;
    }
    static std::vector<QColor> redAt(const std::vector<int>& sections) {
        std::vector<QColor> c(8, sectionBlack);
        for (int n : sections) c[n - 1] = sectionRed;
        return c;
    }
    // The sections whose buttons are shown pressed in (under test).
    std::vector<int> pressedIn() const {
        std::vector<int> out;
        for (int n = 1; n <= 8; ++n) {
            if (diag->railButton(n)->isChecked()) out.push_back(n);
        }
        return out;
    }
};

}  // namespace

TEST_F(DiagTimingWindow, MarkersOfShownPositionsFollowTheStackAndHideWithoutData) {
    // Position 0 at the four levels of the worked table; 0xFFFF has no marker.
    setStack({{0, 0}, {1, 250}, {2, 1000}, {3, 0xFFFF}, {4, 500}}, 1000);
    deviceReport(dcElementRead, nodeValue(live.diagn2.injStack));
    EXPECT_EQ(diag->InjMarkers[0][0]->y(), 193);
    EXPECT_EQ(diag->InjMarkers[0][1]->y(), 223);
    EXPECT_EQ(diag->InjMarkers[0][2]->y(), 316);
    EXPECT_TRUE(diag->InjMarkers[0][3]->isHidden());
    for (int l : {0, 1, 2, 4}) EXPECT_FALSE(diag->InjMarkers[0][l]->isHidden()) << l;
    // Every shown position is placed, zeros on the band's top edge.
    for (int c = 1; c < 4; ++c) {
        for (cShape* m : diag->InjMarkers[c]) {
            EXPECT_FALSE(m->isHidden());
            EXPECT_EQ(m->y(), 193);
        }
    }
    // Hidden positions: hidden, their Top kept.
    const int keptTop = diag->InjMarkers[6][2]->y();
    for (int c = 4; c < 8; ++c) {
        for (cShape* m : diag->InjMarkers[c]) EXPECT_TRUE(m->isHidden());
    }
    EXPECT_EQ(diag->InjMarkers[6][2]->y(), keptTop);

    // Only a hidden position has entries: no data, all 40 hidden, Tops kept.
    setStack({{6 * 5 + 2, 300}}, 1000);
    diag->ShowInjectionTiming();
    for (auto& position : diag->InjMarkers) {
        for (cShape* m : position) EXPECT_TRUE(m->isHidden());
    }
    EXPECT_EQ(diag->InjMarkers[0][2]->y(), 316);

    // A cycle of 0 in the copy divides by 1; the read report alone does not
    // show it.
    setStack({{0, 1}}, 0);
    deviceReport(dcElementRead, nodeValue(live.diagn2));
    EXPECT_TRUE(diag->InjMarkers[0][0]->isHidden());
    diag->ShowInjectionTiming();
    EXPECT_EQ(diag->InjMarkers[0][0]->y(), 200 + 123 - 7);
}

TEST_F(DiagTimingWindow, EntriesAreByteExchangedBelow1100000) {
    for (unsigned firmware : {1099999u, 1100000u}) {
        SCOPED_TRACE(firmware);
        change([&](cDevTarvos& t) { *t.controller.softwareVer.value() = firmware; });
        setStack({{0, 0x0100}, {1, 0xFFFF}}, 512);
        diag->ShowInjectionTiming();
        const unsigned short value = firmware < 1100000 ? 1 : 256;
        EXPECT_EQ(diag->InjMarkers[0][0]->y(), markerTop(value, 512.0f, 123.0f, 200.0f, 14));
        EXPECT_TRUE(diag->InjMarkers[0][1]->isHidden());
    }
}

TEST_F(DiagTimingWindow, RailSectionButtonsChooseTestsWhileTheEngineStands) {
    setEngine(0, 1);
    diag->ReadEngineState();
    diag->Lpg3Btn->click();
    EXPECT_EQ(diag->SelectedTest, 13);
    EXPECT_EQ(captions(), redAt({3}));
    EXPECT_EQ(pressedIn(), std::vector<int>{3});
    EXPECT_TRUE(diag->AnimTM->isActive());
    diag->Lpg5Btn->click();
    EXPECT_EQ(diag->SelectedTest, 15);
    EXPECT_EQ(captions(), redAt({5}));
    EXPECT_EQ(pressedIn(), std::vector<int>{5});
    diag->Lpg5Btn->click();
    EXPECT_EQ(diag->SelectedTest, 255);
    EXPECT_EQ(captions(), redAt({}));
    EXPECT_TRUE(pressedIn().empty());
    EXPECT_FALSE(diag->AnimTM->isActive());
    // Nothing blinks: the animation stops at its first tick.
    diag->Lpg2Btn->click();
    diag->AnimTMTimer();
    EXPECT_FALSE(diag->AnimTM->isActive());
    EXPECT_EQ(diag->BlinkTarget, nullptr);

    // One rule at the threshold: whatever speed a press takes as running
    // (it switches gas), the captions show the gas mask there, and the
    // reverse. At exactly 200 rpm the engine stands: a press chooses a test
    // and switches no gas; just above, it switches the gas its caption shows.
    const struct {
        unsigned rpm;
        int running;
        int selected;           // the test chosen by a press of button 4
        int gasFlipped;         // the bits of the gas mask the press flipped
        std::vector<int> red;   // the captions in red afterwards
    } atThreshold[] = {
        {200, 0, 14, 0x00, {4}},
        {201, 1, 255, 0x08, {1, 2, 3, 5, 6, 7, 8}},
    };
    for (const auto& c : atThreshold) {
        SCOPED_TRACE(c.rpm);
        diag->SelectTest(255);
        setEngine(c.rpm, 2);
        diag->InjectorControlTick();
        ASSERT_EQ(diag->EngineRunning, c.running);
        const int gasBefore = diag->InjectorMasks.onGas;
        diag->Lpg4Btn->click();
        EXPECT_EQ(diag->SelectedTest, c.selected);
        EXPECT_EQ(diag->InjectorMasks.onGas, gasBefore ^ c.gasFlipped);
        EXPECT_EQ(captions(), redAt(c.red));
        EXPECT_EQ(pressedIn(), c.running ? std::vector<int>{} : std::vector<int>{4});
    }
}

TEST_F(DiagTimingWindow, TheMasksFollowTheEngineAndTheCaptionsShowTheGasMaskWhileItRuns) {
    setEngine(0, 1);
    diag->ReadEngineState();
    diag->Lpg2Btn->click();
    ASSERT_EQ(diag->SelectedTest, 12);

    // The engine starts on gas: the test ends, gas on every section.
    setEngine(850, 2);
    diag->InjectorControlTick();
    EXPECT_EQ(diag->SelectedTest, 255);
    EXPECT_EQ(diag->InjectorMasks.onGas, 0xFF);
    EXPECT_EQ(diag->InjectorMasks.onPet, 0x00);
    EXPECT_EQ(captions(), redAt({1, 2, 3, 4, 5, 6, 7, 8}));

    // Section 3 off, then on again; the caption follows at once.
    diag->Lpg3Btn->click();
    EXPECT_EQ(diag->InjectorMasks.onGas, 0xFB);
    EXPECT_EQ(captions(), redAt({1, 2, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(pressedIn().empty());
    diag->InjectorControlTick();
    EXPECT_EQ(captions(), redAt({1, 2, 4, 5, 6, 7, 8}));
    diag->Lpg3Btn->click();
    EXPECT_EQ(diag->InjectorMasks.onGas, 0xFF);

    // A change of fuel drops the flip.
    diag->Lpg3Btn->click();
    setEngine(850, 3);
    diag->InjectorControlTick();
    EXPECT_EQ(diag->InjectorMasks.onGas, 0x00);
    EXPECT_EQ(diag->InjectorMasks.onPet, 0xFF);
    EXPECT_EQ(captions(), redAt({}));
    // On petrol a press gives that section gas; the petrol mask stays.
    diag->Lpg2Btn->click();
    EXPECT_EQ(diag->InjectorMasks.onGas, 0x02);
    EXPECT_EQ(diag->InjectorMasks.onPet, 0xFF);

    // The engine stops: defaults, all sectionBlack once; the buttons choose tests again.
    setEngine(150, 3);
    diag->InjectorControlTick();
    EXPECT_EQ(diag->InjectorMasks.onGas, 0x00);
    EXPECT_EQ(captions(), redAt({}));
    diag->Lpg6Btn->click();
    EXPECT_EQ(diag->SelectedTest, 16);
    diag->InjectorControlTick();
    EXPECT_EQ(captions(), redAt({6}));
}

TEST_F(DiagTimingWindow, ANewConnectionOrClosingEndsTheTestAndDropsTheFlips) {
    setEngine(850, 2);
    diag->InjectorControlTick();
    diag->Lpg3Btn->click();
    ASSERT_EQ(diag->InjectorMasks.onGas, 0xFB);
    for (int code : {dcFinished, dcIdentifying}) {
        diag->InjectorMasks.onGas = 0xFB;
        diag->SelectedTest = 13;
        deviceReport(code);
        EXPECT_EQ(diag->SelectedTest, 255) << code;
        // Once live values show the engine on gas again, its defaults.
        diag->InjectorControlTick();
        EXPECT_EQ(diag->InjectorMasks.onGas, 0xFF) << code;
    }
    // Showing starts the mask timer, closing stops it.
    EXPECT_TRUE(diag->InjCtrlTM->isActive());
    diag->Close();
    EXPECT_FALSE(diag->InjCtrlTM->isActive());
}

TEST_F(DiagTimingWindow, WithoutALiveConnectionNothingIsStoredForTheController) {
    setEngine(0, 1);
    diag->ReadEngineState();
    diag->Lpg3Btn->click();
    change([](cDevTarvos& t) {
        *t.controller.control.value() = 0x80;
        *t.diagn.tests.value() = 255;
        *t.config.injector.enableMaskOnGas.value() = 0x55;
    });
    diag->RequestInjCapture();
    diag->TestTMTimer();
    diag->StartInjectorControl();
    diag->InjectorControlTick();
    diag->StopInjectorControl();
    diag->PrepareForExit();
    live.lock();
    EXPECT_EQ(*live.controller.control.value(), 0x80);
    EXPECT_EQ(live.controller.control.getWriteRequest(), 0);
    EXPECT_EQ(*live.diagn.tests.value(), 255);
    EXPECT_EQ(live.diagn.tests.getWriteRequest(), 0);
    EXPECT_EQ(*live.config.injector.enableMaskOnGas.value(), 0x55);
    EXPECT_EQ(live.config.injector.enableMaskOnGas.getWriteRequest(), 0);
    EXPECT_EQ(live.config.injector.enableMaskOnPet.getWriteRequest(), 0);
    live.unlock();
    EXPECT_FALSE(diag->GetInjTM->isActive());
}

TEST_F(DiagTimingWindow, WhileACalibrationOwnsTheMasksTheWindowKeepsItsDefaults) {
    setEngine(850, 2);
    diag->InjectorControlTick();
    diag->Lpg3Btn->click();
    ASSERT_EQ(diag->InjectorMasks.onGas, 0xFB);
    setCalibrationRunsForTests([] { return true; });
    diag->InjectorControlTick();
    setCalibrationRunsForTests(nullptr);
    // The flip from before does not come back when the calibration ends.
    diag->InjectorControlTick();
    EXPECT_EQ(diag->InjectorMasks.onGas, 0xFF);
}

namespace {

class DiagCorrections : public DiagTimingWindow {
protected:
    void select(int position, const QString& text) {
        QComboBox* box = diag->CoeffCombos[position - 1];
        box->setCurrentIndex(box->findText(text));
    }
    void link(std::initializer_list<int> positions) {
        for (int p : positions) diag->CoeffLinks[p - 1]->setChecked(true);
    }
    QString box(int position) const { return diag->CoeffCombos[position - 1]->currentText(); }
    std::vector<int> elements() {
        live.lock();
        const signed char* e = live.config.injector.timeCompensation.value();
        std::vector<int> out(e, e + 8);
        live.unlock();
        return out;
    }
    void setElements(std::vector<int> values) {
        change([&](cDevTarvos& t) {
            for (int i = 0; i < 8; ++i) t.config.injector.timeCompensation.value()[i] = static_cast<signed char>(values[i]);
        });
    }
    // What the user does: choose an item (the change event follows).
    void choose(int position, const QString& text) {
        QComboBox* b = diag->CoeffCombos[position - 1];
        b->setCurrentIndex(b->findText(text));
        Q_EMIT b->activated(b->currentIndex());
    }
    // A mouse button released over a link box; its tick as the click left it.
    void release(int position, Qt::MouseButton button = Qt::LeftButton) {
        QCheckBox* l = diag->CoeffLinks[position - 1];
        if (button == Qt::LeftButton) l->setChecked(!l->isChecked());
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), l->mapToGlobal(QPointF(5, 5)), button, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(l, &e);
        QCoreApplication::processEvents();
    }
    void setBoxes(std::vector<QString> texts) {
        for (int i = 0; i < 8; ++i) select(i + 1, texts[i]);
    }
};

}  // namespace

TEST_F(DiagCorrections, AChangeStoresAllEightAndLinkedBoxesTakeTheNewValue) {
    setBoxes({"1", "2", "3", "4", "5", "6", "7", "8"});
    choose(3, "5");
    EXPECT_EQ(elements(), (std::vector<int>{1, 2, 5, 4, 5, 6, 7, 8}));

    link({2, 6});
    choose(2, "-4");
    EXPECT_EQ(box(6), "-4");
    EXPECT_EQ(elements(), (std::vector<int>{1, -4, 5, 4, 5, -4, 7, 8}));
    // An unlinked position leaves the linked boxes alone.
    choose(4, "-10");
    EXPECT_EQ(box(2), "-4");
    EXPECT_EQ(elements(), (std::vector<int>{1, -4, 5, -10, 5, -4, 7, 8}));
    choose(1, "10");
    live.lock();
    EXPECT_EQ(static_cast<unsigned char>(live.config.injector.timeCompensation.value()[3]), 0xF6);
    EXPECT_EQ(static_cast<unsigned char>(live.config.injector.timeCompensation.value()[0]), 0x0A);
    EXPECT_EQ(live.config.injector.timeCompensation.getWriteRequest(), 0);
    live.unlock();
}

TEST_F(DiagCorrections, ALinkClickCopiesTheHighestOtherLinkedValueAndPosition1Wins) {
    setBoxes({"0", "2", "7", "0", "0", "0", "0", "0"});
    // No other link box ticked: only the tick changes.
    release(5);
    EXPECT_EQ(box(5), "0");
    EXPECT_EQ(elements(), (std::vector<int>(8, 0)));
    release(5);   // cleared again, still alone

    link({2, 3});
    release(5);
    EXPECT_EQ(box(5), "7");
    EXPECT_EQ(box(2), "2");
    EXPECT_EQ(box(3), "7");
    EXPECT_EQ(elements(), (std::vector<int>{0, 2, 7, 0, 7, 0, 0, 0}));

    // With position 1 linked its value goes to every linked box.
    for (QCheckBox* l : diag->CoeffLinks) l->setChecked(false);
    setBoxes({"4", "0", "7", "0", "0", "0", "0", "0"});
    link({1, 3});
    release(5);
    EXPECT_EQ(box(1), "4");
    EXPECT_EQ(box(3), "4");
    EXPECT_EQ(box(5), "4");

    // A right button leaves the tick and still copies and stores.
    for (QCheckBox* l : diag->CoeffLinks) l->setChecked(false);
    setBoxes({"0", "3", "0", "0", "0", "0", "0", "0"});
    link({2});
    release(6, Qt::RightButton);
    EXPECT_FALSE(diag->CoeffLinks[5]->isChecked());
    EXPECT_EQ(box(6), "3");
    EXPECT_EQ(elements(), (std::vector<int>{0, 3, 0, 0, 0, 3, 0, 0}));
}

TEST_F(DiagCorrections, ABoxWithoutANumberKeepsItsElement) {
    setElements({0, 0, 0, 0, 0, 0, 0, -100});
    diag->ConfigureForEcu();   // -100 is offered by no box
    ASSERT_EQ(box(8), "");
    choose(1, "3");
    EXPECT_EQ(elements(), (std::vector<int>{3, 0, 0, 0, 0, 0, 0, -100}));
    // Copying the empty text into a linked position keeps that one's element too.
    link({8});
    release(2);
    EXPECT_EQ(box(2), "");
    EXPECT_EQ(elements(), (std::vector<int>{3, 0, 0, 0, 0, 0, 0, -100}));
}
