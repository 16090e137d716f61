// The calibration window's edits reach the live tree.

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/common/Gui_map_editor.h"
#include "calib/Calib_form_map.h"
#include "calib_window_fixture.h"
#include "widgets/Wg_chart.h"
#include "scoped_write_ledger.h"

using namespace calib_window_test;

namespace {

// The present leaves of the live tree with a write request.
std::vector<std::string> writeRequested(cDevTarvos& tree) {
    // Paths come back in the order the tree lists its leaves. Tests compare the whole list, so a
    // request on a neighbouring element fails them just as a missing one does.
    cElementList leaves;
    tree.getLeaves(leaves);
    std::vector<std::string> paths;
    for (cElement* e : leaves) {
        if (e->getWriteRequest() != 0) paths.push_back(e->getPath());
    }
    return paths;
}

// The message for a refused whole number: an empty field's is said in words.
QString integerRefusalText(const char* text) {
    // An empty field has its own sentence because the quoted form would show nothing between its
    // quotes; other refused text, such as 256 or 12x, is quoted as typed.
    if (*text == '\0') return QStringLiteral("Enter a number.");
    return QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text));
}

}  // namespace

// The lists show numbers with a decimal comma while the tree holds scaled integers: pressures in
// hundredths ("0,05" is 5), delays and times in thousandths ("60,0" is 60000, "30" is 30000),
// engine speeds unscaled, and "Inactive" as 65535.
TEST_F(CalibWindow, ListChoicesStoreTheirRawValues) {
    auto& co = live.calib.changeOver;
    // The stored value is a function, not a number, because the table is built before any choice
    // is made and the field has to be read afterwards.
    struct Case {
        QComboBox* list;
        QString item;
        std::function<long long()> stored;
        long long expected;
    };
    // OffMinRpmCB and ComboBox1 both write rpmOff, so the second row has to replace the 500 that
    // the first one stored.
    const Case cases[] = {
        {form->OffMinRpmCB, "500", [&] { return *co.rpmOff.value(); }, 500},
        {form->ComboBox1, "100", [&] { return *co.rpmOff.value(); }, 100},
        {form->OnRpmCB, "2700", [&] { return *co.rpmOn.value(); }, 2700},
        {form->OffPressCB, "0,05", [&] { return *co.pressOff.value(); }, 5},
        {form->OnPressCB, "1,10", [&] { return *co.pressOn.value(); }, 110},
        {form->OnDelayCB, "60,0", [&] { return *co.petToGasDelay.value(); }, 60000},
        {form->OnDelayCB, "0,5", [&] { return *co.petToGasDelay.value(); }, 500},
        {form->PhasePeriodCB, "0,3", [&] { return *co.overlappingPhaseTime.value(); }, 300},
        {form->PhasePeriodCB, "4,5", [&] { return *co.overlappingPhaseTime.value(); }, 4500},
        {form->MaxGasInjTimeCB, "30", [&] { return *co.maxGasInjTime.value(); }, 30000},
        {form->OffMaxRpmCB, "7500", [&] { return *co.rpmCutOff.value(); }, 7500},
        {form->OffMaxRpmCB, "Inactive", [&] { return *co.rpmCutOff.value(); }, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString() + " " + c.item.toStdString());
        // Without settling first, the change event checked below could be left over from the
        // previous case.
        settle();
        choose(c.list, c.item);
        EXPECT_EQ(c.stored(), c.expected);
        EXPECT_TRUE(live.changeEvent()->isSet());
        EXPECT_TRUE(writeRequested(live).empty());   // found by comparing with the image
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CalibWindow, InsertedItemsConvertBackToTheValueTheyShow) {
    auto& co = live.calib.changeOver;
    // Raw values a truncating conversion would store one lower.
    for (unsigned char raw : {29, 57, 58, 113, 116, 201}) {
        SCOPED_TRACE(int(raw));
        *co.pressOn.value() = raw;
        *co.pressOff.value() = raw;
        // The load selects an item showing the raw value, 0,29 for 29. The fields are zeroed
        // afterwards, so only converting that item back can restore them. In double arithmetic
        // 0.29 * 100 is 28.999..., which truncation would store as 28.
        form->LoadFromDevice();
        *co.pressOn.value() = 0;
        *co.pressOff.value() = 0;
        chooseIndex(form->OnPressCB, form->OnPressCB->currentIndex());
        chooseIndex(form->OffPressCB, form->OffPressCB->currentIndex());
        EXPECT_EQ(*co.pressOn.value(), raw);
        EXPECT_EQ(*co.pressOff.value(), raw);
    }
    *co.petToGasDelay.value() = 4100;
    form->LoadFromDevice();
    *co.petToGasDelay.value() = 0;
    // The same round trip for a delay in thousandths: 4100 is shown as 4,1 and has to come back as
    // 4100 although the field was zeroed in between.
    choose(form->OnDelayCB, QStringLiteral("4,1"));
    EXPECT_EQ(*co.petToGasDelay.value(), 4100);

    // After inserted items "Inactive" still stores 65535 and the inserted speed itself.
    *co.rpmCutOff.value() = 5200;
    form->LoadFromDevice();
    // The load has just inserted 5200, so positions in the list may have shifted. The stored value
    // has to follow from the chosen item, not from a fixed index.
    choose(form->OffMaxRpmCB, QStringLiteral("Inactive"));
    EXPECT_EQ(*co.rpmCutOff.value(), 65535);
    choose(form->OffMaxRpmCB, QStringLiteral("5200"));
    EXPECT_EQ(*co.rpmCutOff.value(), 5200);
}

// An Off temperature has to stay a minimum distance below its On temperature, for the rail and the
// reducer alike. A refused choice stores nothing, returns the list to the stored value and opens a
// message that names the limit.
TEST_F(CalibWindow, TemperatureChoicesKeepTheirDistanceOrAreRefused) {
    auto& co = live.calib.changeOver;
    *co.railTempOff.value() = 0;
    *co.railTempOn.value() = 15;
    *co.reducerTempOff.value() = 15;
    *co.reducerTempOn.value() = 40;
    form->LoadFromDevice();

    choose(form->OffRailTempCB, QStringLiteral("10"));
    EXPECT_EQ(*co.railTempOff.value(), 10);
    EXPECT_TRUE(boxes.empty());

    // The accepted 10 has set the change event; it must be cleared here, or the check that a
    // refusal raises none would fail.
    settle();
    choose(form->OffRailTempCB, QStringLiteral("15"));
    EXPECT_EQ(*co.railTempOff.value(), 10);
    EXPECT_FALSE(live.changeEvent()->isSet());
    EXPECT_EQ(form->OffRailTempCB->currentText(), QStringLiteral("10"));   // back to the stored value
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Value must be less than 15°C"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::Ok);
    EXPECT_EQ(boxes[0].owner, nullptr);

    choose(form->OnReducerTempCB, QStringLiteral("20"));
    EXPECT_EQ(*co.reducerTempOn.value(), 20);
    // From the On side the limit is the Off temperature: 20 over 15 was taken, but 15 itself is
    // refused, so equality is not enough.
    choose(form->OnReducerTempCB, QStringLiteral("15"));
    EXPECT_EQ(*co.reducerTempOn.value(), 20);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("Value must be greater than 15°C"));
    EXPECT_EQ(form->OnReducerTempCB->currentText(), QStringLiteral("20"));

    // No item shows the stored value: no selection after the refusal.
    *co.railTempOn.value() = 33;
    *co.railTempOff.value() = 12;
    // The distance counts, not just the order: 15 lies above 12 but by 3 degrees only and is
    // refused, while the 5 degrees of 10 under 15 and of 20 over 15 were enough.
    choose(form->OnRailTempCB, QStringLiteral("15"));
    EXPECT_EQ(form->OnRailTempCB->currentIndex(), -1);
    EXPECT_EQ(*co.railTempOn.value(), 33);
}

