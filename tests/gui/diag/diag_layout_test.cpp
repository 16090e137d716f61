// The diagnostics window laid out for the connected controller.

#include <QHeaderView>

#include "app/common/Gui_workspace_toolbar.h"
#include "diag_fixture.h"
#include "gui/diag/core/App_diag_layout.h"

using namespace diag_test;

namespace {

// Tests of what ConfigureForEcu makes of the window. Each one fills the live tree through layOut
// and then reads the controls' geometry, texts and hidden flags. No daemon or connection takes
// part, so whatever changes in the window comes from the test or from the layout call it makes.
class DiagLayout : public DiagWindowTest {
protected:
    // Fills the tree inside setFirmware, which holds the tree's lock around the callback, and lays
    // the window out after the lock is released. `more` runs last, so it can add to or override
    // the version and the cylinder count.
    void layOut(unsigned firmware, unsigned char cylinders, const std::function<void(cDevTarvos&)>& more = {}) {
        setFirmware(firmware, [&](cDevTarvos& t) {
            *t.config.engine.cylCount.value() = cylinders;
            if (more) more(t);
        });
        diag->ConfigureForEcu();
    }

    // Spells the controls in use as digits from 1, so indices 1, 2 and 3 give "234". It asks
    // isHidden because that is the control's own flag; isVisible would also need the window itself
    // to be on screen.
    static std::string visiblePositions(const std::function<const QWidget*(int)>& control) {
        std::string s;
        for (int k = 0; k < 8; ++k) {
            if (!control(k)->isHidden()) s += char('1' + k);
        }
        return s;
    }

    std::array<sSpan, 8> pictures() const {
        std::array<sSpan, 8> out;
        for (int k = 0; k < 8; ++k) out[k] = {diag->InjImages[k]->x(), diag->InjImages[k]->width()};
        return out;
    }
};

}  // namespace

