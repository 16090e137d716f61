// The emulated controller's memory by node path: typed values in the
// protocol's byte order at any firmware, scripts per value, the model hook,
// and the traffic by path.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm_test_util.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_test_tree.h"
#include "controller_emulator_traffic.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dev_tarvos.h"
#include "elapsed_ms.h"

namespace {

// With a live tick of 0 the tests move time on themselves through tickLive, so they can expect
// exact values at exact ticks.
std::unique_ptr<cControllerEmulator> tarvos(eMaVersion version, unsigned firmware) {
    auto emu = makeTarvosControllerEmulator(version, firmware);
    emu->setLiveTickMs(0);
    return emu;
}

const char* name(eMaVersion v) { return v == eMaVersion::V0 ? "V0" : "V1"; }

}  // namespace

// Each type of the tree, set by path, lands in memory in the protocol's byte
// order and reads back as the number it was.
TEST(EmulatorPaths, TypedValuesInTheProtocolsByteOrder) {
    // Negative values are held in two's complement at the node's width. For tau, -300 is 65536 -
    // 300 = 65236 = 0xFED4, stored as D4 FE under V0 and as FE D4 under V1. One-byte nodes look
    // the same in both.
    const struct {
        const char* path;
        long long value;
        Bytes v0;   // the node's bytes, little-endian
        Bytes v1;   // big-endian
        // An element can be named by row and column or by one running index. The map has 11
        // columns, so psiMap[153] is 13 * 11 + 10, the same as psiMap[13][10]; likewise
        // userMap[2][5] is userMap[17], which makes six columns.
        const char* node;   // the node whose bytes are compared ("" = path)
    } cases[] = {
        {"display.currFuel", 2, {2}, {2}, ""},
        {"display.railTemp", -12, {0xF4}, {0xF4}, ""},
        {"display.rpm", 0x0320, {0x20, 0x03}, {0x03, 0x20}, ""},
        {"calib.autoCalib.tau", -300, {0xD4, 0xFE}, {0xFE, 0xD4}, ""},
        {"controller.serialNo", 0x01020304, {4, 3, 2, 1}, {1, 2, 3, 4}, ""},
        {"config.injector.injCharacteristic[1]", -2, {0xFE, 0xFF}, {0xFF, 0xFE}, ""},
        {"config.injector.timeCompensation[7]", -128, {0x80}, {0x80}, ""},
        {"calib.psiMap[13][10]", 0xABCD, {0xCD, 0xAB}, {0xAB, 0xCD}, ""},
        {"calib.psiMap[153]", 0x1234, {0x34, 0x12}, {0x12, 0x34}, "calib.psiMap[13][10]"},
        {"calib.userMap[2][5]", 200, {200}, {200}, "calib.userMap[17]"},
        {"calib.advanced.counter1", 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, ""},
    };
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        auto emu = tarvos(version, 1220000);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name(version)) + " " + c.path);
            emu->set(c.path, c.value);
            EXPECT_EQ(emu->get(c.path), c.value);
            const std::string node = *c.node ? c.node : c.path;
            // Where a second name is given, the bytes are fetched through it, so both spellings
            // must reach the same memory.
            EXPECT_EQ(emu->bytes(node), version == eMaVersion::V0 ? c.v0 : c.v1);
        }
    }
}

TEST(EmulatorPaths, WholeArraysRowAfterRow) {
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        SCOPED_TRACE(name(version));
        auto emu = tarvos(version, 1220000);
        const sNodeLayout map = emu->layout("calib.psiMap");
        EXPECT_TRUE(map.isLeaf && map.isArray && !map.isSigned);
        EXPECT_EQ(map.elementSize, 2u);
        EXPECT_EQ(map.rows, 14u);
        EXPECT_EQ(map.columns, 11u);
        std::vector<long long> values(154);
        // Each element gets a different value, so swapped rows and columns would show: [1][0] is
        // element 11 and holds 1011, while [13][10] is element 153 and holds 1153.
        for (int i = 0; i < 154; ++i) values[i] = 1000 + i;
        emu->setAll("calib.psiMap", values);
        EXPECT_EQ(emu->getAll("calib.psiMap"), values);
        EXPECT_EQ(emu->get("calib.psiMap[1][0]"), 1011);
        EXPECT_EQ(emu->get("calib.psiMap[13][10]"), 1153);

        // A negative value in all 41 elements shows that reading a whole array keeps the sign as
        // reading a single element does.
        const std::vector<long long> curve(41, -7);
        emu->setAll("config.injector.injCharacteristic", curve);
        EXPECT_EQ(emu->getAll("config.injector.injCharacteristic"), curve);
        EXPECT_TRUE(emu->layout("config.injector.injCharacteristic").isSigned);
    }
}

