// Saving a tree and loading a file into it, offline and connected, and the
// atomic replacement of the saved file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/Dev_velmora.h"
#include "files/Misc_atomic_file.h"
#include "files/Misc_vehicle_load.h"
#include "framework/Bs_result.h"
#include "framework/Mt_event.h"
#include "vehicle_test_util.h"

using namespace vehicle_test;

namespace {

// Bytes of a complete enciphered file, made from a random tree with the format's default key.
// Different seeds give the tests a file whose contents differ from the tree it is loaded into.
std::vector<unsigned char> saved(unsigned version, unsigned seed) {
    cDevTarvos tree;
    fillRandom(tree, seed, version);
    TBlowfish cipher;
    return writeVehicleDataBytes(tree, cipher, sVehicleFileCipher());
}

// A timeout of 0 polls without blocking, and a result of 0 means the event was signalled. That is
// enough here, as the tests ask after the load has returned.
bool notified(cDevTarvos& tree) { return tree.changeEvent()->wait(0) == 0; }

// Loads with the default key and a cipher of its own. Refused and successful loads alike pass the
// check that no key stays behind in the cipher.
sVehicleLoadReport load(const std::vector<unsigned char>& bytes, cDevTarvos& tree, eVehicleLoadTarget target,
                        cVelmora* velmora = nullptr) {
    TBlowfish cipher;
    const sVehicleLoadReport report = loadVehicleData(bytes, tree, target, cipher, sVehicleFileCipher(), velmora);
    EXPECT_FALSE(cipher.KeySet());
    return report;
}

}  // namespace

TEST(VehicleLoad, RefusedFilesAndBusyConnectionsChangeNothing) {
    const auto good = saved(1220000, 1);
    // Eight bytes are one Blowfish block, so the shortened file still ends on a block boundary and
    // the damage has to be noticed by other means.
    std::vector<unsigned char> cut(good.begin(), good.end() - 8);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        eVehicleLoadTarget target;
        eVehicleLoadResult result;
    } cases[] = {
        {"damaged offline", cut, eVehicleLoadTarget::offline, eVehicleLoadResult::damaged},
        {"damaged connected", cut, eVehicleLoadTarget::connected, eVehicleLoadResult::damaged},
        {"empty", {}, eVehicleLoadTarget::offline, eVehicleLoadResult::damaged},
        {"no version", encipher("[HEADER]\r\n"), eVehicleLoadTarget::offline, eVehicleLoadResult::damaged},
        {"good but busy", good, eVehicleLoadTarget::busy, eVehicleLoadResult::busy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cDevTarvos tree;
        // Another seed than the file's, so that even a partly imported file would alter the bytes
        // compared below.
        fillRandom(tree, 2, 1220000);
        cVelmora velmora;
        // Gives the model a known state, so that an unwanted update by a refused load becomes
        // visible in its snapshot.
        velmora.update(1220000, 0x48, 0, 9);
        const cVelmora::sState model = velmora.snapshot();
        const auto before = treeBytes(tree);
        EXPECT_EQ(load(c.bytes, tree, c.target, &velmora).result, c.result);
        EXPECT_EQ(treeBytes(tree), before);
        EXPECT_FALSE(notified(tree));
        EXPECT_EQ(velmora.snapshot(), model);
        // A refused load must not start a read-back from the controller either.
        EXPECT_EQ(tree.calib.getReadRequest(), 0);
    }
}

TEST(VehicleLoad, ConnectedKeepsTheControllersIdentity) {
    cDevTarvos tree;
    fillRandom(tree, 3, 1220000);
    *tree.controller.id.value() = 0x48;
    *tree.controller.hardwareVer.value() = 9;
    cVelmora velmora;
    velmora.update(1220000, 0x48, 0, 9);
    // The file's version differs from the live one on purpose: if the load took over the file's
    // identity, the tree would end at 1210000.
    const auto file = saved(1210000, 4);
    ASSERT_EQ(load(file, tree, eVehicleLoadTarget::connected, &velmora).result, eVehicleLoadResult::loaded);
    EXPECT_EQ(*tree.controller.softwareVer.value(), 1220000u);
    EXPECT_EQ(*tree.controller.id.value(), 0x48);
    EXPECT_EQ(*tree.controller.hardwareVer.value(), 9);
    EXPECT_EQ(velmora.snapshot().softwareVer, 1220000u);
    EXPECT_TRUE(notified(tree));
    // The request number that requestCalibrationReadBack sets for this firmware. A connected load
    // thus asks for the calibration again, and as the next check shows, it orders no write of the
    // injection offset.
    EXPECT_EQ(tree.calib.userMap.getReadRequest(), 101);
    EXPECT_EQ(tree.calib.injOffset.getWriteRequest(), 0);
}

