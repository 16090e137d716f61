/*
 * Runs the memory-access protocol object, in both versions, over a scripted link that hands out
 * prepared replies and records each request. Nearly all tests follow one path: replies are queued
 * in the order the calls will consume them, a method is called, then its result code, its output
 * and the bytes in the link's sent list are compared. Replies have to be queued before the call,
 * because one method may send two requests and take two replies. The last test builds a real stack
 * down to the IO object instead, to follow who deletes whom.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "comm_test_util.h"

namespace {

// A protocol object of either version over a scripted link it owns.
struct Stack {
    // The cast gives both arms of the conditional one pointer type, which works because the V1
    // class derives from the V0 class.
    explicit Stack(bool v1) : ma(v1 ? static_cast<cVelmoraMibRsV0*>(new cVelmoraMibRsV1) : new cVelmoraMibRsV0),
                              link(new ScriptedLink) {
        // From here the protocol object owns the link and deletes it. The raw pointer stays behind
        // only for scripting and inspection, and is valid as long as ma lives.
        ma->setLower(link);
    }
    std::unique_ptr<cVelmoraMibRsV0> ma;
    ScriptedLink* link;
    // Gives the second byte of every request and read reply: 0 for V0, 2 for V1.
    std::uint8_t version() const { return dynamic_cast<cVelmoraMibRsV1*>(ma.get()) ? 2 : 0; }
};

// Three different levels, so a request or check that swaps two of them shows up.
const unsigned char kAddr[3] = {1, 2, 3};

}  // namespace

TEST(MemAccess, SoftwareVersionInBothByteOrders) {
    Stack v0(false), v1(true);
    EXPECT_TRUE(v0.ma->isDeviceLittleEndian());
    EXPECT_FALSE(v1.ma->isDeviceLittleEndian());
    // The same kind of value in opposite byte orders. V0 sends the low byte first: 7E 29 00 00 is
    // 0x297E, or 10622. V1 sends the high byte first: 00 12 9D A0 is 0x129DA0, or 1220000.
    v0.link->reply({0x13, 0x00, 0x05, 0x03, 0x00, 0x7E, 0x29, 0x00, 0x00});
    v1.link->reply({0x13, 0x02, 0x05, 0x03, 0x00, 0x00, 0x12, 0x9D, 0xA0});
    unsigned a = 0, b = 0;
    EXPECT_EQ(v0.ma->readSoftwareVersion(a), errOk);
    EXPECT_EQ(v1.ma->readSoftwareVersion(b), errOk);
    EXPECT_EQ(a, 10622u);
    EXPECT_EQ(b, 1220000u);
    EXPECT_EQ(v0.link->sent, (std::vector<Bytes>{{0x12, 0x00, 0x05, 0x03, 0x00}}));
    EXPECT_EQ(v1.link->sent, (std::vector<Bytes>{{0x12, 0x02, 0x05, 0x03, 0x00}}));

    // a failed read leaves the value alone
    v1.link->reply({0x66});
    unsigned kept = 77;
    EXPECT_EQ(v1.ma->readSoftwareVersion(kept), errPasswordRequired);
    EXPECT_EQ(kept, 77u);
}

TEST(MemAccess, PingReadsTheVersionAndDropsIt) {
    for (bool v1 : {false, true}) {
        Stack s(v1);
        const std::uint8_t ver = s.version();
        // The five header bytes echo the request's version and address, and four value bytes
        // follow. The three queued replies serve the three pings below in turn.
        s.link->reply({0x13, ver, 0x05, 0x03, 0x00, 1, 2, 3, 4});
        s.link->reply({0x66});
        s.link->reply({0x13, ver, 0x05, 0x03, 0x00, 1, 2, 3});  // one byte short
        EXPECT_EQ(s.ma->ping(), errOk);
        EXPECT_EQ(s.ma->ping(), errPasswordRequired);
        EXPECT_EQ(s.ma->ping(), errBadReply);
        EXPECT_EQ(s.link->sent, (std::vector<Bytes>(3, Bytes{0x12, ver, 0x05, 0x03, 0x00})));
    }
}

TEST(MemAccess, WriteRequestLayoutAndReplyJudgement) {
    const struct {
        Bytes reply;
        int result;
    } cases[] = {
        {{0x11}, errOk},
        {{0x11, 0x99, 0x98}, errOk},  // further bytes ignored
        {{0x66}, errPasswordRequired},
        {{0x67}, errBadReply},  // a refused write reads as a bad reply
        {{0x13, 0x00, 0x01, 0x02, 0x03}, errBadReply},
        {{0x10}, errBadReply},
        {{}, errBadReply},
    };
    // Only the first byte of a write reply decides. A refusal, a read reply, an unknown code and
    // an empty reply all give errBadReply, and only 0x66 keeps its own result.
    for (bool v1 : {false, true}) {
        for (const auto& c : cases) {
            Stack s(v1);
            s.link->reply(c.reply);
            // 0x7E and 0x00 must pass through unchanged: this layer neither escapes nor ends data
            // at a zero, since framing belongs to the link below.
            const unsigned char data[3] = {0xAA, 0x7E, 0x00};
            EXPECT_EQ(s.ma->writeMemory(kAddr, data, 3), c.result) << ::testing::PrintToString(c.reply);
            EXPECT_EQ(s.link->sent, (std::vector<Bytes>{{0x10, s.version(), 1, 2, 3, 0xAA, 0x7E, 0x00}}));
        }
    }
}

TEST(MemAccess, ReadReplyJudgement) {
    for (bool v1 : {false, true}) {
        const std::uint8_t ver = v1 ? 2 : 0;
        // A read reply has to echo version and address and carry at least the bytes asked for; a
        // surplus is ignored. In the wrong-version row, ver ^ 2 turns 0 into 2 and 2 into 0.
        // Unlike a write, a refused read is reported as errRefused.
        const struct {
            const char* what;
            Bytes reply;
            int result;
        } cases[] = {
            {"value", {0x13, ver, 1, 2, 3, 0xA0, 0xB0}, errOk},
            {"value and further bytes", {0x13, ver, 1, 2, 3, 0xA0, 0xB0, 0xC0}, errOk},
            {"one byte short", {0x13, ver, 1, 2, 3, 0xA0}, errBadReply},
            {"header only", {0x13, ver, 1, 2, 3}, errBadReply},
            {"wrong version byte", {0x13, static_cast<std::uint8_t>(ver ^ 2), 1, 2, 3, 0xA0, 0xB0}, errBadReply},
            {"wrong first level", {0x13, ver, 9, 2, 3, 0xA0, 0xB0}, errBadReply},
            {"wrong second level", {0x13, ver, 1, 9, 3, 0xA0, 0xB0}, errBadReply},
            {"wrong third level", {0x13, ver, 1, 2, 9, 0xA0, 0xB0}, errBadReply},
            {"locked", {0x66}, errPasswordRequired},
            {"refused", {0x67}, errRefused},
            {"write acknowledgement", {0x11}, errBadReply},
            {"unknown", {0x42, ver, 1, 2, 3, 0xA0, 0xB0}, errBadReply},
            {"empty", {}, errBadReply},
        };
        for (const auto& c : cases) {
            Stack s(v1);
            s.link->reply(c.reply);
            // The 0x55 fill reveals a failed read that touched the caller's buffer, even partly.
            unsigned char out[2] = {0x55, 0x55};
            EXPECT_EQ(s.ma->readMemory(kAddr, out, 2), c.result) << c.what << " v1=" << v1;
            const Bytes expected = c.result == errOk ? Bytes{0xA0, 0xB0} : Bytes{0x55, 0x55};
            EXPECT_EQ(Bytes(out, out + 2), expected) << c.what << ": out written only on success";
            EXPECT_EQ(s.link->sent, (std::vector<Bytes>{{0x12, ver, 1, 2, 3}})) << c.what;
        }
    }
}

TEST(MemAccess, LowerLayerFailuresBecomeBadRepliesExceptSystemFailures) {
    for (int failure : {errTimeout, errBadFrame, errNotOpen, errBadArgument, errSystem}) {
        const int expected = failure == errSystem ? errSystem : errBadReply;
        unsigned char out[4] = {};
        const unsigned char one = 1;

        // A request that never went out: the controller cannot have acted on it.
        Stack sending(true);
        sending.link->sendResult = failure;
        // This acknowledgement must stay in the queue. If the method tried to receive after the
        // failed send, the queue would be empty and the write would look successful.
        sending.link->reply({0x11});
        EXPECT_EQ(sending.ma->writeMemory(kAddr, &one, 1), expected) << failure;
        EXPECT_FALSE(sending.ma->lastRequestSent()) << failure;
        EXPECT_EQ(sending.link->replies.size(), 1u) << "nothing received after a failed send";
        EXPECT_EQ(sending.ma->readMemory(kAddr, out, 4), expected) << failure;

        // Its answer lost: the controller may have.
        Stack receiving(false);
        // Queues a failure for the receive step, so the request itself still goes out and
        // lastRequestSent() stays true.
        receiving.link->fail(failure);
        EXPECT_EQ(receiving.ma->readMemory(kAddr, out, 4), expected) << failure;
        receiving.link->fail(failure);
        EXPECT_EQ(receiving.ma->writeMemory(kAddr, &one, 1), expected) << failure;
        EXPECT_TRUE(receiving.ma->lastRequestSent()) << failure;
    }
}

// A call refused before its request goes out sends nothing, and reports
// nothing of the transfer before it: not that its request went out, nor a
// refusal (the device daemon settles a write by these).
TEST(MemAccess, BadArgumentsSendNothing) {
    Stack s(true);
    unsigned char out[1] = {};
    const struct {
        const char* what;
        std::function<int()> call;
    } calls[] = {
        {"read into nothing", [&] { return s.ma->readMemory(kAddr, nullptr, 1); }},
        {"read of no bytes", [&] { return s.ma->readMemory(kAddr, out, 0); }},
        {"write of nothing", [&] { return s.ma->writeMemory(kAddr, nullptr, 1); }},
        {"write of no bytes", [&] { return s.ma->writeMemory(kAddr, out, 0); }},
        {"no chunk to write", [&] { return s.ma->writeChunk(nullptr); }},
        {"no chunk to read", [&] { return s.ma->readChunk(nullptr); }},
    };
    for (const auto& c : calls) {
        // A write the controller refused goes before.
        s.link->reply({0x67});
        const unsigned char one = 1;
        // Sets both flags first, so that finding them false after the bad call proves that the
        // call reset them. The result is a plain errBadReply; only lastWriteRefused() tells a
        // refusal apart.
        ASSERT_EQ(s.ma->writeMemory(kAddr, &one, 1), errBadReply);
        ASSERT_TRUE(s.ma->lastWriteRefused() && s.ma->lastRequestSent());
        s.link->sent.clear();
        EXPECT_EQ(c.call(), errBadArgument) << c.what;
        EXPECT_FALSE(s.ma->lastRequestSent()) << c.what;
        EXPECT_FALSE(s.ma->lastWriteRefused()) << c.what;
        EXPECT_TRUE(s.link->sent.empty()) << c.what;
    }

    // With no lower layer set, every call has to end in errBadArgument rather than reach for a
    // missing link.
    cVelmoraMibRsV1 bare;
    unsigned v = 0;
    EXPECT_EQ(bare.readMemory(kAddr, out, 1), errBadArgument);
    EXPECT_EQ(bare.readSoftwareVersion(v), errBadArgument);
    EXPECT_EQ(bare.ping(), errBadArgument);
    EXPECT_EQ(bare.sendPassword("secret"), errBadArgument);
}

TEST(MemAccess, PasswordIsEightBytesFilledWithZeros) {
    const struct {
        std::string text;
        Bytes field;
    } cases[] = {
        {"abc", {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"12345678", {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {"1234567890", {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {std::string("a\0b", 3), {'a', 0, 'b', 0, 0, 0, 0, 0}},
    };
    // The field at 5.9.0 is eight bytes long: shorter text is padded with zeros, longer text is
    // cut, and an embedded zero counts as a character. A ping follows, hence the second reply.
    for (const auto& c : cases) {
        Stack s(false);
        s.link->reply({0x11});
        s.link->reply({0x13, 0x00, 0x05, 0x03, 0x00, 1, 2, 3, 4});
        EXPECT_EQ(s.ma->sendPassword(c.text), errOk);
        Bytes write = {0x10, 0x00, 5, 9, 0};
        write.insert(write.end(), c.field.begin(), c.field.end());
        ASSERT_EQ(s.link->sent.size(), 2u);
        EXPECT_EQ(s.link->sent[0], write) << c.text;
        EXPECT_EQ(s.link->sent[1], (Bytes{0x12, 0x00, 5, 3, 0})) << "the ping";
    }
}

TEST(MemAccess, PasswordResultIsThePingsOrTheWritesFailure) {
    Stack wrong(true);
    // The write is acknowledged even for a wrong password. Only the following ping shows whether
    // access was granted, so its result is the one returned.
    wrong.link->reply({0x11});
    wrong.link->reply({0x66});
    EXPECT_EQ(wrong.ma->sendPassword("wrong"), errPasswordRequired);

    Stack refused(true);
    refused.link->reply({0x67});
    EXPECT_EQ(refused.ma->sendPassword("x"), errBadReply);
    EXPECT_EQ(refused.link->sent.size(), 1u) << "no ping after a failed write";
}

TEST(MemAccess, RandomPassword) {
    Stack s(true);
    s.link->reply({0x11});
    s.link->reply({0x13, 0x02, 5, 9, 0, 'K', 0x00, 0xFF, '3', '4', '5', '6', '7'});
    std::string key = "old";
    EXPECT_EQ(s.ma->requestRandomPassword(key), errOk);
    // The literal is split because \xFF would otherwise swallow the digits after it, and the
    // length is given because the key contains a zero byte.
    EXPECT_EQ(key, std::string("K\0\xFF" "34567", 8));
    EXPECT_EQ(s.link->sent, (std::vector<Bytes>{{0x10, 0x02, 5, 11, 0, 1}, {0x12, 0x02, 5, 9, 0}}));

    // If the request at 5.11.0 fails, nothing is read from 5.9.0 and the old key is emptied, so a
    // caller can't go on using a stale one.
    for (const Bytes& writeReply : {Bytes{0x66}, Bytes{0x67}}) {
        Stack refused(false);
        refused.link->reply(writeReply);
        key = "old";
        EXPECT_NE(refused.ma->requestRandomPassword(key), errOk);
        EXPECT_EQ(key, "");
        EXPECT_EQ(refused.link->sent.size(), 1u);
    }
    Stack unread(false);
    unread.link->reply({0x11});
    unread.link->fail(errTimeout);
    key = "old";
    EXPECT_EQ(unread.ma->requestRandomPassword(key), errBadReply);
    EXPECT_EQ(key, "");
}

namespace {

// A global, because the object itself is gone by the time its deletion is checked.
bool gIoDeleted = false;

class TrackedIo : public ScriptedIo {
public:
    ~TrackedIo() override { gIoDeleted = true; }
};

}  // namespace

TEST(MemAccess, DeletingTheTopDeletesTheWholeStack) {
    gIoDeleted = false;
    {
        cVelmoraMibRsV1 ma;
        auto* hdlc = new cHdlc;
        hdlc->setLower(new TrackedIo);
        // Ownership runs downwards: the protocol object deletes the framing layer, which deletes
        // the IO object. Only the top one is on the stack here.
        ma.setLower(hdlc);
        EXPECT_EQ(ma.getLower(), hdlc);
    }
    EXPECT_TRUE(gIoDeleted);

    gIoDeleted = false;
    TrackedIo kept;
    {
        cHdlc hdlc;
        // The IO object is a local variable, so the layer above must not delete it. Clearing owns
        // before the scope ends prevents that.
        hdlc.owns = false;
        hdlc.setLower(&kept);
    }
    EXPECT_TRUE(gIoDeleted == false);
}