// Three controls share this one value, and each may change its own bit only: the event direction
// 0x02 (0x05 becomes 0x07 for Falling), the cut-off delay 0x04 (cleared by "0"), and the gas level
// box 0x01.
TEST_F(CalibWindow, FlagsOfTheChangeOverType) {
    auto& type = *live.calib.changeOver.typeOfChangeOver.value();
    type = 0x05;
    choose(form->OnEventCB, QStringLiteral("Falling"));
    EXPECT_EQ(type, 0x07);
    choose(form->OnEventCB, QStringLiteral("Rising"));
    EXPECT_EQ(type, 0x05);
    choose(form->OffDelayCB, QStringLiteral("0"));
    EXPECT_EQ(type, 0x01);
    // Puts the box into a known state first, because click() toggles whatever is there; starting
    // from ticked, the click has to clear bit 0x01.
    form->OffWhenGasLevelLowCK->setChecked(true);
    form->OffWhenGasLevelLowCK->click();   // ticked off by the click
    EXPECT_EQ(type, 0x00);
    form->OffWhenGasLevelLowCK->click();
    EXPECT_EQ(type, 0x01);
}

// Firmware 10900 keeps both overlap choices in the single overlappingTime value, while 1220000 has
// a signed field for each direction. The handlers must pick the storage by the version set in the
// tree.
TEST_F(CalibWindow, OverlapChoicesWriteBothValuesByFirmware) {
    auto& co = live.calib.changeOver;
    setFirmware(live, 10900);
    form->LoadFromDevice();
    choose(form->OffOverlappingTimeCB, QStringLiteral("-5"));
    choose(form->OnOverlappingTimeCB, QStringLiteral("5"));
    EXPECT_EQ(*co.overlappingTime.value(), 0x2C);

    setFirmware(live, 1220000);
    *co.gasToPetOverlapTime.value() = -7;
    // The -7 is set before this load so that the Off list knows it; a handler that writes both
    // directions at once then still leaves it at -7.
    form->LoadFromDevice();
    choose(form->OnOverlappingTimeCB, QStringLiteral("-100"));
    EXPECT_EQ(*co.petToGasOverlapTime.value(), -100);
    EXPECT_EQ(*co.gasToPetOverlapTime.value(), -7);
    // The packed value from the older firmware's part of the test must survive, since the newer
    // version's choice belongs in the separate fields.
    EXPECT_EQ(*co.overlappingTime.value(), 0x2C);
}

