// Tree nodes read and written by address: tree-map chunks through the
// protocol stack over a pseudo-terminal, against an emulator whose memory is
// laid out by the same tree.

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "comm/Cm.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "comm_test_util.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_test_tree.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "framework/Dm_tree_map_chunk.h"
#include "tree_probe.h"

using emulator_test_tree::cTestTree;

namespace {

std::string addressString(const unsigned char a[3]) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]);
}

// The PC side as the device daemon holds it: a tree, its map and the stack.
template <class Tree>
struct PcSide {
    // The map keeps a pointer to the tree, so tree is declared before map: it is then constructed
    // first and destroyed last.
    PcSide(const std::string& port, eMaVersion version) : map(&tree) {
        ma = openMemAccessStack(port, version == eMaVersion::V1, opened);
    }
    // Identification: the firmware version decides the layout.
    int identify() {
        unsigned v = 0;
        const int r = ma->readSoftwareVersion(v);
        if (r != errOk) return r;
        // Byte order and version must both be set before the map is built and filled. The version
        // decides which nodes exist and how large they are, and the byte order decides how values
        // are laid down in the image.
        tree.setByteOrder(ma->isDeviceLittleEndian(), hostIsLittleEndian());
        tree.setVersion(v);
        version = v;
        if (map.build() != errOk) return errBadArgument;
        // Fills the image from the tree, so its bytes are defined before the first read from the
        // controller.
        map.storeAll();
        return errOk;
    }
    // Gives null for a node the current firmware lacks, which address() reports as "absent".
    cTreeMapChunk* chunk(const char* path) { return map.findChunk(findPresentNode(tree, path)); }
    std::string address(const char* path) {
        // Starts from 9.9.9, so an address that was never filled in can't pass for a root address
        // of 0.0.0.
        unsigned char a[3] = {9, 9, 9};
        cTreeMapChunk* c = chunk(path);
        if (!c) return "absent";
        ma->mibAddressOf(a, c);
        return addressString(a);
    }
    // Returns a copy, so a snapshot taken before a transfer stays comparable afterwards.
    Bytes image() const { return Bytes(map.getImage(), map.getImage() + map.getImageSize()); }

    Tree tree;
    cTreeMap map;
    std::unique_ptr<cVelmoraMibRsV0> ma;
    unsigned version = 0;
    int opened = errSystem;
};

std::unique_ptr<cControllerEmulator> testTreeController(eMaVersion version, unsigned firmware) {
    auto tree = std::make_unique<cTestTree>();
    tree->fill();
    auto emu = makeTreeControllerEmulator(std::move(tree), version, firmware);
    // Set before start(), so live values move only when a test calls tickLive() and images can be
    // compared byte for byte.
    emu->setLiveTickMs(0);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_EQ(emu->start(), errOk);
    return emu;
}

// The emulator must serve its memory from a tree, as those made by testTreeController() do,
// because the result of the cast is dereferenced directly.
cTreeEmulatedMemory& treeMemory(cControllerEmulator& emu) {
    cTreeEmulatedMemory* m = nullptr;
    emu.withMemory([&](cEmulatedMemory& mem) { m = dynamic_cast<cTreeEmulatedMemory*>(&mem); });
    return *m;
}

}  // namespace

TEST(TreeOverPty, AddressesFollowTheFirmwareVersion) {
    // An address is a position among the nodes present at that firmware, so a node moves when one
    // before it appears: injType is 1.1.3 at 10622 but 1.1.4 at 1220000. The software version
    // stays at 5.3.0 in both, which lets identify() read it before the layout is known.
    const struct {
        unsigned firmware;
        const char* path;
        const char* address;
    } cases[] = {
        {1220000, "", "0.0.0"},
        {1220000, "controller.softwareVer", "5.3.0"},
        {10622, "controller.softwareVer", "5.3.0"},
        {1220000, "controller.passwd", "5.9.0"},
        {1220000, "controller.randPasswdRequest", "5.11.0"},
        {1220000, "config.lambdaSensor", "1.2.0"},
        {1220000, "config.lambdaSensor.type", "1.2.1"},
        {10622, "config.engine.injType", "1.1.3"},
        {1220000, "config.engine.injType", "1.1.4"},
        {10622, "diagn.obsEvents", "4.1.0"},
        {10900, "diagn.obsEvents", "absent"},
        {10900, "diagn.events", "4.1.0"},
        {1101331, "controller.sciBaudrate", "absent"},
        {1101332, "controller.sciBaudrate", "5.19.0"},
        {1101336, "controller.sciBaudrate", "5.22.0"},
        {1220000, "controller.sciBaudrate", "5.23.0"},
        {1220000, "drivePetrol", "6.0.0"},
    };
    for (const auto& c : cases) {
        // The protocol version is V1 throughout, even for old firmware numbers: the addresses
        // depend on the firmware alone.
        auto emu = testTreeController(eMaVersion::V1, c.firmware);
        PcSide<cTestTree> pc(emu->portName(), eMaVersion::V1);
        ASSERT_EQ(pc.identify(), errOk);
        EXPECT_EQ(pc.version, c.firmware);
        EXPECT_EQ(pc.address(c.path), c.address) << c.path << " at " << c.firmware;
        cMibAddress served;
        // The emulator works out the address from its own tree. The comparison is made only where
        // it finds the node, so absent ones are checked on the PC side alone.
        if (treeMemory(*emu).addressOf(c.path, served)) {
            const unsigned char a[3] = {served[0], served[1], served[2]};
            EXPECT_EQ(addressString(a), c.address) << "the emulator agrees";
        }
    }
}

