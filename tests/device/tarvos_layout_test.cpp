/*
 * Checks the shape of the controller tree: how many nodes, leaves and bytes each firmware range
 * has, how nodes are named and typed, and where their version windows begin and end. A fresh tree
 * has its nodes present until setVersion hides those outside their window, so the tests of the
 * full tree never set a version, while the others set one before they count. The helpers walk the
 * tree through getChildren, which lists present nodes and, for a leaf, the leaf itself.
 */
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "tree_probe.h"

namespace {

// The counts leave out the root, and nodes is the sum of containers and leaves, as in 127 = 17 +
// 110.
struct Layout {
    unsigned nodes;
    unsigned containers;
    unsigned leaves;
    unsigned imageBytes;
    unsigned topLevel;
};

// Firmware ranges within which the layout stays the same, both ends inclusive.
struct Range {
    unsigned lowest;
    unsigned highest;
    Layout layout;
};

// The rows join without gap or overlap from 0 to the highest unsigned value, so a new window edge
// inside a range means splitting its row. Differences between rows show what came: at 1101346 the
// event container and its 13 leaves add 14 nodes and 3004 bytes, from 1651 to 4655.
const Range ranges[] = {
    {0, 10803, {127, 17, 110, 1143, 10}},
    {10804, 10899, {126, 17, 109, 1139, 10}},
    {10900, 10900, {128, 17, 111, 1143, 10}},
    {10901, 11000, {132, 18, 114, 1229, 11}},
    {11001, 1099999, {126, 18, 108, 841, 11}},
    {1100000, 1100034, {158, 20, 138, 1423, 13}},
    {1100035, 1100035, {160, 20, 140, 1455, 13}},
    {1100036, 1100042, {164, 20, 144, 1462, 13}},
    {1100043, 1100048, {166, 20, 146, 1559, 13}},
    {1100049, 1100099, {168, 20, 148, 1561, 13}},
    {1100100, 1100900, {169, 20, 149, 1563, 13}},
    {1100901, 1100999, {168, 20, 148, 1559, 13}},
    {1101000, 1101299, {172, 20, 152, 1563, 13}},
    {1101300, 1101331, {174, 20, 154, 1593, 13}},
    {1101332, 1101335, {177, 20, 157, 1594, 13}},
    {1101336, 1101336, {185, 20, 165, 1621, 13}},
    {1101337, 1101338, {190, 20, 170, 1639, 13}},
    {1101339, 1101340, {191, 20, 171, 1640, 13}},
    {1101341, 1101345, {198, 21, 177, 1651, 13}},
    {1101346, 1101400, {212, 22, 190, 4655, 13}},
    {1101401, 1209999, {223, 23, 200, 4675, 14}},
    {1210000, 1210008, {227, 23, 204, 4685, 14}},
    {1210009, 1220299, {228, 23, 205, 4686, 14}},
    {1220300, 0xFFFFFFFFu, {230, 23, 207, 4688, 14}},
};

// Measures the tree as it stands; the caller sets the version first, or leaves it unset to measure
// the full tree.
Layout layoutAt(cDevTarvos& tree) {
    const PresentCount n = countPresent(tree);
    cElementList top;
    tree.getChildren(top);
    return {n.nodes(), n.containers, n.leaves, tree.getSize(), static_cast<unsigned>(top.size())};
}

// Records each differing count on its own, so one run shows the whole difference for a version.
void expectLayout(const Layout& got, const Layout& want, unsigned version) {
    EXPECT_EQ(got.nodes, want.nodes) << "firmware " << version;
    EXPECT_EQ(got.containers, want.containers) << "firmware " << version;
    EXPECT_EQ(got.leaves, want.leaves) << "firmware " << version;
    EXPECT_EQ(got.imageBytes, want.imageBytes) << "firmware " << version;
    EXPECT_EQ(got.topLevel, want.topLevel) << "firmware " << version;
}

// Walks every node of a fresh tree, where all are present.
void collect(cElement* node, std::vector<cElement*>& all) {
    // Adds a parent ahead of its children and never the root it was called with.
    cElementList children;
    node->getChildren(children);
    // A leaf lists itself as its only child; without this return the walk would call itself on
    // that leaf without end.
    if (children.size() == 1 && children.front() == node) return;
    for (cElement* c : children) {
        all.push_back(c);
        collect(c, all);
    }
}

bool isLeaf(cElement* node) {
    cElementList children;
    node->getChildren(children);
    // The size alone is not enough: config.lambdaSensor is a container that also has one child,
    // but that child is another node.
    return children.size() == 1 && children.front() == node;
}

}  // namespace

// The full tree holds 241 nodes, more than the 230 of the largest firmware range, because some
// nodes never occur together in one firmware.
TEST(TarvosLayout, NewTreeHasEveryNodePresent) {
    auto tree = std::make_unique<cDevTarvos>();
    const Layout got = layoutAt(*tree);
    EXPECT_EQ(got.nodes, 241u);
    EXPECT_EQ(got.containers, 23u);
    EXPECT_EQ(got.leaves, 218u);
    EXPECT_EQ(got.topLevel, 14u);
    // Nodes whose windows exclude each other are both present before a version is set.
    EXPECT_TRUE(tree->calib.coeffs.isPresent());
    EXPECT_TRUE(tree->calib.userMap.isPresent());
}

