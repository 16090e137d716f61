// The password wait: the controller demands a password, the dialog asks for
// keys and submits a password, right or wrong, or the owner stops the daemon.

#include <algorithm>
#include <tuple>

#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

const char kPassword[] = "Gx7!pq2Z";

// Protocol version and firmware.
class PasswordWait : public DaemonFixture, public ::testing::WithParamInterface<std::tuple<eMaVersion, unsigned>> {
protected:
    void connectLocked() {
        const auto [version, firmware] = GetParam();
        startController(version, firmware, fillDistinct);
        if (HasFatalFailure()) return;
        emu->lock(kPassword);
        startDaemon(version == eMaVersion::V1);
        ASSERT_TRUE(waitForMessage(dcIdentified, errPasswordRequired));
    }

    // Writes of one byte 1 to the key request node, each followed by a read of
    // the password node.
    int keyRequests() {
        const auto tx = transactions();
        int n = 0;
        for (std::size_t i = 0; i + 1 < tx.size(); ++i) {
            n += tx[i].isWrite() && tx[i].address == "5.11.0" && tx[i].data == Bytes{1} && tx[i + 1].isRead() &&
                 tx[i + 1].address == "5.9.0";
        }
        return n;
    }
};

std::string paramName(const ::testing::TestParamInfo<std::tuple<eMaVersion, unsigned>>& info) {
    return std::string(versionName(std::get<0>(info.param))) + "_" + std::to_string(std::get<1>(info.param));
}

}  // namespace

TEST_P(PasswordWait, TwoKeysThenTheRightPasswordStartANewPass) {
    connectLocked();
    EXPECT_FALSE(daemon->isReady());

    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(daemon->requestRandomPassword(), 0);
        ASSERT_TRUE(waitForMessage(dcRandomPasswordDone, 0, i));
        std::string key;
        EXPECT_EQ(daemon->getRandomPassword(key), 0);
        EXPECT_EQ(key.size(), 8u);
        EXPECT_EQ(key, emu->lastRandomKey());
        // Handed out once, then gone from the daemon.
        std::string again = "x";
        EXPECT_EQ(daemon->getRandomPassword(again), 0);
        EXPECT_EQ(again, "");
    }
    EXPECT_EQ(keyRequests(), 2);

    ASSERT_EQ(daemon->submitPassword(kPassword), 0);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
    EXPECT_FALSE(emu->isLocked());
    EXPECT_TRUE(daemon->isReady());

    // The password travelled once, as 8 bytes, followed by the check read.
    const auto tx = transactions();
    const auto sent = std::find_if(tx.begin(), tx.end(),
                                   [](const sTransaction& t) { return t.isWrite() && t.address == "5.9.0"; });
    ASSERT_NE(sent, tx.end());
    EXPECT_EQ(sent->data, Bytes(kPassword, kPassword + 8));
    ASSERT_NE(sent + 1, tx.end());
    EXPECT_EQ((sent + 1)->address, "5.3.0");

    const std::vector<Message> expected = {{dcIdentified, errPasswordRequired},
                                           {dcRandomPasswordDone, 0},
                                           {dcRandomPasswordDone, 0},
                                           {dcIdentified, 0},
                                           {dcIdentifying, 0},
                                           {dcIdentified, 0},
                                           {dcIdentified, 0}};
    const auto from = messagesFrom(dcIdentified, errPasswordRequired);
    ASSERT_GE(from.size(), expected.size());
    EXPECT_EQ(std::vector<Message>(from.begin(), from.begin() + static_cast<long>(expected.size())), expected);
}

TEST_P(PasswordWait, AWrongPasswordLeadsToANewDemand) {
    connectLocked();
    ASSERT_EQ(daemon->submitPassword("wrong"), 0);
    ASSERT_TRUE(waitForMessage(dcIdentified, errPasswordRequired, 2));
    EXPECT_TRUE(emu->isLocked());
    EXPECT_EQ(count(dcIdentifying), 2);
    EXPECT_EQ(count(dcInitialReadStarted), 0);
    // A short text is filled with zero bytes.
    const auto tx = transactions();
    const auto sent = std::find_if(tx.begin(), tx.end(),
                                   [](const sTransaction& t) { return t.isWrite() && t.address == "5.9.0"; });
    ASSERT_NE(sent, tx.end());
    EXPECT_EQ(sent->data, (Bytes{'w', 'r', 'o', 'n', 'g', 0, 0, 0}));

    // Still waiting: the right one gets through.
    ASSERT_EQ(daemon->submitPassword(kPassword), 0);
    ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
}

TEST_P(PasswordWait, AStopWhileWaitingEndsTheThreadAtOnce) {
    connectLocked();
    // Nothing else would end the wait: a bound far below the grace, with
    // room for a loaded machine's wake-up.
    const auto t0 = Clock::now();
    EXPECT_EQ(daemon->stop(3000, -1), errOk);
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_EQ(messages().back(), (Message{dcFinished, 0}));
    EXPECT_EQ(daemon->exitCode(), 0);
    EXPECT_FALSE(daemon->isReady());
}

TEST_P(PasswordWait, AKeyRequestTheControllerRefusesStartsANewPass) {
    connectLocked();
    // The key request's write is answered with a corrupt frame.
    emu->injectCorruptCrc();
    ASSERT_EQ(daemon->requestRandomPassword(), 0);
    ASSERT_TRUE(waitForMessage(dcRandomPasswordDone, errBadReply));
    ASSERT_TRUE(waitForMessage(dcIdentified, errPasswordRequired, 2));
    std::string key = "x";
    EXPECT_EQ(daemon->getRandomPassword(key), 0);
    EXPECT_EQ(key, "");
    EXPECT_EQ(count(dcIdentified, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, PasswordWait,
                         ::testing::Combine(::testing::Values(eMaVersion::V0, eMaVersion::V1),
                                            ::testing::Values(10600u, 1220000u)),
                         paramName);

TEST_F(DaemonFixture, APasswordSubmittedBeforeItIsDemandedIsDroppedByThePassStart) {
    startController(eMaVersion::V1, 1220000);
    emu->lock(kPassword);
    startDaemon(true, 9600, nullptr, false);
    ASSERT_EQ(daemon->submitPassword(kPassword), 0);
    resumeDaemon();
    ASSERT_TRUE(waitForMessage(dcIdentified, errPasswordRequired));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(emu->isLocked());
    EXPECT_EQ(count(dcIdentifying), 1);
    const auto tx = transactions();
    EXPECT_EQ(std::count_if(tx.begin(), tx.end(), [](const sTransaction& t) { return t.isWrite(); }), 0);
}