TEST(VehicleLoad, OfflineTakesTheFilesIdentityFirstSoLoadThenSaveRoundTrips) {
    for (const unsigned version : {10600u, 1099999u, 1100000u, 1220000u}) {
        SCOPED_TRACE(version);
        const auto file = saved(version, 5);
        cDevTarvos tree;
        // The tree starts at 1220000, so the three older files would be converted, or lose their
        // map, if the import ran before the identity was taken over.
        fillRandom(tree, 6, 1220000);
        cVelmora velmora;
        ASSERT_EQ(load(file, tree, eVehicleLoadTarget::offline, &velmora).result, eVehicleLoadResult::loaded);
        // Old firmware writes no version of its own, only the format's 256.
        const unsigned fileVersion = version <= 10800 ? 256 : version;
        EXPECT_EQ(*tree.controller.softwareVer.value(), fileVersion);
        EXPECT_EQ(velmora.snapshot().softwareVer, fileVersion);
        TBlowfish cipher;
        // Byte for byte the same file: taking over the identity first leaves nothing to convert,
        // and saving then writes for the file's own version.
        EXPECT_EQ(writeVehicleDataBytes(tree, cipher, sVehicleFileCipher()), file);
        // Loading it again changes nothing more.
        const auto once = treeBytes(tree);
        ASSERT_EQ(load(file, tree, eVehicleLoadTarget::offline, &velmora).result, eVehicleLoadResult::loaded);
        EXPECT_EQ(treeBytes(tree), once);
    }
}

TEST(VehicleLoad, TheFormatKeyComesFromTheCaller) {
    cDevTarvos source;
    fillRandom(source, 7, 1220000);
    TBlowfish cipher;
    sVehicleFileCipher other;
    other.key = "another key";
    const auto file = writeVehicleDataBytes(source, cipher, other);
    // Makes sure the key really enters the output; otherwise the refusal below would prove
    // nothing.
    EXPECT_NE(file, writeVehicleDataBytes(source, cipher, sVehicleFileCipher()));
    cDevTarvos tree;
    // The load helper uses the default key, and a file written with another key is reported as
    // damaged, with no result of its own for a wrong key.
    EXPECT_EQ(load(file, tree, eVehicleLoadTarget::offline).result, eVehicleLoadResult::damaged);
    EXPECT_EQ(loadVehicleData(file, tree, eVehicleLoadTarget::offline, cipher, other, nullptr).result,
              eVehicleLoadResult::loaded);
    // This cipher has served three writes and a load, and holds no key afterwards.
    EXPECT_FALSE(cipher.KeySet());
}

TEST(VehicleLoad, LoadTargetWithoutADaemon) { EXPECT_EQ(vehicleLoadTarget(nullptr), eVehicleLoadTarget::offline); }

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/atomic-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // A test that stops early can leave the folder read-only, and then its entries could not
        // be removed.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder);
    }
    // A file that cannot be opened reads as an empty string, so a missing file fails the
    // comparisons with expected text.
    std::string content(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts subfolders and hidden entries as well, so a temporary file left behind raises the
    // number.
    std::size_t fileCount() {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
    std::filesystem::path folder;
};

TEST_F(AtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    const std::string name = (folder / "car.pemra4").string();
    ASSERT_EQ(saveFileAtomically(name, bytes("first")), errOk);
    EXPECT_EQ(content("car.pemra4"), "first");
    chmod(name.c_str(), 0640);
    ASSERT_EQ(saveFileAtomically(name, bytes("second, longer")), errOk);
    EXPECT_EQ(content("car.pemra4"), "second, longer");
    struct stat st {};
    stat(name.c_str(), &st);
    // The mask drops the file type bits. A replacement file is a new file with a mode of its own,
    // so the old 0640 has to be carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(AtomicFile, AFailureKeepsTheOldFileAndLeavesNothingBehind) {
    EXPECT_EQ(saveFileAtomically((folder / "no" / "such.pemra4").string(), bytes("x")), errSystem);
    const std::string name = (folder / "car.pemra4").string();
    ASSERT_EQ(saveFileAtomically(name, bytes("old")), errOk);
    // A target that is a folder cannot be replaced by a file.
    std::filesystem::create_directory(folder / "taken");
    // The new content may already have been written beside the target when the replacement fails,
    // so that temporary file must be removed again.
    EXPECT_EQ(saveFileAtomically((folder / "taken").string(), bytes("new")), errSystem);
    // The entries are car.pemra4 and the folder taken.
    EXPECT_EQ(fileCount(), 2u);
    // Root is not bound by the permission bits, so the write would succeed and the expectation
    // would be wrong.
    if (geteuid() != 0) {
        // Without write permission on the folder no entry can be created or renamed in it, even
        // though car.pemra4 itself is still writable.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(saveFileAtomically(name, bytes("new")), errSystem);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        EXPECT_EQ(content("car.pemra4"), "old");
    }
}