TEST(TarvosLayout, CountsAndImageSizePerFirmwareRange) {
    auto tree = std::make_unique<cDevTarvos>();
    for (const Range& r : ranges) {
        // Tries both ends and the middle of the range. The middle is found from the difference, as
        // adding the ends of the last range would overflow unsigned. For a range of one version,
        // such as 10900, the three are the same.
        for (unsigned v : {r.lowest, r.lowest + (r.highest - r.lowest) / 2, r.highest}) {
            tree->setVersion(v);
            expectLayout(layoutAt(*tree), r.layout, v);
            // The map lays out exactly the bytes of the present leaves.
            cTreeMap map(tree.get());
            // The size is checked by a second route: the tree adds up its nodes above, while the
            // map lays them out here.
            ASSERT_EQ(map.build(), errOk) << v;
            EXPECT_EQ(map.getImageSize(), r.layout.imageBytes) << v;
        }
    }
}

// Windows belong to leaves alone. A container such as passport can still be absent, as it is at
// 500000, without a window of its own.
TEST(TarvosLayout, EveryLeafHasOneWindowAndEveryContainerNone) {
    auto tree = std::make_unique<cDevTarvos>();
    std::vector<cElement*> all;
    collect(tree.get(), all);
    ASSERT_EQ(all.size(), 241u);
    unsigned leaves = 0;
    for (cElement* e : all) {
        if (isLeaf(e)) {
            ++leaves;
            EXPECT_EQ(e->getVersions().windows().size(), 1u) << e->getPath();
        } else {
            EXPECT_TRUE(e->getVersions().windows().empty()) << e->getPath();
        }
    }
    EXPECT_EQ(leaves, 218u);
}

// Names may repeat but paths may not, and looking a path up must lead back to the very node it
// came from.
TEST(TarvosLayout, PathsAreUniqueAndFoundByLookup) {
    auto tree = std::make_unique<cDevTarvos>();
    std::vector<cElement*> all;
    collect(tree.get(), all);
    std::set<std::string> paths;
    std::map<std::string, int> names;
    for (cElement* e : all) {
        EXPECT_TRUE(paths.insert(e->getPath()).second) << e->getPath();
        EXPECT_EQ(findPresentNode(*tree, e->getPath()), e) << e->getPath();
        ++names[e->getName()];
    }
    EXPECT_EQ(paths.size(), 241u);
    // A name that no node has would be entered by this access with a count of 0 and fail the
    // comparison.
    EXPECT_EQ(names["type"], 5);
    EXPECT_EQ(names["dummy"], 4);
    EXPECT_EQ(names["events"], 2);
    EXPECT_EQ(names["gasInjTime"], 3);
    EXPECT_EQ(tree->controller.softwareVer.getPath(), "controller.softwareVer");
    EXPECT_EQ(tree->drivePetrol.getPath(), "drivePetrol");
    EXPECT_EQ(tree->diagn2.events.events1.getPath(), "diagn2.events.events1");
    EXPECT_EQ(tree->display.Fstatus1.getPath(), "display.Fstatus1");
    EXPECT_EQ(tree->display.autocalibStep.getPath(), "display.autocalibStep");
}

// Sorts the leaves by value type. The five scalar counts add up to 176, and with the 42 arrays to
// the 218 leaves.
TEST(TarvosLayout, LeafClasses) {
    auto tree = std::make_unique<cDevTarvos>();
    std::vector<cElement*> all;
    collect(tree.get(), all);
    unsigned arrays = 0, scalars = 0;
    unsigned u8 = 0, s8 = 0, u16 = 0, s16 = 0, u32 = 0;
    for (cElement* e : all) {
        if (!isLeaf(e)) continue;
        if (dynamic_cast<cVariable<unsigned char>*>(e)) {
            ++u8;
        } else if (dynamic_cast<cVariable<signed char>*>(e)) {
            ++s8;
        } else if (dynamic_cast<cVariable<unsigned short>*>(e)) {
            ++u16;
        } else if (dynamic_cast<cVariable<short>*>(e)) {
            ++s16;
        } else if (dynamic_cast<cVariable<unsigned int>*>(e)) {
            ++u32;
        } else {
            // Whatever matches none of the five scalar types counts as an array, so a leaf of a
            // new scalar type would land here until it gets a branch of its own.
            ++arrays;
            continue;
        }
        ++scalars;
    }
    EXPECT_EQ(u8, 89u);
    EXPECT_EQ(u16, 48u);
    EXPECT_EQ(u32, 24u);
    EXPECT_EQ(s8, 14u);
    EXPECT_EQ(s16, 1u);
    EXPECT_EQ(scalars, 176u);
    EXPECT_EQ(arrays, 42u);

    using Bank = cArray<unsigned char[100][3], unsigned char>;
    using Drive = cArray<unsigned short[75], unsigned short>;
    using Text8 = cArray<unsigned char[8], unsigned char>;
    using Text20 = cArray<unsigned char[20], unsigned char>;
    unsigned banks = 0, drives = 0, text8 = 0, text20 = 0;
    for (cElement* e : all) {
        // Each comparison adds 1 or 0. Containers pass through this loop too, but the casts give
        // null for them.
        banks += dynamic_cast<Bank*>(e) != nullptr;
        drives += dynamic_cast<Drive*>(e) != nullptr;
        text8 += dynamic_cast<Text8*>(e) != nullptr;
        text20 += dynamic_cast<Text20*>(e) != nullptr;
    }
    EXPECT_EQ(banks, 10u);
    EXPECT_EQ(drives, 3u);
    EXPECT_EQ(text8, 3u);
    EXPECT_EQ(text20, 3u);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments. 14 * 11 elements of two bytes make 308.
    EXPECT_EQ((cArray<unsigned short[14][11], unsigned short>::valueSize), 308u);
}

