// The import table: the file's keys into the tree, converted between the
// firmware generations of the file and of the tree.
#include <gtest/gtest.h>

#include "vehicle_test_util.h"

using namespace vehicle_test;

namespace {

// A tree of a live version with recognisable values everywhere.
struct sLiveTree {
    // Seed and version change places on the way to fillRandom. Tests that compare two trees pass
    // different seeds, so that equal values afterwards can only have come through the import.
    explicit sLiveTree(unsigned version, unsigned seed = 11) { fillRandom(tree, seed, version); }
    cDevTarvos tree;
};

// Ends with a line break, so a test can append further sections or keys directly. The number is
// the file's version, which decides together with the tree's own version how a key is converted.
std::string header(unsigned version) { return "[HEADER]\r\nVersion=" + std::to_string(version) + "\r\n"; }

// The tree's softwareVer has to be set before this call, because the import takes the live
// generation from it. The variant matters to the hardware check of the smooth change-over period.
void import(const std::string& ini, cDevTarvos& tree, unsigned variant = 0) {
    importVehicleFile(staged(ini), tree, variant);
}

}  // namespace

TEST(VehicleImport, SameVersionRestoresEveryKey) {
    // The list holds both sides of the generation change, 1099999 and 1100000, and the two steps
    // of the fuel tank, 1210000 and 1210009.
    const unsigned versions[] = {10600, 10800, 10801, 10901, 1099999, 1100000, 1101332, 1101341, 1210000, 1210009, 1220000};
    for (const unsigned version : versions) {
        SCOPED_TRACE(version);
        // Source and target start from different seeds, so a key the import forgets shows up as a
        // difference in the texts.
        sLiveTree source(version, 5);
        sLiveTree target(version, 6);
        const sVehicleFile file = staged(vehicleDataText(source.tree));
        // Gives the target the file's version, id and hardware version. This has to come before
        // the import, which would otherwise convert for whatever version the tree held, and the
        // texts compared below contain these values too.
        setVehicleFileIdentity(file, target.tree);
        // The fuel tank key exists from 1210000, its node from 1210009 only.
        if (version < 1210009) *target.tree.config.gasLevelSensor.fuelTank.value() = *source.tree.config.gasLevelSensor.fuelTank.value();
        // At 1210000 the text already has a tank key but the import leaves the node alone, so
        // without the copy above the two texts would differ there.
        importVehicleFile(file, target.tree, 0);
        EXPECT_EQ(vehicleDataText(target.tree), vehicleDataText(source.tree));
    }
}

