// What the configuration window shows for a tree and a set of capabilities.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "gui/config/core/App_config_view.h"

namespace {

using Texts = std::vector<std::string>;

// Capabilities as a fresh object holds them (every flag, variant 0).
cVelmora::sState freshCapabilities() { return cVelmora().snapshot(); }

// Capabilities as an update for a controller leaves them.
cVelmora::sState capabilitiesOf(unsigned firmware, unsigned char id, unsigned char emulation = 0,
                                unsigned char hardware = 4) {
    // Starts from the fresh state on each call, so no capability of an earlier case leaks into the
    // next. The high digit of the id is the type and the low digit the variant: 0x48 is type 4,
    // variant 8.
    return cVelmora::computeState(freshCapabilities(), firmware, id, emulation, hardware);
}

// Fixture that turns a tree and a set of capabilities into the window's contents. Values set in
// the tree, the firmware included, stay there until a test overwrites them.
class ConfigView : public ::testing::Test {
protected:
    // The firmware goes into the tree, where configurationView reads it, while the capabilities
    // are passed separately. The two can therefore be chosen independently, and a test that needs
    // them to agree has to give both the same firmware.
    sConfigView view(unsigned firmware, const cVelmora::sState& caps) {
        *t->controller.softwareVer.value() = firmware;
        return configurationView(*t, caps);
    }
    // With fresh capabilities every flag is on, so whatever is hidden or left unselected in such a
    // test comes from the firmware or the tree's values.
    sConfigView view(unsigned firmware) { return view(firmware, freshCapabilities()); }

    std::unique_ptr<cDevTarvos> t = std::make_unique<cDevTarvos>();
};

}  // namespace

