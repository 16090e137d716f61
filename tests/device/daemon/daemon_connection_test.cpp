// The connection pass end to end: identification, the speed check and the
// initial read by priority, at several firmware versions in both protocol
// versions.

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>
#include <tuple>

#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

// The read requests the initial read sets, in the order it sets them; the
// maps and the change-over travel on their own only above 1100000.
struct InitialMark {
    const char* path;
    int priority;
    bool onlyAbove1100000;
};
const InitialMark kInitialMarks[] = {
    {"config", 100, false},
    {"config.engine", 101, false},
    {"config.injector.injCharacteristic", 102, false},
    {"calib", 100, false},
    {"calib.userMap", 101, true},
    {"calib.psiMap", 102, true},
    {"calib.changeOver", 103, true},
    {"controller", 101, false},
    {"controller.passwd", 0, false},
    {"controller.passwdCmp", 0, false},
    {"display", 100, false},
    {"diagn.events", 100, false},
    {"diagn2.events.mode", 100, false},
    {"diagn2.events.index", 100, false},
    {"diagn2.events.mask", 100, false},
    {"passport", 104, false},
};

// The addresses the priority rules give for the initial read at a firmware:
// the marked branches as collected, highest priority first, tree order within.
std::vector<std::string> expectedInitialReads(unsigned firmware) {
    cDevTarvos t;
    t.setVersion(firmware);
    cTreeMap map(&t);
    EXPECT_EQ(map.build(), errOk);
    for (const auto& m : kInitialMarks) {
        if (m.onlyAbove1100000 && firmware <= 1100000) continue;
        if (cElement* n = findPresentNode(t, m.path)) n->setReadRequest(m.priority);
    }
    cElementList nodes;
    t.collectReadRequests(nodes);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](cElement* a, cElement* b) { return a->getReadRequest() > b->getReadRequest(); });
    std::vector<std::string> out;
    for (cElement* n : nodes) out.push_back(addressText(map, n));
    return out;
}

struct ConnectCase {
    eMaVersion version;
    unsigned firmware;
};

std::string caseName(const ::testing::TestParamInfo<ConnectCase>& info) {
    return std::string(versionName(info.param.version)) + "_" + std::to_string(info.param.firmware);
}

// What a failing case prints for its parameter: "V1 1101335".
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << versionName(c.version) << " " << c.firmware; }

class Connection : public DaemonFixture, public ::testing::WithParamInterface<ConnectCase> {};

}  // namespace

