// The injection system in the window: rail, nozzle and fuel choices store
// the rail, the nozzle, tau 0 and the rail's default characteristic, each
// marked for writing.

#include <algorithm>

#include "config_fixture.h"
#include "gui/config/core/App_config_rail.h"

using namespace config_test;

namespace {

// Each test starts from store(), makes one choice in the window and compares the four rail nodes
// and their write marks with expected(). The suite runs twice, once with each decimal separator,
// because nozzle sizes are chosen by their displayed text.
class ConfigInjection : public ConfigWindowSeparators {
protected:
    void store(unsigned firmware, unsigned char rail, unsigned char nozzleCode) {
        controller(firmware);
        *live->config.injector.type.value() = rail;
        *live->config.engine.nozzleDiameter.value() = nozzleCode;
        *live->calib.autoCalib.tau.value() = 555;
        // The 7s here, like the tau of 555, are values no rail change produces. A node the window
        // forgot to rewrite therefore shows up in the comparison.
        std::fill_n(live->config.injector.injCharacteristic.value(), characteristicPoints, short(7));
        form->LoadFromDevice();
        quiet();
    }

    // The four nodes a rail change writes, as the tree holds them.
    struct sStored {
        unsigned rail, nozzleCode;
        int tau;
        tInjectorCharacteristic characteristic;
        // Compares all four members, the characteristic point by point, so one wrong point fails
        // the test.
        bool operator==(const sStored&) const = default;
    };
    sStored stored() const {
        sStored s{*live->config.injector.type.constValue(), *live->config.engine.nozzleDiameter.constValue(),
                  *live->calib.autoCalib.tau.constValue(), {}};
        std::copy_n(live->config.injector.injCharacteristic.constValue(), characteristicPoints, s.characteristic.begin());
        return s;
    }
    // The nozzle comes in tenths and is stored with 100 added: expected(2, 18) holds code 118, and
    // 100 means no nozzle. The curve comes from the same function for every rail, so its actual
    // numbers are checked separately in TheStoredCharacteristicBeginsAsTheRailsCurve.
    static sStored expected(unsigned rail, int nozzle) {
        return {rail, 100u + unsigned(nozzle), 0, injectorCharacteristic(rail, nozzle)};
    }
    // Looks at these four nodes only, in the order of allFour, so the two lists can be compared
    // directly. A mark on another node goes unnoticed here.
    std::vector<std::string> railNodesMarked() {
        std::vector<std::string> marked;
        for (const cElement* n : std::initializer_list<const cElement*>{
                 &live->config.injector.type, &live->config.engine.nozzleDiameter, &live->calib.autoCalib.tau,
                 &live->config.injector.injCharacteristic}) {
            if (n->getWriteRequest() == 1) marked.push_back(n->getPath());
        }
        return marked;
    }
    const std::vector<std::string> allFour = {"config.injector.type", "config.engine.nozzleDiameter",
                                              "calib.autoCalib.tau", "config.injector.injCharacteristic"};
};

INSTANTIATE_TEST_SUITE_P(Separators, ConfigInjection, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // separators are spelled as words.
                             return std::string(info.param == ',' ? "comma" : "point");
                         });

}  // namespace