TEST(TarvosLayout, PresentLeavesPerBranch) {
    struct Case {
        const char* branch;
        unsigned version;
        unsigned leaves;
    };
    // Neighbouring rows follow a branch through its changes: calib.changeOver goes from 13 leaves
    // at 11000 to 12 at 11001, then up to 14 at 1100000.
    const Case cases[] = {
        {"config.engine", 10850, 5},
        {"config.engine", 10900, 7},
        {"calib.changeOver", 11000, 13},
        {"calib.changeOver", 11001, 12},
        {"calib.changeOver", 1100000, 14},
        {"calib.changeOver", 1100043, 15},
        {"calib.changeOver", 1100100, 16},
        {"calib.advanced", 1101341, 6},
        {"calib.advanced", 1210000, 8},
        {"display", 11000, 17},
        {"display", 1100000, 18},
        {"display", 1101336, 21},
        {"display", 1101337, 22},
        {"display", 1220300, 24},
        {"diagn2", 10901, 3},
        {"diagn2.events", 1101346, 13},
        {"controller", 1101331, 19},
        {"controller", 1101332, 21},
        {"controller", 1101336, 24},
        {"controller", 1101339, 25},
        {"simul", 11000, 7},
        {"simul", 11001, 6},
        {"simul", 1100036, 10},
        {"simul", 1100049, 12},
        {"algorithm", 1101336, 9},
        {"algorithm", 1101337, 13},
        {"raw", 1101401, 10},
    };
    auto tree = std::make_unique<cDevTarvos>();
    for (const Case& c : cases) {
        tree->setVersion(c.version);
        cElement* branch = findPresentNode(*tree, c.branch);
        // An absent branch would give a null pointer, which the next calls cannot use, so the test
        // ends here.
        ASSERT_NE(branch, nullptr) << c.branch << " at " << c.version;
        cElementList leaves;
        branch->getLeaves(leaves);
        EXPECT_EQ(leaves.size(), c.leaves) << c.branch << " at " << c.version;
    }
}

// Sets the last version of one window and then the first of the next: pipeLen is still there at
// 1101400 and gone at 1101401, where sensorEmulation begins.
TEST(TarvosLayout, WindowEndsAreInclusive) {
    auto tree = std::make_unique<cDevTarvos>();
    tree->setVersion(1101400);
    EXPECT_TRUE(tree->config.engine.pipeLen.isPresent());
    EXPECT_FALSE(tree->config.engine.sensorEmulation.isPresent());
    tree->setVersion(1101401);
    EXPECT_FALSE(tree->config.engine.pipeLen.isPresent());
    EXPECT_TRUE(tree->config.engine.sensorEmulation.isPresent());
    // The same handover in the display branch: no version has both statusOld and status1.
    tree->setVersion(1101335);
    EXPECT_TRUE(tree->display.statusOld.isPresent());
    EXPECT_FALSE(tree->display.status1.isPresent());
    tree->setVersion(1101336);
    EXPECT_FALSE(tree->display.statusOld.isPresent());
    EXPECT_TRUE(tree->display.status1.isPresent());

    // Between the numberings neither error list exists; none of the new branches either.
    tree->setVersion(500000);
    EXPECT_FALSE(tree->diagn.obsEvents.isPresent());
    EXPECT_FALSE(tree->diagn.events.isPresent());
    EXPECT_FALSE(tree->calib.coeffs.isPresent());
    EXPECT_FALSE(tree->calib.userMap.isPresent());
    EXPECT_FALSE(tree->passport.isPresent());
    EXPECT_FALSE(tree->algorithm.isPresent());
    EXPECT_FALSE(tree->raw.isPresent());
    // The window of diagn2's leaves opens at 10901, so the branch exists at 500000 but not yet at
    // 10900 below.
    EXPECT_TRUE(tree->diagn2.isPresent());
    tree->setVersion(10900);
    EXPECT_FALSE(tree->diagn2.isPresent());
    EXPECT_FALSE(tree->config.engine.dummy.isPresent());
    EXPECT_TRUE(tree->config.engine.pdMax.isPresent());
}
