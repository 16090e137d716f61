/*
 * Unit tests for the nodes of a versioned data tree: version windows, paths, presence, read and
 * write requests, and the conversion of values between memory and a byte image. A node's windows
 * together with the version set on it decide its presence, while the value stays stored either
 * way. The two flags given to setByteOrder decide whether bytes are reversed on the way to or from
 * an image; raw copies pass them by. Most tests build single nodes with no parent, and the ones
 * about paths and lists use a whole SyntheticTree. Expected bytes are mostly written out by hand,
 * so those tests first assert a little-endian host.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_element_version.h"
#include "framework/Ds_element_versions.h"
#include "framework/Ds_root.h"
#include "framework/Ds_variable.h"
#include "synthetic_tree.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The buffer is sized by the constant valueSize, not by getSize(), which drops to 0 for an absent
// node. The 0xEE filling makes bytes that storeToImage leaves unwritten show up as a mismatch,
// unless 0xEE is itself expected there.
template <typename Node>
Bytes imageOf(const Node& node) {
    Bytes out(Node::valueSize, 0xEE);
    node.storeToImage(out.data());
    return out;
}

// Counterpart of imageOf for the copy that takes the bytes as they lie in memory, whatever the
// byte order flags say.
template <typename Node>
Bytes rawOf(const Node& node) {
    Bytes out(Node::valueSize, 0xEE);
    node.storeRaw(out.data());
    return out;
}

// Tests that spell out the bytes of multi-byte values assert this first, because their expected
// results hold only where the low byte comes first in memory.
const bool littleEndianHost = hostIsLittleEndian();

}  // namespace

TEST(ElementVersions, Contains) {
    struct Case {
        const char* what;
        // A set without windows places no limit on the version, so it contains 0 as well as
        // 0xFFFFFFFF. With windows, a version has to fall into at least one of them, both ends
        // included.
        cElementVersions set;
        unsigned version;
        bool contained;
    };
    const Case cases[] = {
        {"empty set, 0", {}, 0, true},
        {"empty set, top", {}, 0xFFFFFFFFu, true},
        {"closed window, lower end", {{1100000, 1101331}}, 1100000, true},
        {"closed window, upper end", {{1100000, 1101331}}, 1101331, true},
        {"closed window, just above", {{1100000, 1101331}}, 1101332, false},
        {"closed window, just below", {{1100000, 1101331}}, 1099999, false},
        {"full window, 0", {{0, versionOpenEnd}}, 0, true},
        {"full window, top", {{0, versionOpenEnd}}, 0xFFFFFFFFu, true},
        {"open end holds the top itself", {{1220300, versionOpenEnd}}, 0xFFFFFFFFu, true},
        {"two windows, in the first", {{10600, 10803}, {1100000, versionOpenEnd}}, 10700, true},
        {"two windows, in the second", {{10600, 10803}, {1100000, versionOpenEnd}}, 1220000, true},
        {"two windows, between", {{10600, 10803}, {1100000, versionOpenEnd}}, 10900, false},
        {"reversed ends hold nothing", {{200, 100}}, 150, false},
        {"reversed ends, at an end", {{200, 100}}, 200, false},
    };
    // The case text is streamed into the failure message, since all rows share this one assertion.
    for (const Case& c : cases) EXPECT_EQ(c.set.contains(c.version), c.contained) << c.what;
}

TEST(ElementVersions, CopiesAreIndependent) {
    cElementVersions a{{1, 2}, {5, 9}};
    // Starting with one window of its own, b shows that assignment replaces the old windows: two
    // remain afterwards, not three.
    cElementVersions b(cElementVersion(100, 200));
    b = a;
    ASSERT_EQ(b.windows().size(), 2u);
    // Emptying a widens it to hold all versions, so it now contains 50. b keeps 1..2 and 5..9,
    // which leaves 50 out and 7 in.
    a = cElementVersions();
    EXPECT_TRUE(a.contains(50));
    EXPECT_FALSE(b.contains(50));
    EXPECT_TRUE(b.contains(7));
    const cElementVersions& itself = b;
    b = itself;  // self-assignment keeps the set
    EXPECT_EQ(b.windows().size(), 2u);

    cElementVersion w(3, 4);
    // getHighest() gives access to the stored end itself, so this assignment changes the window
    // from 3..4 to 3..8.
    w.getHighest() = 8;
    cElementVersion v(0, 0);
    v = w;
    EXPECT_EQ(v.getLowest(), 3u);
    EXPECT_EQ(v.getHighest(), 8u);
}

TEST(Element, Paths) {
    SyntheticTree tree;
    // The root adds neither a name nor a dot, so paths start with the name of its direct child.
    EXPECT_EQ(tree.getPath(), "");
    EXPECT_EQ(tree.alpha.getPath(), "alpha");
    EXPECT_EQ(tree.record.getPath(), "record");
    EXPECT_EQ(tree.alpha.speed.getPath(), "alpha.speed");
    EXPECT_EQ(tree.gamma.inner.temp.getPath(), "gamma.inner.temp");

    cVariable<unsigned char> orphan("orphan", nullptr, window(0, 1));
    EXPECT_EQ(orphan.getPath(), "orphan");

    // A container with an empty name stands in for the root without being one.
    cContainer unnamed("", nullptr);
    cVariable<unsigned char> below("below", &unnamed, window(0, 1));
    EXPECT_EQ(below.getPath(), "below");
}

TEST(Element, NewLeafIsPresentWithoutRequests) {
    SyntheticTree tree;
    cElementList leaves;
    tree.getLeaves(leaves);
    // The count is tied to the leaves declared in SyntheticTree and has to change along with them.
    EXPECT_EQ(leaves.size(), 11u);
    for (cElement* leaf : leaves) {
        EXPECT_TRUE(leaf->isPresent()) << leaf->getPath();
        EXPECT_EQ(leaf->getWriteRequest(), 0) << leaf->getPath();
        EXPECT_EQ(leaf->getReadRequest(), 0) << leaf->getPath();
    }
}

TEST(Element, LeafListsItselfWhateverItsPresence) {
    cVariable<unsigned short> leaf("leaf", nullptr, window(10, 20));
    // Version 5 lies below the window 10..20, so the leaf is absent during all the list calls that
    // follow.
    leaf.setVersion(5);
    ASSERT_FALSE(leaf.isPresent());

    cElementList children;
    leaf.getChildren(children);
    ASSERT_EQ(children, cElementList{&leaf});

    cElementList writes, reads;
    leaf.collectWriteRequests(writes);
    // A request of 0 means none is pending, so the leaf is left out. Any other number gets it
    // collected, negative ones included.
    EXPECT_TRUE(writes.empty());
    leaf.setWriteRequest(5);
    leaf.collectWriteRequests(writes);
    EXPECT_EQ(writes, cElementList{&leaf});
    leaf.setReadRequest(-7);  // any priority is taken as it is
    leaf.collectReadRequests(reads);
    EXPECT_EQ(reads, cElementList{&leaf});

    // The second list form behaves alike.
    cElementChain chain;
    leaf.getChildren(chain);
    leaf.collectWriteRequests(chain);
    leaf.getLeaves(chain);
    // Each of the three calls appends the same leaf, as the write request of 5 is still set. Lists
    // are not cleared or freed of duplicates, so callers reusing one must expect earlier entries.
    EXPECT_EQ(chain.size(), 3u);
}

TEST(Element, ListsAreAppendedTo) {
    SyntheticTree tree;
    cElementList list{&tree.record};
    tree.beta.getChildren(list);
    EXPECT_EQ(list, (cElementList{&tree.record, &tree.beta.legacy, &tree.beta.mode, &tree.beta.counts}));
}

TEST(Variable, PresenceFollowsTheWindowAndKeepsTheValue) {
    cVariable<unsigned int> node("counter", nullptr, window(100, 199));
    *node.value() = 0xDEADBEEF;
    EXPECT_EQ(node.getSize(), 4u);
    // 99 is just below the lower end. The reported size falls to 0, but the storage remains, so
    // the value can still be read and written.
    node.setVersion(99);
    EXPECT_FALSE(node.isPresent());
    EXPECT_EQ(node.getSize(), 0u);
    EXPECT_EQ(*node.value(), 0xDEADBEEFu);
    *node.value() = 7;  // still writable while absent
    node.setVersion(199);
    EXPECT_TRUE(node.isPresent());
    EXPECT_EQ(node.getSize(), 4u);
    EXPECT_EQ(*node.constValue(), 7u);
}

TEST(Variable, ValueStartsAtZero) {
    cVariable<unsigned int> scalar("s", nullptr, window(0, 1));
    // The first template argument is the whole array type and the second its element type; value()
    // can then be indexed by row and column.
    cArray<unsigned short[3][2], unsigned short> map("m", nullptr, window(0, 1));
    EXPECT_EQ(*scalar.value(), 0u);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) EXPECT_EQ(map.value()[r][c], 0);
    }
}

TEST(Variable, EqualFlagsCopyBytesAsTheyAre) {
    cVariable<unsigned int> node("n", nullptr, window(0, 1));
    // Equal flags mean no reversal, even when both are false on a little-endian host. The expected
    // image is therefore taken from memory, and the test needs no particular host.
    node.setByteOrder(false, false);
    *node.value() = 0x01020304;
    Bytes image = imageOf(node);
    Bytes memory(4);
    std::memcpy(memory.data(), node.value(), 4);
    EXPECT_EQ(image, memory);
    EXPECT_FALSE(node.differsFromImage(image.data()));
    // One flipped bit must be enough to be reported. Loading the altered image then takes that bit
    // over into the value, so the two agree again.
    image[2] ^= 0x40;
    EXPECT_TRUE(node.differsFromImage(image.data()));
    node.loadFromImage(image.data());
    EXPECT_FALSE(node.differsFromImage(image.data()));
}

TEST(Variable, DifferentFlagsReverseTheBytes) {
    ASSERT_TRUE(littleEndianHost);
    cVariable<unsigned short> node("n", nullptr, window(0, 1));
    node.setByteOrder(false, true);
    *node.value() = 0x1234;
    // 0x1234 lies in memory as 34 12 and is reversed on the way out.
    EXPECT_EQ(imageOf(node), (Bytes{0x12, 0x34}));
    const Bytes same{0x12, 0x34}, swapped{0x34, 0x12};
    EXPECT_FALSE(node.differsFromImage(same.data()));
    // The comparison works in the image's byte order, so the bytes as they lie in memory count as
    // different here.
    EXPECT_TRUE(node.differsFromImage(swapped.data()));

    const Bytes incoming{0xAB, 0xCD};
    node.loadFromImage(incoming.data());
    EXPECT_EQ(*node.value(), 0xABCD);

    // Raw copies ignore the flags.
    EXPECT_EQ(rawOf(node), (Bytes{0xCD, 0xAB}));
    node.loadRaw(incoming.data());
    EXPECT_EQ(*node.value(), 0xCDAB);
}

TEST(Array, TwoDimensionalSixteenBitSwapsEachElement) {
    ASSERT_TRUE(littleEndianHost);
    cArray<unsigned short[8][5], unsigned short> stack("injStack", nullptr, window(0, 1));
    for (int r = 0; r < 8; ++r) {
        // Element k = r * 5 + c holds k in its high byte and 0x80 + k in its low byte, so row 1,
        // column 2 gives 0x0787. All 80 bytes differ from each other, which exposes a swap across
        // elements or a wrong row order.
        for (int c = 0; c < 5; ++c) stack.value()[r][c] = static_cast<unsigned short>(((r * 5 + c) << 8) | (0x80 + r * 5 + c));
    }
    Bytes bigEndian, littleEndian;
    for (int k = 0; k < 40; ++k) {
        bigEndian.push_back(static_cast<unsigned char>(k));
        bigEndian.push_back(static_cast<unsigned char>(0x80 + k));
        littleEndian.push_back(static_cast<unsigned char>(0x80 + k));
        littleEndian.push_back(static_cast<unsigned char>(k));
    }

    stack.setByteOrder(false, true);
    EXPECT_EQ(stack.getSize(), 80u);
    EXPECT_EQ(imageOf(stack), bigEndian);
    EXPECT_FALSE(stack.differsFromImage(bigEndian.data()));
    EXPECT_TRUE(stack.differsFromImage(littleEndian.data()));

    stack.setByteOrder(true, true);
    EXPECT_EQ(imageOf(stack), littleEndian);

    // Loading back in either order restores the same values.
    cArray<unsigned short[8][5], unsigned short> copy("copy", nullptr, window(0, 1));
    // The copy loads with different flags while the stack now has equal ones; comparing the memory
    // of both shows that the flags affect only the image, not the stored values.
    copy.setByteOrder(false, true);
    copy.loadFromImage(bigEndian.data());
    EXPECT_EQ(std::memcmp(copy.value(), stack.value(), 80), 0);
}

TEST(Array, ThirtyTwoBitElementsKeepTheirOrder) {
    ASSERT_TRUE(littleEndianHost);
    cArray<unsigned int[3], unsigned int> cells("rdLong", nullptr, window(0, 1));
    cells.value()[0] = 0x01020304;
    cells.value()[1] = 0x05060708;
    cells.value()[2] = 0x090A0B0C;
    cells.setByteOrder(false, true);
    EXPECT_EQ(imageOf(cells), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    Bytes image = imageOf(cells);
    // Changing only the last byte, 0x0C, checks that the comparison reaches the end of the array.
    image[11] = 0;
    EXPECT_TRUE(cells.differsFromImage(image.data()));

    // The plain base over the same array type reverses the value as one block;
    // that is why every array node is a cArray.
    cVariable<unsigned int[3]> block("block", nullptr, window(0, 1));
    std::memcpy(block.value(), cells.value(), 12);
    block.setByteOrder(false, true);
    // In memory the cells are 04 03 02 01, 08 07 06 05, 0C 0B 0A 09. Reversing all 12 bytes at
    // once puts each cell in big-endian order but also turns the order of the cells around.
    EXPECT_EQ(imageOf(block), (Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST(Array, TwoDimensionalThirtyTwoBitAndSignedSixteenBit) {
    ASSERT_TRUE(littleEndianHost);
    cArray<unsigned int[2][2], unsigned int> grid("grid", nullptr, window(0, 1));
    grid.value()[0][0] = 0x01020304;
    grid.value()[0][1] = 0x05060708;
    grid.value()[1][0] = 0x090A0B0C;
    grid.value()[1][1] = 0x0D0E0F10;
    cArray<short[3], short> curve("injCharacteristic", nullptr, window(0, 1));
    curve.value()[0] = -2;  // FF FE
    curve.value()[1] = 0x0102;
    curve.value()[2] = -32768;  // 80 00
    cVariable<short> tau("tau", nullptr, window(0, 1));
    *tau.value() = -3;  // FF FD

    grid.setByteOrder(false, true);
    curve.setByteOrder(false, true);
    tau.setByteOrder(false, true);
    EXPECT_EQ(grid.getSize(), 16u);
    // Rows follow one another without gaps, and the swap works on the 4-byte elements, not on the
    // 8-byte rows.
    EXPECT_EQ(imageOf(grid), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(imageOf(curve), (Bytes{0xFF, 0xFE, 0x01, 0x02, 0x80, 0x00}));
    EXPECT_EQ(imageOf(tau), (Bytes{0xFF, 0xFD}));

    grid.setByteOrder(true, true);
    curve.setByteOrder(true, true);
    tau.setByteOrder(true, true);
    EXPECT_EQ(imageOf(grid), (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}));
    EXPECT_EQ(imageOf(curve), (Bytes{0xFE, 0xFF, 0x02, 0x01, 0x00, 0x80}));
    EXPECT_EQ(imageOf(tau), (Bytes{0xFD, 0xFF}));

    // Back from big-endian bytes, the signs come out right.
    curve.setByteOrder(false, true);
    const Bytes incoming{0xFF, 0x9C, 0x00, 0x64, 0x7F, 0xFF};
    curve.loadFromImage(incoming.data());
    // FF 9C is read as 0xFF9C, which is 65436 unsigned and 65436 - 65536 = -100 as a signed 16-bit
    // value.
    EXPECT_EQ(curve.value()[0], -100);
    EXPECT_EQ(curve.value()[1], 100);
    EXPECT_EQ(curve.value()[2], 32767);
    EXPECT_FALSE(curve.differsFromImage(incoming.data()));
}

TEST(Array, ByteArraysNeverChange) {
    cArray<unsigned char[17], unsigned char> vin("vin", nullptr, window(0, 1));
    cArray<signed char[8], signed char> comp("timeCompensation", nullptr, window(0, 1));
    const char* text = "WVWZZZ1JZXW000001";
    // Exactly 17 characters fill the array, so the terminating zero is not copied and the value
    // must not be used as a C string.
    std::memcpy(vin.value(), text, 17);
    for (int i = 0; i < 8; ++i) comp.value()[i] = static_cast<signed char>(i - 4);
    // Both the equal and the differing flags are tried: reversing a one-byte element leaves it as
    // it was, so the image must be the same each time.
    for (bool device : {true, false}) {
        vin.setByteOrder(device, true);
        comp.setByteOrder(device, true);
        EXPECT_EQ(imageOf(vin), Bytes(text, text + 17)) << device;
        Bytes expected;
        for (int i = 0; i < 8; ++i) expected.push_back(static_cast<unsigned char>(i - 4));
        EXPECT_EQ(imageOf(comp), expected) << device;
    }
}

TEST(Array, RawCopiesIgnoreTheFlags) {
    ASSERT_TRUE(littleEndianHost);
    cArray<unsigned short[2], unsigned short> pair("pair", nullptr, window(0, 1));
    pair.setByteOrder(false, true);
    const Bytes in{1, 2, 3, 4};
    pair.loadRaw(in.data());
    // The raw bytes 01 02 land unchanged in memory, where the low byte comes first, giving 0x0201.
    // Storing to the image afterwards does apply the flags and yields 02 01.
    EXPECT_EQ(pair.value()[0], 0x0201);
    EXPECT_EQ(pair.value()[1], 0x0403);
    EXPECT_EQ(rawOf(pair), in);
    EXPECT_EQ(imageOf(pair), (Bytes{2, 1, 4, 3}));
}

TEST(Variable, AssignCopiesValueWindowsPresenceAndRequestsOnly) {
    cArray<unsigned short[2], unsigned short> source("source", nullptr, window(10, 20));
    cArray<unsigned short[2], unsigned short> target("target", nullptr, window(0, versionOpenEnd));
    source.setByteOrder(false, true);
    target.setByteOrder(true, true);
    // Version 5 makes the source absent before the copy. The target must take over that absence
    // without a setVersion of its own, and still receive the values.
    source.setVersion(5);
    source.value()[0] = 0xAAAA;
    source.value()[1] = 0xBBBB;
    source.setWriteRequest(3);
    source.setReadRequest(100);

    target.assign(source);
    EXPECT_EQ(target.value()[0], 0xAAAA);
    EXPECT_EQ(target.value()[1], 0xBBBB);
    EXPECT_FALSE(target.isPresent());
    EXPECT_EQ(target.getWriteRequest(), 3);
    EXPECT_EQ(target.getReadRequest(), 100);
    EXPECT_EQ(target.getName(), "target");
    EXPECT_TRUE(target.isDeviceLittleEndian());
    // The copied window decides the next presence.
    target.setVersion(15);
    EXPECT_TRUE(target.isPresent());
    // 21 would be inside the target's first, open-ended window, so being absent here proves that
    // 10..20 has replaced it.
    target.setVersion(21);
    EXPECT_FALSE(target.isPresent());

    // Requests of 0 clear the target's.
    cArray<unsigned short[2], unsigned short> idle("idle", nullptr, window(0, 1));
    target.assign(idle);
    EXPECT_EQ(target.getWriteRequest(), 0);
    EXPECT_EQ(target.getReadRequest(), 0);
}

TEST(Variable, AssignFromAnotherClassLeavesTheValue) {
    cVariable<unsigned short> target("t", nullptr, window(0, 1));
    cVariable<unsigned int> other("o", nullptr, window(0, 1));
    *target.value() = 0x1111;
    *other.value() = 0x22222222;
    other.setWriteRequest(4);
    // The value is copied only between nodes of the same value type. Here 4 bytes would not fit
    // into 2, so the value is skipped while the requests are still taken over.
    target.assign(other);
    EXPECT_EQ(*target.value(), 0x1111);
    EXPECT_EQ(target.getWriteRequest(), 4);
}