// What the firmware lacks, what does not fit and what is not one value are
// errors, never a silent no-op.
TEST(EmulatorPaths, MistakesAreErrors) {
    const struct {
        // The firmware decides which nodes exist, so one path can be valid in one row's emulator
        // and an error in another's.
        unsigned firmware;
        const char* what;
        std::function<void(cControllerEmulator&)> act;
    } cases[] = {
        {10600, "map below 1100000", [](cControllerEmulator& e) { e.set("display.map", 30); }},
        {10600, "diagn2 below 10901", [](cControllerEmulator& e) { e.get("diagn2.cycle"); }},
        {1220000, "statusOld above 1101335", [](cControllerEmulator& e) { e.get("display.statusOld"); }},
        {1220000, "no such node", [](cControllerEmulator& e) { e.get("display.speed"); }},
        {1220000, "value too big", [](cControllerEmulator& e) { e.set("display.currFuel", 256); }},
        {1220000, "negative into unsigned", [](cControllerEmulator& e) { e.set("display.rpm", -1); }},
        {1220000, "too small for signed", [](cControllerEmulator& e) { e.set("display.railTemp", -129); }},
        {1220000, "index beyond", [](cControllerEmulator& e) { e.get("calib.psiMap[154]"); }},
        {1220000, "row beyond", [](cControllerEmulator& e) { e.get("calib.psiMap[14][0]"); }},
        {1220000, "column beyond", [](cControllerEmulator& e) { e.get("calib.psiMap[0][11]"); }},
        {1220000, "index on a scalar", [](cControllerEmulator& e) { e.get("display.rpm[0]"); }},
        {1220000, "broken index", [](cControllerEmulator& e) { e.get("calib.psiMap[x]"); }},
        {1220000, "an array as one value", [](cControllerEmulator& e) { e.get("calib.psiMap"); }},
        {1220000, "a branch as one value", [](cControllerEmulator& e) { e.set("display", 1); }},
        {1220000, "wrong count", [](cControllerEmulator& e) { e.setAll("calib.userMap", {1, 2}); }},
        {1220000, "wrong byte count", [](cControllerEmulator& e) { e.setBytes("display.rpm", {1}); }},
        {1220000, "script out of range",
         [](cControllerEmulator& e) { e.setScript("display.currFuel", scriptRamp(0, 300, 5)); }},
        {1220000, "script on an array", [](cControllerEmulator& e) { e.setScript("calib.psiMap", scriptConstant(1)); }},
    };
    for (const auto& c : cases) {
        auto emu = tarvos(eMaVersion::V1, c.firmware);
        // The empty path stands for the whole memory. Comparing it before and after catches a call
        // that writes part of its data and then throws, such as a setAll with too few values.
        const Bytes before = emu->bytes("");
        // The script case must throw at once: its ramp from 0 to 300 starts with a value that fits
        // the one-byte node, and no tick is run here that could reach the values above 255.
        EXPECT_THROW(c.act(*emu), cEmulatorError) << c.what;
        EXPECT_EQ(emu->bytes(""), before) << c.what << ": nothing changed";
    }
    auto emu = tarvos(eMaVersion::V1, 10600);
    // Asking with has gives false for a node the firmware lacks or an index beyond the array,
    // where get would throw.
    EXPECT_FALSE(emu->has("display.map"));
    EXPECT_TRUE(emu->has("display.statusOld"));
    EXPECT_FALSE(emu->has("calib.userMap[90]"));
}