TEST_P(ConfigInjection, ChoosingARail) {
    struct Case {
        const char* name;
        unsigned firmware;
        unsigned char rail, nozzleCode;
        QString choice;
        sStored after;
        QStringList nozzles;
        QString nozzleShown;   // empty: nothing selected
        bool listShown;
    };
    const QStringList three = {"No nozzle", number("2.0"), number("1.8"), number("1.6")};
    // What becomes of the nozzle depends on firmware and rail. On 1220000 a different rail drops
    // it: 121 becomes 100, although Pegas does offer 2.1. The same rail keeps it, and so does
    // 1101331 for a different rail. A kept nozzle that the list lacks, such as 121 on Selwick,
    // stays in the tree while the list selects nothing.
    const Case cases[] = {
        {"another rail starts without a nozzle", 1220000, 0, 121, "Pegas", expected(1, 0),
         {"No nozzle", number("2.1")}, "No nozzle", true},
        {"the stored rail keeps its nozzle", 1220000, 2, 118, "Selwick", expected(2, 18), three, number("1.8"), true},
        {"Keihin has no nozzles", 1220000, 2, 118, "Keihin", expected(4, 0), {"No nozzle"}, "No nozzle", true},
        {"old firmware keeps the nozzle for another rail", 1101331, 0, 121, "Selwick", expected(2, 21), three, "",
         false},
        {"a nozzle the rail lacks is kept and shown as none", 1220000, 2, 121, "Selwick", expected(2, 21), three, "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.firmware, c.rail, c.nozzleCode);
        choose(form->RailTypeCB, c.choice);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(railNodesMarked(), allFour);
        EXPECT_TRUE(woken());
        EXPECT_EQ(itemsOf(form->InjRevCB), c.nozzles);
        EXPECT_EQ(form->InjRevCB->currentIndex() < 0 ? QString() : form->InjRevCB->currentText(), c.nozzleShown);
        // isVisibleTo() asks whether the list would show once the window does, so the answer does
        // not depend on the window being open.
        EXPECT_EQ(form->InjRevCB->isVisibleTo(form.get()), c.listShown);
        EXPECT_TRUE(form->InjRevCB->isEnabled());
    }
}

TEST_P(ConfigInjection, ChoosingANozzle) {
    const std::pair<const char*, int> cases[] = {{"1.8", 18}, {"2.0", 20}, {"1.6", 16}};
    for (const auto& [text, nozzle] : cases) {
        SCOPED_TRACE(text);
        // Every case starts from code 100, no nozzle, so each choice is a real change. The rail
        // stays 2, and yet its node is marked again with the other three.
        store(1220000, 2, 100);
        choose(form->InjRevCB, number(text));
        EXPECT_EQ(stored(), expected(2, nozzle));
        EXPECT_EQ(railNodesMarked(), allFour);
        EXPECT_EQ(form->InjRevCB->currentText(), number(text));
    }
    store(1220000, 0, 100);
    choose(form->InjRevCB, number("2.1"));
    EXPECT_EQ(stored(), expected(0, 21));
    choose(form->InjRevCB, QStringLiteral("No nozzle"));
    EXPECT_EQ(stored(), expected(0, 0));
}

TEST_P(ConfigInjection, TheStoredCharacteristicBeginsAsTheRailsCurve) {
    store(1220000, 2, 100);
    choose(form->RailTypeCB, QStringLiteral("Matrix"));
    choose(form->InjRevCB, number("2.1"));
    const std::vector<short> matrix21(live->config.injector.injCharacteristic.constValue(),
                                      live->config.injector.injCharacteristic.constValue() + 9);
    // The curve falls by a sixth of 2000 per point from index 2 on, with the fraction cut off:
    // 333, 666, 1000, and so on to -2000 at index 8.
    EXPECT_EQ(matrix21, (std::vector<short>{0, 0, 0, -333, -666, -1000, -1333, -1666, -2000}));
    EXPECT_EQ(live->config.injector.injCharacteristic.constValue()[40], -2000);

    choose(form->RailTypeCB, QStringLiteral("Valtek 1"));
    const short* valtek = live->config.injector.injCharacteristic.constValue();
    EXPECT_EQ(valtek[2], 0);
    // This rail falls by 250 per point from index 2, so it reaches -2000 after eight steps, at
    // index 10, and point 40 still holds that value.
    EXPECT_EQ(valtek[3], -250);
    EXPECT_EQ(valtek[10], -2000);
    EXPECT_EQ(valtek[40], -2000);
}

TEST_P(ConfigInjection, AFuelChangeRewritesTheRailNodes) {
    store(1220000, 2, 118);
    choose(form->FuelTypeCB, QStringLiteral("CNG"));
    EXPECT_EQ(*live->config.injector.fuelType.constValue(), 1);
    // Rail and nozzle are unchanged, but tau goes from 555 to 0 and the characteristic is written
    // anew, so a change of fuel has the effect of choosing the stored rail again.
    EXPECT_EQ(stored(), expected(2, 18));
    EXPECT_EQ(railNodesMarked(), allFour);
}

TEST_P(ConfigInjection, AProgramCallWithoutASelectedRailUsesTheStoredCode) {
    // Old firmware does not offer Keihin: the load selects no rail.
    controller(1199999, 0x08);
    *live->config.injector.type.value() = 4;
    *live->config.engine.nozzleDiameter.value() = 100;
    form->LoadFromDevice();
    quiet();
    ASSERT_EQ(form->RailTypeCB->currentIndex(), -1);
    // With nothing selected the handler falls back on the code in the tree, here 4. It writes the
    // nodes but neither selects a rail nor opens the nozzle list.
    form->RailTypeCBChange(form->RailTypeCB);
    EXPECT_EQ(stored(), expected(4, 0));
    EXPECT_EQ(railNodesMarked(), allFour);
    EXPECT_EQ(form->RailTypeCB->currentIndex(), -1);
    EXPECT_FALSE(form->InjRevCB->isEnabled());

    // A code that is no rail: nothing.
    *live->config.injector.type.value() = 9;
    form->LoadFromDevice();
    quiet();
    // The snapshot is taken after the load, so any byte that differs later was changed by the
    // handler. Code 9 must leave the tree, the write marks and the wake-up signal alone.
    const auto before = leafBytes(*live);
    form->RailTypeCBChange(form->RailTypeCB);
    EXPECT_EQ(leafBytes(*live), before);
    EXPECT_TRUE(pendingWrites(*live).empty());
    EXPECT_FALSE(woken());

    // The user chooses a rail: the nozzle list opens.
    choose(form->RailTypeCB, QStringLiteral("Selwick"));
    EXPECT_TRUE(form->InjRevCB->isEnabled());
    EXPECT_EQ(stored(), expected(2, 0));
}

TEST_P(ConfigInjection, BeforeAnyLoadTheRailChangeDoesNothing) {
    controller(1220000);
    *live->config.injector.type.value() = 2;
    quiet();
    const auto before = leafBytes(*live);
    // The empty railCodes is what sets this apart from the test above: after a load a missing
    // selection falls back on the stored code, before one even the valid code 2 is not used.
    ASSERT_TRUE(form->railCodes.empty());
    form->RailTypeCBChange(form->RailTypeCB);
    form->RailTypeCBChange(nullptr);
    EXPECT_EQ(leafBytes(*live), before);
    EXPECT_FALSE(woken());
}

// Here the handler is called with the stored rail already selected. That counts as the same rail,
// so code 116 survives on 1220000, while tau and the characteristic are still rewritten.
TEST_P(ConfigInjection, TheVehicleFileLoadsCallKeepsTheStoredNozzle) {
    store(1220000, 7, 116);
    form->RailTypeCBChange(form->RailTypeCB);
    EXPECT_EQ(stored(), expected(7, 16));
    EXPECT_EQ(railNodesMarked(), allFour);
}
