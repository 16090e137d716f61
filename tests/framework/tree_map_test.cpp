/*
 * Checks the layout a tree map makes of the nodes present at build time: one image in device byte
 * order, and for each such node a chunk with its slice and address. Byte order and version are set
 * on the tree first, then build() lays it out and storeAll() fills the image from the values. From
 * then on a value that differs from its slice counts as a change, which markChanged() turns into a
 * write request and a store or load settles. A new version makes the layout stale until the next
 * build(), and a refused build leaves none.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ds_root.h"
#include "framework/Ds_variable.h"
#include "synthetic_tree.h"
#include "tree_probe.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes imageBytes(const cTreeMap& map) { return Bytes(map.getImage(), map.getImage() + map.getImageSize()); }

// Lays the tree out as the device daemon does on identification.
void identify(SyntheticTree& tree, cTreeMap& map, unsigned version, bool deviceLittleEndian) {
    // The byte order must be known before storeAll() writes in it, and the version before build(),
    // since it decides which nodes get a chunk.
    tree.setByteOrder(deviceLittleEndian, hostIsLittleEndian());
    tree.setVersion(version);
    // A failed ASSERT leaves only this helper; the calling test goes on from there.
    ASSERT_EQ(map.build(), errOk);
    map.storeAll();
}

// Where a node is expected. Each part of the address is the node's number among its present
// siblings, counted from 1, with 0 for levels not used; position is the byte offset in the image.
struct Place {
    const char* path;
    const char* address;  // "" when the node has no chunk
    long position;        // -1 without chunk
};

// An address of "" stands for a node absent in this version.
void expectPlaces(SyntheticTree& tree, const cTreeMap& map, const std::vector<Place>& places, unsigned version) {
    for (const Place& p : places) {
        // Null for a node that is absent in the current version, which is what an empty address
        // expects.
        const cElement* node = findPresentNode(tree, p.path);
        if (!*p.address) {
            EXPECT_EQ(node, nullptr) << p.path << " at " << version;
            continue;
        }
        ASSERT_NE(node, nullptr) << p.path << " at " << version;
        EXPECT_EQ(addressText(map, node), p.address) << p.path << " at " << version;
        EXPECT_EQ(imagePosition(map, node), p.position) << p.path << " at " << version;
    }
}

}  // namespace

TEST(TreeMap, ImageInDeviceOrderByteForByte) {
    ASSERT_TRUE(hostIsLittleEndian());
    // Each element has its low byte first, so 0x1234 becomes 34 12. The order of the leaves is
    // that of the tree, and absent ones leave no gap.
    const Bytes sameOrder = {
        0x34, 0x12,                                                  // alpha.speed
        0x44, 0x33, 0x22, 0x11,                                      // alpha.newCounter
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B,  // alpha.map
        0x7F,                                                        // beta.mode
        0xA4, 0xA3, 0xA2, 0xA1, 0xB4, 0xB3, 0xB2, 0xB1,              // beta.counts
        0xFE,                                                        // gamma.inner.temp
        0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x07, 0x06,              // record
    };
    // Only the bytes inside an element change places. beta.counts stays two elements in the same
    // order, A1 to A4 and then B1 to B4, and the single bytes 7F and FE look the same in both
    // images.
    const Bytes reversed = {
        0x12, 0x34,
        0x11, 0x22, 0x33, 0x44,
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
        0x7F,
        0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4,
        0xFE,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    };
    for (bool deviceLittleEndian : {true, false}) {
        SyntheticTree tree;
        tree.fill();
        cTreeMap map(&tree);
        identify(tree, map, 150, deviceLittleEndian);
        EXPECT_EQ(map.getImageSize(), 36u);
        EXPECT_EQ(imageBytes(map), deviceLittleEndian ? sameOrder : reversed) << deviceLittleEndian;
        // storeAll() has just copied the values, so they agree with the image.
        EXPECT_FALSE(map.isChanged());

        // Image back to a cleared tree restores every value exactly.
        SyntheticTree expected;
        expected.fill();
        SyntheticTree cleared;
        cleared.setByteOrder(deviceLittleEndian, true);
        cleared.setVersion(150);
        *tree.alpha.speed.value() = 0;
        tree.alpha.map.value()[2][1] = 0;
        tree.beta.counts.value()[1] = 0;
        *tree.gamma.inner.temp.value() = 0;
        tree.record.value()[3] = 0;
        EXPECT_TRUE(map.isChanged());
        // The edits above touched only the nodes. The image still has the old values and gives
        // them back here.
        map.loadAll();
        EXPECT_FALSE(map.isChanged());
        EXPECT_EQ(*tree.alpha.speed.value(), *expected.alpha.speed.value());
        EXPECT_EQ(std::memcmp(tree.alpha.map.value(), expected.alpha.map.value(), 12), 0);
        EXPECT_EQ(tree.beta.counts.value()[1], 0xB1B2B3B4u);
        // The single byte 0xFE read as a signed value.
        EXPECT_EQ(*tree.gamma.inner.temp.value(), -2);
        EXPECT_EQ(tree.record.value()[3], 0x0607);
    }
}

TEST(TreeMap, AddressesAndPositionsMoveWithTheVersion) {
    SyntheticTree tree;
    // The same map is built three times, so each layout must fully replace the one before.
    cTreeMap map(&tree);

    identify(tree, map, 50, true);
    EXPECT_EQ(map.getImageSize(), 25u);
    // A container starts where its first present child starts. alpha takes 2 + 4 = 6 bytes, so
    // beta and beta.legacy are both at 6, and mode follows at 7.
    expectPlaces(tree, map,
                 {
                     {"alpha", "1.0.0", 0},
                     {"alpha.speed", "1.1.0", 0},
                     {"alpha.oldCounter", "1.2.0", 2},
                     {"alpha.newCounter", "", -1},
                     {"alpha.map", "", -1},
                     {"beta", "2.0.0", 6},
                     {"beta.legacy", "2.1.0", 6},
                     {"beta.mode", "2.2.0", 7},
                     {"beta.counts", "2.3.0", 8},
                     {"gamma", "3.0.0", 16},
                     {"gamma.inner", "3.1.0", 16},
                     {"gamma.inner.temp", "3.1.1", 16},
                     {"record", "4.0.0", 17},
                     {"late", "", -1},
                     {"late.flag", "", -1},
                 },
                 50);

    identify(tree, map, 150, true);
    EXPECT_EQ(map.getImageSize(), 36u);
    // With legacy absent, mode moves up from 2.2.0 to 2.1.0. alpha has grown to 2 + 4 + 12 = 18
    // bytes, which pushes beta from 6 to 18.
    expectPlaces(tree, map,
                 {
                     {"alpha.speed", "1.1.0", 0},
                     {"alpha.oldCounter", "", -1},
                     {"alpha.newCounter", "1.2.0", 2},
                     {"alpha.map", "1.3.0", 6},
                     {"beta", "2.0.0", 18},
                     {"beta.legacy", "", -1},
                     {"beta.mode", "2.1.0", 18},
                     {"beta.counts", "2.2.0", 19},
                     {"gamma.inner.temp", "3.1.1", 27},
                     {"record", "4.0.0", 28},
                     {"late", "", -1},
                 },
                 150);

    identify(tree, map, 250, true);
    EXPECT_EQ(map.getImageSize(), 42u);
    // record ends at 28 + 8 = 36, where late begins. flag takes one byte, so text is at 37.
    expectPlaces(tree, map,
                 {
                     {"record", "4.0.0", 28},
                     {"late", "5.0.0", 36},
                     {"late.flag", "5.1.0", 36},
                     {"late.text", "5.2.0", 37},
                 },
                 250);
    EXPECT_EQ(addressText(map, &tree), "0.0.0");
    EXPECT_EQ(imagePosition(map, &tree), 0);
}

TEST(TreeMap, SingleChildContainersHaveChunksOfTheirOwn) {
    SyntheticTree tree;
    cTreeMap map(&tree);
    identify(tree, map, 150, true);
    cTreeMapChunk* gamma = map.findChunk(&tree.gamma);
    cTreeMapChunk* inner = map.findChunk(&tree.gamma.inner);
    cTreeMapChunk* temp = map.findChunk(&tree.gamma.inner.temp);
    ASSERT_TRUE(gamma && inner && temp);
    EXPECT_NE(gamma, inner);
    EXPECT_NE(inner, temp);
    // gamma holds only inner, and inner only temp, so the three chunks cover the same single byte.
    // They differ in their node and address, which is why the lookup must go by node and not by
    // position.
    EXPECT_EQ(gamma->getData(), inner->getData());
    EXPECT_EQ(inner->getData(), temp->getData());
    EXPECT_EQ(gamma->getSize(), 1u);
    EXPECT_EQ(temp->getSize(), 1u);
    EXPECT_EQ(gamma->getElement(), &tree.gamma);

    std::vector<unsigned> path;
    temp->getIndexPath(path);
    // Numbers from the top level down, without the zeros that pad an address: inner at 3.1.0 gives
    // just 3, 1.
    EXPECT_EQ(path, (std::vector<unsigned>{3, 1, 1}));
    path = {9};  // appended to, never cleared
    inner->getIndexPath(path);
    EXPECT_EQ(path, (std::vector<unsigned>{9, 3, 1}));

    // A leaf's chunk has no children.
    EXPECT_TRUE(temp->getChildChunks().empty());
    EXPECT_TRUE(map.findChunk(&tree.record)->getChildChunks().empty());

    // The root chunk: whole image, index path empty.
    cTreeMapChunk* root = map.findChunk(&tree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getData(), map.getImage());
    EXPECT_EQ(root->getSize(), 36u);
    path.clear();
    root->getIndexPath(path);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(chunkAtAddress(map, 3, 1, 1), temp);
    EXPECT_EQ(chunkAtAddress(map, 0, 0, 0), root);
    // late would be the fifth child, but it is absent at 150 and so no chunk has this address.
    EXPECT_EQ(chunkAtAddress(map, 5, 0, 0), nullptr);
}

TEST(TreeMap, EmptyLayout) {
    cRoot root;
    cVariable<unsigned char> later("later", &root, window(10, 20));
    root.setVersion(5);
    cTreeMap map(&root);
    // A tree with no leaf present is a valid layout: the root still gets its chunk, and the image
    // has size 0.
    ASSERT_EQ(map.build(), errOk);
    EXPECT_EQ(map.getImageSize(), 0u);
    cTreeMapChunk* chunk = map.findChunk(&root);
    ASSERT_NE(chunk, nullptr);
    EXPECT_TRUE(chunk->getChildChunks().empty());
    map.storeAll();
    map.markChanged();
    // later is absent and has no chunk, so it is neither compared with the image nor marked.
    EXPECT_FALSE(map.isChanged());
    EXPECT_EQ(later.getWriteRequest(), 0);
}

TEST(TreeMap, MarkChangedGivesEditedLeavesWriteRequestOne) {
    SyntheticTree tree;
    tree.fill();
    cTreeMap map(&tree);
    identify(tree, map, 150, false);
    EXPECT_FALSE(map.isChanged());
    map.markChanged();
    cElementList pending;
    tree.collectWriteRequests(pending);
    EXPECT_TRUE(pending.empty());

    // One byte of one element of a map.
    tree.alpha.map.value()[1][0] ^= 0x0100;
    EXPECT_TRUE(map.isChanged());
    map.markChanged();
    tree.collectWriteRequests(pending);
    // The leaf is listed and not alpha, because the other children of alpha still have request 0.
    EXPECT_EQ(pending, cElementList{&tree.alpha.map});
    EXPECT_EQ(tree.alpha.map.getWriteRequest(), 1);

    // A pending write keeps its priority; unchanged leaves stay at 0.
    tree.alpha.map.setWriteRequest(0);
    tree.beta.counts.setWriteRequest(100);
    tree.beta.counts.value()[0] = 1;
    map.markChanged();
    EXPECT_EQ(tree.alpha.map.getWriteRequest(), 1);
    EXPECT_EQ(tree.beta.counts.getWriteRequest(), 100);
    EXPECT_EQ(tree.beta.mode.getWriteRequest(), 0);
    EXPECT_EQ(tree.alpha.speed.getWriteRequest(), 0);

    // The daemon's write step: the slice takes the value and the image agrees again.
    map.findChunk(&tree.alpha.map)->storeElement();
    map.findChunk(&tree.beta.counts)->storeElement();
    EXPECT_FALSE(map.isChanged());
    EXPECT_TRUE(map.findChunk(&tree.beta.counts)->isUnchanged());
}

TEST(TreeMap, ChunkCopiesWorkOnTheirSliceOnly) {
    SyntheticTree tree;
    tree.fill();
    cTreeMap map(&tree);
    identify(tree, map, 150, false);
    const Bytes before = imageBytes(map);
    cTreeMapChunk* counts = map.findChunk(&tree.beta.counts);
    ASSERT_NE(counts, nullptr);
    // A reply arrives into the slice, then reaches the node.
    const Bytes reply{0, 0, 0, 1, 0, 0, 0, 2};
    // Writes to the image behind the node's back, so the chunk disagrees with its node until
    // loadElement() copies the value over.
    std::memcpy(counts->getData(), reply.data(), reply.size());
    EXPECT_FALSE(counts->isUnchanged());
    counts->loadElement();
    // The device is big-endian in this layout, so 00 00 00 01 is read as 1.
    EXPECT_EQ(tree.beta.counts.value()[0], 1u);
    EXPECT_EQ(tree.beta.counts.value()[1], 2u);
    Bytes after = imageBytes(map);
    // The counts begin at 2 + 4 + 12 + 1 = 19 and take 8 bytes. With the old bytes put back there,
    // any remaining difference would be a write outside the slice.
    std::memcpy(after.data() + 19, before.data() + 19, 8);
    EXPECT_EQ(after, before);
}

TEST(TreeMap, FindChunkOnlyForNodesPresentAtBuild) {
    SyntheticTree tree;
    cTreeMap map(&tree);
    identify(tree, map, 150, true);
    EXPECT_EQ(map.findChunk(&tree.late.flag), nullptr);
    EXPECT_EQ(map.findChunk(&tree.alpha.oldCounter), nullptr);
    tree.setVersion(250);
    // The leaf is present from 250 on, but the layout is still the one made for 150; only build()
    // adds chunks.
    EXPECT_EQ(map.findChunk(&tree.late.flag), nullptr);

    SyntheticTree other;
    // The lookup goes by the node itself, so a leaf with the same path in another tree is not
    // found.
    EXPECT_EQ(map.findChunk(&other.alpha.speed), nullptr);
    const cTreeMap& readOnly = map;
    EXPECT_EQ(readOnly.findChunk(&tree.record), map.findChunk(&tree.record));
}

TEST(TreeMap, UnbuiltMapDoesNothing) {
    SyntheticTree tree;
    tree.fill();
    cTreeMap map(&tree);
    EXPECT_EQ(map.getImage(), nullptr);
    // Without a layout there is nothing to copy in either direction, and the value of speed
    // checked below stays as it was filled.
    map.storeAll();
    map.loadAll();
    map.markChanged();
    EXPECT_FALSE(map.isChanged());
    EXPECT_EQ(map.findChunk(&tree), nullptr);
    EXPECT_EQ(*tree.alpha.speed.value(), 0x1234);

    cTreeMap rootless(nullptr);
    EXPECT_EQ(rootless.build(), errBadArgument);
    EXPECT_EQ(rootless.getImage(), nullptr);

    ASSERT_EQ(map.build(), errOk);
    // Takes the map back to the state before build(), with no image and no chunks.
    map.clear();
    EXPECT_EQ(map.getImage(), nullptr);
    EXPECT_EQ(map.findChunk(&tree), nullptr);
}

TEST(TreeMap, StaleLayoutLeavesTreeAndImageAlone) {
    SyntheticTree tree;
    tree.fill();
    cTreeMap map(&tree);
    identify(tree, map, 50, true);
    const Bytes before = imageBytes(map);
    // Setting a version does not rebuild the map, so these chunks still exist afterwards and can
    // be asked to store.
    cTreeMapChunk* alpha = map.findChunk(&tree.alpha);
    cTreeMapChunk* oldCounter = map.findChunk(&tree.alpha.oldCounter);

    // A version set without building again: the layout no longer fits.
    tree.setVersion(250);
    *tree.alpha.speed.value() = 0x4321;
    // alpha has 6 bytes in this layout but takes 18 at version 250, so storing it into the old
    // slice would run over the bytes of beta. A stale layout therefore copies nothing, neither for
    // the whole map nor for a single chunk.
    map.storeAll();
    alpha->storeElement();
    oldCounter->storeElement();
    EXPECT_EQ(imageBytes(map), before);
    map.loadAll();
    EXPECT_EQ(*tree.alpha.speed.value(), 0x4321);
    // speed does differ from the image now, but a stale layout reports no change, because its
    // slices no longer belong to the present nodes.
    EXPECT_FALSE(map.isChanged());
    map.markChanged();
    EXPECT_EQ(tree.alpha.oldCounter.getWriteRequest(), 0);

    // Building again lays it out for the new version.
    ASSERT_EQ(map.build(), errOk);
    EXPECT_EQ(map.getImageSize(), 42u);
}

TEST(TreeMap, RefusesTreesAnAddressCannotExpress) {
    // Four levels below the root.
    struct Deep : cRoot {
        cContainer l1{"l1", this};
        cContainer l2{"l2", &l1};
        cContainer l3{"l3", &l2};
        cVariable<unsigned char> atThree{"atThree", &l2, window(0, versionOpenEnd)};
        cVariable<unsigned char> atFour{"atFour", &l3, window(0, 9)};
    } deep;
    cTreeMap deepMap(&deep);
    // atFour would need a fourth number, and an address has only three.
    EXPECT_EQ(deepMap.build(), errBadArgument);
    EXPECT_EQ(deepMap.getImage(), nullptr);
    EXPECT_EQ(deepMap.findChunk(&deep), nullptr);
    // With the fourth level absent the rest fits.
    deep.setVersion(10);
    // atFour ends at version 9. Without it l3 has no present child and is absent too, so level
    // three is the deepest.
    EXPECT_EQ(deepMap.build(), errOk);
    EXPECT_EQ(addressText(deepMap, &deep.atThree), "1.1.1");

    // More present siblings than one address byte can count.
    for (unsigned count : {255u, 256u}) {
        cRoot wide;
        // Each leaf is allocated on its own, so its address stays the same while the vector grows;
        // the tree and the lookup depend on that address.
        std::vector<std::unique_ptr<cVariable<unsigned char>>> leaves;
        for (unsigned i = 0; i < count; ++i) {
            leaves.push_back(std::make_unique<cVariable<unsigned char>>("n" + std::to_string(i), &wide,
                                                                        window(0, versionOpenEnd)));
        }
        cTreeMap wideMap(&wide);
        // 255 is the largest number a byte can hold, so the last of 255 leaves still gets an
        // address, and one more leaf makes the whole build fail.
        if (count == 255) {
            ASSERT_EQ(wideMap.build(), errOk);
            EXPECT_EQ(addressText(wideMap, leaves.back().get()), "255.0.0");
        } else {
            EXPECT_EQ(wideMap.build(), errBadArgument);
            EXPECT_EQ(wideMap.getImage(), nullptr);
        }
    }
}

TEST(TreeMap, RefusalClearsAnEarlierLayout) {
    struct Grows : cRoot {
        cContainer l1{"l1", this};
        cContainer l2{"l2", &l1};
        cContainer l3{"l3", &l2};
        cVariable<unsigned char> shallow{"shallow", this, window(0, versionOpenEnd)};
        cVariable<unsigned char> atFour{"atFour", &l3, window(5, versionOpenEnd)};
    } tree;
    // atFour begins at version 5, so at 1 the tree fits and there is an earlier layout to lose.
    tree.setVersion(1);
    cTreeMap map(&tree);
    ASSERT_EQ(map.build(), errOk);
    ASSERT_NE(map.findChunk(&tree.shallow), nullptr);
    tree.setVersion(5);
    // The fourth level is now present. The refused build must also drop the old chunks, or shallow
    // would still be found in a layout that no longer fits the tree.
    EXPECT_EQ(map.build(), errBadArgument);
    EXPECT_EQ(map.findChunk(&tree.shallow), nullptr);
    EXPECT_EQ(map.getImage(), nullptr);
}