// With no version the file counts as version 0, so this is the longest step between generations:
// some nodes get defaults, some are converted from the tree's own value, and the rest must stay.
// The four values set first steer those rules: engine type 1 picks pdMax, 0 triggers the overlap
// default, sensor code 1 gets renumbered, and hardware 9 would permit a phase period.
TEST(VehicleImport, AFileWithoutKeysAtTheCurrentFirmware) {
    sLiveTree live(1220000);
    cDevTarvos& t = live.tree;
    *t.config.engine.engineType.value() = 1;
    *t.calib.changeOver.overlappingTime.value() = 0;
    *t.config.gasLevelSensor.type.value() = 1;
    *t.controller.hardwareVer.value() = 9;
    // Copied after the four preset values and before the import, so that it is the exact state to
    // compare with.
    cDevTarvos before;
    before.assign(t);

    import("", t);

    EXPECT_EQ(*t.config.pressSensor.sensorType.value(), 1);
    EXPECT_EQ(*t.calib.autoCalib.kB.value(), 0);
    EXPECT_EQ(*t.config.injector.typeOfAlgorithm.value(), 2);
    // Follows from the engine type 1 already in the tree; types 0 and 2 give 1000 in the test of
    // older files below.
    EXPECT_EQ(*t.config.engine.pdMax.value(), 1500);
    EXPECT_EQ(*t.config.engine.pgNom.value(), 100);
    EXPECT_EQ(*t.config.injector.fuelType.value(), 0);
    // The default of the newer generation. File and tree are of different generations, so the
    // random value in the tree is not kept.
    EXPECT_EQ(*t.calib.changeOver.maxGasInjTime.value(), 20000);
    EXPECT_EQ(*t.calib.changeOver.overlappingPhaseTime.value(), 0);
    // Across generations Bmax is reset to 15000, whatever the tree held.
    EXPECT_EQ(*t.calib.autoCalib.bMax.value(), 15000);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(t.calib.changeOver.pressOffTab.value()[i], 0);
    // The tree's version knows the tank and the file's does not, which clears both the tank and
    // the litres.
    EXPECT_EQ(*t.config.gasLevelSensor.fuelTank.value(), 0);
    EXPECT_EQ(*t.config.gasLevelSensor.liters.value(), 0);
    EXPECT_EQ(*t.config.gasLevelSensor.type.value(), 5);   // old code 1 in the new numbering
    // An overlapping time of 0 is replaced by 119 even when the 0 was in the tree and not in the
    // file.
    EXPECT_EQ(*t.calib.changeOver.overlappingTime.value(), 119);

    // Every other node as it was; the map too, since a file of no version
    // belongs to the older generation.
    EXPECT_EQ(*t.controller.softwareVer.value(), 1220000u);
    // Puts back one expected change at a time, so that the byte comparison at the end covers the
    // remaining nodes. A node that newly gets a default in the import needs both an expectation
    // above and a restore here. It copies a single element, which suits scalar nodes.
    auto restore = [&](auto& node, auto& old) { *node.value() = *old.value(); };
    restore(t.config.pressSensor.sensorType, before.config.pressSensor.sensorType);
    restore(t.calib.autoCalib.kB, before.calib.autoCalib.kB);
    restore(t.config.injector.typeOfAlgorithm, before.config.injector.typeOfAlgorithm);
    restore(t.config.engine.pdMax, before.config.engine.pdMax);
    restore(t.config.engine.pgNom, before.config.engine.pgNom);
    restore(t.config.injector.fuelType, before.config.injector.fuelType);
    restore(t.calib.changeOver.maxGasInjTime, before.calib.changeOver.maxGasInjTime);
    restore(t.calib.changeOver.overlappingPhaseTime, before.calib.changeOver.overlappingPhaseTime);
    restore(t.calib.autoCalib.bMax, before.calib.autoCalib.bMax);
    // A table of 15 cells: restore would copy just the first, so the whole table goes back through
    // its raw bytes.
    t.calib.changeOver.pressOffTab.loadRaw(reinterpret_cast<unsigned char*>(before.calib.changeOver.pressOffTab.value()));
    restore(t.config.gasLevelSensor.fuelTank, before.config.gasLevelSensor.fuelTank);
    restore(t.config.gasLevelSensor.liters, before.config.gasLevelSensor.liters);
    restore(t.config.gasLevelSensor.type, before.config.gasLevelSensor.type);
    restore(t.calib.changeOver.overlappingTime, before.calib.changeOver.overlappingTime);
    // Fails if the import touched any node not listed above, or if a restore was left out.
    EXPECT_EQ(treeBytes(t), treeBytes(before));
}

TEST(VehicleImport, GasLevelSensorCodesBetweenGenerations) {
    // Both tables are indexed by the code in the file. Old codes 0 to 5 survive a trip there and
    // back: 3 becomes 6, and 6 becomes 3 again. A code without a counterpart turns into 2, so new
    // code 4 arrives as 2 in an old tree.
    const int oldToNew[] = {1, 5, 2, 6, 7, 8, 2, 2, 2, 2, 2};
    const int newToOld[] = {2, 0, 2, 2, 2, 1, 3, 4, 5, 2, 2};
    for (int code = 0; code <= 10; ++code) {
        SCOPED_TRACE(code);
        // The last index of both tables stands for a code outside the numbering; 200 still fits an
        // unsigned byte.
        const int stored = code == 10 ? 200 : code;   // "any other"
        const std::string key = "[CONFIGURATION]\r\nGAS_LEVEL_SENSOR_Type=" + std::to_string(stored) + "\r\n";
        const struct {
            unsigned live, file;
            int expected;
        } cases[] = {
            {1220000, 1099999, oldToNew[code]},
            {1099999, 1220000, newToOld[code]},
            {1220000, 1100000, stored},
            {10600, 10600, stored},
        };
        // The first two rows cross the generations and convert. The last two do not, so the code
        // passes unchanged, even 200; 1100000 is there as the first version of the newer
        // numbering.
        for (const auto& c : cases) {
            cDevTarvos tree;
            *tree.controller.softwareVer.value() = c.live;
            import(header(c.file) + key, tree);
            EXPECT_EQ(*tree.config.gasLevelSensor.type.value(), c.expected) << c.live << " " << c.file;
        }
    }
}