TEST_P(Connection, IdentifiesChecksSpeedAndReadsTheTreeByPriority) {
    const auto [version, firmware] = GetParam();
    connect(version, firmware, fillDistinct);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone));
    const bool speedChecked = firmware >= 1101336;

    // The notifications of the pass.
    std::vector<Message> expected = {{dcStarted, 0}, {dcIdentifying, 0}, {dcIdentified, 0}, {dcIdentified, 0}};
    if (speedChecked) {
        expected.push_back({dcElementRead, ptr(&live.controller.sciBaudrate)});
        expected.push_back({dcElementRead, 0});
    }
    expected.push_back({dcInitialReadStarted, 0});
    const auto reads = expectedInitialReads(firmware);
    const auto got = messages();
    ASSERT_GE(got.size(), expected.size() + reads.size() + 2);
    EXPECT_EQ(std::vector<Message>(got.begin(), got.begin() + static_cast<long>(expected.size())), expected);
    const std::size_t firstRead = expected.size();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(got[firstRead + i].code, dcElementRead) << i;
        EXPECT_NE(got[firstRead + i].value, 0) << i;
    }
    EXPECT_EQ(got[firstRead + reads.size()], (Message{dcElementRead, 0}));
    EXPECT_EQ(got[firstRead + reads.size() + 1], (Message{dcInitialReadDone, 0}));

    // The traffic: the version, the speed code, then one read per collected
    // branch in priority order; nothing written.
    const auto tx = transactions();
    std::vector<std::string> addresses;
    for (const auto& t : tx) {
        EXPECT_TRUE(t.isRead());
        addresses.push_back(t.address);
    }
    std::vector<std::string> wanted = {"5.3.0"};
    if (speedChecked) wanted.push_back(addressOf("controller.sciBaudrate"));
    wanted.insert(wanted.end(), reads.begin(), reads.end());
    ASSERT_GE(addresses.size(), wanted.size());
    EXPECT_EQ(std::vector<std::string>(addresses.begin(), addresses.begin() + static_cast<long>(wanted.size())),
              wanted);
    // Whatever follows is the idle line's keep-alive, never another read.
    for (std::size_t i = wanted.size(); i < addresses.size(); ++i) EXPECT_EQ(addresses[i], "5.3.0") << i;

    // Each dcElementRead names the live node whose block just came over the line.
    std::vector<std::string> notified;
    std::vector<std::string> notifiedPaths;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const auto* node = reinterpret_cast<const cElement*>(got[firstRead + i].value);
        if (!node) break;
        notifiedPaths.push_back(node->getPath());
        EXPECT_EQ(findPresentNode(live, notifiedPaths.back()), node) << notifiedPaths.back();
        notified.push_back(addressOf(notifiedPaths.back()));
    }
    EXPECT_EQ(notified, reads);
    // Above 1100000 the highest priorities open the read:
    // the passport (104), the change-over (103), the injector characteristic
    // and the pressure map (102), then the engine and the user map (101).
    if (firmware > 1100000) {
        const std::vector<std::string> head = {"passport",     "calib.changeOver", "config.injector.injCharacteristic",
                                               "calib.psiMap", "config.engine",    "calib.userMap"};
        ASSERT_GE(notifiedPaths.size(), head.size());
        EXPECT_EQ(std::vector<std::string>(notifiedPaths.begin(), notifiedPaths.begin() + 6), head);
    }

    // display and passport each travel as one block, the passport first; the
    // password fields are never read.
    const std::string display = addressOf("display");
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), display), 1);
    EXPECT_EQ(got[firstRead + static_cast<std::size_t>(
                                  std::find(reads.begin(), reads.end(), display) - reads.begin())],
              (Message{dcElementRead, ptr(&live.display)}));
    if (firmware >= 1100000) {
        EXPECT_EQ(reads.front(), addressOf("passport"));
        EXPECT_EQ(got[firstRead], (Message{dcElementRead, ptr(&live.passport)}));
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), addressOf("passport")), 1);
    }
    if (firmware > 1100000) {
        EXPECT_EQ(reads[1], addressOf("calib.changeOver"));
    }
    for (const char* secret : {"controller.passwd", "controller.passwdCmp"}) {
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), addressOf(secret)), 0) << secret;
        EXPECT_EQ(liveValue(secret), Bytes(8, 0)) << secret;
    }

    // The live tree holds the controller's values.
    for (const char* path : {"config", "calib", "passport", "diagn.events"}) {
        if (!findPresentNode(live, path)) continue;
        EXPECT_EQ(liveValue(path), controllerValue(path)) << path;
    }
    EXPECT_EQ(liveValue("controller.softwareVer"), controllerValue("controller.softwareVer"));
    live.lock();
    EXPECT_EQ(*live.controller.softwareVer.value(), firmware);
    EXPECT_EQ(live.controller.softwareVer.isDeviceLittleEndian(), version == eMaVersion::V0);
    live.unlock();

    // Ready, reads of priority 1 served, writes held back until the window says.
    EXPECT_TRUE(daemon->isReady());
    EXPECT_EQ(daemon->getReadThreshold(), 1);
    EXPECT_EQ(daemon->getWriteThreshold(), 100);

    // The capabilities follow the controller: identity 0x74 is variant 4,
    // type 7 (model series 7 from firmware 1200000).
    EXPECT_EQ(gVelmora->getVariant(), 4u);
    const int series = firmware < 1100000 ? 5 : firmware < 1200000 ? 6 : 7;
    EXPECT_EQ(gVelmora->modelSeries(), series);
    // Sensor emulation 8 (pressure sensor emulated) counts only from 1200000.
    EXPECT_EQ(gVelmora->feature(VELMORA_FEATURE_GAS_PRESSURE_SENSOR), firmware < 1200000);

    EXPECT_EQ(stopDaemonOnceItsThreadHasEnded(), errOk);
    EXPECT_EQ(messages().back(), (Message{dcFinished, 0}));
}

INSTANTIATE_TEST_SUITE_P(Firmwares, Connection,
                         ::testing::Values(ConnectCase{eMaVersion::V0, 10600}, ConnectCase{eMaVersion::V1, 10600},
                                           ConnectCase{eMaVersion::V0, 10900}, ConnectCase{eMaVersion::V1, 10900},
                                           ConnectCase{eMaVersion::V0, 1100000},
                                           ConnectCase{eMaVersion::V0, 1101335}, ConnectCase{eMaVersion::V1, 1101335},
                                           ConnectCase{eMaVersion::V0, 1101336}, ConnectCase{eMaVersion::V1, 1101336},
                                           ConnectCase{eMaVersion::V0, 1220000}, ConnectCase{eMaVersion::V1, 1220000}),
                         caseName);