TEST_F(CalibWindow, ThePressureOffTableIsWrittenWholeOrNotAtAll) {
    QLineEdit* edits[] = {form->PressOffTab1ED, form->PressOffTab2ED, form->PressOffTab3ED, form->PressOffTab4ED,
                          form->PressOffTab5ED, form->PressOffTab6ED, form->PressOffTab7ED, form->PressOffTab8ED,
                          form->PressOffTab9ED, form->PressOffTab10ED, form->PressOffTab11ED, form->PressOffTab12ED,
                          form->PressOffTab13ED, form->PressOffTab14ED, form->PressOffTab15ED};
    // Row i gets 60 + i, so the rows all differ and a value stored into the wrong row, or a row
    // reset to a default, shows up: row 9 is 69 and row 14 is 74.
    for (int i = 0; i < 15; ++i) live.calib.changeOver.pressOffTab.value()[i] = static_cast<unsigned char>(60 + i);
    form->LoadFromDevice();
    edits[3]->setText(QStringLiteral("255"));
    // The edit changed was the fourth, yet the handler called is that of the fifteenth: leaving
    // this one field stores the whole table, and it is requested as one element.
    form->PressOffTab15EDExit();
    EXPECT_EQ(live.calib.changeOver.pressOffTab.value()[3], 255);
    EXPECT_EQ(live.calib.changeOver.pressOffTab.value()[14], 74);   // the controller's, not a design 0
    EXPECT_EQ(writeRequested(live), std::vector<std::string>{"calib.changeOver.pressOffTab"});

    // A row is one byte, so 256 and -1 fall just outside its range; "x" and the empty text are no
    // numbers at all. One bad row must keep the whole table from being written.
    for (const char* refused : {"256", "-1", "x", ""}) {
        SCOPED_TRACE(refused);
        settle();
        boxes.clear();
        edits[9]->setText(QString::fromLatin1(refused));
        form->PressOffTab15EDExit();
        EXPECT_EQ(live.calib.changeOver.pressOffTab.value()[9], 69);
        EXPECT_TRUE(writeRequested(live).empty());
        EXPECT_FALSE(live.changeEvent()->isSet());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, integerRefusalText(refused));
        // The table shows what the controller keeps: nothing of it was stored.
        EXPECT_EQ(edits[9]->text(), QStringLiteral("69"));
    }
}