TEST(VehicleImport, MaximumGasInjectionTimeByGeneration) {
    // Within one generation a non-zero key is taken, and a missing key leaves the current value.
    // If the result is 0, the default steps in: row three has no key and a current 0 and gives
    // 20000, row four keeps its 7. Across generations the key is ignored and the live side's
    // default is written, 20000 for the newer and 60000 for the older.
    const struct {
        unsigned live, file;
        const char* value;   // nullptr: no key
        unsigned current;
        unsigned expected;
    } cases[] = {
        {1220000, 1220000, "1234", 5, 1234},  {1220000, 1220000, "0", 5, 20000},     {1220000, 1220000, nullptr, 0, 20000},
        {1220000, 1220000, nullptr, 7, 7},    {1220000, 10600, "1234", 5, 20000},    {10600, 1220000, "1234", 5, 60000},
        {10600, 10600, "1234", 5, 1234},      {10600, 10600, "0", 5, 60000},         {10600, 10600, nullptr, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.live << " " << c.file << " " << (c.value ? c.value : "none"));
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = c.live;
        *tree.calib.changeOver.maxGasInjTime.value() = static_cast<unsigned short>(c.current);
        std::string ini = header(c.file);
        // A null value leaves out the section and the key, which is a different case from a key
        // that says 0.
        if (c.value) ini += std::string("[CALLIBRATION]\r\nCHANGE_OVER_Max_gas_Injection_Time=") + c.value + "\r\n";
        import(ini, tree);
        EXPECT_EQ(*tree.calib.changeOver.maxGasInjTime.value(), c.expected);
    }
}

