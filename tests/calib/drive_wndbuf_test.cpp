// The sample ring of the calibrations.

#include <gtest/gtest.h>

#include <cstdint>

#include "calib/Misc_wndbuf.h"

namespace {

struct sRecord {
    std::int32_t n;
    float value;
};

constexpr int kCapacity = 300;

// A ring after `pushes` records numbered 1, 2, ...
class Ring : public ::testing::Test {
protected:
    void pushUpTo(int last) {
        for (int n = ring.count() + 1; n <= last; ++n) ring.push({n, n * 0.5f});
    }
    cWndBuf<sRecord> ring{kCapacity};
};

}  // namespace

TEST_F(Ring, StartsEmptyWithItsCapacity) {
    EXPECT_EQ(ring.size(), kCapacity);
    EXPECT_EQ(ring.count(), 0);
}

TEST_F(Ring, GetCountsBackFromTheNewest) {
    struct Case {
        int pushes;
        int index;
        int expected;   // the record's number
    };
    const Case cases[] = {
        {1, 0, 1},       // one push: get(0) is that record
        {5, 0, 5},   {5, 4, 1},
        {300, 0, 300}, {300, 299, 1},   // exactly full
        {301, 0, 301}, {301, 299, 2},   // the first is gone
        {601, 0, 601}, {601, 150, 451}, {601, 299, 302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pushes << " pushes, get(" << c.index << ")");
        cWndBuf<sRecord> r(kCapacity);
        for (int n = 1; n <= c.pushes; ++n) r.push({n, 0});
        EXPECT_EQ(r.count(), c.pushes);   // not capped at the capacity
        EXPECT_EQ(r.get(c.index)->n, c.expected);
    }
}

TEST_F(Ring, PushCopiesTheRecordAndReturnsTheRing) {
    sRecord rec{42, 2.25f};
    EXPECT_EQ(&ring.push(rec), &ring);
    rec.n = 43;   // the ring holds its own copy
    EXPECT_EQ(ring.get(0)->n, 42);
    EXPECT_EQ(ring.get(0)->value, 2.25f);
}

TEST_F(Ring, TheSlotAfterAFullRingIsTheFirst) {
    pushUpTo(kCapacity);
    const sRecord* first = ring.get(kCapacity - 1);
    const sRecord* newest = ring.get(0);
    EXPECT_EQ(first->n, 1);
    // The next push writes slot 0: the oldest record's place.
    pushUpTo(kCapacity + 1);
    EXPECT_EQ(ring.get(0), first);
    EXPECT_EQ(first->n, kCapacity + 1);   // the record held through get(299) is overwritten
    EXPECT_EQ(ring.get(1), newest);
}

TEST_F(Ring, AStepBackStaysOnTheSameSlots) {
    // The calibrations read the same records through their indexes as the
    // ring moves on: get(i) after one more push is get(i - 1) before it.
    pushUpTo(350);
    const sRecord* before = ring.get(10);
    pushUpTo(351);
    EXPECT_EQ(ring.get(11), before);
}

// A run let go on after a hold starts its samples afresh: nothing pushed
// before the clear is found again, not even past count().
TEST_F(Ring, ClearForgetsEveryRecordPushedBefore) {
    pushUpTo(350);
    ring.clear();
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.size(), kCapacity);
    ring.push({1000, 1.0f});
    EXPECT_EQ(ring.count(), 1);
    EXPECT_EQ(ring.get(0)->n, 1000);
#ifdef NDEBUG
    for (int i = 1; i < kCapacity; ++i) {
        EXPECT_EQ(ring.get(i)->n, 0) << i;
        EXPECT_EQ(ring.get(i)->value, 0.0f) << i;
    }
#endif
    for (int n = 1001; n < 1001 + kCapacity; ++n) ring.push({n, 0});
    EXPECT_EQ(ring.get(kCapacity - 1)->n, 1001);   // the ring wraps as a new one
}

TEST(RingOutsideItsRecords, StaysInsideTheRingOnZeroedRecords) {
    // Callers keep to pushed records (a debug build stops here); a release
    // build still lands on a slot of the ring, never outside it, and a slot
    // never written holds zeros.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cWndBuf<sRecord> ring(4);
    ring.push({1, 0});
#ifdef NDEBUG
    for (int i : {1, 3, 4, 9, -1, -7}) {
        const sRecord* r = ring.get(i);
        EXPECT_GE(r, ring.get(0) - 3) << i;
        EXPECT_LE(r, ring.get(0) + 3) << i;
    }
    EXPECT_EQ(ring.get(1)->n, 0);
    EXPECT_EQ(ring.get(1)->value, 0.0f);
#else
    EXPECT_DEATH(ring.get(1), "");
    EXPECT_DEATH(ring.get(-1), "");
#endif
}