// A value set by path is what the controller answers over the line at the
// node's address, at firmware versions that place it differently.
TEST(EmulatorPaths, ValuesSetByPathGoOutAtTheNodesAddress) {
    // The same node moves with the firmware: display.lambda is at 3.8.0, then 3.10.0, then 3.11.0.
    // A test that needs an address therefore takes it from layout rather than writing it down.
    const struct {
        unsigned firmware;
        const char* path;
        long long value;
        cMibAddress address;
    } cases[] = {
        {10600, "display.lambda", 0x42, {3, 8, 0}},
        {1101336, "display.lambda", 0x42, {3, 10, 0}},
        {1220000, "display.lambda", 0x42, {3, 11, 0}},
        {10600, "calib.autoCalib.tau", -500, {2, 4, 14}},
        {1220000, "calib.autoCalib.tau", -500, {2, 5, 15}},
    };
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name(version)) + " " + std::to_string(c.firmware) + " " + c.path);
            auto emu = tarvos(version, c.firmware);
            EXPECT_EQ(emu->layout(c.path).address, c.address);
            emu->set(c.path, c.value);
            const std::uint8_t v = version == eMaVersion::V0 ? 0 : 2;
            // A read request is 0x12, the version byte and three address bytes. The reply is 0x13,
            // the same four bytes again, then the value: for lambda at 1220000 under V1, 12 02 03
            // 0B 00 is answered by 13 02 03 0B 00 42.
            const Bytes reply = emu->answer({0x12, v, c.address[0], c.address[1], c.address[2]});
            Bytes expected = {0x13, v, c.address[0], c.address[1], c.address[2]};
            // The value goes out just as it is stored, with no conversion on the way: -500 is
            // 0xFE0C, so 0C FE under V0 and FE 0C under V1.
            const Bytes value = emu->bytes(c.path);
            expected.insert(expected.end(), value.begin(), value.end());
            EXPECT_EQ(reply, expected);
        }
    }
}

// ---- scripts ----