TEST(TreeOverPty, TheWorkedWriteOfTheSerialSpeedCode) {
    auto emu = testTreeController(eMaVersion::V1, 1220000);
    PcSide<cTestTree> pc(emu->portName(), eMaVersion::V1);
    ASSERT_EQ(pc.identify(), errOk);
    *pc.tree.controller.sciBaudrate.value() = 3;
    cTreeMapChunk* c = pc.chunk("controller.sciBaudrate");
    ASSERT_NE(c, nullptr);
    // Moves the new value from the tree into the chunk's bytes, which are what writeChunk() sends.
    c->storeElement();
    ASSERT_EQ(pc.ma->writeChunk(c), errOk);
    const auto reqs = emu->requests();
    // Between the two 0x7E flags: 0x10 for a write, version byte 2, address 5.23.0 (0x17 is 23),
    // the value 3 in one byte, then two check bytes.
    EXPECT_EQ(reqs.back().frame, (Bytes{0x7E, 0x10, 0x02, 0x05, 0x17, 0x00, 0x03, 0xA2, 0xC7, 0x7E}));
    EXPECT_EQ(reqs.back().reply, Bytes{0x11});
}

TEST(TreeOverPty, WholeTreeReadAndWrittenAsTheRootChunk) {
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        // Each firmware gives a different layout, and each runs under both protocol versions, so
        // byte order and layout are tested independently.
        for (unsigned firmware : {10622u, 1101332u, 1220000u}) {
            SCOPED_TRACE(firmware);
            auto emu = testTreeController(version, firmware);
            PcSide<cTestTree> pc(emu->portName(), version);
            ASSERT_EQ(pc.identify(), errOk);
            cTreeMapChunk* root = pc.map.findChunk(&pc.tree);
            ASSERT_EQ(pc.ma->readChunk(root), errOk);
            EXPECT_EQ(emu->requests().back().payload, (Bytes{0x12, version == eMaVersion::V0 ? std::uint8_t(0) : std::uint8_t(2), 0, 0, 0}));
            // Compared before loadAll(), while the image still holds the controller's raw bytes in
            // the controller's order.
            EXPECT_EQ(pc.image(), emu->readNode({0, 0, 0}));
            pc.map.loadAll();

            // the values arrive in the PC's order whatever the controller's
            cTestTree expected;
            // Filled the same way as the emulator's tree, so it supplies the expected values. The
            // software version is the exception: it has to be the firmware number given to the
            // emulator.
            expected.fill();
            EXPECT_EQ(*pc.tree.controller.softwareVer.value(), firmware);
            EXPECT_EQ(*pc.tree.config.engine.displacement.value(), *expected.config.engine.displacement.value());
            // A negative value, to catch a conversion that loses the sign.
            EXPECT_EQ(*pc.tree.calib.tau.value(), -300);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(pc.tree.drivePetrol.value()[i], expected.drivePetrol.value()[i]);
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 2; ++col)
                    EXPECT_EQ(pc.tree.calib.coeffs.value()[r][col], expected.calib.coeffs.value()[r][col]);
            EXPECT_EQ(*pc.tree.controller.serialNo.value(), 123456u);

            // and the whole image goes back at 0.0.0
            *pc.tree.config.engine.displacement.value() = 0x7E7D;
            // The displacement set above contains 0x7E and 0x7D, the flag and escape bytes of HDLC
            // framing, so the link has to escape them in either byte order. This element lies at
            // the end of its array, where a short write would show.
            pc.tree.drivePetrol.value()[3] = 0xA55A;
            // Both changes exist only in the tree until this copies them into the image.
            pc.map.storeAll();
            ASSERT_EQ(pc.ma->writeChunk(root), errOk);
            EXPECT_EQ(emu->readNode({0, 0, 0}), pc.image());
            cTreeEmulatedMemory& mem = treeMemory(*emu);
            unsigned short served = 0, last = 0;
            emu->withMemory([&](cEmulatedMemory&) {
                // The write changed the emulator's bytes, not its tree. loadTree() brings the tree
                // up to date, and the values are copied out here and checked after the callback.
                mem.loadTree();
                auto& t = static_cast<cTestTree&>(mem.tree());
                served = *t.config.engine.displacement.value();
                last = t.drivePetrol.value()[3];
            });
            EXPECT_EQ(served, 0x7E7D);
            EXPECT_EQ(last, 0xA55A);
        }
    }
}

