/*
 * Writes known values into controller trees and checks the bytes the tree map makes of them, in
 * both byte orders, and the values it loads back. Values live in the tree and bytes in the map's
 * image; storeAll carries them one way and loadAll the other, so a test must call storeAll before
 * it looks at bytes. Two further tests check which nodes a read request is gathered into, and the
 * last that a copied tree no longer follows its source.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr bool protocolV0 = true;  // the controller's byte order: little-endian under V0, big-endian under V1

// Copies a node's bytes out of the image as they stand now; a later storeAll does not alter the
// copy. A node without a chunk gives an empty vector.
Bytes sliceOf(cTreeMap& map, const cElement& node) {
    const cTreeMapChunk* chunk = map.findChunk(&node);
    if (!chunk) return {};
    return Bytes(chunk->getData(), chunk->getData() + chunk->getSize());
}

// A tree identified as the device daemon does it.
struct Identified {
    // The byte order and the version are set before the build, which lays out the image for that
    // version. A failed build is only recorded, because ASSERT macros return and cannot be used in
    // a constructor.
    explicit Identified(bool deviceLittleEndian, unsigned version = 1220000) : map(tree.get()) {
        tree->setByteOrder(deviceLittleEndian, hostIsLittleEndian());
        tree->setVersion(version);
        EXPECT_EQ(map.build(), errOk);
    }
    // Must stay declared ahead of map: members are initialised in the order of declaration, and
    // the map's initialiser already takes the pointer from here.
    std::unique_ptr<cDevTarvos> tree = std::make_unique<cDevTarvos>();
    cTreeMap map;
};

}  // namespace

TEST(TarvosImage, FirmwareVersionAndDriveRecordInBothOrders) {
    // The expected bytes are stated for a little-endian host; on another one the test stops here.
    ASSERT_TRUE(hostIsLittleEndian());
    for (bool v0 : {protocolV0, !protocolV0}) {
        Identified id(v0);
        *id.tree->controller.softwareVer.value() = 1220000;
        id.tree->drivePetrol.value()[0] = 0x0102;
        id.tree->drivePetrol.value()[1] = 0x0304;
        id.map.storeAll();
        // 1220000 is 0x00129DA0, so its lowest byte 0xA0 comes first in little-endian order and
        // last in big-endian order.
        EXPECT_EQ(sliceOf(id.map, id.tree->controller.softwareVer),
                  v0 ? Bytes({0xA0, 0x9D, 0x12, 0x00}) : Bytes({0x00, 0x12, 0x9D, 0xA0}));
        const Bytes drive = sliceOf(id.map, id.tree->drivePetrol);
        // Bytes swap within an element, not across the record: 0x0102 and 0x0304 become 2, 1, 4, 3
        // and never 4, 3, 2, 1.
        EXPECT_EQ(Bytes(drive.begin(), drive.begin() + 4), v0 ? Bytes({2, 1, 4, 3}) : Bytes({1, 2, 3, 4}));
    }
}

TEST(TarvosImage, MapsAndByteArraysRoundTrip) {
    ASSERT_TRUE(hostIsLittleEndian());
    for (bool v0 : {protocolV0, !protocolV0}) {
        Identified id(v0);
        cDevTarvos& t = *id.tree;
        for (int r = 0; r < 14; ++r) {
            // The top digit holds the row and the low byte the column plus one, so a swapped byte
            // or a misplaced row shows. Row 2, column 3 is 0x2004; the largest value, 0xD00B,
            // still fits 16 bits.
            for (int c = 0; c < 11; ++c) t.calib.psiMap.value()[r][c] = static_cast<unsigned short>(0x1000 * (r % 16) + c + 1);
        }
        for (int r = 0; r < 15; ++r) {
            // Numbers the 90 cells from 0 to 89 row by row, so that further down byte k of the
            // slice must simply equal k.
            for (int c = 0; c < 6; ++c) t.calib.userMap.value()[r][c] = static_cast<unsigned char>(r * 6 + c);
        }
        const char* vin = "ZFA19900000123456";
        // Copies the 17 characters without the closing zero.
        std::memcpy(t.passport.vin.value(), vin, 17);
        for (int i = 0; i < 99; ++i) t.controller.about.value()[i] = static_cast<unsigned char>(200 - i);
        id.map.storeAll();

        // The map goes out row after row, each element in the controller's order.
        const Bytes psi = sliceOf(id.map, t.calib.psiMap);
        // 14 rows of 11 two-byte cells. The test stops on another size, because the loops below
        // index up to byte 307.
        ASSERT_EQ(psi.size(), 308u);
        for (int r = 0; r < 14; ++r) {
            for (int c = 0; c < 11; ++c) {
                const unsigned cell = t.calib.psiMap.value()[r][c];
                // Row 2, column 3 lies at 2 * (2 * 11 + 3) = 50; its 0x2004 puts 0x04 there under
                // V0 and 0x20 under V1.
                const std::size_t at = 2 * (r * 11 + c);
                EXPECT_EQ(psi[at], v0 ? (cell & 0xFF) : (cell >> 8)) << v0 << " " << r << "," << c;
                EXPECT_EQ(psi[at + 1], v0 ? (cell >> 8) : (cell & 0xFF)) << v0 << " " << r << "," << c;
            }
        }
        // Byte arrays never change.
        EXPECT_EQ(sliceOf(id.map, t.passport.vin), Bytes(vin, vin + 17));
        const Bytes user = sliceOf(id.map, t.calib.userMap);
        for (int k = 0; k < 90; ++k) EXPECT_EQ(user[k], k);

        // A second tree loads the same image back to the same values.
        Identified back(v0);
        // Both trees have the same version and so the same image layout, which lets the bytes be
        // copied as one block. The copy must come before loadAll, which fills the tree from the
        // image.
        std::memcpy(back.map.getImage(), id.map.getImage(), id.map.getImageSize());
        back.map.loadAll();
        EXPECT_EQ(std::memcmp(back.tree->calib.psiMap.value(), t.calib.psiMap.value(), 308), 0);
        EXPECT_EQ(std::memcmp(back.tree->calib.userMap.value(), t.calib.userMap.value(), 90), 0);
        EXPECT_EQ(std::memcmp(back.tree->passport.vin.value(), vin, 17), 0);
        EXPECT_EQ(std::memcmp(back.tree->controller.about.value(), t.controller.about.value(), 99), 0);
        EXPECT_FALSE(back.map.isChanged());
    }
}

// A read request on the event container must come back as that one container, not as its 13
// leaves.
TEST(TarvosImage, EventBankTravelsAsOneBlock) {
    Identified id(!protocolV0);
    cDevTarvos& t = *id.tree;
    id.map.storeAll();
    t.diagn2.events.setReadRequest(1);
    cElementList reads;
    t.collectReadRequests(reads);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads.front(), &t.diagn2.events);
    const cTreeMapChunk* chunk = id.map.findChunk(reads.front());
    ASSERT_NE(chunk, nullptr);
    // Three small leaves of 4 bytes together and ten banks of 300 make 3004 bytes.
    EXPECT_EQ(chunk->getSize(), 1u + 1u + 2u + 10u * 300u);
}

TEST(TarvosImage, WholeTreeReadSplitsWhereAnAbsentFirstChildDisagrees) {
    {
        // Old firmware: every branch agrees, the root goes as one block at 0.0.0.
        Identified id(protocolV0, 10600);
        id.tree->setReadRequest(100);
        cElementList reads;
        id.tree->collectReadRequests(reads);
        EXPECT_EQ(reads, cElementList{id.tree.get()});
    }
    // New firmware: diagn.obsEvents, absent and without request, splits diagn.
    Identified id(protocolV0, 1220000);
    cDevTarvos& t = *id.tree;
    t.setReadRequest(100);
    cElementList reads;
    t.collectReadRequests(reads);
    const cElementList expected = {&t.config,      &t.calib,       &t.display,     &t.diagn.events, &t.diagn.logEraseRequest,
                                   &t.diagn.tests, &t.controller,  &t.simul,       &t.debug,        &t.drivePetrol,
                                   &t.driveGas,    &t.driveRpm,    &t.diagn2,      &t.passport,     &t.algorithm,
                                   &t.raw};
    // With diagn split, the root cannot go as one block either, so the other 13 branches are
    // listed whole and diagn gives its three present children. The display branch stays whole
    // although statusOld is absent, since that is not its first child.
    EXPECT_EQ(reads, expected);
    unsigned bytes = 0;
    for (cElement* e : reads) {
        const cTreeMapChunk* chunk = id.map.findChunk(e);
        ASSERT_NE(chunk, nullptr) << e->getPath();
        bytes += chunk->getSize();
    }
    // The blocks must add up to the image; one left out or listed twice would upset the sum.
    EXPECT_EQ(bytes, id.map.getImageSize());
}

TEST(TarvosSnapshot, CopyHoldsTheLiveTreeAtTheAssignment) {
    auto live = std::make_unique<cDevTarvos>();
    // The source is set to a big-endian device so that the last check can tell the copy's own
    // order from it.
    live->setByteOrder(false, true);
    live->setVersion(1101336);
    *live->controller.softwareVer.value() = 1101336;
    *live->display.rpm.value() = 2450;
    live->calib.userMap.value()[14][5] = 77;
    live->controller.passwdCmp.setWriteRequest(1);
    live->display.setReadRequest(1);

    auto copy = std::make_unique<cDevTarvos>();
    // The source stays locked while it is copied, and the test ends here if the lock is not
    // granted.
    ASSERT_EQ(live->lock(), errOk);
    copy->assign(*live);
    live->unlock();

    // From here on the source changes its version, a value and a request; the copy must show none
    // of it.
    live->setVersion(1220300);
    *live->display.rpm.value() = 800;
    live->display.setReadRequest(0);

    EXPECT_EQ(*copy->controller.softwareVer.value(), 1101336u);
    EXPECT_EQ(*copy->display.rpm.value(), 2450);
    EXPECT_EQ(copy->calib.userMap.value()[14][5], 77);
    EXPECT_EQ(copy->controller.passwdCmp.getWriteRequest(), 1);
    EXPECT_EQ(copy->display.getReadRequest(), 1);
    EXPECT_TRUE(copy->display.status1.isPresent());
    EXPECT_FALSE(copy->display.Fstatus1.isPresent());
    EXPECT_FALSE(copy->display.statusOld.isPresent());
    // The image size of firmware 1101336, the version held at the copy, not that of 1220300.
    EXPECT_EQ(copy->getSize(), 1621u);
    // The copy keeps its own byte order.
    EXPECT_TRUE(copy->display.rpm.isDeviceLittleEndian());
}
