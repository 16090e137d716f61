/*
 * Exercises a petrol ECU record that one thread fills while others read it. Values and their
 * validity flags are stored independently, and a lock owned by the calling thread ties several
 * stores together. The cases expect lock() to return errOk, and unlock() to return nonzero for the
 * owner and zero for a thread that does not hold the lock.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"

TEST(PetEcu, AFreshRecordHasNoValidValues) {
    cPetEcu ecu;
    EXPECT_FALSE(ecu.hasShortTrim());
    EXPECT_FALSE(ecu.hasLongTrim());
    EXPECT_FALSE(ecu.hasMpow());
    EXPECT_FALSE(ecu.hasObdMap());
    EXPECT_FALSE(ecu.hasLambda());
    EXPECT_FALSE(ecu.isConnected());
    EXPECT_EQ(ecu.getShortTrim(), 0.0f);
    EXPECT_EQ(ecu.getLongTrim(), 0.0f);
    EXPECT_EQ(ecu.getMpow(), 0.0f);
    EXPECT_EQ(ecu.getObdMap(), 0.0f);
    EXPECT_EQ(ecu.getLambda(), 0.0f);
}

TEST(PetEcu, SettersStoreValuesUnchangedAndFlagsOneByOne) {
    cPetEcu ecu;
    // EXPECT_EQ compares floats exactly, so a setter that rounded or scaled 1e-7f would fail.
    // -0.0f equals 0.0f, so its sign is not checked.
    for (float value : {-3.5f, 0.0f, 12.625f, -0.0f, 1e-7f}) {
        ecu.setShortTrim(value);
        ecu.setLongTrim(-value);
        EXPECT_EQ(ecu.getShortTrim(), value);
        EXPECT_EQ(ecu.getLongTrim(), -value);
    }
    ecu.setHasShortTrim(true);
    EXPECT_TRUE(ecu.hasShortTrim());
    EXPECT_FALSE(ecu.hasLongTrim());
    EXPECT_FALSE(ecu.isConnected());
    ecu.setHasLongTrim(true);
    ecu.setConnected(true);
    EXPECT_TRUE(ecu.hasLongTrim());
    EXPECT_TRUE(ecu.isConnected());
    // The values nothing fills stay missing.
    EXPECT_FALSE(ecu.hasMpow());
    EXPECT_FALSE(ecu.hasObdMap());
    EXPECT_FALSE(ecu.hasLambda());
    ecu.setHasShortTrim(false);
    EXPECT_FALSE(ecu.hasShortTrim());
}

TEST(PetEcu, LockIsHeldUntilUnlockedAndOnlyTheOwnerUnlocks) {
    cPetEcu ecu;
    ASSERT_EQ(ecu.lock(), errOk);
    std::atomic<bool> acquired{false};
    // Starts at -1, so the zero read after the join proves that the refused unlock really ran.
    int strangerUnlock = -1;
    std::thread other([&] {
        strangerUnlock = ecu.unlock();
        EXPECT_EQ(ecu.lock(), errOk);
        acquired = true;
        EXPECT_NE(ecu.unlock(), 0);
    });
    // Gives the other thread time to block in lock(). If it is slow to start, the next check still
    // passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    EXPECT_NE(ecu.unlock(), 0);
    other.join();
    EXPECT_EQ(strangerUnlock, 0);
    EXPECT_TRUE(acquired);
}

TEST(PetEcu, ALockLeftByAnEndedThreadIsHandedOn) {
    cPetEcu ecu;
    std::thread([&] { EXPECT_EQ(ecu.lock(), errOk); }).join();
    EXPECT_EQ(ecu.lock(), errOk);
    EXPECT_NE(ecu.unlock(), 0);
}

TEST(PetEcu, AReaderUnderTheLockSeesWholeGroupsOfStores) {
    cPetEcu ecu;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        ecu.lock();
        ecu.setHasShortTrim(true);
        ecu.setHasLongTrim(true);
        ecu.setConnected(true);
        ecu.unlock();
        for (int i = 1; i <= 2000; ++i) {
            ecu.lock();
            ecu.setShortTrim(static_cast<float>(i));
            // The pair is kept opposite: a reader between the two stores would see 8 and -7.
            ecu.setLongTrim(static_cast<float>(-i));
            ecu.unlock();
        }
        done = true;
    });
    while (!done) {
        (void)ecu.isConnected();   // single-flag tests read without the lock
        ASSERT_EQ(ecu.lock(), errOk);
        const float shortTrim = ecu.getShortTrim();
        const float longTrim = ecu.getLongTrim();
        // Released before the assertion, which leaves the test when it fails.
        ecu.unlock();
        ASSERT_EQ(shortTrim, -longTrim);
    }
    writer.join();
    EXPECT_EQ(ecu.getShortTrim(), 2000.0f);
    EXPECT_TRUE(ecu.isConnected());
}