TEST(TreeOverPty, BranchAndLeafChunks) {
    auto emu = testTreeController(eMaVersion::V0, 1220000);
    PcSide<cTestTree> pc(emu->portName(), eMaVersion::V0);
    ASSERT_EQ(pc.identify(), errOk);
    // a container with one child and that child: same bytes, two addresses
    cTreeMapChunk* branch = pc.chunk("config.lambdaSensor");
    cTreeMapChunk* leaf = pc.chunk("config.lambdaSensor.type");
    ASSERT_EQ(pc.ma->readChunk(branch), errOk);
    ASSERT_EQ(pc.ma->readChunk(leaf), errOk);
    EXPECT_EQ(branch->getData()[0], 3);
    // The last two requests are the branch and the leaf. A zero level means the node above as a
    // whole, so 1.2.0 is the container and 1.2.1 its first child.
    const auto reqs = emu->requests();
    EXPECT_EQ(reqs[reqs.size() - 2].payload, (Bytes{0x12, 0x00, 1, 2, 0}));
    EXPECT_EQ(reqs.back().payload, (Bytes{0x12, 0x00, 1, 2, 1}));

    // a whole branch in one message
    cTreeMapChunk* controller = pc.chunk("controller");
    ASSERT_EQ(pc.ma->readChunk(controller), errOk);
    // The five header bytes (0x13, version, three address levels) precede the data, and the branch
    // isn't split over several replies.
    EXPECT_EQ(emu->requests().back().reply.size(), 5u + controller->getSize());
    controller->loadElement();
    EXPECT_EQ(*pc.tree.controller.id.value(), 0x21);
}

TEST(TreeOverPty, AFailedReadLeavesTheImageAlone) {
    auto emu = testTreeController(eMaVersion::V1, 1220000);
    PcSide<cTestTree> pc(emu->portName(), eMaVersion::V1);
    ASSERT_EQ(pc.identify(), errOk);
    // Taken after identification, which already filled the image, so any later difference comes
    // from a failed read.
    const Bytes before = pc.image();
    emu->lock("pw");
    cTreeMapChunk* root = pc.map.findChunk(&pc.tree);
    EXPECT_EQ(pc.ma->readChunk(root), errPasswordRequired);
    // Unlocked again so that the next read fails on its reply rather than on the password.
    emu->unlock();
    emu->injectWrongEcho();
    EXPECT_EQ(pc.ma->readChunk(pc.chunk("display")), errBadReply);
    EXPECT_EQ(pc.image(), before);
}

TEST(TreeOverPty, ChunksThatCannotBeSent) {
    auto emu = testTreeController(eMaVersion::V1, 1220000);
    PcSide<cTestTree> pc(emu->portName(), eMaVersion::V1);
    ASSERT_EQ(pc.identify(), errOk);

    // a chunk of another kind
    struct OtherChunk : cDataMapChunk {
        using cDataMapChunk::cDataMapChunk;
        void markChanged() override {}
    };
    unsigned char byte = 0;
    // Derives from the common chunk base but isn't a cTreeMapChunk, so no address can be worked
    // out for it and both calls have to refuse it.
    OtherChunk other(&byte, &pc.tree.display.currFuel);
    EXPECT_EQ(pc.ma->writeChunk(&other), errBadArgument);
    EXPECT_EQ(pc.ma->readChunk(&other), errBadArgument);

    // a node whose size changed since the map was built would overrun its slice
    cTreeMapChunk* config = pc.chunk("config");
    // The version changes without a new build(), so the chunk keeps the size for 1220000 while its
    // node now has the size for 10622. The transfer is refused because the two no longer match.
    pc.tree.setVersion(10622);
    EXPECT_EQ(pc.ma->readChunk(config), errBadArgument);
    EXPECT_EQ(pc.ma->writeChunk(config), errBadArgument);

    // without a lower layer
    cVelmoraMibRsV1 bare;
    EXPECT_EQ(bare.readChunk(pc.map.findChunk(&pc.tree)), errBadArgument);
    // Counts what reached the emulator: every refusal above must have come before anything was
    // sent.
    EXPECT_EQ(emu->requests().size(), 1u) << "only the identification went out";
}