// Each kind, on the live ticks: tick 0 is the moment the script is set.
TEST(EmulatorScripts, EveryKindPerTick) {
    // A ramp rounds to the nearest whole number on both sides of zero: from 20 to -20 in 3 ticks
    // the exact values 6.67 and -6.67 become 7 and -7. Counting wraps at the node's width and
    // sign, so 255 is followed by 0 in an unsigned byte and -128 by 127 in a signed one.
    const struct {
        const char* what;
        const char* path;
        // The value the node holds when the script is set; counting goes on from it, while the
        // other kinds here replace it at tick 0.
        long long start;
        cNodeScript script;
        std::vector<long long> ticks0to6;
    } cases[] = {
        {"constant", "display.rpm", 5, scriptConstant(900), {900, 900, 900, 900, 900, 900, 900}},
        {"sequence, then the last holds", "display.currFuel", 0, scriptSequence({3, 1, 2}), {3, 1, 2, 2, 2, 2, 2}},
        {"ramp up", "display.rpm", 0, scriptRamp(800, 3000, 4), {800, 1350, 1900, 2450, 3000, 3000, 3000}},
        {"ramp down, signed", "display.reducerTemp", 0, scriptRamp(20, -20, 3), {20, 7, -7, -20, -20, -20, -20}},
        {"step at tick 3", "display.rpm", 0, scriptStepAt(3, 800, 0), {800, 800, 800, 0, 0, 0, 0}},
        {"repeating pattern", "display.lambda", 0, scriptPattern({5, 41}), {5, 41, 5, 41, 5, 41, 5}},
        {"counting wraps", "display.currFuel", 253, scriptCounting(), {253, 254, 255, 0, 1, 2, 3}},
        {"counting down, signed", "display.railTemp", -126, scriptCounting(-1), {-126, -127, -128, 127, 126, 125, 124}},
        {"function", "diagn2.gasInjTime[3]", 0, scriptFunction([](long long t) { return 1000 + 10 * t; }),
         {1000, 1010, 1020, 1030, 1040, 1050, 1060}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto emu = tarvos(eMaVersion::V0, 1220000);
        // The emulator's own clock is moved on first; a script that counted from that clock would
        // begin in the middle of its course.
        emu->tickLive(7);   // scripts count from their own start
        emu->set(c.path, c.start);
        emu->setScript(c.path, c.script);
        // Read before any tick: setting a script must put its first value into memory at once.
        std::vector<long long> seen{emu->get(c.path)};
        for (int t = 1; t < 7; ++t) {
            emu->tickLive();
            seen.push_back(emu->get(c.path));
        }
        EXPECT_EQ(seen, c.ticks0to6);
    }
}

TEST(EmulatorScripts, ScriptsOfOneNodeReplaceAndClear) {
    auto emu = tarvos(eMaVersion::V1, 1220000);
    emu->set("display.rpm", 700);
    emu->setScript("display.rpm", scriptCounting(10));
    // Had the first script gone on running, the two ticks would add more than 2 to the 700.
    emu->setScript("display.rpm", scriptCounting(1));   // replaces, from the current value
    emu->tickLive(2);
    EXPECT_EQ(emu->get("display.rpm"), 702);
    emu->setScript("diagn2.petInjTime[0]", scriptConstant(4000));
    emu->setScript("diagn2.petInjTime[1]", scriptConstant(4100));
    emu->withModel([](cControllerModel& m) {
        // A branch counts as scripted when a node below it is, but a scripted array element says
        // nothing about its neighbours, as the third check shows.
        EXPECT_TRUE(m.isScripted("display"));
        EXPECT_TRUE(m.isScripted("diagn2.petInjTime[1]"));
        EXPECT_FALSE(m.isScripted("diagn2.petInjTime[2]"));
        EXPECT_FALSE(m.isScripted("display.lambda"));
    });
    // Clearing by a branch removes the scripts of the nodes below it; those under diagn2 stay,
    // which the end of this test relies on.
    emu->clearScript("display");
    emu->set("display.rpm", 1);
    emu->tickLive(3);
    EXPECT_EQ(emu->get("display.rpm"), 1) << "held once the script is gone";
    // A failed script keeps the one before.
    EXPECT_THROW(emu->setScript("diagn2.petInjTime[0]", scriptConstant(-1)), cEmulatorError);
    // The 1 is overwritten by the next tick, which shows that the constant 4000 is still running
    // after the refused replacement.
    emu->set("diagn2.petInjTime[0]", 1);
    emu->tickLive();
    EXPECT_EQ(emu->get("diagn2.petInjTime[0]"), 4000);
}

TEST(EmulatorScripts, ReadFromWords) {
    const struct {
        std::vector<std::string> words;
        bool ok;
        // Worked out with a starting value of 100, which matters only to the count rows: count -2
        // gives 100, 98, 96, 94. Numbers may be decimal, negative or hexadecimal with 0x.
        std::vector<long long> ticks0to3;
    } cases[] = {
        {{"const", "7"}, true, {7, 7, 7, 7}},
        {{"seq", "1", "2"}, true, {1, 2, 2, 2}},
        {{"ramp", "0", "30", "3"}, true, {0, 10, 20, 30}},
        {{"step", "2", "5", "-5"}, true, {5, 5, -5, -5}},
        {{"pattern", "0x10", "0x20"}, true, {16, 32, 16, 32}},
        {{"count"}, true, {100, 101, 102, 103}},
        {{"count", "-2"}, true, {100, 98, 96, 94}},
        {{"ramp", "0", "30", "0"}, false, {}},
        {{"ramp", "0", "30"}, false, {}},
        {{"const", "seven"}, false, {}},
        {{"seq"}, false, {}},
        {{"wave", "1"}, false, {}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& w : c.words) joined += w + " ";
        SCOPED_TRACE(joined);
        cNodeScript s;
        std::string error;
        ASSERT_EQ(parseNodeScript(c.words, s, error), c.ok) << error;
        if (!c.ok) {
            // Refused words must come with a message; the script is not looked at in that case.
            EXPECT_FALSE(error.empty());
            continue;
        }
        std::vector<long long> seen;
        // A parsed script is a plain function of the tick and the starting value, so it can be
        // checked without an emulator.
        for (int t = 0; t < 4; ++t) seen.push_back(s.valueAt(t, 100));
        EXPECT_EQ(seen, c.ticks0to3);
    }
}

// ---- the model hook ----

TEST(EmulatorHook, SeesWritesAfterAndReadsBeforeWithTheirPaths) {
    auto emu = tarvos(eMaVersion::V1, 1220000);
    std::vector<std::string> seen;
    emu->addHook({.afterWrite =
                      [&](cControllerModel& m, const sNodeAccess& a) {
                          // The hook runs once the write is in memory, so the model already gives
                          // the new count of 6.
                          seen.push_back("write " + a.path() + " " + std::to_string(m.get("config.engine.cylCount")));
                          EXPECT_TRUE(a.covers("config.engine.cylCount"));
                          EXPECT_EQ(Bytes(a.bytesOf("config.engine.cylCount").begin(),
                                          a.bytesOf("config.engine.cylCount").end()),
                                    Bytes{6});
                      },
                  .beforeRead =
                      [&](cControllerModel& m, const sNodeAccess& a) {
                          seen.push_back("read " + a.path());
                          // The request names the whole branch, so the hook asks whether the read
                          // covers the node and not whether the paths are equal. The value set
                          // here is in time for this very reply.
                          if (a.covers("display.rpm")) m.set("display.rpm", 1234);
                      }});
    const cMibAddress cyl = emu->layout("config.engine.cylCount").address;
    // A write request is 0x10, the version byte, the address and the data; its acknowledgement is
    // the single byte 0x11.
    EXPECT_EQ(emu->answer({0x10, 2, cyl[0], cyl[1], cyl[2], 6}), Bytes{0x11});
    const Bytes reply = emu->answer({0x12, 2, 3, 0, 0});   // the whole display branch
    const Bytes rpm = emu->bytes("display.rpm");
    EXPECT_EQ(rpm, (Bytes{0x04, 0xD2})) << "the hook's value";
    // The reply begins with five bytes, 0x13, version and address, and the one-byte currFuel comes
    // before rpm, so rpm starts at offset 6.
    const unsigned at = 5 + 1;   // rpm follows currFuel
    EXPECT_EQ(Bytes(reply.begin() + at, reply.begin() + at + 2), rpm) << "and it went out";
    // Exactly two entries: the set and get calls a hook makes on the model, and those the test
    // makes by path, are not reported as accesses.
    EXPECT_EQ(seen, (std::vector<std::string>{"write config.engine.cylCount 6", "read display"}));
}

TEST(EmulatorHook, RefusesWritesTicksAndSurvivesItsOwnFaults) {
    auto emu = tarvos(eMaVersion::V0, 1220000);
    int ticks = 0;
    // Refuses a write that touches any part of the branch; the id is kept because the hook is
    // taken out again further down.
    const int id = emu->addHook({.acceptWrite = [](cControllerModel&,
                                                   const sNodeAccess& a) { return !a.touches("calib.autoCalib"); },
                                 .onTick = [&](cControllerModel& m) { ticks = static_cast<int>(m.tick()); }});
    const cMibAddress k = emu->layout("calib.autoCalib.k").address;
    const cMibAddress rpmOn = emu->layout("calib.changeOver.rpmOn").address;
    // The refusal is answered with 0x67 in place of the acknowledgement. The data E8 03 is 1000,
    // low byte first under V0.
    EXPECT_EQ(emu->answer({0x10, 0, k[0], k[1], k[2], 0xE8, 0x03}), Bytes{0x67});
    EXPECT_EQ(emu->get("calib.autoCalib.k"), 0) << "a refused write changes nothing";
    EXPECT_EQ(emu->answer({0x10, 0, rpmOn[0], rpmOn[1], rpmOn[2], 0xE8, 0x03}), Bytes{0x11});
    EXPECT_EQ(emu->get("calib.changeOver.rpmOn"), 1000);
    emu->tickLive(3);
    EXPECT_EQ(ticks, 3);

    emu->removeHook(id);
    // The same request as before now goes through, so the refusal came from the hook alone.
    EXPECT_EQ(emu->answer({0x10, 0, k[0], k[1], k[2], 0xE8, 0x03}), Bytes{0x11});

    // There is no such node, so the get throws inside the hook. The read must still be answered,
    // with the 1000 just written, and the fault be kept in hookErrors with the path in its text.
    emu->addHook({.beforeRead = [](cControllerModel& m, const sNodeAccess&) { m.get("display.nothing"); }});
    EXPECT_EQ(emu->answer({0x12, 0, k[0], k[1], k[2]}), (Bytes{0x13, 0, k[0], k[1], k[2], 0xE8, 0x03}));
    ASSERT_EQ(emu->hookErrors().size(), 1u);
    EXPECT_NE(emu->hookErrors()[0].find("display.nothing"), std::string::npos);
}

// ---- traffic by path ----

TEST(EmulatorTraffic, AKnownExchangeByPath) {
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
    emu->setLiveTickMs(0);
    ASSERT_EQ(emu->start(), errOk);
    // Starts as a failure, so the check below passes only if the helper has stored a real result
    // of the open.
    int opened = errSystem;
    auto ma = openMemAccessStack(emu->portName(), true, opened);
    ASSERT_EQ(opened, errOk);
    emu->set("display.rpm", 850);
    // The clock stands still after these two ticks, which is why the records below carry tick 2
    // and the dump says t2.
    emu->tickLive(2);

    const auto t0 = std::chrono::steady_clock::now();
    const cMibAddress mileage = emu->layout("passport.mileage").address;
    const unsigned char value[2] = {0x30, 0x39};
    ASSERT_EQ(ma->writeMemory(mileage.data(), value, 2), errOk);
    const cMibAddress display = emu->layout("display").address;
    // The size comes from the layout because the branch does not have the same nodes at every
    // firmware.
    Bytes back(emu->layout("display").size);
    ASSERT_EQ(ma->readMemory(display.data(), back.data(), static_cast<unsigned>(back.size())), errOk);
    // Taken between the two reads, so the only write lies before it and the last read after it;
    // writesAfter must then find nothing.
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(ma->readMemory(mileage.data(), back.data(), 2), errOk);
    // The record is inspected only when the emulator has finished its last exchange.
    ASSERT_TRUE(emu->waitUntilIdle(2000));

    const auto tx = transactionsOf(*emu);
    // Three calls make three exchanges; a repeated request would show up as an extra one.
    ASSERT_EQ(tx.size(), 3u) << trafficDump(*emu);
    EXPECT_EQ(tx[0].path(), "passport.mileage");
    EXPECT_EQ(tx[1].path(), "display");
    EXPECT_GE(msBetween(t0, tx[1].at), 0.0) << "the display read, ms after the first request began";
    EXPECT_EQ(tx[1].tick, 2);

    const auto writes = writesTo(*emu, "passport.mileage");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytesOf("passport.mileage"), (Bytes{0x30, 0x39}));
    EXPECT_EQ(emu->get("passport.mileage"), 0x3039);
    // A lookup finds accesses that cover the named node in full. Writing the mileage is no write
    // of the passport branch, while the read of the whole display below does count as a read of
    // display.rpm.
    EXPECT_TRUE(writesTo(*emu, "passport").empty()) << "the branch was not written whole";

    const auto reads = readsOf(*emu, "display.rpm");
    ASSERT_EQ(reads.size(), 1u);
    // 850 is 0x0352, high byte first under V1.
    EXPECT_EQ(reads[0].bytesOf("display.rpm"), (Bytes{0x03, 0x52}));
    EXPECT_EQ(readsOf(*emu, "passport.mileage").size(), 1u);

    EXPECT_EQ(writesAfter(*emu, t0).size(), 1u);
    EXPECT_TRUE(writesAfter(*emu, t1).empty());

    const std::string at = addressText(mileage);
    const std::string dump = trafficDump(*emu);
    EXPECT_NE(dump.find("t2 write " + at + " passport.mileage 30 39 -> 11"), std::string::npos) << dump;
    EXPECT_NE(dump.find("t2 read 3.0.0 display -> 13 02 03 00 00"), std::string::npos) << dump;
    const std::string listed = trafficDump(tx);
    EXPECT_NE(listed.find("read " + at + " passport.mileage -> 13 02"), std::string::npos) << listed;
}