// The other tests call the exit handlers directly; this one moves the real keyboard focus, which
// proves that the handlers are connected. That needs a shown and exposed window.
TEST_F(CalibWindow, LeavingAnEditRunsItsHandler) {
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->AdvBtnClick();
    form->KED->setFocus();
    // Selects the old text so that the typed characters replace it instead of being added to it.
    QTest::keyClick(form->KED, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->KED, QStringLiteral("2,5"));
    form->PressOffTab2ED->setFocus();
    // Leaving the field may take effect only once the event loop runs, so the test waits for the
    // stored value, 2,5 in thousandths, before it looks at the text.
    ASSERT_TRUE(pumpEventsUntil([&] { return *live.calib.autoCalib.k.value() == 2500; }));
    EXPECT_EQ(form->KED->text(), QStringLiteral("2,50"));

    form->PressOffTab2ED->setText(QStringLiteral("17"));
    form->KED->setFocus();
    ASSERT_TRUE(pumpEventsUntil([&] { return live.calib.changeOver.pressOffTab.value()[1] == 17; }));
}

// The grid has a heading row and column, so grid cell (r, c) is map element (r - 1) * 6 + (c - 1):
// the selection from (2, 4) to (3, 6) covers 9 to 11 and 15 to 17, in map rows 1 and 2.
TEST_F(CalibWindow, MapEditsThroughTheCellEditor) {
    TFormMapEditor editor;
    // The popup handler reaches the editor through this global pointer, so it has to be set before
    // the popup opens.
    FormMapEditor = &editor;
    for (int r = 0; r < 15; ++r) std::fill_n(live.calib.userMap.value()[r], 6, static_cast<unsigned char>(r == 2 ? 10 : 30));
    form->Show();
    form->MapSG->setRangeSelected(QTableWidgetSelectionRange(2, 4, 3, 6), true);

    struct Step {
        const char* text;
        bool absolute;
        int result;
        std::vector<int> cells;   // elements 9, 10, 11, 15, 16, 17 afterwards
    };
    // Relative entries are added as points, not scaled: -20 turns 30 into 10, and 10 into 0
    // because results stop at 0. At the top they stop at 255, for 9999 as for 255 + 30. Each step
    // starts from the cells the previous one left; Cancel keeps them.
    const Step steps[] = {
        {"-20", false, mrOk, {10, 10, 10, 0, 0, 0}},
        {"9999", true, mrOk, {255, 255, 255, 255, 255, 255}},
        {"30", false, mrOk, {255, 255, 255, 255, 255, 255}},
        {"0", true, mrOk, {0, 0, 0, 0, 0, 0}},
        {"50", true, mrCancel, {0, 0, 0, 0, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        settle();
        // Written straight into the tree, this value can reach the grid only through a reload, so
        // finding it there later proves that the popup reloads, after Cancel too.
        live.calib.userMap.value()[14][5] = 77;   // outside the selection; the grid shows it after a reload
        // Registered before the popup is opened, because the call that opens it does not return
        // until the dialog has been answered.
        whenModal([&] {
            editor.ValED->setText(QString::fromLatin1(s.text));
            editor.AbsRB->setChecked(s.absolute);
            editor.PercentRB->setChecked(!s.absolute);
            editor.setModalResult(s.result);
        });
        form->MapSGContextPopup();
        std::vector<int> cells;
        for (int e : {9, 10, 11, 15, 16, 17}) cells.push_back(live.calib.userMap.value()[e / 6][e % 6]);
        EXPECT_EQ(cells, s.cells);
        EXPECT_EQ(live.calib.userMap.value()[0][0], 30);
        EXPECT_EQ(form->MapSG->item(15, 6)->text(), QStringLiteral("77"));
        EXPECT_EQ(form->MapSG->item(2, 4)->text().toInt(), cells[0]);
        EXPECT_EQ(writeRequested(live), s.result == mrOk ? std::vector<std::string>{"calib.userMap"}
                                                         : std::vector<std::string>{});
        // Takes the marker back and reloads, so that the next step starts with a grid that does
        // not show 77 yet.
        live.calib.userMap.value()[14][5] = 30;
        form->LoadFromDevice();
    }
    // The editor is a local object; the global pointer must not outlive it.
    FormMapEditor = nullptr;
}

// Unlike Cancel above, an accepted but empty entry must not even reload the grid. The 77 put into
// the tree behind the grid's back tells the two apart: it stays stored, but cell (1, 1) goes on
// showing the earlier value.
TEST_F(CalibWindow, ANonNumberInTheCellEditorChangesNothingAndReloadsNothing) {
    TFormMapEditor editor;
    FormMapEditor = &editor;
    form->LoadFromDevice();
    form->MapSG->setCurrentCell(1, 1);
    live.calib.userMap.value()[0][0] = 77;   // not shown until a reload
    whenModal([&] {
        editor.ValED->setText(QString());
        editor.setModalResult(mrOk);
    });
    form->MapSGContextPopup();
    EXPECT_EQ(live.calib.userMap.value()[0][0], 77);
    EXPECT_NE(form->MapSG->item(1, 1)->text(), QStringLiteral("77"));
    EXPECT_FALSE(live.changeEvent()->isSet());
    FormMapEditor = nullptr;
}

// Factors are stored in thousandths, so one is 1000. The 3 set beforehand makes sure that the
// button has something to change.
TEST_F(CalibWindow, ClearKPsiSetsEveryFactorToOne) {
    live.calib.psiMap.value()[5][5] = 3;
    form->ClearKPsiBtn->click();
    EXPECT_EQ(live.calib.psiMap.value()[5][5], 1000);
    EXPECT_EQ(writeRequested(live), std::vector<std::string>{"calib.psiMap"});
}

// Chart point n stands for map row n. With the low speed button chosen a drag stores into column
// 0, with the high one into columns 1 to 5 alike. Moving only redraws; the release stores.
TEST_F(CalibWindow, DraggingAChartPointStoresItsFactorIntoTheUserMap) {
    form->resize(1024, 768);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (int r = 0; r < 15; ++r) std::fill_n(live.calib.userMap.value()[r], 6, static_cast<unsigned char>(100));
    form->LoadFromDevice();
    cChartSeries* points = form->chserMult;
    // The chart row nearest to a factor, and the percent that row stands for.
    auto rowFor = [&](double factor) { return form->chartMult->leftAxis().calcPosValue(factor); };
    // A mouse position is a whole pixel, so a factor such as 1.234 can seldom be hit exactly. The
    // expected percent is taken from the pixel actually used, through the same snapping function.
    auto percentAt = [&](int row) { return snapChartPoint(points->yValueAt(row)).percent; };

    struct Case {
        double dragTo;
        bool low;
        int lowest, highest;   // the stored percent, within a pixel's reach of the factor
    };
    // The last two cases pass the ends of the scale: 9.0 is held at 255 percent and -1.0 at 10.
    // The bounds also keep the expected value honest, since it comes from the chart's own
    // calculation.
    const Case cases[] = {
        {1.234, false, 122, 124}, {0.5, true, 49, 51}, {9.0, false, 255, 255}, {-1.0, false, 10, 10},
    };
    // Carried from case to case, because a low drag must leave what an earlier high drag stored,
    // and the other way round.
    std::vector<int> row(6, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragTo);
        (c.low ? form->rbRpmLow : form->rbRpmHigh)->click();
        settle();
        const QPoint target(points->calcXPos(4), rowFor(c.dragTo));
        const int percent = percentAt(target.y());
        ASSERT_GE(percent, c.lowest);
        ASSERT_LE(percent, c.highest);
        // The press has to hit the point where it is now, and the previous case has moved it, so
        // its position is worked out anew.
        form->chartMultMouseDown(QPoint(points->calcXPos(4), points->calcYPos(4)));
        form->chartMultMouseMove(target);
        EXPECT_NEAR(points->yValue(4), percent * 0.01, 1e-9);   // drawn while dragging
        EXPECT_NEAR(form->chserMult2->yValue(4), percent * 0.01, 1e-9);
        EXPECT_TRUE(writeRequested(live).empty());               // not stored yet
        form->chartMultMouseUp(target);
        if (c.low) {
            row[0] = percent;
        } else {
            std::fill(row.begin() + 1, row.end(), percent);
        }
        EXPECT_EQ(std::vector<int>(live.calib.userMap.value()[4], live.calib.userMap.value()[4] + 6), row);
        EXPECT_EQ(live.calib.userMap.value()[3][1], 100);
        EXPECT_EQ(writeRequested(live), std::vector<std::string>{"calib.userMap"});
    }

    // A release without a press on a point changes nothing and reloads nothing.
    settle();
    // A reload would draw point 0 at 2.0, because the high speed columns are still chosen and 200
    // percent is twice the height. The chart not showing 2.0 therefore means that no reload took
    // place.
    live.calib.userMap.value()[0][1] = 200;
    form->chartMultMouseDown(QPoint(1, 1));
    form->chartMultMouseUp(QPoint(points->calcXPos(0), rowFor(1.0)));
    EXPECT_TRUE(writeRequested(live).empty());
    EXPECT_NE(points->yValue(0), 2.0);
}

// The scale of K depends on the firmware: 2,5 is 2500 under 1100000 but 2560, in units of 1/1024,
// under 10800. Entries are held between 0,10 and 3,00, then shown again with two decimals and
// selected.
TEST_F(CalibWindow, KIsClampedStoredAndShownWithTwoDecimals) {
    struct Case {
        unsigned firmware;
        const char* entered;
        unsigned short raw;
        const char* shown;
    };
    // The order matters at the end: the last case leaves 109 stored and 0,11 shown, one below an
    // exact 110, and the refusals further down expect to find just that.
    const Case cases[] = {{1100000, "2,5", 2500, "2,50"}, {10800, "2,5", 2560, "2,50"}, {10900, "5", 3000, "3,00"},
                          {10900, "0", 100, "0,10"},      {10900, "0,11", 109, "0,11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " " << c.entered);
        setFirmware(live, c.firmware);
        form->KED->setText(QString::fromLatin1(c.entered));
        form->KEDExit();
        EXPECT_EQ(*live.calib.autoCalib.k.value(), c.raw);
        EXPECT_EQ(form->KED->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(form->KED->selectedText(), QString::fromLatin1(c.shown));
    }
    // Refused, and said; the field then shows the value the controller
    // keeps, an emptied one too: left as it was, it would seem taken.
    const struct {
        const char* entered;
        const char* said;
    } refusals[] = {
        {"2.5", "'2.5' is not a valid floating point value"},   // not a number with the comma separator
        {"", "Enter a number."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.entered);
        // Starts each refusal with no change event pending, so that the check below would catch
        // one raised by it.
        settle();
        boxes.clear();
        form->KED->setText(QString::fromLatin1(r.entered));
        form->KEDExit();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromLatin1(r.said));
        EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
        EXPECT_FALSE(live.changeEvent()->isSet());
        EXPECT_EQ(*live.calib.autoCalib.k.value(), 109);
        EXPECT_EQ(form->KED->text(), QStringLiteral("0,11"));
    }
}

// The limit applies to typing, not to the text as such. A plain maximum length on the QLineEdit
// would also cut text set by the program, and a loaded 12,34 would become 12,3.
TEST_F(CalibWindow, KTakesFourTypedCharactersButShowsAStoredValueWhole) {
    form->KED->setText(QStringLiteral("1,00"));
    form->KED->setCursorPosition(4);
    QTest::keyClicks(form->KED, QStringLiteral("5"));
    EXPECT_EQ(form->KED->text(), QStringLiteral("1,00"));
    QTest::keyClick(form->KED, Qt::Key_Backspace);
    QTest::keyClicks(form->KED, QStringLiteral("5"));
    EXPECT_EQ(form->KED->text(), QStringLiteral("1,05"));
    // Left, it is committed; a load then shows the stored value.
    const unsigned short before = *live.calib.autoCalib.k.value();
    // The focus event is sent to the edit directly, so the window need not be shown; the commit
    // may still wait for the event loop, hence the pumping.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(form->KED, &out);
    ASSERT_TRUE(pumpEventsUntil([&] { return *live.calib.autoCalib.k.value() != before; }));

    setFirmware(live, 10900);
    *live.calib.autoCalib.k.value() = 12340;
    form->LoadFromDevice();
    // Loading does not apply the entry limit either: 12340 lies far above 3,00 and is still shown
    // as it is stored.
    EXPECT_EQ(form->KED->text(), QStringLiteral("12,34"));
}

TEST_F(CalibWindow, TauIsFilteredClampedAndStoredInMicroseconds) {
    form->TauED->setText(QString());
    // Letters are dropped as they are typed, and the cursor has to end up behind the last
    // character kept, at 3 for "1,2".
    QTest::keyClicks(form->TauED, QStringLiteral("1a,2b"));
    EXPECT_EQ(form->TauED->text(), QStringLiteral("1,2"));
    EXPECT_EQ(form->TauED->cursorPosition(), 3);

    // Entries are held between -5 and 5 and multiplied by 1000, so -7 is stored as -5000 and 5,5
    // as 5000; the field then shows the limit instead of what was typed.
    const struct {
        const char* entered;
        short raw;
        const char* shown;
    } cases[] = {{"-7", -5000, "-5,00"}, {"1,5", 1500, "1,50"}, {"5,5", 5000, "5,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        form->TauED->setText(QString::fromLatin1(c.entered));
        form->TauEDExit();
        EXPECT_EQ(*live.calib.autoCalib.tau.value(), c.raw);
        EXPECT_EQ(form->TauED->text(), QString::fromLatin1(c.shown));
    }
}

TEST_F(CalibWindow, SixteenBitEditsTakeWholeNumbersInRangeOnly) {
    auto& ac = live.calib.autoCalib;
    auto& adv = live.calib.advanced;
    struct Case {
        QLineEdit* edit;
        std::function<void()> leave;
        std::function<unsigned()> stored;
        // True where storing also places a write request on the element; kB and bMax raise the
        // change event without one.
        bool marked;
    };
    const Case cases[] = {
        {form->KbED, [&] { form->KbEDExit(); }, [&] { return unsigned(*ac.kB.value()); }, false},
        {form->TbmaxED, [&] { form->TbmaxEDExit(); }, [&] { return unsigned(*ac.bMax.value()); }, false},
        {form->TemperatureED, [&] { form->TemperatureEDExit(); }, [&] { return unsigned(*adv.temperature.value()); }, true},
        {form->Phase1ED, [&] { form->Phase1EDExit(); }, [&] { return unsigned(*adv.phaseOneCycles.value()); }, true},
        {form->Phase2ED, [&] { form->Phase2EDExit(); }, [&] { return unsigned(*adv.phaseTwoCycles.value()); }, true},
        {form->PeriodED, [&] { form->PeriodEDExit(); }, [&] { return unsigned(*adv.period.value()); }, true},
        {form->IntensityED, [&] { form->IntensityEDExit(); }, [&] { return unsigned(*adv.intensity.value()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        // The accepted values cover both ends of the range, and 1234 comes last because the
        // refusals below check that it is still stored.
        for (unsigned value : {65535u, 0u, 1234u}) {
            settle();
            c.edit->setText(QString::number(value));
            c.leave();
            EXPECT_EQ(c.stored(), value);
            EXPECT_EQ(writeRequested(live).size(), c.marked ? 1u : 0u);
            EXPECT_TRUE(live.changeEvent()->isSet());
        }
        // 65536 is one above the largest 16-bit value and would wrap to 0 if it were cut down;
        // "12x" must not be taken as 12.
        for (const char* refused : {"65536", "-1", "12x", ""}) {
            settle();
            boxes.clear();
            c.edit->setText(QString::fromLatin1(refused));
            c.leave();
            EXPECT_EQ(c.stored(), 1234u) << refused;
            EXPECT_FALSE(live.changeEvent()->isSet()) << refused;
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, integerRefusalText(refused));
        }
    }
}

TEST_F(CalibWindow, HeatingLevelsWriteTheirTable) {
    auto& adv = live.calib.advanced;
    // The item's text ends with a space, and the choice has to name it exactly as the list holds
    // it.
    choose(form->ModeCB, QStringLiteral("weak "));
    EXPECT_EQ(*adv.mode.value(), 1);
    EXPECT_EQ(*adv.phaseOneCycles.value(), 5000);
    EXPECT_EQ(*adv.phaseTwoCycles.value(), 30);
    EXPECT_EQ(*adv.period.value(), 20);
    EXPECT_EQ(*adv.intensity.value(), 2500);
    // One choice fills the mode and its four parameters, and all five have to be requested, or the
    // controller would keep a mix of two levels.
    EXPECT_EQ(writeRequested(live).size(), 5u);
    choose(form->ModeCB, QStringLiteral("high"));
    EXPECT_EQ(*adv.mode.value(), 3);
    EXPECT_EQ(*adv.phaseOneCycles.value(), 3000);
    EXPECT_EQ(*adv.intensity.value(), 5000);
    EXPECT_EQ(form->Phase1ED->text(), QStringLiteral("0"));   // the edits wait for the next load
}

// Each control's change is named as the window shows it: a twin of the
// change-over group by its column ("Petrol" holds the Off controls, "Gas"
// the On ones), a flag of the shared change-over type by its own control.
// Without a controller each is said at once to stay in the program.
TEST_F(CalibWindow, EachChangeIsNamedByItsLabelAndColumn) {
    // Created before the first load and kept to the end of the test, so it covers all the changes
    // made below.
    cScopedWriteLedger record;
    auto& co = live.calib.changeOver;
    *co.railTempOff.value() = 0;
    *co.railTempOn.value() = 30;
    *co.reducerTempOff.value() = 0;
    *co.reducerTempOn.value() = 30;
    // The pairs start 30 degrees apart so that no temperature choice below is refused: the rail
    // goes to 5 and then 15, the reducer to 10 and then 15, which still leaves 5 degrees.
    form->LoadFromDevice();
    // The expected texts are built before any change runs. The last one therefore reads the box
    // before its click and names the opposite state, "off" if it is ticked now.
    const struct {
        std::function<void()> change;
        std::string said;
    } cases[] = {
        {[&] { choose(form->OnRpmCB, QStringLiteral("2500")); }, "\"RPM for change over (Gas)\" 2500"},
        {[&] { choose(form->OffMinRpmCB, QStringLiteral("600")); }, "\"RPM for change over (Petrol)\" 600"},
        {[&] { choose(form->ComboBox1, QStringLiteral("500")); }, "\"RPM for change over (Petrol)\" 500"},
        {[&] { choose(form->OffRailTempCB, QStringLiteral("5")); }, "\"Gas temperature (Petrol)\" 5"},
        {[&] { choose(form->OnRailTempCB, QStringLiteral("15")); }, "\"Gas temperature (Gas)\" 15"},
        {[&] { choose(form->OffReducerTempCB, QStringLiteral("10")); }, "\"Reducer temperature (Petrol)\" 10"},
        {[&] { choose(form->OnReducerTempCB, QStringLiteral("15")); }, "\"Reducer temperature (Gas)\" 15"},
        {[&] { choose(form->OnPressCB, QStringLiteral("0,80")); }, "\"Gas pressure (Gas)\" 0,80"},
        {[&] { choose(form->OffOverlappingTimeCB, QStringLiteral("3")); }, "\"Overlapping time (Petrol)\" 3"},
        {[&] { choose(form->OnOverlappingTimeCB, QStringLiteral("-2")); }, "\"Overlapping time (Gas)\" -2"},
        {[&] { choose(form->OnEventCB, QStringLiteral("Falling")); }, "\"Change over when the engine speed is\" Falling"},
        {[&] { choose(form->OffDelayCB, QStringLiteral("60")); }, "\"Permissible time of RPM cut-off on Gas\" 60"},
        {[&] { form->OffWhenGasLevelLowCK->click(); },
         "\"Automatic fall down to petrol when gas level low\" " +
             std::string(form->OffWhenGasLevelLowCK->isChecked() ? "off" : "on")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        c.change();
        // Messages may gather in the label one per line, so the last line is the one that belongs
        // to the change just made.
        const QStringList lines = form->WriteOutcomeLL->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.back().toStdString(),
                  c.said + " was not written: no controller is connected, and the controller read next replaces it "
                                 "with its own value.");
    }
}
