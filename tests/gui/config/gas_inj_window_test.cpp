// The gas-injector window over a live tree of its own: the poll, the
// refresh on a mask's read, the writes of Set mode and of the coefficient
// lists, and a calibration that owns the masks.

#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "app/common/App_calibration_runs.h"
#include "app/core/App_globals.h"
#include "config_fixture.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/config/Gui_gas_inj_config.h"
#include "test_application.h"

using namespace config_test;

namespace {

// Drives the injector form by hand against a tree held by the test. Tests put values in the tree,
// deliver a read signal through the opened OnTreeSignal, tick the poll, click boxes or emit a
// list's activated, then compare controls, tree values and requests. The fixture points gDevice at
// its tree before building the form, stops the form's timer, and restores the global once the form
// is gone. The mode list decides whether read signals refresh the boxes and whether clicks are
// written.
class TestGasInjForm : public TGasInjConfigForm {
public:
    using TGasInjConfigForm::OnTreeSignal;
};

// Lives outside the fixture so that the captureless lambda in SetUp can read it. It outlasts a
// test, so SetUp sets it back to false.
bool calibrating = false;

class GasInjWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        saved_ = gDevice;
        gDevice = live.get();
        calibrating = false;
        setCalibrationRunsForTests([] { return calibrating; });
        form = std::make_unique<TestGasInjForm>();
        form->RefreshTM.stop();   // ticks by hand
    }
    void TearDown() override {
        // The form goes first, while gDevice and the calibration hook it may use are still in
        // place.
        form.reset();
        setCalibrationRunsForTests(nullptr);
        gDevice = saved_;
    }

    void setMode(int index) { form->GetSetCB->setCurrentIndex(index); }
    // The signal carries the element's address as an integer, so the form recognises a mask by
    // identity. A null node stands for a read signal that names no element.
    void readOf(const cElement* node) {
        int code = dcElementRead;
        std::intptr_t value = reinterpret_cast<std::intptr_t>(node);
        form->OnTreeSignal(code, value);
    }
    bool woken() { return live->changeEvent()->isSet(); }
    // Clears requests on the whole tree and reads the event last, so a signal raised by the two
    // setters is taken too. Whatever is seen afterwards comes from the next action.
    void quiet() {
        live->setWriteRequest(0);
        live->setReadRequest(0);
        woken();
    }
    // Index n holds box n + 1, which matches bit n of the mask; petrol() and lists() keep the same
    // order.
    std::array<QCheckBox*, 8> gas() const {
        return {form->GInj1CB, form->GInj2CB, form->GInj3CB, form->GInj4CB,
                form->GInj5CB, form->GInj6CB, form->GInj7CB, form->GInj8CB};
    }
    std::array<QCheckBox*, 8> petrol() const {
        return {form->PInj1CB, form->PInj2CB, form->PInj3CB, form->PInj4CB,
                form->PInj5CB, form->PInj6CB, form->PInj7CB, form->PInj8CB};
    }
    std::array<QComboBox*, 8> lists() const {
        return {form->Coeff1CB, form->Coeff2CB, form->Coeff3CB, form->Coeff4CB,
                form->Coeff5CB, form->Coeff6CB, form->Coeff7CB, form->Coeff8CB};
    }
    void setCoefficients(const std::array<int, 8>& raw) {
        for (int n = 0; n < 8; ++n) live->config.injector.timeCompensation.value()[n] = static_cast<signed char>(raw[n]);
    }
    std::vector<int> coefficients() {
        const signed char* e = live->config.injector.timeCompensation.value();
        return std::vector<int>(e, e + 8);
    }

    std::unique_ptr<cDevTarvos> live = std::make_unique<cDevTarvos>();
    std::unique_ptr<TestGasInjForm> form;
    // Refers into *live, so it must stay declared after live. The form is declared after live too
    // and is therefore destroyed before the tree.
    cInjector& inj = live->config.injector;

private:
    cDevTarvos* saved_ = nullptr;
};

}  // namespace

TEST_F(GasInjWindow, CreatedInGetModeWithEmptyListsAndARunningPoll) {
    // A new form is needed here because SetUp has already stopped the timer of the fixture's one.
    TGasInjConfigForm fresh;
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("Gas Injectors Configuration"));
    EXPECT_TRUE(fresh.RefreshTM.isActive());
    EXPECT_EQ(fresh.RefreshTM.interval(), 200);
    EXPECT_EQ(fresh.GetSetCB->currentIndex(), 0);
    EXPECT_EQ(fresh.GetSetCB->itemText(1), QStringLiteral("Set"));
    EXPECT_EQ(fresh.size(), QSize(308, 233));   // not scaled to the screen
    EXPECT_EQ(fresh.Coeff8CB->geometry(), QRect(176, 24 + 7 * 24, 81, 21));
    for (QComboBox* list : {fresh.Coeff1CB, fresh.Coeff8CB}) {
        ASSERT_EQ(list->count(), 241);
        EXPECT_EQ(list->itemText(0), QStringLiteral("-120"));
        EXPECT_EQ(list->itemText(120), QStringLiteral("0"));
        EXPECT_EQ(list->itemText(240), QStringLiteral("120"));
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_TRUE(list->currentText().isEmpty());
    }
}

