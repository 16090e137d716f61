/*
 * Checks how S-record text becomes a 64 KB image with a mask that tells file bytes from gaps, and
 * how the text lines are wiped. Text goes through splitFirmwareLines and then parseSRecordImage,
 * whose result code the parse helper returns.
 */
#include <gtest/gtest.h>

#include "flasher/Mt_worker_messages.h"
#include "flasher/workers/Wk_srecord_image.h"
#include "srecord_text_builder.h"

using namespace pyrelle;

namespace {

int parse(const std::string& text, sFirmwareImage& image) {
    return parseSRecordImage(splitFirmwareLines(text), image);
}

}  // namespace

TEST(SRecordImage, TheGeneratorAndTheParserAgreeOnTheWorkedRecord) {
    // The count 0x13 is 2 address bytes, 16 data bytes and the checksum. Count, address and data
    // add up to 0x14B; the low byte 0x4B inverted gives 0xB4.
    const std::string line = "S113C000000102030405060708090A0B0C0D0E0FB4";
    EXPECT_EQ(sRecordLine(1, 0xC000, countingBytes(16)), line);
    auto image = std::make_unique<sFirmwareImage>();
    ASSERT_EQ(parse(line, *image), wrOk);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(image->image[0xC000 + i], i);
        EXPECT_EQ(image->mask[0xC000 + i], sFirmwareImage::mFile);
    }
    EXPECT_EQ(image->image[0xC010], 0xFF);
    EXPECT_EQ(image->mask[0xC010], sFirmwareImage::mNone);
}

TEST(SRecordImage, SkipsHeadersAndBlanksStopsAtTheEndAndLetsLaterRecordsWin) {
    // Mixes LF, CR and CRLF endings. The broken last line does no harm because parsing stops at
    // the S9 record.
    const std::string text = sRecordLine(0, 0, {'H'}) + "\n\n" + "S5030001FB\r" + sRecordLine(1, 0xC000, {1, 2, 3}) +
                             "\r\n" + sRecordLine(3, 0xC001, {9}) + "\n" + sRecordLine(9, 0, {}) + "\n" +
                             "S1 this line is broken\n";
    auto image = std::make_unique<sFirmwareImage>();
    ASSERT_EQ(parse(text, *image), wrOk);
    EXPECT_EQ(image->image[0xC000], 1);
    EXPECT_EQ(image->image[0xC001], 9);
    EXPECT_EQ(image->image[0xC002], 3);
}

TEST(SRecordImage, ANulEndsTheText) {
    // The NUL is added as a string of length one, since a literal would be cut off at it.
    const std::string text = sRecordLine(1, 0xC000, {1}) + "\n" + std::string(1, '\0') + "garbage\n";
    auto image = std::make_unique<sFirmwareImage>();
    EXPECT_EQ(parse(text, *image), wrOk);
}

TEST(SRecordImage, ARecordMayEndExactlyAtTheTopButNotBeyond) {
    auto image = std::make_unique<sFirmwareImage>();
    EXPECT_EQ(parse(sRecordLine(1, 0xFFF0, countingBytes(16)), *image), wrOk);
    EXPECT_EQ(parse(sRecordLine(1, 0xFFF1, countingBytes(16)), *image), wrInvalidFile);
}

TEST(SRecordImage, WipingOverwritesEveryCharacter) {
    std::vector<std::string> lines = splitFirmwareLines("S1ab\r\nxyz");
    wipeLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"aaaa", "aaa"}));
}