namespace {

// The speed check: the controller's code against the daemon's speed.
struct SpeedCase {
    const char* name;
    unsigned firmware;
    unsigned char controllerCode;
    int daemonRate;
    int setBaudRateResult;
    bool rewritten;   // code 3 (9600) written, the pass ends
};

const SpeedCase kSpeedCases[] = {
    {"Code4RewrittenTo3", 1101336, 4, 9600, errOk, true},
    {"Code4RewrittenTo3At1220000", 1220000, 4, 9600, errOk, true},
    {"Code0CountsAs9600", 1220000, 0, 9600, errOk, false},
    {"Code7CountsAs9600", 1220000, 7, 9600, errOk, false},
    {"Code3Matches", 1220000, 3, 9600, errOk, false},
    {"Firmware1101335SkipsTheCheck", 1101335, 4, 9600, errOk, false},
    {"UnsupportedSpeedKeeps9600", 1220000, 4, 57600, errBadArgument, true},
    {"Code4MatchesADaemonAt19200", 1220000, 4, 19200, errOk, false},
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedCheck : public DaemonFixture, public ::testing::WithParamInterface<std::tuple<SpeedCase, eMaVersion>> {};

}  // namespace

TEST_P(SpeedCheck, WritesTheDaemonsSpeedCodeOnlyWhenTheyDiffer) {
    const auto& [c, version] = GetParam();
    startController(version, c.firmware,
                    [code = c.controllerCode](cDevTarvos& t) { *t.controller.sciBaudrate.value() = code; });
    int setResult = 0;
    startDaemon(version == eMaVersion::V1, c.daemonRate, &setResult);
    EXPECT_EQ(setResult, c.setBaudRateResult);
    ASSERT_TRUE(c.rewritten ? waitForFinished() : waitForMessage(dcInitialReadDone));

    const std::string node = addressOf("controller.sciBaudrate");
    const auto tx = transactions();
    const auto writes = std::count_if(tx.begin(), tx.end(), [](const sTransaction& t) { return t.isWrite(); });
    // The speed code is read right after the version, or not at all.
    ASSERT_GE(tx.size(), 2u);
    EXPECT_EQ(tx[1].isRead() && tx[1].address == node, c.firmware >= 1101336);

    if (c.rewritten) {
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(tx.back().address, node);
        EXPECT_EQ(tx.back().data, Bytes{3});
        EXPECT_EQ(controllerValue("controller.sciBaudrate"), Bytes{3});
        const std::vector<Message> tail = {{dcElementRead, ptr(&live.controller.sciBaudrate)},
                                           {dcElementRead, 0},
                                           {dcElementWritten, ptr(&live.controller.sciBaudrate)},
                                           {dcElementWritten, 0},
                                           {dcBaudRateChanged, 0},
                                           {dcFinished, 0}};
        EXPECT_EQ(messagesFrom(dcElementRead, ptr(&live.controller.sciBaudrate)), tail);
        EXPECT_EQ(count(dcInitialReadStarted), 0);
        EXPECT_FALSE(daemon->isReady());
    } else {
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(count(dcBaudRateChanged), 0);
        EXPECT_EQ(count(dcInitialReadDone, 0), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SpeedCheck,
                         ::testing::Combine(::testing::ValuesIn(kSpeedCases),
                                            ::testing::Values(eMaVersion::V0, eMaVersion::V1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    versionName(std::get<1>(info.param));
                         });

TEST_F(DaemonFixture, AFailedSpeedWriteIsNotReportedAsAChangeAndThePassStartsAgain) {
    startController(eMaVersion::V0, 1220000, [](cDevTarvos& t) { *t.controller.sciBaudrate.value() = 4; });
    // The version and the speed code are answered; the reply to the write
    // (which the controller carries out) is corrupt.
    emu->injectDelay(0);
    emu->injectDelay(0);
    emu->injectCorruptCrc();
    startDaemon(false);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone));

    EXPECT_EQ(count(dcBaudRateChanged), 0);
    EXPECT_EQ(count(dcElementWritten), 0);   // no notification for the failed write, none at its end
    EXPECT_EQ(count(dcIdentifying), 2);
    EXPECT_EQ(count(dcInitialReadDone, 0), 1);
    // The new pass found the controller at 9600 and wrote nothing more.
    const auto tx = transactions();
    EXPECT_EQ(std::count_if(tx.begin(), tx.end(), [](const sTransaction& t) { return t.isWrite(); }), 1);
    EXPECT_EQ(controllerValue("controller.sciBaudrate"), Bytes{3});
    EXPECT_TRUE(daemon->isReady());
}