TEST_F(GasInjWindow, ThePollAsksForBothMasksInGetModeOnly) {
    quiet();
    form->RefreshTMTimer();
    EXPECT_EQ(inj.enableMaskOnPet.getReadRequest(), 1);
    EXPECT_EQ(inj.enableMaskOnGas.getReadRequest(), 1);
    EXPECT_TRUE(woken());
    quiet();
    setMode(1);
    form->RefreshTMTimer();
    EXPECT_EQ(inj.enableMaskOnPet.getReadRequest(), 0);
    EXPECT_EQ(inj.enableMaskOnGas.getReadRequest(), 0);
    // Neither the change of mode nor the tick may wake the device side in Set mode.
    EXPECT_FALSE(woken());
    setMode(0);
    form->RefreshTMTimer();
    EXPECT_EQ(inj.enableMaskOnGas.getReadRequest(), 1);
}

TEST_F(GasInjWindow, AMasksReadRefreshesEveryControl) {
    *inj.enableMaskOnGas.value() = 0x05;
    *inj.enableMaskOnPet.value() = 0x80;
    setCoefficients({-120, -1, 0, 1, 120, 5, -5, 7});
    // The signal names the gas mask alone, yet the petrol boxes and the coefficient lists must
    // follow as well.
    readOf(&inj.enableMaskOnGas);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(gas()[n]->isChecked(), n == 0 || n == 2) << n;
        EXPECT_EQ(petrol()[n]->isChecked(), n == 7) << n;
    }
    const int items[] = {0, 119, 120, 121, 240, 125, 115, 127};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(lists()[n]->currentIndex(), items[n]) << n;

    // The first two lists held valid items until now, so a raw value outside -120 to 120 must
    // actively empty them. The signal comes from the other mask this time, showing that either one
    // triggers the refresh.
    setCoefficients({-128, 127, 0, 0, 0, 0, 0, 0});
    readOf(&inj.enableMaskOnPet);
    EXPECT_EQ(form->Coeff1CB->currentIndex(), -1);
    EXPECT_TRUE(form->Coeff1CB->currentText().isEmpty());
    EXPECT_EQ(form->Coeff2CB->currentIndex(), -1);
}

TEST_F(GasInjWindow, OtherReadsTheEndOfAPhaseAndSetModeChangeNothing) {
    *inj.enableMaskOnGas.value() = 0xFF;
    // The tree already holds 0xFF, so a refresh from any of these signals would show as a checked
    // first box.
    readOf(&inj.timeCompensation);
    readOf(nullptr);
    int code = dcElementWritten;
    std::intptr_t value = reinterpret_cast<std::intptr_t>(&inj.enableMaskOnGas);
    form->OnTreeSignal(code, value);
    EXPECT_FALSE(form->GInj1CB->isChecked());
    setMode(1);
    readOf(&inj.enableMaskOnGas);
    EXPECT_FALSE(form->GInj1CB->isChecked());
}

TEST_F(GasInjWindow, SetModeClicksWriteTheirColumnsMask) {
    setMode(1);
    quiet();
    inj.enableMaskOnGas.setReadRequest(1);
    // Each click writes the mask of the whole column: 0x01 after box 1, then 0x05 after box 3. The
    // read request planted above must be gone afterwards.
    form->GInj1CB->click();
    form->GInj3CB->click();
    EXPECT_EQ(*inj.enableMaskOnGas.value(), 0x05);
    EXPECT_EQ(inj.enableMaskOnGas.getWriteRequest(), 1);
    EXPECT_EQ(inj.enableMaskOnGas.getReadRequest(), 0);
    EXPECT_TRUE(woken());
    for (QCheckBox* box : petrol()) box->click();
    EXPECT_EQ(*inj.enableMaskOnPet.value(), 0xFF);
    EXPECT_EQ(inj.enableMaskOnPet.getWriteRequest(), 1);
    // Space on a box is a click like the mouse's.
    QTest::keyClick(form->PInj8CB, Qt::Key_Space);
    // Box 8 is bit 7, so clearing it turns 0xFF into 0x7F.
    EXPECT_EQ(*inj.enableMaskOnPet.value(), 0x7F);
}

TEST_F(GasInjWindow, ARefreshInSetModeWritesNothing) {
    setMode(1);
    *inj.enableMaskOnGas.value() = 0x0F;
    *inj.enableMaskOnPet.value() = 0xF0;
    quiet();
    form->Show();   // the program sets boxes: no click, no write
    // Proves that the refresh really ran: Show loads the boxes even in Set mode, where a read
    // signal would not.
    EXPECT_TRUE(form->GInj4CB->isChecked());
    EXPECT_EQ(inj.enableMaskOnGas.getWriteRequest(), 0);
    EXPECT_EQ(inj.enableMaskOnPet.getWriteRequest(), 0);
    EXPECT_EQ(*inj.enableMaskOnGas.value(), 0x0F);
    EXPECT_FALSE(woken());
}