TEST(VehicleImport, OlderFilesGetTheAlgorithmDefaults) {
    // Files before 10901 have their PDMAX, PGNOM and ALGORITHM_TYPE ignored once the live firmware
    // is 10901 or later. The 7s in the file would show up if one were read. pdMax is derived from
    // the engine type: 1 gives 1500, while 2 and 0 give 1000.
    const struct {
        unsigned live, file;
        int engineType;
        int pdMax;
    } cases[] = {{1220000, 10900, 1, 1500}, {1220000, 256, 2, 1000}, {10901, 0, 0, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = c.live;
        import(header(c.file) + "[CONFIGURATION]\r\nENGINE_Type=" + std::to_string(c.engineType) +
                   "\r\nPDMAX=7\r\nPGNOM=7\r\nALGORITHM_TYPE=7\r\n",
               tree);
        // The engine type itself is still read from the old file, and it has to be in place before
        // pdMax is derived from it.
        EXPECT_EQ(*tree.config.engine.engineType.value(), c.engineType);
        EXPECT_EQ(*tree.config.engine.pdMax.value(), c.pdMax);
        EXPECT_EQ(*tree.config.engine.pgNom.value(), 100);
        EXPECT_EQ(*tree.config.injector.typeOfAlgorithm.value(), 2);
    }
    // Older firmware on the line: nothing of this is touched.
    cDevTarvos old;
    *old.controller.softwareVer.value() = 10900;
    *old.config.engine.pdMax.value() = 4321;
    import(header(10600) + "[CONFIGURATION]\r\nPDMAX=7\r\n", old);
    // Live 10900 lies just below the limit, so neither the file's 7 nor the default 1000 reaches
    // the node.
    EXPECT_EQ(*old.config.engine.pdMax.value(), 4321);
}

TEST(VehicleImport, SmoothChangeOverPeriodNeedsTheHardware) {
    // The hardware needed depends on the variant: 3 is enough for variant 4, while variant 0 needs
    // 5. The last row has ample hardware, but its file is of the older generation, so the result
    // is 0 all the same.
    const struct {
        unsigned variant;
        unsigned hardware;
        unsigned file;
        unsigned expected;
    } cases[] = {
        {4, 2, 1220000, 0},  {4, 3, 1220000, 777}, {0, 4, 1220000, 0}, {0, 5, 1220000, 777},
        {3, 200, 1220000, 777}, {4, 200, 1099999, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.variant << " " << c.hardware << " " << c.file);
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = 1220000;
        *tree.controller.hardwareVer.value() = static_cast<unsigned char>(c.hardware);
        *tree.calib.changeOver.overlappingPhaseTime.value() = 55;
        // The file's own hardware version plays no part.
        import(header(c.file) + "[CONTROLLER]\r\nHardwareVer=1\r\n[CALLIBRATION]\r\n"
                                "CHANGE_OVER_SMOOTH_CHANGEOVER_PHASE_PERIOD=777\r\n",
               tree, c.variant);
        // The node started at 55, so a 0 here was written and not merely left. The file's hardware
        // version 1 is below both limits, so a 777 proves that the tree's hardware was asked.
        EXPECT_EQ(*tree.calib.changeOver.overlappingPhaseTime.value(), c.expected);
    }
    // Older firmware keeps its value.
    cDevTarvos old;
    *old.controller.softwareVer.value() = 10600;
    *old.calib.changeOver.overlappingPhaseTime.value() = 55;
    import(header(1220000) + "[CALLIBRATION]\r\nCHANGE_OVER_SMOOTH_CHANGEOVER_PHASE_PERIOD=777\r\n", old);
    EXPECT_EQ(*old.calib.changeOver.overlappingPhaseTime.value(), 55);
}

TEST(VehicleImport, OverlappingTimeOfZeroAndBmaxAcrossGenerations) {
    // Two independent rules in one table. An overlap of 0 becomes 119 in either generation, and
    // other values pass, even across generations. Bmax takes the file's 4000 within one generation
    // and falls back to 15000 when the generations differ.
    const struct {
        unsigned live, file;
        const char* overlap;
        unsigned expectedOverlap;
        unsigned expectedBmax;
    } cases[] = {
        {1220000, 1220000, "0", 119, 4000},  {1220000, 1220000, "3", 3, 4000},   {10600, 10600, "0", 119, 4000},
        {1220000, 10600, "5", 5, 15000},     {10600, 1220000, "5", 5, 15000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.live << " " << c.file << " " << c.overlap);
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = c.live;
        import(header(c.file) + "[CALLIBRATION]\r\nCHANGE_OVER_Overlapping_Time=" + c.overlap +
                   "\r\nAUTOCALIBRATION_Bmax=4000\r\n",
               tree);
        EXPECT_EQ(*tree.calib.changeOver.overlappingTime.value(), c.expectedOverlap);
        EXPECT_EQ(*tree.calib.autoCalib.bMax.value(), c.expectedBmax);
    }
}

TEST(VehicleImport, MapsAreFilledRowByRowAndKeptAcrossGenerations) {
    // The cells of a two-dimensional map lie one after another, so a pointer to the first one lets
    // the tests count straight through all 90. The key Map lands in userMap for the newer
    // generation and in coeffs for the older one.
    auto userMap = [](cDevTarvos& t) { return &t.calib.userMap.value()[0][0]; };
    auto coeffs = [](cDevTarvos& t) { return &t.calib.coeffs.value()[0][0]; };
    {
        // Only comma-terminated values count; the others keep theirs.
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = 1220000;
        // A 9 is neither in the file nor a default, so it marks the cells the import left alone.
        std::fill(userMap(tree), userMap(tree) + 90, 9);
        import(header(1220000) + "[CALLIBRATION]\r\nMap=11,22,33\r\n", tree);
        EXPECT_EQ(userMap(tree)[0], 11);
        EXPECT_EQ(userMap(tree)[1], 22);
        // The 33 has no comma after it and is therefore not stored.
        EXPECT_EQ(userMap(tree)[2], 9);
        EXPECT_EQ(userMap(tree)[89], 9);
    }
    {
        // Missing: every cell 100; values beyond the last cell are ignored.
        cDevTarvos missing;
        *missing.controller.softwareVer.value() = 1220000;
        import(header(1220000), missing);
        EXPECT_EQ(std::vector<unsigned char>(userMap(missing), userMap(missing) + 90), std::vector<unsigned char>(90, 100));
        cDevTarvos older;
        *older.controller.softwareVer.value() = 10600;
        std::string many;
        // Makes 95 values, 1000 to 1094, for 90 cells, so the last five have nowhere to go.
        for (int i = 0; i < 95; ++i) many += std::to_string(1000 + i) + ",";
        import(header(10600) + "[CALLIBRATION]\r\nMap=" + many + "\r\n", older);
        EXPECT_EQ(coeffs(older)[0], 1000);
        // The last cell holds the 90th value, 1000 + 89. Reading on past it would write over
        // whatever follows the map.
        EXPECT_EQ(coeffs(older)[89], 1089);
    }
    // Factors x1000 and per cent never meet: across the generations the
    // tree keeps its map, in either direction.
    for (const auto& [live, file] : {std::pair{1220000u, 1099999u}, std::pair{1099999u, 1220000u}}) {
        SCOPED_TRACE(live);
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = live;
        std::fill(userMap(tree), userMap(tree) + 90, 9);
        // Both maps are primed, because the key could wrongly end up in either: in the live
        // generation's map without conversion, or in the map of the file's generation.
        std::fill(coeffs(tree), coeffs(tree) + 90, 999);
        import(header(file) + "[CALLIBRATION]\r\nMap=1000,1000,\r\n", tree);
        EXPECT_EQ(userMap(tree)[0], 9);
        EXPECT_EQ(coeffs(tree)[0], 999);
    }
    {
        // The pressure map: missing or empty gives 1000 everywhere.
        for (const char* psi : {"", "KPsiMap=\r\n"}) {
            // A key that is present but empty counts as missing, so both texts must lead to the
            // same default.
            cDevTarvos tree;
            *tree.controller.softwareVer.value() = 1220000;
            import(header(1220000) + "[CALLIBRATION]\r\n" + psi, tree);
            EXPECT_EQ(tree.calib.psiMap.value()[0][0], 1000);
            EXPECT_EQ(tree.calib.psiMap.value()[13][10], 1000);
        }
    }
}

TEST(VehicleImport, ValuesKeepTheirLowBitsAndTheirSign) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    import(header(1220000) + "[CONFIGURATION]\r\nENGINE_No_Cylinders=300\r\nENGINE_Dispacement=70000\r\n"
                             "[CALLIBRATION]\r\nCHANGE_OVER_Rail_Temperature_ON=-20\r\nAUTOCALIBRATION_tau=-1234\r\n"
                             "CHANGE_OVER_Reducer_Temperature_ON=200\r\n",
           tree);
    // The node keeps the low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(*tree.config.engine.cylCount.value(), 44);
    // Here 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(*tree.config.engine.displacement.value(), 4464);
    EXPECT_EQ(*tree.calib.changeOver.railTempOn.value(), -20);
    EXPECT_EQ(*tree.calib.autoCalib.tau.value(), -1234);
    // The node is a signed byte, so 200 comes out as 200 - 256 = -56. Clamping to the range
    // instead would give 127.
    EXPECT_EQ(*tree.calib.changeOver.reducerTempOn.value(), -56);
}