// What a fault did to a reply shows in the record: the program got it only
// when it went out whole; a write is taken into the memory whatever became
// of its acknowledgement.
TEST(EmulatorTraffic, AReplyCountsAsSentOnlyWhenItWentOutWhole) {
    struct Case {
        const char* what;
        std::function<void(cControllerEmulator&)> inject;
        // The expected results differ for the two exchanges because a fault can spoil a reply that
        // echoes the address and leave a bare acknowledgement whole.
        bool writeAckSent;
        bool readReplySent;
        bool dropped = false;   // lost on the line: not applied, no reply at all
    };
    const Case cases[] = {
        {"no fault", [](cControllerEmulator&) {}, true, true},
        {"silence", [](cControllerEmulator& e) { e.injectSilence(1); }, false, false},
        {"corrupt check value", [](cControllerEmulator& e) { e.injectCorruptCrc(); }, false, false},
        {"cut off", [](cControllerEmulator& e) { e.injectCutOff(); }, false, false},
        // An acknowledgement echoes no address.
        {"wrong echo", [](cControllerEmulator& e) { e.injectWrongEcho(); }, true, false},
        {"replaced", [](cControllerEmulator& e) { e.injectReplacedReply({0x7E, 0x7E}); }, false, false},
        {"noise before it", [](cControllerEmulator& e) { e.injectNoise(); }, true, true},
        {"delayed", [](cControllerEmulator& e) { e.injectDelay(20); }, true, true},
        {"dropped", [](cControllerEmulator& e) { e.injectDrop(1); }, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh emulator for each fault keeps the records and any fault left over from reaching
        // the next case.
        auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
        emu->setLiveTickMs(0);
        ASSERT_EQ(emu->start(), errOk);
        int opened = errSystem;
        auto ma = openMemAccessStack(emu->portName(), true, opened);
        ASSERT_EQ(opened, errOk);
        const cMibAddress mileage = emu->layout("passport.mileage").address;
        const unsigned char value[2] = {0x30, 0x39};
        // The starting mileage is read rather than assumed; a dropped write must leave exactly
        // this value.
        const long long before = emu->get("passport.mileage");
        c.inject(*emu);
        ma->writeMemory(mileage.data(), value, 2);
        // The fault is set up once more because the write before has used up the first one.
        c.inject(*emu);
        Bytes back(2);
        ma->readMemory(mileage.data(), back.data(), 2);
        ASSERT_TRUE(emu->waitUntilIdle(2000));

        const auto writes = writesTo(*emu, "passport.mileage");
        // One record even where the acknowledgement was lost: the write is not repeated by the
        // layers above the line.
        ASSERT_EQ(writes.size(), 1u) << trafficDump(*emu);
        EXPECT_EQ(writes[0].applied(), !c.dropped);
        EXPECT_EQ(writes[0].dropped, c.dropped);
        EXPECT_EQ(writes[0].replySent, c.writeAckSent);
        // Under silence or a corrupt check value the program sees a failed write, yet the memory
        // holds 0x3039; only a dropped request leaves the old value.
        EXPECT_EQ(emu->get("passport.mileage"), c.dropped ? before : 0x3039);
        const auto reads = readsOf(*emu, "passport.mileage");
        ASSERT_EQ(reads.size(), 1u) << trafficDump(*emu);
        // Applied speaks of changes to the memory, so it is false for a read even when its reply
        // went out whole.
        EXPECT_FALSE(reads[0].applied());
        EXPECT_EQ(reads[0].replySent, c.readReplySent);
        EXPECT_EQ(reads[0].dropped, c.dropped);
        // A reply the controller gave and the line did not carry is marked.
        EXPECT_EQ(trafficDump(reads).find("not sent") == std::string::npos, c.readReplySent || c.dropped)
            << trafficDump(reads);
    }
}