// One window goes through the whole table, so a layout must also bring back what an earlier one
// hid: count 0 hides every position, and count 1 right after it needs positions 1 and 2 again.
TEST_F(DiagLayout, PositionsAndStripesByCylinderCount) {
    // The positions are not simply the first ones up to the count: 2 cylinders use 2 to 4, and 5
    // skip position 4. Stripes are listed apart because they can differ from the number of
    // positions: 7 cylinders have six positions but seven stripes. Counts from 9 up to 255 are
    // laid out like 8.
    struct Case {
        unsigned char count;
        const char* positions;
        int stripes;
    } cases[] = {
        {0, "", 0},          {1, "12", 2},        {2, "234", 3},       {3, "123", 3},
        {4, "1234", 4},      {5, "12356", 5},     {6, "123567", 6},    {7, "234678", 7},
        {8, "12345678", 8},  {9, "12345678", 8},  {255, "12345678", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        layOut(1220000, c.count);
        EXPECT_EQ(visiblePositions([&](int k) { return diag->InjImages[k]; }), c.positions);
        EXPECT_EQ(visiblePositions([&](int k) { return diag->railButton(k + 1); }), c.positions);
        EXPECT_EQ(visiblePositions([&](int k) { return diag->PetInjLabels[k]; }), c.positions);
        EXPECT_EQ(visiblePositions([&](int k) { return diag->GasInjLabels[k]; }), c.positions);
        EXPECT_EQ(visiblePositions([&](int k) { return diag->CoeffCombos[k]; }), c.positions);
        EXPECT_EQ(visiblePositions([&](int k) { return diag->CoeffLinks[k]; }), c.positions);

        // The stripes across the band, as the rule places them.
        const std::vector<sStripe> expected = stripes(diag->InjBgndSH->y(), diag->InjBgndSH->height(), c.stripes);
        for (int i = 0; i < 8; ++i) {
            const cShape* s = diag->CycleMarkers[i];
            ASSERT_EQ(s->isHidden(), i >= c.stripes) << i;
            // The rule was asked for c.stripes stripes, so a marker beyond them is checked for
            // being hidden and has no expected place to compare.
            if (i >= c.stripes) continue;
            EXPECT_EQ(s->y(), expected[i].top) << i;
            EXPECT_EQ(s->height(), expected[i].height) << i;
            EXPECT_EQ(s->x(), diag->InjBgndSH->x()) << i;
            EXPECT_EQ(s->width(), diag->InjBgndSH->width()) << i;
        }
        // Neither rail group is ever hidden.
        EXPECT_FALSE(diag->GroupBox3->isHidden());
        EXPECT_FALSE(diag->GroupBox4->isHidden());
    }
}

TEST_F(DiagLayout, TheRailBarAndTheBandSpanThePicturesInUse) {
    // Taken once, before the first layout, and used for every count below. The window meanwhile
    // carries the geometry of the previous count, so a match shows that the edges do not drift
    // from one layout to the next.
    const sRailGeometry before{{diag->PetRailSH->x(), diag->PetRailSH->width()},
                               {diag->InjBgndSH->x(), diag->InjBgndSH->width()}};
    const int barTop = diag->PetRailSH->y(), barHeight = diag->PetRailSH->height();
    const int bandTop = diag->InjBgndSH->y(), bandHeight = diag->InjBgndSH->height();
    for (unsigned char count : {1, 2, 5, 6, 7, 8}) {
        SCOPED_TRACE(int(count));
        layOut(1220000, count);
        const sRailGeometry expected = railGeometry(pictures(), before, positionsInUse(count));
        EXPECT_EQ(diag->PetRailSH->x(), expected.petrolBar.left);
        EXPECT_EQ(diag->PetRailSH->width(), expected.petrolBar.width);
        EXPECT_EQ(diag->InjBgndSH->x(), expected.band.left);
        EXPECT_EQ(diag->InjBgndSH->width(), expected.band.width);
        // From the centre of the first picture to the centre of the last.
        const sCylinderLayout l = positionsInUse(count);
        const QLabel* first = diag->InjImages[l.first];
        const QLabel* last = diag->InjImages[l.last];
        // With the left edge on one centre and the right edge on the other, the bar's width is the
        // distance between the two centres. Halves are whole-number divisions here as in the
        // layout, so an odd width rounds down.
        EXPECT_EQ(diag->PetRailSH->x(), first->x() + first->width() / 2);
        EXPECT_EQ(diag->PetRailSH->x() + diag->PetRailSH->width(), last->x() + last->width() / 2);
        // The band reaches 10 pixels beyond the outer edges of the pictures in use, on both sides.
        EXPECT_EQ(diag->InjBgndSH->x(), first->x() - 10);
        EXPECT_EQ(diag->InjBgndSH->x() + diag->InjBgndSH->width(), last->x() + last->width() + 10);
        // The correction frame follows the band.
        EXPECT_EQ(diag->GasInjCorrectionSH->width(),
                  diag->InjBgndSH->width() + (diag->InjBgndSH->x() - diag->GasInjCorrectionSH->x()) + 15);
        // Tops and heights never change.
        EXPECT_EQ(diag->PetRailSH->y(), barTop);
        EXPECT_EQ(diag->PetRailSH->height(), barHeight);
        EXPECT_EQ(diag->InjBgndSH->y(), bandTop);
        EXPECT_EQ(diag->InjBgndSH->height(), bandHeight);
    }
    // No cylinders: the left edges move to picture 1, widths and stripes stay.
    layOut(1220000, 2);
    // Two cylinders start at picture 2, so the step to none really has to move the left edges,
    // while these widths are the ones that must survive it.
    const int barWidth = diag->PetRailSH->width(), bandWidth = diag->InjBgndSH->width();
    const QRect stripe0 = diag->CycleSH0->geometry();
    layOut(1220000, 0);
    EXPECT_EQ(diag->PetRailSH->x(), diag->Inj1IM->x() + diag->Inj1IM->width() / 2);
    EXPECT_EQ(diag->InjBgndSH->x(), diag->Inj1IM->x() - 10);
    EXPECT_EQ(diag->PetRailSH->width(), barWidth);
    EXPECT_EQ(diag->InjBgndSH->width(), bandWidth);
    // The stripe is hidden without being moved or resized.
    EXPECT_EQ(diag->CycleSH0->geometry(), stripe0);
    EXPECT_TRUE(diag->CycleSH0->isHidden());
}

TEST_F(DiagLayout, FirmwareAndModelGates) {
    struct Case {
        unsigned firmware;
        // Each gate is tried on both sides of its threshold: 1100000 for the corrections, 1100035
        // for the position times, 1100700 for the statistics and 1220000 for the recorder. A gate
        // once open stays open for the later versions.
        bool corrections, positionTimes, statistics, recorder;
    } cases[] = {
        {10600, false, false, false, false},   {1099999, false, false, false, false},
        {1100000, true, false, false, false},  {1100034, true, false, false, false},
        {1100035, true, true, false, false},   {1100699, true, true, false, false},
        {1100700, true, true, true, false},    {1101000, true, true, true, false},
        {1219999, true, true, true, false},    {1220000, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        // With eight cylinders every position is in use, so a hidden box or label can be put down
        // to the firmware and not to the cylinder count.
        layOut(c.firmware, 8);
        EXPECT_EQ(!diag->StatsGB->isHidden(), c.statistics);
        EXPECT_EQ(!diag->RegGB->isHidden(), c.recorder);
        EXPECT_EQ(!diag->Label13->isHidden(), c.corrections);
        EXPECT_EQ(!diag->GasInjCorrectionSH->isHidden(), c.corrections);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(!diag->CoeffCombos[k]->isHidden(), c.corrections) << k;
            EXPECT_EQ(!diag->CoeffLinks[k]->isHidden(), c.corrections) << k;
            EXPECT_EQ(!diag->PetInjLabels[k]->isHidden(), c.positionTimes) << k;
            EXPECT_EQ(!diag->GasInjLabels[k]->isHidden(), c.positionTimes) << k;
            // Pictures and buttons follow the cylinders alone.
            EXPECT_FALSE(diag->InjImages[k]->isHidden()) << k;
            EXPECT_FALSE(diag->railButton(k + 1)->isHidden()) << k;
        }
    }
    // The rail temperature labels follow the model's gas temperature input,
    // whatever the cylinder count.
    for (bool sensor : {false, true}) {
        // Types 4 and 7 have none, type 3 has one (firmware from 1200000).
        velmora.update(1220000, sensor ? 0x30 : 0x40, 0, 0);
        // Makes sure the model update gave the input the case is about; otherwise the label checks
        // below would be comparing against the wrong model.
        ASSERT_EQ(velmora.feature(VELMORA_FEATURE_GAS_TEMP_SENSOR), sensor);
        for (unsigned char count : {0, 4, 8}) {
            layOut(1220000, count);
            EXPECT_EQ(!diag->RailTemp1ED->isHidden(), sensor) << int(count);
            EXPECT_EQ(!diag->RailTemp2ED->isHidden(), sensor) << int(count);
        }
    }
}

TEST_F(DiagLayout, TheStoredCorrectionsAreSelectedWithoutAChangeEvent) {
    int changes = 0;
    for (QComboBox* box : diag->CoeffCombos) {
        // Qt emits activated for a user's choice and currentIndexChanged for a change made by code
        // as well. Listening to both means the layout has to select the stored values without
        // either signal getting out.
        QObject::connect(box, &QComboBox::activated, box, [&] { ++changes; });
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [&] { ++changes; });
    }
    // Set before the layouts and checked after them: selecting the stored corrections must leave
    // the links as the user had them.
    diag->CoeffLinks[2]->setChecked(true);
    // One value per position: both ends of -10 to 10, values inside, the neighbours just beyond,
    // and the limits of a signed char.
    const signed char stored[8] = {-10, -3, 0, 10, 11, -11, 127, -128};
    const char* const shown[8] = {"-10", "-3", "0", "10", "", "", "", ""};
    // On every firmware, the boxes hidden or not.
    for (unsigned firmware : {1220000u, 10600u}) {
        SCOPED_TRACE(firmware);
        layOut(firmware, 8, [&](cDevTarvos& t) {
            for (int k = 0; k < 8; ++k) t.config.injector.timeCompensation.value()[k] = stored[k];
        });
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(diag->CoeffCombos[k]->currentText(), QString::fromUtf8(shown[k])) << k;
            // An index below 0 means that no entry is selected, which the text alone could not
            // tell from a selected blank entry.
            EXPECT_EQ(diag->CoeffCombos[k]->currentIndex() < 0, shown[k][0] == 0) << k;
        }
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(diag->CoeffLinks[2]->isChecked());
}

