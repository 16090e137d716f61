/*
 * Tests the CRC used for firmware files against known values and against a slow bit-by-bit version
 * from the test file builder. Bytes are fed singly or as spans into one running value, which can
 * be read at any point and starts over on reset.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "firmware_file_builder.h"
#include "flasher/Fw_crc32.h"

using pyrelle::cCrc32;

namespace {

std::uint32_t crcOf(const std::vector<std::uint8_t>& bytes) {
    cCrc32 crc;
    crc.update(bytes);
    return crc.value();
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(Crc32, KnownValues) {
    // Empty input gives the starting value of all ones, as this CRC does not invert its result at
    // the end.
    const struct {
        std::string input;
        std::uint32_t value;
    } cases[] = {
        {"123456789", 0x340BC6D9u},   // the published check value of CRC-32/JAMCRC
        {"", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(crcOf(bytesOf(c.input)), c.value) << c.input;
    cCrc32 crc;
    EXPECT_EQ(crc.tableEntry(0), 0u);
    EXPECT_EQ(crc.tableEntry(1), 0x77073096u);
    EXPECT_EQ(crc.tableEntry(255), 0x2D02EF8Du);
}

TEST(Crc32, ByteWiseAndSpanUpdatesAgreeWithABitwiseCrcAndResetStartsOver) {
    std::vector<std::uint8_t> data(1000);
    // The cast keeps the low eight bits: for i = 7, 270 becomes 14. As 37 is odd, the pattern runs
    // through all 256 byte values.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    cCrc32 crc;
    for (const auto b : data) crc.update(b);
    EXPECT_EQ(crc.value(), jamCrcBitwise(data));
    // Without the reset the next updates would carry on from the first run. The split at 400 then
    // shows that the pieces join without a seam.
    crc.reset();
    crc.update(std::span(data).first(400));
    crc.update(std::span(data).subspan(400));
    EXPECT_EQ(crc.value(), jamCrcBitwise(data));
    // Every length and alignment around the eight-byte steps.
    for (std::size_t start = 0; start < 9; ++start) {
        for (std::size_t length = 0; length < 40; ++length) {
            const std::vector<std::uint8_t> part(data.begin() + start, data.begin() + start + length);
            cCrc32 c;
            c.update(std::span(data).subspan(start, length));
            EXPECT_EQ(c.value(), jamCrcBitwise(part)) << start << "+" << length;
        }
    }
    // The complement of the common CRC-32 of the same bytes.
    EXPECT_EQ(~crcOf(bytesOf("123456789")), 0xCBF43926u);
}