TEST(VehicleImport, PassportTextsAndTheFieldsAfterThem) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    // 0xFF ends a text, so this is an empty text followed by leftover bytes, and the cleanup has
    // to zero all ten.
    std::fill(tree.passport.make.value(), tree.passport.make.value() + 10, 0xFF);
    // The text is AB. The x and y after the 0xFF are leftovers that must go, although the file has
    // no key for the model.
    const unsigned char model[20] = {'A', 'B', 0xFF, 'x', 'y'};
    std::copy(model, model + 20, tree.passport.model.value());
    import(header(1220000) + "[PASSPORT]\r\nVIN=WVWZZZ1JZ3W386752TOO_LONG\r\nCOMMENTS=\r\nMILEAGE=120\r\nINIT_DATE3=73\r\n",
           tree);
    // Missing keys keep the text but zero what follows it.
    EXPECT_EQ(std::vector<unsigned char>(tree.passport.make.value(), tree.passport.make.value() + 10),
              std::vector<unsigned char>(10, 0));
    // The length is passed explicitly because the expected text contains a zero byte, at which a
    // plain string literal would end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tree.passport.model.value()), 3), std::string("AB\0", 3));
    EXPECT_EQ(tree.passport.model.value()[3], 0);
    // The field takes 17 characters; the rest of the longer value is dropped.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tree.passport.vin.value()), 17), "WVWZZZ1JZ3W386752");
    EXPECT_EQ(tree.passport.others.value()[0], 0);
    EXPECT_EQ(*tree.passport.mileage.value(), 120);
    EXPECT_EQ(tree.passport.initDate.value()[3], 73);

    // An older file leaves the passport alone.
    cDevTarvos kept;
    *kept.controller.softwareVer.value() = 1220000;
    // A file of the newer generation would have turned this byte into 0, so its survival shows
    // that the cleanup is skipped together with the keys.
    kept.passport.make.value()[0] = 0xFF;
    import(header(1099999) + "[PASSPORT]\r\nMAKE=X\r\n", kept);
    EXPECT_EQ(kept.passport.make.value()[0], 0xFF);
}