TEST_F(DiagLayout, TheErrorGridHeaderInTheCurrentLanguageAndTheMarkersHidden) {
    // Shown beforehand so that the layout has something to hide. Picture 8 is not in use with four
    // cylinders, yet its markers must be hidden too.
    diag->InjMarkers[0][0]->show();
    diag->InjMarkers[7][4]->show();
    layOut(1220000, 4);
    EXPECT_EQ(diag->ErrorGridCell(0, 0), QStringLiteral("Error code"));
    EXPECT_EQ(diag->ErrorGridCell(1, 0), QStringLiteral("Description"));
    EXPECT_EQ(diag->EcuErrorsSG->columnWidth(1), diag->EcuErrorsSG->width() - diag->EcuErrorsSG->columnWidth(0));
    for (int c = 0; c < 8; ++c) {
        for (const cShape* m : diag->InjMarkers[c]) EXPECT_TRUE(m->isHidden());
    }
    // The layout changes no node and wakes no daemon.
    live.changeEvent()->reset();
    // Clears what the earlier layout's setup may have left, so that the event and the write
    // request checked below can come from the next ConfigureForEcu alone.
    live.setWriteRequest(0);
    diag->ConfigureForEcu();
    EXPECT_FALSE(live.changeEvent()->isSet());
    EXPECT_EQ(live.getWriteRequest(), 0);
}

