/*
 * Checks the two building blocks under the frame code: the table-driven CRC and the byte buffer.
 * The CRC is compared with fixed values and with a separate bit-by-bit calculation, so a wrong
 * table entry or start value shows up in at least one of them. The buffer tests pin down when
 * storage is null, replaced or kept.
 */
#include <gtest/gtest.h>

#include "comm/Cm_checksum_crc16.h"
#include "comm/Cm_data_buf.h"
#include "comm_test_util.h"

namespace {

// With no bytes fed this returns the start value itself, 0xE4E4, because value() shows the running
// state without a closing step.
unsigned short crcOf(const Bytes& bytes) {
    cCrc16 crc(kFrameCrcInitial);
    crc.updateBlock(bytes.data(), static_cast<unsigned>(bytes.size()));
    return crc.value();
}

// The plain form: MSB-first CRC with polynomial 0x1021, no reflection,
// initial value v ^ 0x00FF and final XOR 0x00FF.
unsigned short plainCrc(unsigned short start, const Bytes& bytes) {
    // For the start value 0xE4E4 this gives 0xE41B; the same XOR on return restores 0xE4E4 when
    // there are no bytes.
    unsigned r = start ^ 0x00FF;
    for (auto b : bytes) {
        r ^= unsigned(b) << 8;
        // Bits shifted above bit 15 do no harm here, since only 0x8000 is tested, and they are
        // masked off after each byte.
        for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
        r &= 0xFFFF;
    }
    return static_cast<unsigned short>(r ^ 0x00FF);
}

}  // namespace

TEST(Crc16, TableEntries) {
    EXPECT_EQ(cCrc16::table[0], 0x0000);
    EXPECT_EQ(cCrc16::table[1], 0x1021);
    EXPECT_EQ(cCrc16::table[2], 0x2042);
    EXPECT_EQ(cCrc16::table[255], 0x1EF0);
}

// The rows beginning with 0x7E match real frames, whose check value also counts the opening flag:
// 0x7E alone gives 0x390C, the check value of an empty payload.
TEST(Crc16, ReferenceValuesFromTheFrameStartValue) {
    const struct {
        Bytes fed;
        unsigned short value;
    } cases[] = {
        {{}, 0xE4E4},
        {{0x7E}, 0x390C},
        {{0x61, 0x62, 0x63}, 0x3E51},
        {{0x7E, 0x61, 0x62, 0x63}, 0x808F},
        {{0x7E, 0x12, 0x00, 0x05, 0x03, 0x00}, 0x5E86},
        {{0x7E, 0x12, 0x02, 0x05, 0x03, 0x00}, 0xB3EE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crcOf(c.fed), c.value) << ::testing::PrintToString(c.fed);
        // byte by byte gives the same as the block
        cCrc16 crc(kFrameCrcInitial);
        for (auto b : c.fed) crc.update(b);
        EXPECT_EQ(crc.value(), c.value);
    }
}

TEST(Crc16, EqualsThePlainFormForAnyStartValue) {
    const Bytes data = {0x00, 0xFF, 0x7E, 0x7D, 0x11, 0x13, 0x80, 0x01};
    for (unsigned short start : {0x0000, 0xFFFF, 0xE4E4, 0x1234}) {
        cCrc16 crc(start);
        crc.updateBlock(data.data(), static_cast<unsigned>(data.size()));
        EXPECT_EQ(crc.value(), plainCrc(start, data)) << start;
    }
}

TEST(Crc16, NullOrEmptyBlockLeavesTheValue) {
    cCrc16 crc(0xABCD);
    crc.updateBlock(nullptr, 10);
    EXPECT_EQ(crc.value(), 0xABCD);
    const unsigned char b = 0x55;
    crc.updateBlock(&b, 0);
    EXPECT_EQ(crc.value(), 0xABCD);
}

TEST(DataBuf, ResizeDropsContentsAndZeroEmpties) {
    cDataBuf b(3);
    EXPECT_EQ(b.size(), 3u);
    ASSERT_NE(b.data(), nullptr);
    b.resize(0);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
    b.resize(3);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_NE(b.data(), nullptr);
    cDataBuf empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
}

TEST(DataBuf, Assign) {
    cDataBuf a = toBuf({1, 2, 3});
    cDataBuf b;
    b.assign(a);
    EXPECT_EQ(toBytes(b), (Bytes{1, 2, 3}));
    EXPECT_NE(b.data(), a.data());

    // Assigning a buffer to itself must keep its storage; freeing it first would lose the bytes
    // about to be copied.
    const std::uint8_t* before = b.data();
    b.assign(b);
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(toBytes(b), (Bytes{1, 2, 3}));

    cDataBuf empty;
    b.assign(empty);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
}
