// The gas-injector window's rules on the tree: coefficient items, masks,
// the poll's read requests and the writes of a mask and the coefficients.

#include <array>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "gui/config/core/App_gas_inj_config.h"

namespace {

// Checks the two conversions behind the injector window, raw coefficient byte to list item and
// eight boxes to one mask byte, then the functions that apply them to a cDevTarvos tree. Tests of
// the conversions alone need no tree; the others get a new one from the fixture. They judge a call
// by the element's value, its read and write requests, and whether the tree's change event was
// set.
class GasInjRules : public ::testing::Test {
protected:
    // The result is dropped on purpose: the call takes any signal left from building the tree, so
    // a later woken() speaks of the function under test.
    void SetUp() override { woken(); }
    bool woken() { return t.changeEvent()->isSet(); }
    std::unique_ptr<cDevTarvos> tree = std::make_unique<cDevTarvos>();
    cDevTarvos& t = *tree;
};

}  // namespace

TEST(GasInjCoefficients, ItemsStandForMinus120To120) {
    // An item is the raw value plus 120, so -5 gives 115. Values beyond 120 either way give -1,
    // which is why raw 127 has no item while raw 7 has item 127.
    const std::pair<int, int> cases[] = {{-120, 0}, {-1, 119}, {0, 120}, {1, 121}, {120, 240},
                                         {5, 125},  {-5, 115}, {7, 127}, {-128, -1}, {127, -1}, {-121, -1}, {121, -1}};
    for (auto [raw, item] : cases) {
        EXPECT_EQ(coefficientItem(raw), item) << raw;
        if (item >= 0) {
            EXPECT_EQ(coefficientOfItem(item), static_cast<signed char>(raw));
        }
    }
    EXPECT_FALSE(coefficientOfItem(-1));
    EXPECT_FALSE(coefficientOfItem(241));
}

TEST(GasInjMasks, BitNMinusOneIsBoxN) {
    EXPECT_EQ(maskOfBoxes({true, false, true, false, false, false, false, false}), 0x05);
    EXPECT_EQ(maskOfBoxes({true, true, true, true, true, true, true, true}), 0xFF);
    EXPECT_EQ(boxesOfMask(0x81), (tInjectorBoxes{true, false, false, false, false, false, false, true}));
    // The round trip alone would also pass with bits swapped the same way in both directions; the
    // fixed values above pin the order.
    for (int m = 0; m < 256; ++m) EXPECT_EQ(maskOfBoxes(boxesOfMask(static_cast<unsigned char>(m))), m);
}

TEST_F(GasInjRules, TheViewShowsMasksAndCoefficientItems) {
    *t.config.injector.enableMaskOnGas.value() = 0x05;
    *t.config.injector.enableMaskOnPet.value() = 0xF0;
    const signed char raw[8] = {-120, -1, 0, 1, 120, -128, 127, 7};
    for (int n = 0; n < 8; ++n) t.config.injector.timeCompensation.value()[n] = raw[n];
    const sGasInjView v = gasInjView(t);
    EXPECT_EQ(v.onGas, boxesOfMask(0x05));
    EXPECT_EQ(v.onPetrol, boxesOfMask(0xF0));
    EXPECT_EQ(v.coefficientItems, (std::array<int, 8>{0, 119, 120, 121, 240, -1, -1, 127}));
}

TEST_F(GasInjRules, ThePollAsksForBothMasks) {
    requestEnableMaskReads(t);
    EXPECT_EQ(t.config.injector.enableMaskOnPet.getReadRequest(), 1);
    EXPECT_EQ(t.config.injector.enableMaskOnGas.getReadRequest(), 1);
    EXPECT_TRUE(woken());
}

TEST_F(GasInjRules, AMaskIsWrittenAndItsPendingReadDropped) {
    requestEnableMaskReads(t);
    storeEnableMask(t, eInjectorColumn::onGas, 0x05);
    EXPECT_EQ(*t.config.injector.enableMaskOnGas.value(), 0x05);
    EXPECT_EQ(t.config.injector.enableMaskOnGas.getWriteRequest(), 1);
    EXPECT_EQ(t.config.injector.enableMaskOnGas.getReadRequest(), 0);
    EXPECT_EQ(t.config.injector.enableMaskOnPet.getReadRequest(), 1);   // the other column's read stays
    EXPECT_TRUE(woken());
    storeEnableMask(t, eInjectorColumn::onPetrol, 0xFF);
    EXPECT_EQ(*t.config.injector.enableMaskOnPet.value(), 0xFF);
    EXPECT_EQ(t.config.injector.enableMaskOnPet.getWriteRequest(), 1);
}

TEST_F(GasInjRules, CoefficientsAreStoredTogetherAndAnEmptyListKeepsItsElement) {
    // Distinct old values show which element was kept: the empty fourth and eighth entries must
    // leave 103 and 107.
    for (int n = 0; n < 8; ++n) t.config.injector.timeCompensation.value()[n] = static_cast<signed char>(100 + n);
    std::array<std::optional<signed char>, 8> lists = {-120, -1, 0, std::nullopt, 120, 5, -5, std::nullopt};
    storeTimeCompensation(t, lists);
    const signed char* e = t.config.injector.timeCompensation.value();
    EXPECT_EQ((std::vector<int>(e, e + 8)), (std::vector<int>{-120, -1, 0, 103, 120, 5, -5, 107}));
    EXPECT_EQ(t.config.injector.timeCompensation.getWriteRequest(), 0);
    EXPECT_TRUE(woken());
    // Nothing is left locked: another thread takes the tree at once.
    bool taken = false;
    // A second thread tries the lock, because a lock that readmits its owner would hide a hold
    // left by this one. The join comes before taken is read.
    std::thread other([&] {
        taken = t.lock() == errOk;
        if (taken) t.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}