TEST_F(GasInjWindow, GetModeClicksAreUndoneByTheNextRead) {
    *inj.enableMaskOnPet.value() = 0x01;
    readOf(&inj.enableMaskOnPet);
    quiet();
    form->PInj1CB->click();
    EXPECT_FALSE(form->PInj1CB->isChecked());
    EXPECT_EQ(*inj.enableMaskOnPet.value(), 0x01);
    EXPECT_FALSE(woken());
    // The read of the gas mask is enough to restore the petrol box, since a refresh sets both
    // columns from the tree.
    readOf(&inj.enableMaskOnGas);
    EXPECT_TRUE(form->PInj1CB->isChecked());
}

TEST_F(GasInjWindow, NoMaskIsWrittenWhileACalibrationOwnsThem) {
    setMode(1);
    *inj.enableMaskOnGas.value() = 0x03;
    // Loads boxes 1 and 2 from the tree directly, because a read signal is ignored in Set mode.
    form->FormShow();
    quiet();
    calibrating = true;
    // One click would set a bit and the other would clear one; both boxes must fall back to what
    // the tree's 0x03 says.
    form->GInj5CB->click();
    form->GInj1CB->click();
    EXPECT_FALSE(form->GInj5CB->isChecked());
    EXPECT_TRUE(form->GInj1CB->isChecked());
    EXPECT_EQ(*inj.enableMaskOnGas.value(), 0x03);
    EXPECT_EQ(inj.enableMaskOnGas.getWriteRequest(), 0);
    EXPECT_FALSE(woken());
    // The coefficients are not the calibration's.
    setCoefficients({0, 0, 0, 0, 0, 0, 0, 0});
    form->FormShow();
    form->Coeff2CB->setCurrentIndex(130);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the test sends it
    // itself. Item 130 stands for 130 - 120 = 10.
    Q_EMIT form->Coeff2CB->activated(130);
    EXPECT_EQ(coefficients()[1], 10);
    calibrating = false;
    form->GInj5CB->click();
    // 0x03 plus bit 4 gives 0x13, so the refused clicks have left no trace in the mask.
    EXPECT_EQ(*inj.enableMaskOnGas.value(), 0x13);
}

TEST_F(GasInjWindow, ACoefficientChoiceStoresAllEightInEitherMode) {
    setCoefficients({1, 2, 3, 4, 5, 6, 7, 8});
    form->FormShow();
    for (int mode : {0, 1}) {
        setMode(mode);
        setCoefficients({9, 9, 9, 9, 9, 9, 9, 9});   // the tree moved on; the lists did not
        quiet();
        form->Coeff4CB->setCurrentIndex(0);
        Q_EMIT form->Coeff4CB->activated(0);
        // The seven untouched lists overwrite the nines in the tree with the values they still
        // show; item 0 supplies the -120.
        EXPECT_EQ(coefficients(), (std::vector<int>{1, 2, 3, -120, 5, 6, 7, 8})) << mode;
        EXPECT_EQ(inj.timeCompensation.getWriteRequest(), 0);
        EXPECT_TRUE(woken());
        // Moves the list off item 0 without emitting activated, so nothing is stored and the next
        // round chooses item 0 anew.
        form->Coeff4CB->setCurrentIndex(123);
    }
}

TEST_F(GasInjWindow, AnEmptyListKeepsItsElementAndNothingStaysLocked) {
    // The two outer values have no item, so their lists are empty and a store must leave -128 and
    // 127 as they are.
    setCoefficients({-128, 3, 3, 3, 3, 3, 3, 127});
    form->FormShow();
    ASSERT_EQ(form->Coeff1CB->currentIndex(), -1);
    form->Coeff2CB->setCurrentIndex(0);
    Q_EMIT form->Coeff2CB->activated(0);
    EXPECT_EQ(coefficients(), (std::vector<int>{-128, -120, 3, 3, 3, 3, 3, 127}));
    ASSERT_EQ(live->lock(), errOk);
    live->unlock();
    // Before any refresh every list is empty: a choice stores only itself.
    TestGasInjForm fresh;
    fresh.RefreshTM.stop();
    fresh.Coeff3CB->setCurrentIndex(121);
    Q_EMIT fresh.Coeff3CB->activated(121);
    // The third element becomes 121 - 120 = 1. The other seven, the earlier -120 among them,
    // survive because the new form's lists are empty.
    EXPECT_EQ(coefficients(), (std::vector<int>{-128, -120, 1, 3, 3, 3, 3, 127}));
}

TEST_F(GasInjWindow, EscapeClosesTheShownWindow) {
    form->Show();
    ASSERT_TRUE(form->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}