TEST(TreeOverPty, CountingScriptsChangeTheDisplayBranch) {
    auto emu = testTreeController(eMaVersion::V1, 1220000);
    PcSide<cTestTree> pc(emu->portName(), eMaVersion::V1);
    ASSERT_EQ(pc.identify(), errOk);
    cTreeMapChunk* display = pc.chunk("display");
    ASSERT_EQ(pc.ma->readChunk(display), errOk);
    display->loadElement();
    // The starting value, against which the counted one is checked below.
    EXPECT_EQ(*pc.tree.display.rpm.value(), 800);
    for (const char* leaf : {"display.rpm", "display.gasInjTime", "display.currFuel"}) {
        emu->setScript(leaf, scriptCounting());
    }
    // Each tick adds one to a scripted leaf, so five ticks take rpm from 800 to 805 and gasInjTime
    // from 3000 to 3005.
    emu->tickLive(5);
    // The chunk still holds the bytes of the first read, so it has to be read again and loaded
    // before the tree shows the new values.
    ASSERT_EQ(pc.ma->readChunk(display), errOk);
    display->loadElement();
    EXPECT_EQ(*pc.tree.display.rpm.value(), 805);
    EXPECT_EQ(*pc.tree.display.gasInjTime.value(), 0x0BB8 + 5);
    EXPECT_EQ(*pc.tree.display.currFuel.value(), 6);
}

TEST(TreeOverPty, TheControllersOwnTreeAtAnyFirmwareVersion) {
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        for (unsigned firmware : {10600u, 10900u, 1101331u, 1101336u, 1101339u, 1220000u}) {
            SCOPED_TRACE(firmware);
            // The callback sets values in the emulator's tree before it is served, and they are
            // looked for on the PC side after the read.
            auto emu = makeTarvosControllerEmulator(version, firmware, [](cDevTarvos& t) {
                *t.controller.serialNo.value() = 4242;
                t.drivePetrol.value()[74] = 0x1234;
            });
            emu->setLiveTickMs(0);
            ASSERT_EQ(emu->start(), errOk);
            PcSide<cDevTarvos> pc(emu->portName(), version);
            ASSERT_EQ(pc.identify(), errOk);
            EXPECT_EQ(pc.version, firmware);
            EXPECT_EQ(pc.address("controller.softwareVer"), "5.3.0");
            // The same name has another address here than in the test tree, where it is 6.0.0,
            // because the position depends on the tree's own top-level nodes.
            EXPECT_EQ(pc.address("drivePetrol"), "8.0.0");
            ASSERT_EQ(pc.ma->readChunk(pc.map.findChunk(&pc.tree)), errOk);
            pc.map.loadAll();
            EXPECT_EQ(*pc.tree.controller.softwareVer.value(), firmware);
            EXPECT_EQ(*pc.tree.controller.serialNo.value(), 4242u);
            EXPECT_EQ(pc.tree.drivePetrol.value()[74], 0x1234);
            // every present leaf answers at its own address
            cElementList leaves;
            // The list also contains leaves that this firmware lacks. They have no place in the
            // map, so the loop skips them.
            pc.tree.getLeaves(leaves);
            std::size_t checked = 0;
            for (cElement* leaf : leaves) {
                if (!leaf->isPresent()) continue;
                cTreeMapChunk* c = pc.map.findChunk(leaf);
                ASSERT_NE(c, nullptr) << leaf->getPath();
                // Each present leaf must have a chunk, but only the 17th, 34th and so on is
                // actually read, which keeps the number of round trips down.
                if (++checked % 17 == 0) {
                    ASSERT_EQ(pc.ma->readChunk(c), errOk) << leaf->getPath();
                }
            }
        }
    }
}

TEST(TreeOverPty, TheLargestFrameOfTheControllersTreeIsFarBelowTheBound) {
    // every node present, as before the first connection
    cDevTarvos tree;
    cTreeMap map(&tree);
    // The image size is known only once the map is built.
    ASSERT_EQ(map.build(), errOk);
    // The worst case is that every byte needs escaping and so takes two: header, image and two
    // check bytes are doubled, and the two flags are added. With a five-byte header and an image
    // of 1000 bytes that is 2 * 1007 + 2 = 2016.
    const unsigned worstFrame = 2 * (kMaHeaderSize + map.getImageSize() + 2) + 2;
    // Asks for a fourfold margin, so the test fails well before a growing tree reaches the frame
    // limit. The image size is printed on failure.
    EXPECT_LT(4 * worstFrame, kHdlcMaxFrameBytes) << map.getImageSize();
}