TEST_F(ConfigView, TheRailListFollowsTheCapabilitiesInItsOwnOrder) {
    struct Case {
        const char* name;
        cVelmora::sState caps;
        Texts texts;
        std::vector<unsigned> codes;
    };
    // Texts and codes run in parallel, but the position is not the code: Keihin has code 4 and
    // stands behind codes 5 and 6. Anything that maps a list position to a rail has to go through
    // the codes.
    const Case cases[] = {
        {"before any controller", freshCapabilities(),
         {"Matrix", "Pegas", "Selwick", "Pardune", "Valtek 3", "Valtek 1", "Keihin", "Magic"},
         {0, 1, 2, 3, 5, 6, 4, 7}},
        {"old firmware", capabilitiesOf(1199999, 0x08),
         {"Matrix", "Pegas", "Selwick", "Pardune", "Valtek 3"},
         {0, 1, 2, 3, 5}},
        {"type 3", capabilitiesOf(1220000, 0x38), {"Selwick"}, {2}},
        {"type 4, old hardware", capabilitiesOf(1220000, 0x48, 0, 3), {"Matrix", "Pegas", "Selwick"}, {0, 1, 2}},
        {"type 4, new hardware", capabilitiesOf(1220000, 0x48, 0, 4),
         {"Matrix", "Pegas", "Selwick", "Pardune"},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree holds 1220000 for all cases, also for the one with capabilities of an older
        // firmware. Its shorter list therefore comes from the capabilities alone.
        const sConfigView v = view(1220000, c.caps);
        EXPECT_EQ(v.railTexts, c.texts);
        EXPECT_EQ(v.railCodes, c.codes);
    }
}

TEST_F(ConfigView, TheStoredRailIsSelectedWhereTheListHasIt) {
    struct Case {
        unsigned firmware;
        unsigned char id;
        unsigned char rail;
        int index;
    };
    // The index is the place of the stored code in the list: code 4 is found at position 6 and
    // code 5 at position 4. A code the list lacks gives -1 and no nearby entry.
    const Case cases[] = {
        {1220000, 0x88, 4, 6},   // Keihin, seventh entry
        {1220000, 0x88, 5, 4},   // Valtek 3, fifth
        {1220000, 0x88, 7, 7},
        {1199999, 0x08, 5, 4},
        {1199999, 0x08, 4, -1},  // Keihin is not offered: nothing selected
        {1220000, 0x48, 3, -1},  // Pardune needs new hardware on type 4 (hardware 3 below)
        {1220000, 0x88, 9, -1},  // no rail code at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " rail " << int(c.rail));
        *t->config.injector.type.value() = c.rail;
        // Hardware 3 is used throughout. It takes Pardune away from the type 4 controller, while
        // the type 8 controller still offers code 7 at position 7.
        EXPECT_EQ(view(c.firmware, capabilitiesOf(c.firmware, c.id, 0, 3)).railIndex, c.index);
    }
}

TEST_F(ConfigView, ARailMissingFromTheListLeavesTheNozzleListBuiltForItButClosed) {
    // A type-4 controller with old hardware configured Pardune with 1.8.
    *t->config.injector.type.value() = 3;
    *t->config.engine.nozzleDiameter.value() = 118;
    const sConfigView v = view(1220000, capabilitiesOf(1220000, 0x48, 0, 3));
    EXPECT_EQ(v.railIndex, -1);
    // The diameters follow the rail stored in the tree, although the rail list has no entry
    // selected for it.
    EXPECT_EQ(v.nozzles, (std::vector<int>{20, 18, 16}));
    EXPECT_TRUE(v.nozzleVisible);
    // Position 0 is the entry for no nozzle, so the diameters start at 1 and 18 is the second of
    // them.
    EXPECT_EQ(v.nozzleIndex, 2);
    // A visible list with a matching selection is still closed, because it opens only when the
    // stored rail itself is selected.
    EXPECT_FALSE(v.nozzleEnabled);

    *t->config.injector.type.value() = 2;
    // Rail 2 is offered under the same capabilities and has the same diameters, so the selected
    // rail is the one difference that opens the list.
    EXPECT_TRUE(view(1220000, capabilitiesOf(1220000, 0x48, 0, 3)).nozzleEnabled);
}

TEST_F(ConfigView, TheNozzleListOffersTheRailsDiametersAndSelectsTheStoredOne) {
    struct Case {
        unsigned firmware;
        unsigned char rail;
        unsigned char nozzleCode;
        std::vector<int> nozzles;
        bool visible;
        int index;
    };
    // The index is one more than the place in `nozzles`, since 0 is the entry for no nozzle. Codes
    // 100 and 0 both select it, even for rail 4, which has no diameters. A stored diameter the
    // rail lacks gives -1, as 121 does for rail 2. Below 1101332 the list is hidden and nothing is
    // selected, whether or not the code would fit.
    const Case cases[] = {
        {1220000, 2, 118, {20, 18, 16}, true, 2},
        {1220000, 2, 121, {20, 18, 16}, true, -1},
        {1220000, 2, 100, {20, 18, 16}, true, 0},
        {1220000, 2, 0, {20, 18, 16}, true, 0},
        {1220000, 0, 121, {21}, true, 1},
        {1220000, 1, 120, {21}, true, -1},
        {1220000, 4, 118, {}, true, -1},
        {1220000, 4, 100, {}, true, 0},
        {1220000, 7, 116, {20, 18, 16}, true, 3},
        {1101332, 5, 120, {20, 18, 16}, true, 1},
        {1101331, 5, 120, {20, 18, 16}, false, -1},
        {1101331, 2, 100, {20, 18, 16}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " rail " << int(c.rail) << " nozzle " << int(c.nozzleCode));
        *t->config.injector.type.value() = c.rail;
        *t->config.engine.nozzleDiameter.value() = c.nozzleCode;
        const sConfigView v = view(c.firmware);
        EXPECT_EQ(v.nozzles, c.nozzles);
        EXPECT_EQ(v.nozzleVisible, c.visible);
        EXPECT_EQ(v.nozzleIndex, c.index);
    }
}

// The rows sit on both sides of each switch, so moving a limit by one fails a case.
TEST_F(ConfigView, VisibilityByFirmware) {
    struct Case {
        unsigned firmware;
        bool fuelType, injType, pressSensorType, reducerPress, displayFilter;
    };
    // Visibility does not simply grow with the version. The injector type is shown at 10501 and
    // 10600, hidden from 10601 to 10699 and back at 10700. The reducer pressure is shown from
    // 10901, disappears at 1100000 and returns at 1210000. A single "from version" comparison
    // cannot express either of them.
    const Case cases[] = {
        {10500, false, false, false, false, false},
        {10501, false, true, false, false, false},
        {10600, false, true, false, false, false},
        {10601, false, false, false, false, true},
        {10650, false, false, false, false, true},
        {10699, false, false, false, false, true},
        {10700, false, true, false, false, true},
        {10900, false, true, false, false, true},
        {10901, false, true, false, true, true},
        {1099999, false, true, false, true, true},
        {1100000, true, true, true, false, true},
        {1209999, true, true, true, false, true},
        {1210000, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        const sConfigView v = view(c.firmware);
        EXPECT_EQ(v.fuelTypeVisible, c.fuelType);
        EXPECT_EQ(v.injTypeVisible, c.injType);
        EXPECT_EQ(v.pressSensorTypeVisible, c.pressSensorType);
        EXPECT_EQ(v.reducerPressVisible, c.reducerPress);
        EXPECT_EQ(v.displayFilterVisible, c.displayFilter);
    }
}

TEST_F(ConfigView, TheGasLevelSensorListDependsOnTheFirmware) {
    const Texts two = {"11 segments", "AEB"};
    const Texts five = {"11 segments", "AEB", "Hallotron", "Lovato", "Lovato 90 ohm"};
    // The same sensor sits at different positions in the lists: "AEB" is 1 in the shorter ones and
    // 5 here. A stored type number can therefore only be read together with the firmware. The
    // thirteen positions, 0 to 12, match the type codes that have a threshold preset.
    const Texts thirteen = {"No sensor", "11 segments", "Hallotron", "Hallotron 2 LV", "Hallotron 2 NL",
                            "AEB",       "Lovato",      "0...90",    "90...0",         "110...0",
                            "CNG AEB806", "CNG IR",     "CNG TH"};
    // The list changes at 10601 and again at 1100000; the neighbours 10600 and 1099999 still get
    // the shorter one.
    const std::pair<unsigned, Texts> cases[] = {
        {10500, two}, {10600, two}, {10601, five}, {1099999, five}, {1100000, thirteen}, {1220000, thirteen},
    };
    for (const auto& [firmware, texts] : cases) {
        SCOPED_TRACE(firmware);
        EXPECT_EQ(view(firmware).gasLevelSensorTexts, texts);
    }
    // The stored type is the position; one beyond the list selects nothing.
    *t->config.gasLevelSensor.type.value() = 4;
    // Type 4 is the last of the five entries. The same value in the list of two, one firmware step
    // below, is out of range and gives -1.
    EXPECT_EQ(view(10601).gasLevelSensorIndex, 4);
    EXPECT_EQ(view(10600).gasLevelSensorIndex, -1);
    *t->config.gasLevelSensor.type.value() = 12;
    EXPECT_EQ(view(1100000).gasLevelSensorIndex, 12);
}

TEST_F(ConfigView, TheReducerPressureIsSelectedAbove10900Only) {
    struct Case {
        unsigned firmware;
        unsigned short pgNom;
        // An empty index is not the same as -1: -1 says the pressure matches no entry, while an
        // empty one says the firmware has no selection to make.
        std::optional<int> index;
    };
    // The positions match (pgNom - 75) / 5 with truncation toward zero. 105 gives 6 and 204 gives
    // 25. 71 to 74 also land on 0, because -4 / 5 truncates to 0, while 70 gives -1. 205 would be
    // 26, one past the last entry, and selects nothing.
    const Case cases[] = {
        {1220000, 75, 0},  {1220000, 77, 0},   {1220000, 71, 0},   {1220000, 74, 0},
        {1220000, 70, -1}, {1220000, 105, 6},  {1220000, 200, 25}, {1220000, 204, 25},
        {1220000, 205, -1}, {1220000, 0, -1},  {10901, 80, 1},     {10900, 80, std::nullopt},
        {10600, 120, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " pgNom " << c.pgNom);
        *t->config.engine.pgNom.value() = c.pgNom;
        EXPECT_EQ(view(c.firmware).reducerPressIndex, c.index);
    }
}

TEST_F(ConfigView, CylindersAndCoilsFollowTheVariant) {
    struct Case {
        const char* name;
        cVelmora::sState caps;
        std::size_t cylinders;
        Texts coils;
        std::string measure;
    };
    // The low digit of the id is the variant. It sets the coil entries, from 0 up to the variant,
    // so fresh capabilities with variant 0 offer just "0" while still listing eight cylinder
    // entries. The default measure text depends on the variant too.
    const Case cases[] = {
        {"variant 4", capabilitiesOf(1220000, 0x84), 4, {"0", "1", "2", "3", "4"}, "3 (123*) "},
        {"variant 15 reads as 4", capabilitiesOf(1220000, 0x8F), 4, {"0", "1", "2", "3", "4"}, "3 (123*) "},
        {"variant 8", capabilitiesOf(1220000, 0x88), 8, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, "6 (*234*678) "},
        {"before any controller", freshCapabilities(), 8, {"0"}, "6 (*234*678) "},
    };
    // The shorter cylinder list is the start of the longer one, so a position means the same
    // layout under both variants.
    const Texts all = {"2", "3 (*234)", "3 (123*)", "4", "5", "6 (123*567*)", "6 (*234*678)", "8"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sConfigView v = view(1220000, c.caps);
        EXPECT_EQ(v.cylinderTexts, Texts(all.begin(), all.begin() + static_cast<long>(c.cylinders)));
        EXPECT_EQ(v.coilTexts, c.coils);
        EXPECT_EQ(v.cylinderMeasure, c.measure);
    }
}

TEST_F(ConfigView, CylinderAndCoilPositionsOutsideTheListsSelectNothing) {
    struct Case {
        unsigned char id;
        unsigned char cylCount, coilCount;
        int cylinderIndex, coilIndex;
    };
    // The two counts are read differently. cylCount starts at 1, so 1 is position 0 and 0 selects
    // nothing; coilCount is itself the position, so 0 is valid. The last row shows that they are
    // judged separately: 6 is too high for four cylinder entries, while coil 2 is still selected.
    const Case cases[] = {
        {0x88, 1, 0, 0, 0}, {0x88, 8, 8, 7, 8}, {0x88, 0, 9, -1, -1},
        {0x84, 4, 4, 3, 4}, {0x84, 5, 5, -1, -1}, {0x84, 6, 2, -1, 2},
    };
    for (const Case& c : cases) {
        // The stream goes back to decimal after the id, or the counts behind it would be printed
        // in hex as well.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.id) << std::dec << " " << int(c.cylCount) << "/"
                                        << int(c.coilCount));
        *t->config.engine.cylCount.value() = c.cylCount;
        *t->config.rpmSensor.coilCount.value() = c.coilCount;
        const sConfigView v = view(1220000, capabilitiesOf(1220000, c.id));
        EXPECT_EQ(v.cylinderIndex, c.cylinderIndex);
        EXPECT_EQ(v.coilIndex, c.coilIndex);
    }
}

// Two passes over the same nodes: first values inside the lists, then values just past them, so a
// result that merely stuck from the first pass would be caught.
TEST_F(ConfigView, SingleNodesGiveTheirPositionsTextsAndBits) {
    cDevTarvos& n = *t;
    *n.config.injector.fuelType.value() = 1;
    *n.config.engine.displacement.value() = 1598;
    *n.config.rpmSensor.type.value() = 1;
    *n.config.lambdaSensor.type.value() = 6;
    const unsigned char thresholds[5] = {223, 174, 142, 115, 0};
    std::copy(std::begin(thresholds), std::end(thresholds), n.config.gasLevelSensor.customMap.value());
    *n.config.tempSensor.reducerSensorType.value() = 1;
    *n.config.tempSensor.railSensorType.value() = 0;
    *n.config.engine.injType.value() = 2;
    *n.config.engine.engineType.value() = 0xFE;   // turbo off, plus control on
    *n.config.pressSensor.sensorType.value() = 2;

    const sConfigView v = view(1220000);
    EXPECT_EQ(v.fuelTypeIndex, 1);
    EXPECT_EQ(v.displacementText, "1598");
    EXPECT_EQ(v.rpmSignalIndex, 1);
    EXPECT_EQ(v.lambdaIndex, 6);
    EXPECT_EQ(v.levelThresholds, (std::array<unsigned char, 5>{223, 174, 142, 115, 0}));
    EXPECT_EQ(v.reducerTempIndex, 1);
    EXPECT_EQ(v.railTempIndex, 0);
    EXPECT_EQ(v.injTypeIndex, 2);
    // Both flags come from engineType and have opposite sense. With 0xFE the low bit is clear, so
    // turbo is off while the polarity flag is set; 0x01 further down gives the reverse.
    EXPECT_FALSE(v.turbocharged);
    EXPECT_TRUE(v.invertedPolarity);
    // Sensor type 2 is position 1 because the stored type counts from 1. A stored 0 therefore
    // becomes -1 in the second pass.
    EXPECT_EQ(v.pressSensorTypeIndex, 1);

    // Values beyond the lists select nothing.
    *n.config.injector.fuelType.value() = 2;
    *n.config.rpmSensor.type.value() = 2;
    *n.config.lambdaSensor.type.value() = 7;
    *n.config.engine.injType.value() = 3;
    *n.config.engine.engineType.value() = 0x01;
    *n.config.pressSensor.sensorType.value() = 0;
    *n.config.engine.displacement.value() = 65535;
    const sConfigView out = view(1220000);
    for (int index : {out.fuelTypeIndex, out.rpmSignalIndex, out.lambdaIndex, out.injTypeIndex}) EXPECT_EQ(index, -1);
    EXPECT_EQ(out.pressSensorTypeIndex, -1);
    EXPECT_TRUE(out.turbocharged);
    EXPECT_FALSE(out.invertedPolarity);
    // The largest 16-bit value has to appear unsigned; read as a signed short it would show as -1.
    EXPECT_EQ(out.displacementText, "65535");

    // The pressure sensor's reference only where the firmware has it.
    EXPECT_EQ(view(1099999).pressSensorTypeIndex, std::nullopt);
}

TEST_F(ConfigView, TheBuzzerBitsSetTheBoxesAndTheMasterFreesTheEvents) {
    // Only the top bit frees the event boxes: 0x7F has every other bit set and still leaves them
    // locked, while 0x80 frees them without any event chosen.
    const std::pair<unsigned char, bool> cases[] = {{0x05, false}, {0x85, true}, {0x80, true}, {0x7F, false}};
    for (const auto& [buzzer, enabled] : cases) {
        SCOPED_TRACE(int(buzzer));
        *t->controller.buzzer.value() = buzzer;
        const sConfigView v = view(1220000);
        // The byte is passed on whole, so the chosen events remain visible in their boxes while
        // the master bit is off.
        EXPECT_EQ(v.buzzer, buzzer);
        EXPECT_EQ(v.buzzerEventsEnabled, enabled);
    }
}

TEST_F(ConfigView, TheTankAndReserveVolume) {
    // Capabilities of a type-8 controller with and without its gas pressure sensor.
    const auto withSensor = [](unsigned fw) { return capabilitiesOf(fw, 0x88, 0x00); };
    // Bit 3 of the emulation byte takes the gas pressure sensor away; apart from that the two
    // lambdas build the same controller.
    const auto withoutSensor = [](unsigned fw) { return capabilitiesOf(fw, 0x88, 0x08); };
    struct Case {
        const char* name;
        unsigned firmware;
        bool sensor;
        unsigned char tankClass, liters;
        bool visible, litersEnabled, pressSensorTypeEnabled;
        std::optional<int> tankIndex;
        int litersIndex;
    };
    // Three limits meet here. From 1210000 the tank shows if the pressure sensor is missing, and
    // the sensor type is then locked. From 1210009 the tank class counts: class 0 locks the litres
    // and shows position 0 although 6 is stored. Below that the class is ignored and has no index.
    // Litres up to 20 are their own position, 25 is 21, 30 is 22 and 50 is 26, while 22 is not
    // offered and gives -1.
    const Case cases[] = {
        {"1210000 without sensor", 1210000, false, 0, 25, true, true, false, std::nullopt, 21},
        {"1210000 with sensor", 1210000, true, 0, 25, false, true, true, std::nullopt, 21},
        {"1210009, no class", 1210009, false, 0, 6, true, false, false, 0, 0},
        {"1210009, over 80 litres", 1210009, false, 2, 6, true, true, false, 2, 6},
        {"1210009, class beyond the list", 1210009, false, 3, 50, true, true, false, -1, 26},
        {"litres not in the list", 1220000, false, 1, 22, true, true, false, 1, -1},
        // Below 1210009 the tree's tank class is no value of this controller.
        {"1210005 with a zero class", 1210005, false, 0, 30, true, true, false, std::nullopt, 22},
        {"1210005 with another car's class", 1210005, false, 1, 4, true, true, false, std::nullopt, 4},
        {"1209999", 1209999, false, 0, 10, false, true, true, std::nullopt, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *t->config.gasLevelSensor.fuelTank.value() = c.tankClass;
        *t->config.gasLevelSensor.liters.value() = c.liters;
        // The capabilities are computed for the same firmware the tree gets, since the result
        // depends on both sides of the version limits.
        const sConfigView v = view(c.firmware, c.sensor ? withSensor(c.firmware) : withoutSensor(c.firmware));
        EXPECT_EQ(v.tankVisible, c.visible);
        EXPECT_EQ(v.litersEnabled, c.litersEnabled);
        EXPECT_EQ(v.pressSensorTypeEnabled, c.pressSensorTypeEnabled);
        EXPECT_EQ(v.fuelTankIndex, c.tankIndex);
        EXPECT_EQ(v.litersIndex, c.litersIndex);
    }
}

TEST_F(ConfigView, GroupsFollowTheSensorCapabilities) {
    struct Case {
        const char* name;
        unsigned char feature;
    };
    const Case cases[] = {
        {"rpm", VELMORA_FEATURE_RPM},
        {"lambda", VELMORA_FEATURE_LAMBDA},
        {"gas temperature", VELMORA_FEATURE_GAS_TEMP_SENSOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cVelmora::sState caps = freshCapabilities();
        // Takes a single feature out of a full set. The comparisons below then expect one part to
        // vanish and the other two to stay, which would expose a part tied to the wrong feature.
        caps.features[c.feature] = false;
        const sConfigView v = view(1220000, caps);
        EXPECT_EQ(v.rpmGroupVisible, c.feature != VELMORA_FEATURE_RPM);
        EXPECT_EQ(v.sensorsGroupVisible, c.feature != VELMORA_FEATURE_LAMBDA);
        EXPECT_EQ(v.railTempVisible, c.feature != VELMORA_FEATURE_GAS_TEMP_SENSOR);
    }
}

TEST_F(ConfigView, TheDisplayFilterIsOnWhileTheTwoLowBitsAreClear) {
    // The decision rests on the value masked with 3. 4 and 0xFC have the low bits clear and count
    // as on, so a comparison with 0 would fail for them.
    const std::pair<unsigned char, bool> cases[] = {{0, true}, {3, false}, {1, false}, {2, false}, {4, true}, {0xFC, true}};
    for (const auto& [step, on] : cases) {
        SCOPED_TRACE(int(step));
        *t->config.gasLevelSensor.calibStep.value() = step;
        EXPECT_EQ(view(1220000).displayFilterOn, on);
    }
}

TEST(ConfigLists, LitersAndNozzles) {
    std::vector<unsigned> liters;
    for (unsigned l = 0; l <= 20; ++l) liters.push_back(l);
    // After 0 to 20 in single steps the list goes on in fives, which gives 27 entries. 25 litres
    // thus stand at position 21, and volumes between the steps have no entry.
    for (unsigned l : {25u, 30u, 35u, 40u, 45u, 50u}) liters.push_back(l);
    EXPECT_EQ(litersItems(), liters);

    // Diameters are in tenths and run from large to small, the order the nozzle positions are
    // built on. Rail 4 is a real rail with an empty list, just like the unknown codes 8 and 255,
    // so an empty list does not prove that a code is invalid.
    const std::pair<unsigned, std::vector<int>> nozzles[] = {
        {0, {21}}, {1, {21}}, {2, {20, 18, 16}}, {3, {20, 18, 16}}, {4, {}},
        {5, {20, 18, 16}}, {6, {20, 18, 16}}, {7, {20, 18, 16}}, {8, {}}, {255, {}},
    };
    for (const auto& [rail, list] : nozzles) EXPECT_EQ(railNozzles(rail), list) << rail;
}