TEST(VehicleImport, GasLevelLitersAndTankByFirmware) {
    // 99 marks a node left alone. The live version decides which nodes exist: litres from 1210000,
    // the tank from 1210009. The file's version then decides between reading and a default. At
    // live 1210005 a file of 1209999 gives 1 litre, whereas from live 1210009 a file without a
    // known tank clears the litres to 0.
    const struct {
        unsigned live, file;
        unsigned liters, tank;
    } cases[] = {
        {1220000, 1220000, 30, 2},  // read
        {1210009, 1210008, 0, 0},   // tank unknown to the file: both cleared
        {1210005, 1210000, 30, 99}, // the tank node does not exist yet
        {1210005, 1209999, 1, 99},
        {1209999, 1220000, 99, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.live << " " << c.file);
        cDevTarvos tree;
        *tree.controller.softwareVer.value() = c.live;
        *tree.config.gasLevelSensor.liters.value() = 99;
        *tree.config.gasLevelSensor.fuelTank.value() = 99;
        import(header(c.file) + "[CONFIGURATION]\r\nGAS_LEVEL_SENSOR_Liters=30\r\nGAS_LEVEL_SENSOR_FuelTank=2\r\n", tree);
        EXPECT_EQ(*tree.config.gasLevelSensor.liters.value(), c.liters);
        EXPECT_EQ(*tree.config.gasLevelSensor.fuelTank.value(), c.tank);
    }
}

TEST(VehicleImport, PressureOffTableDefaultsToZero) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    // Cells without a key must become 0 and not keep the 77. The keys of this table stand in a
    // section spelled CALIBRAION, apart from the CALLIBRATION section used by the other tests.
    std::fill(tree.calib.changeOver.pressOffTab.value(), tree.calib.changeOver.pressOffTab.value() + 15, 77);
    import(header(1220000) + "[CALIBRAION]\r\nPRESSOFFTAB3=5\r\n", tree);
    EXPECT_EQ(tree.calib.changeOver.pressOffTab.value()[3], 5);
    EXPECT_EQ(tree.calib.changeOver.pressOffTab.value()[0], 0);
    EXPECT_EQ(tree.calib.changeOver.pressOffTab.value()[14], 0);
}

TEST(VehicleImport, IdentityAndReadBack) {
    cDevTarvos tree;
    *tree.controller.softwareVer.value() = 1220000;
    // Replaces the tree's version even though it is of another generation. The id keeps its low 8
    // bits, so 300 becomes 44.
    setVehicleFileIdentity(staged(header(1099999) + "[CONTROLLER]\r\nID=300\r\nHardwareVer=7\r\n"), tree);
    EXPECT_EQ(*tree.controller.softwareVer.value(), 1099999u);
    EXPECT_EQ(*tree.controller.id.value(), 44);
    EXPECT_EQ(*tree.controller.hardwareVer.value(), 7);
    // Missing keys do not keep the earlier identity: version and id fall to 0, and the hardware
    // version to 255.
    setVehicleFileIdentity(staged(""), tree);
    EXPECT_EQ(*tree.controller.softwareVer.value(), 0u);
    EXPECT_EQ(*tree.controller.id.value(), 0);
    EXPECT_EQ(*tree.controller.hardwareVer.value(), 255);

    // The newer generation gives the two maps and the change-over group request numbers of their
    // own, and the older one uses 100 throughout. The injection offset gets 100 in both.
    const struct {
        unsigned version;
        int userMap, psiMap, changeOver, injOffset;
    } cases[] = {{1220000, 101, 102, 103, 100}, {1099999, 100, 100, 100, 100}};
    for (const auto& c : cases) {
        cDevTarvos t;
        *t.controller.softwareVer.value() = c.version;
        requestCalibrationReadBack(t);
        EXPECT_EQ(t.calib.userMap.getReadRequest(), c.userMap);
        EXPECT_EQ(t.calib.psiMap.getReadRequest(), c.psiMap);
        EXPECT_EQ(t.calib.changeOver.rpmOn.getReadRequest(), c.changeOver);
        EXPECT_EQ(t.calib.injOffset.getReadRequest(), c.injOffset);
        // Reading back must not also order a write, and the configuration below gets no request at
        // all.
        EXPECT_EQ(t.calib.injOffset.getWriteRequest(), 0);
        EXPECT_EQ(t.config.engine.cylCount.getReadRequest(), 0);
    }
}
