/*
 * Checks how a container derives its size, presence, requests and image bytes from its children.
 * The tests build a small tree, mostly set a version that decides which nodes are present, then
 * change requests or values at one level and read the effect at another. Absent children add
 * nothing to sizes, lists and image walks, but they keep their own values and requests. A
 * container has a request of its own only when its children agree with the first one; the collect
 * methods then list the container alone, and otherwise go down to the children that have one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Ds_container.h"
#include "framework/Ds_root.h"
#include "framework/Ds_variable.h"
#include "synthetic_tree.h"
#include "tree_probe.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Compares nodes by dotted path, so a failed check prints names and not addresses.
std::vector<std::string> pathsOf(const cElementList& list) {
    std::vector<std::string> out;
    for (const cElement* e : list) out.push_back(e->getPath());
    return out;
}

// A byte leaf that counts how often it is compared with the image.
struct CountingLeaf : cVariable<unsigned char> {
    using cVariable<unsigned char>::cVariable;
    // Counts first and then leaves the answer to the real comparison, so the walk under test
    // behaves as with a plain leaf.
    bool differsFromImage(const unsigned char* src) const override {
        ++comparisons;
        return cVariable<unsigned char>::differsFromImage(src);
    }
    // Mutable because the counting happens inside a const method.
    mutable int comparisons = 0;
};

// Four byte leaves below one container, for the request rule.
struct Quad : cRoot {
    // Must come before the leaves, which take its address as their parent. Members are built in
    // declaration order, so this order also makes a the first child.
    cContainer branch{"branch", this};
    cVariable<unsigned char> a{"a", &branch, window(0, versionOpenEnd)};
    cVariable<unsigned char> b{"b", &branch, window(0, versionOpenEnd)};
    cVariable<unsigned char> c{"c", &branch, window(0, versionOpenEnd)};
    // Starts at version 10 and is therefore present at 20 but absent at 5, the two versions in the
    // request table.
    cVariable<unsigned char> d{"d", &branch, window(10, versionOpenEnd)};
    cVariable<unsigned char>* leaves[4] = {&a, &b, &c, &d};
};

}  // namespace

TEST(Container, PresenceAndSizesByVersion) {
    struct Case {
        const char* what;
        bool setVersion;
        unsigned version;
        unsigned size;
        unsigned containers;
        unsigned leaves;
        bool latePresent;
    };
    // At 150 the leaves take 2 + 4 + 12 + 1 + 8 + 1 + 8 = 36 bytes, and at 250 late adds 6 to give
    // 42. With no version set, alpha.oldCounter (4) and beta.legacy (1) count as well, which makes
    // 47.
    const Case cases[] = {
        {"no version yet: every node present", false, 0, 47, 5, 11, true},
        {"version 50", true, 50, 25, 4, 7, false},
        {"version 150", true, 150, 36, 4, 7, false},
        {"version 250", true, 250, 42, 5, 9, true},
    };
    for (const Case& c : cases) {
        SyntheticTree tree;
        if (c.setVersion) tree.setVersion(c.version);
        EXPECT_EQ(tree.getSize(), c.size) << c.what;
        const PresentCount n = countPresent(tree);
        // The root is not counted: the four containers at 150 are alpha, beta, gamma and
        // gamma.inner.
        EXPECT_EQ(n.containers, c.containers) << c.what;
        EXPECT_EQ(n.leaves, c.leaves) << c.what;
        EXPECT_EQ(tree.late.isPresent(), c.latePresent) << c.what;
        EXPECT_TRUE(tree.gamma.isPresent()) << c.what;
    }
}

TEST(Container, AWindowSwapKeepsOthersInPlace) {
    SyntheticTree tree;
    tree.setVersion(50);
    EXPECT_TRUE(tree.alpha.oldCounter.isPresent());
    EXPECT_FALSE(tree.alpha.newCounter.isPresent());
    EXPECT_EQ(tree.alpha.getSize(), 6u);
    tree.setVersion(150);
    EXPECT_FALSE(tree.alpha.oldCounter.isPresent());
    EXPECT_TRUE(tree.alpha.newCounter.isPresent());
    // speed 2, newCounter 4 and map 12. At version 50 it was speed 2 and oldCounter 4, hence 6.
    EXPECT_EQ(tree.alpha.getSize(), 18u);
    // Presence can come back.
    tree.setVersion(99);
    EXPECT_TRUE(tree.alpha.oldCounter.isPresent());
    EXPECT_FALSE(tree.alpha.map.isPresent());
}

TEST(Container, EmptyAndAllAbsentContainers) {
    cRoot root;
    cContainer empty("empty", &root);
    // A container is present only through its children, so one without children is absent.
    EXPECT_FALSE(empty.isPresent());
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_EQ(empty.getWriteRequest(), 0);
    EXPECT_EQ(empty.getReadRequest(), 0);
    cElementList list;
    empty.getChildren(list);
    empty.getLeaves(list);
    empty.collectWriteRequests(list);
    empty.collectReadRequests(list);
    EXPECT_TRUE(list.empty());

    SyntheticTree tree;
    tree.setVersion(150);
    EXPECT_FALSE(tree.late.isPresent());
    EXPECT_EQ(tree.late.getSize(), 0u);
    // Lists direct children only: gamma appears without gamma.inner, and late is left out because
    // it is absent.
    tree.getChildren(list);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"alpha", "beta", "gamma", "record"}));
}

TEST(Container, GetLeavesListsPresentLeavesInTreeOrder) {
    SyntheticTree tree;
    tree.setVersion(150);
    cElementList leaves;
    tree.getLeaves(leaves);
    EXPECT_EQ(pathsOf(leaves), (std::vector<std::string>{"alpha.speed", "alpha.newCounter", "alpha.map", "beta.mode",
                                                          "beta.counts", "gamma.inner.temp", "record"}));
}

TEST(Container, CommonRequestTable) {
    struct Case {
        const char* what;
        unsigned version;  // 5: d absent
        int requests[4];
        int expected;
        std::vector<std::string> collected;
    };
    // With {2, 2, 2, 3} d misses the 2 held by a, so the branch has request 0 and its leaves are
    // listed one by one. With {2, 0, 2, 2} b also drops out of the list, since 0 means no request.
    const std::vector<Case> cases = {
        {"all agree", 20, {2, 2, 2, 2}, 2, {"branch"}},
        {"last differs", 20, {2, 2, 2, 3}, 0, {"branch.a", "branch.b", "branch.c", "branch.d"}},
        {"first differs", 20, {1, 2, 2, 2}, 0, {"branch.a", "branch.b", "branch.c", "branch.d"}},
        {"one without request", 20, {2, 0, 2, 2}, 0, {"branch.a", "branch.c", "branch.d"}},
        {"none", 20, {0, 0, 0, 0}, 0, {}},
        {"an absent child does not vote", 5, {2, 2, 2, 9}, 2, {"branch"}},
    };
    for (const Case& c : cases) {
        Quad q;
        q.setVersion(c.version);
        // Set on each leaf directly, which works for an absent leaf too; that is how d gets its 9
        // at version 5.
        for (int i = 0; i < 4; ++i) {
            q.leaves[i]->setWriteRequest(c.requests[i]);
            q.leaves[i]->setReadRequest(c.requests[i]);
        }
        EXPECT_EQ(q.branch.getWriteRequest(), c.expected) << c.what;
        EXPECT_EQ(q.branch.getReadRequest(), c.expected) << c.what;
        // The root agrees only when its one branch does.
        EXPECT_EQ(q.getWriteRequest(), c.expected) << c.what;
        cElementList writes, reads;
        q.branch.collectWriteRequests(writes);
        q.branch.collectReadRequests(reads);
        EXPECT_EQ(pathsOf(writes), c.collected) << c.what;
        EXPECT_EQ(pathsOf(reads), c.collected) << c.what;
    }
}

TEST(Container, AnAbsentFirstChildIsTheReference) {
    SyntheticTree tree;
    tree.setVersion(150);  // beta.legacy absent, request 0
    tree.beta.mode.setWriteRequest(3);
    tree.beta.counts.setWriteRequest(3);
    // legacy is the first child and still the reference while absent. Its 0 does not match the 3
    // of the present children, so beta has no common request.
    EXPECT_EQ(tree.beta.getWriteRequest(), 0);
    cElementList list;
    tree.collectWriteRequests(list);
    // Failing to agree changes only how the requests are listed; none of them is lost.
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"beta.mode", "beta.counts"}));

    // With the absent first child carrying the same request, the branch agrees.
    tree.beta.legacy.setWriteRequest(3);
    EXPECT_EQ(tree.beta.getWriteRequest(), 3);
    list.clear();
    tree.collectWriteRequests(list);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"beta"}));
}

TEST(Container, RequestsReachPresentChildrenOnly) {
    SyntheticTree tree;
    tree.setVersion(150);
    // A mark set before the request for the whole tree: if it is still 7 afterwards, the absent
    // leaf was passed over.
    tree.alpha.oldCounter.setReadRequest(7);
    tree.setReadRequest(100);
    EXPECT_EQ(tree.alpha.speed.getReadRequest(), 100);
    EXPECT_EQ(tree.gamma.inner.temp.getReadRequest(), 100);
    EXPECT_EQ(tree.alpha.oldCounter.getReadRequest(), 7);
    EXPECT_EQ(tree.late.flag.getReadRequest(), 0);

    // alpha's absent second child does not vote; beta's absent first child
    // holds 0 and so is the reference that its present children miss.
    EXPECT_EQ(tree.alpha.getReadRequest(), 100);
    EXPECT_EQ(tree.beta.getReadRequest(), 0);
    cElementList list;
    tree.collectReadRequests(list);
    // Only beta is split into its leaves. record is a leaf directly under the root and is listed
    // as itself.
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"alpha", "beta.mode", "beta.counts", "gamma", "record"}));

    // Presence coming back does not change a request.
    tree.setVersion(50);
    EXPECT_EQ(tree.alpha.oldCounter.getReadRequest(), 7);
    tree.setReadRequest(0);
    EXPECT_EQ(tree.alpha.oldCounter.getReadRequest(), 0);
    // newCounter is absent at 50, so the clearing request above did not reach it.
    EXPECT_EQ(tree.alpha.newCounter.getReadRequest(), 100);
}

TEST(Container, WriteRequestsReachPresentChildrenOnly) {
    SyntheticTree tree;
    tree.setVersion(150);  // alpha.oldCounter, beta.legacy and late absent
    tree.late.flag.setWriteRequest(4);
    tree.alpha.setWriteRequest(1);
    tree.beta.setWriteRequest(1);
    EXPECT_EQ(tree.alpha.speed.getWriteRequest(), 1);
    EXPECT_EQ(tree.alpha.map.getWriteRequest(), 1);
    EXPECT_EQ(tree.alpha.oldCounter.getWriteRequest(), 0);
    EXPECT_EQ(tree.beta.legacy.getWriteRequest(), 0);
    EXPECT_EQ(tree.beta.counts.getWriteRequest(), 1);
    EXPECT_EQ(tree.alpha.getReadRequest(), 0);  // reads untouched
    cElementList list;
    tree.collectWriteRequests(list);
    // gamma and record were given no request and do not appear. beta is split because the absent
    // legacy still holds 0.
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"alpha", "beta.mode", "beta.counts"}));

    // A child that becomes present keeps the request it had.
    tree.setVersion(250);
    // This 4 was set on the leaf itself while it was absent. text was given nothing and stays at
    // 0.
    EXPECT_EQ(tree.late.flag.getWriteRequest(), 4);
    EXPECT_EQ(tree.late.text.getWriteRequest(), 0);
    tree.setVersion(50);
    EXPECT_EQ(tree.alpha.oldCounter.getWriteRequest(), 0);
    EXPECT_EQ(tree.alpha.getWriteRequest(), 0);  // the old counter disagrees now
    tree.setWriteRequest(0);
    list.clear();
    tree.collectWriteRequests(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(tree.alpha.map.getWriteRequest(), 1);  // absent at 50: kept
}

TEST(Container, WholeTreeRequestListsTheRootWhenAllAgree) {
    SyntheticTree tree;  // no version: every node present
    tree.setReadRequest(104);
    EXPECT_EQ(tree.getReadRequest(), 104);
    cElementList list;
    tree.collectReadRequests(list);
    // The list holds the root node itself, so a single entry stands for the whole tree.
    EXPECT_EQ(list, cElementList{&tree});

    SyntheticTree versioned;
    versioned.setVersion(250);
    versioned.setReadRequest(104);
    // At 250 beta.legacy is absent and keeps 0. As the first child it denies beta a common
    // request, and beta in turn denies it to the root.
    EXPECT_EQ(versioned.getReadRequest(), 0);
    list.clear();
    versioned.collectReadRequests(list);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"alpha", "beta.mode", "beta.counts", "gamma", "record", "late"}));
}

TEST(Container, ImageWalkSkipsAbsentChildren) {
    cRoot root;
    cContainer branch("branch", &root);
    cVariable<unsigned short> first("first", &branch, window(0, versionOpenEnd));
    // Ends at version 9 and sits between the other two, so at version 10 last must follow first
    // without a gap.
    cVariable<unsigned int> gone("gone", &branch, window(0, 9));
    cVariable<unsigned char> last("last", &branch, window(0, versionOpenEnd));
    root.setVersion(10);
    ASSERT_TRUE(hostIsLittleEndian());
    EXPECT_EQ(branch.getSize(), 3u);

    *first.value() = 0x0201;
    *gone.value() = 0xFFFFFFFF;
    *last.value() = 0x03;
    // The filler shows how far a write reaches: the five bytes behind the slice of three must stay
    // 0xEE.
    Bytes slice(8, 0xEE);
    branch.storeToImage(slice.data());
    // 0x0201 is stored low byte first as 01 02, and last takes offset 2, the place right behind
    // it.
    EXPECT_EQ(slice, (Bytes{0x01, 0x02, 0x03, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    Bytes raw(8, 0xEE);
    branch.storeRaw(raw.data());
    EXPECT_EQ(raw, slice);
    EXPECT_FALSE(branch.differsFromImage(slice.data()));

    // 0A 0B read low byte first give 0x0B0A. The fourth byte lies behind the slice and must not
    // reach any leaf.
    const Bytes incoming{0x0A, 0x0B, 0x0C, 0x0D};
    branch.loadFromImage(incoming.data());
    EXPECT_EQ(*first.value(), 0x0B0A);
    EXPECT_EQ(*last.value(), 0x0C);
    // The absent leaf neither takes bytes from the image nor loses the value it had.
    EXPECT_EQ(*gone.value(), 0xFFFFFFFFu);
    const Bytes rawIn{0x11, 0x22, 0x33};
    branch.loadRaw(rawIn.data());
    EXPECT_EQ(*first.value(), 0x2211);
    EXPECT_EQ(*last.value(), 0x33);
}

TEST(Container, DifferenceStopsAtTheFirstDifferingChild) {
    cRoot root;
    CountingLeaf x("x", &root, window(0, versionOpenEnd));
    CountingLeaf y("y", &root, window(0, versionOpenEnd));
    CountingLeaf z("z", &root, window(0, versionOpenEnd));
    *x.value() = 1;
    *y.value() = 2;
    *z.value() = 3;
    // y is the first to differ, 2 against 9. z would differ too, 3 against 9, so its count of 0
    // shows that the walk ended at y.
    const Bytes image{1, 9, 9};
    EXPECT_TRUE(root.differsFromImage(image.data()));
    EXPECT_EQ(x.comparisons, 1);
    EXPECT_EQ(y.comparisons, 1);
    EXPECT_EQ(z.comparisons, 0);
}

TEST(Container, ByteOrderReachesEveryLeaf) {
    SyntheticTree tree;
    tree.setVersion(150);
    tree.setByteOrder(false, true);
    cElementList all;
    SyntheticTree fresh;  // all present, so getLeaves lists every leaf
    fresh.getLeaves(all);
    // Both leaves are absent at 150. Unlike a request, the byte order must reach them, because a
    // later version can bring them back without setting it again.
    EXPECT_FALSE(tree.alpha.oldCounter.isDeviceLittleEndian());
    EXPECT_FALSE(tree.late.text.isDeviceLittleEndian());
    EXPECT_TRUE(tree.late.text.isHostLittleEndian());
    EXPECT_EQ(all.size(), 11u);
}