// Builds the designed form on a plain widget instead of creating the window, so the pixel numbers
// are those of the design and none of the window's own code has run on them.
TEST(DiagLayoutAtDesignSize, TheErrorGridsSecondColumnTakesTheRestOf989) {
    // At the designed size, before any rescaling.
    testApplication();
    QWidget form;
    Ui::TDiagForm ui;
    ui.setupUi(&form);
    EXPECT_EQ(form.size(), QSize(1016, 713));
    // 140 is the first column's share: 989 - 140 = 849.
    EXPECT_EQ(ui.EcuErrorsSG->width() - 140, 849);
    EXPECT_EQ(ui.InjBgndSH->height(), 123);
    EXPECT_EQ(markerSize(ui.InjBgndSH->height()), 14);
    // A marker is centred on its picture: the first picture's centre is at 468, and half of the 14
    // pixel marker is 7, which gives 461.
    EXPECT_EQ(ui.Inj1IM->x() + ui.Inj1IM->width() / 2 - 14 / 2, 461);
    EXPECT_EQ(ui.ToolBar1->height(), 41);
    // The designed widths 88, 130, 120, 120, 120 and 59 in a 1016 bar: those
    // of the other workspaces, so that every button sits where it does there.
    const int widths[] = {88, 130, 120, 120, 120};
    QWidget* const buttons[] = {ui.VrHyperButton1, ui.ConfigBtn, ui.CalibBtn, ui.DisplayBtn, ui.DiagnBtn};
    // Moving the buttons to the same x first proves that the toolbar layout places them itself and
    // does not rely on where the design put them.
    for (int i = 0; i < 5; ++i) {
        buttons[i]->move(500, buttons[i]->y());   // wherever they were
        EXPECT_EQ(buttons[i]->width(), widths[i]);
    }
    EXPECT_EQ(ui.ExitBtn->width(), 59);
    layOutWorkspaceToolBar(workspaceToolBarOf(ui));
    // The five buttons stand side by side from the left: 88 + 130 + 3 * 120 = 578. ToolButton1
    // fills the 375 pixels from there to the exit button, 578 + 375 = 953.
    EXPECT_EQ(ui.ToolButton1->x(), 578);
    EXPECT_EQ(ui.ToolButton1->width(), 375);
    EXPECT_EQ(ui.ExitBtn->x(), 953);
    // Designed for eight cylinders: the band spans all eight pictures.
    EXPECT_EQ(ui.InjBgndSH->x(), ui.Inj1IM->x() - 10);
    EXPECT_EQ(ui.InjBgndSH->width(), ui.Inj8IM->x() + ui.Inj8IM->width() + 10 - ui.InjBgndSH->x());
}
