// The replay's reading of capture files and its storing into the tree.

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/core/App_sim_vis_daemon_reader.h"
#include "app/core/App_sim_vis_daemon_values.h"
#include "capture_file_builder.h"
#include "device/Dev_tarvos.h"

namespace {

// A sample with a distinct value in every column the replay uses.
sCaptureSample distinctSample() {
    sCaptureSample s;
    s.timeMs = 1500;
    s.phase = 4;
    s.currFuel = 2;
    s.status1 = 0x81;
    s.status2 = 0x42;
    s.rpm = 2450;
    s.tps = 102;            // 2 V
    s.petInjTime = 2300;    // written as 2.3
    s.gasInjTime = 3125;
    s.gasPress = 60;        // sensor type 3 writes 1.2 bar
    s.sensorType = 3;
    s.lambda = 0.5f;
    s.railTemp = -5;
    s.reducerTemp = 57;
    s.accuVoltage = 138;
    s.ecuTemp = 31;
    s.shortTrim = 1.5f;
    s.longTrim = -2.25f;
    s.k = 7;
    s.rawGas = 99;
    return s;
}

struct Read {
    bool header = false;
    std::vector<sReplaySample> samples;
    std::vector<int> counts;
    bool singleStatus = false;
};

Read readAll(const std::string& text) {
    std::istringstream in(text);
    cCaptureFileReader reader(in);
    Read r;
    r.header = reader.readHeader();
    if (!r.header) return r;
    while (reader.readRecord()) {
        r.samples.push_back(reader.sample());
        r.counts.push_back(reader.numbersRead());
    }
    r.singleStatus = reader.singleStatusColumn();
    return r;
}

void expectSampleOf(const sReplaySample& got, const sCaptureSample& s) {
    EXPECT_FLOAT_EQ(got.time, static_cast<float>(s.timeMs));
    EXPECT_FLOAT_EQ(got.currFuel, static_cast<float>(s.currFuel));
    EXPECT_FLOAT_EQ(got.rpm, static_cast<float>(s.rpm));
    EXPECT_NEAR(got.tps, s.tps / 51.0, 1e-5);
    EXPECT_NEAR(got.petInjTime, s.petInjTime / 1000.0, 1e-6);
    EXPECT_NEAR(got.gasInjTime, s.gasInjTime / 1000.0, 1e-6);
    EXPECT_FLOAT_EQ(got.lambda, s.lambda);
    EXPECT_FLOAT_EQ(got.railTemp, static_cast<float>(s.railTemp));
    EXPECT_FLOAT_EQ(got.reducerTemp, static_cast<float>(s.reducerTemp));
    EXPECT_FLOAT_EQ(got.accuVoltage, static_cast<float>(s.accuVoltage));
    EXPECT_FLOAT_EQ(got.ecuTemp, static_cast<float>(s.ecuTemp));
    EXPECT_FLOAT_EQ(got.shortTrim, s.shortTrim);
    EXPECT_FLOAT_EQ(got.longTrim, s.longTrim);
}

}  // namespace

// However long the workshop texts and the comment make the header, the
// reader finds the column line and takes the columns by their names.
TEST(CaptureReader, FindsTheColumnLineBehindHeadersOfAnyLength) {
    struct Case {
        const char* what;
        sCaptureHeader header;
        const char* lineEnd;
        bool emptyNamesForK;
    };
    sCaptureHeader plain;
    sCaptureHeader memos;
    memos.company = "Halvern Garage\nBay 4\n";          // three lines
    memos.mechanic = "Ola";
    memos.contact = "ola@example.test";
    memos.comment = "first run\r\nsecond line\r\nTimeStr is a word";   // three lines
    sCaptureHeader bigImage;
    bigImage.image.assign(100000, 0x5A);                // a line longer than the reader keeps
    const Case cases[] = {
        {"nine header lines, CR LF", plain, "\r\n", false},
        {"nine header lines, LF", plain, "\n", false},
        {"memos add lines", memos, "\r\n", false},
        {"long image line", bigImage, "\r\n", false},
        {"two empty names for K", memos, "\n", true},
    };
    const sCaptureSample s = distinctSample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureFileBuilder b;
        b.lineEnd(c.lineEnd).emptyNamesForK(c.emptyNamesForK).header(c.header).record(s);
        const Read r = readAll(b.text());
        ASSERT_TRUE(r.header);
        ASSERT_EQ(r.samples.size(), 1u);
        EXPECT_FALSE(r.singleStatus);
        EXPECT_EQ(r.counts[0], c.emptyNamesForK ? 28 : 27);
        expectSampleOf(r.samples[0], s);
        EXPECT_FLOAT_EQ(r.samples[0].status1, 0x81);
        EXPECT_NEAR(r.samples[0].gasPress, 1.2, 1e-6);
    }
}

TEST(CaptureReader, HeaderWithoutColumnLineIsNoReplay) {
    const sCaptureSample s = distinctSample();
    CaptureFileBuilder nineLines;
    nineLines.headerWithoutColumns().record(s).record(s);   // the records' first word is no column name
    CaptureFileBuilder cutInHeader;
    cutInHeader.raw("; image\r\n; Company: x");
    CaptureFileBuilder columnNamesElsewhere;
    columnNamesElsewhere.headerWithoutColumns().raw("; TimeStr\tTime\r\n Time\tTimeStr\r\n");
    const std::pair<const char*, std::string> cases[] = {
        {"no column line", nineLines.text()},
        {"ends inside the header", cutInHeader.text()},
        {"empty file", ""},
        {"column names not first", columnNamesElsewhere.text()},
        {"binary", std::string("\0\xff\x01TimeStr\0\n\n\xfe", 14)},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(readAll(text).header);
    }
}

TEST(CaptureReader, StopRequestEndsTheHeaderSkip) {
    CaptureFileBuilder b;
    b.header().record(distinctSample());
    std::istringstream in(b.text());
    cCaptureFileReader reader(in);
    int asked = 0;
    EXPECT_FALSE(reader.readHeader([&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
}

// Firmware below 1101336 writes one status column under the two status
// names; every later column then stands one place left of its name.
TEST(CaptureReader, OldFirmwareRecordsWithOneStatusColumn) {
    sCaptureSample s = distinctSample();
    s.statusOld = 0x1234;
    s.sensorType = 0;
    s.gasPress = 150;
    CaptureFileBuilder b(1100500);
    b.header().record(s).record(s);
    const Read r = readAll(b.text());
    ASSERT_EQ(r.samples.size(), 2u);
    EXPECT_TRUE(r.singleStatus);
    EXPECT_EQ(r.counts[0], 26);
    for (const auto& got : r.samples) {
        expectSampleOf(got, s);
        EXPECT_FLOAT_EQ(got.status1, static_cast<float>(0x1234));
    }
    // Below 1100000 the pressure is written as it is.
    CaptureFileBuilder older(1000000);
    older.header().record(s);
    const Read ro = readAll(older.text());
    ASSERT_EQ(ro.samples.size(), 1u);
    EXPECT_NEAR(ro.samples[0].gasPress, 1.5, 1e-6);
    expectSampleOf(ro.samples[0], s);
}

// A record that ends early keeps the earlier numbers; a word that is not a
// number ends the record and the rest of its line goes unread; blank lines
// hold no record; the last line needs no line end.
TEST(CaptureReader, ShortAndBrokenRecords) {
    const sCaptureSample first = distinctSample();
    CaptureFileBuilder b;
    b.header().record(first);
    b.raw("\"00:00:02\"\t2000\t5\t3\r\n");                        // Time, Phase, Ster only
    b.raw("\r\n\t \r\n");                                         // blank lines
    b.raw("\"00:00:03\"\t3000\t5\t1\t9\t9\t777\tn/a\t8.5\t8.5\t8.5\t\r\n");   // RPM, then a bad word
    b.raw("\"00:00:04\"\t4000 5 2 17 18 3100 1.5");               // cut off at the end of the file
    const Read r = readAll(b.text());
    ASSERT_EQ(r.samples.size(), 4u);
    EXPECT_EQ(r.counts, (std::vector<int>{27, 3, 6, 7}));

    EXPECT_FLOAT_EQ(r.samples[1].time, 2000);
    EXPECT_FLOAT_EQ(r.samples[1].currFuel, 3);
    EXPECT_FLOAT_EQ(r.samples[1].rpm, static_cast<float>(first.rpm));
    EXPECT_FLOAT_EQ(r.samples[1].ecuTemp, static_cast<float>(first.ecuTemp));

    EXPECT_FLOAT_EQ(r.samples[2].currFuel, 1);
    EXPECT_FLOAT_EQ(r.samples[2].status1, 9);
    EXPECT_FLOAT_EQ(r.samples[2].rpm, 777);
    EXPECT_NEAR(r.samples[2].tps, first.tps / 51.0, 1e-5);      // the bad word kept the old one
    EXPECT_NEAR(r.samples[2].petInjTime, 2.3, 1e-6);            // and the rest of the line unread

    EXPECT_FLOAT_EQ(r.samples[3].time, 4000);
    EXPECT_FLOAT_EQ(r.samples[3].status1, 17);
    EXPECT_FLOAT_EQ(r.samples[3].rpm, 3100);
    EXPECT_FLOAT_EQ(r.samples[3].tps, 1.5f);
    EXPECT_NEAR(r.samples[3].petInjTime, 2.3, 1e-6);
}

TEST(CaptureReader, AtMostFiftyNumbersAndWordsOfAnyLength) {
    CaptureFileBuilder b;
    b.header();
    std::string many = "\"00:00:01\"";
    for (int i = 0; i < 80; ++i) many += " " + std::to_string(i);
    b.raw(many + "\n");
    b.raw(std::string(200000, 'w') + " 5 6 7\n");   // beyond what a line keeps
    b.raw("w 11 12 13\n");
    const Read r = readAll(b.text());
    ASSERT_EQ(r.samples.size(), 3u);
    EXPECT_EQ(r.counts, (std::vector<int>{cCaptureFileReader::maxNumbers, 0, 3}));
    EXPECT_FLOAT_EQ(r.samples[0].rpm, 5);   // "RPM" is the sixth number
    EXPECT_FLOAT_EQ(r.samples[0].longTrim, 16);
    EXPECT_FLOAT_EQ(r.samples[2].time, 11);
    EXPECT_FLOAT_EQ(r.samples[2].currFuel, 13);
    EXPECT_FLOAT_EQ(r.samples[2].rpm, 5);
}

TEST(CaptureReader, NumbersInCNotationOnly) {
    const std::pair<const char*, float> numbers[] = {
        {"1.5", 1.5f}, {"-5", -5.0f}, {"+5", 5.0f}, {"2500", 2500.0f}, {"1e+06", 1e6f},
        {"1.96078", 1.96078f}, {"-0", 0.0f}, {".25", 0.25f}, {"3.4e38", 3.4e38f},
    };
    for (const auto& [word, want] : numbers) {
        float v = -1;
        EXPECT_TRUE(parseCaptureNumber(word, v)) << word;
        EXPECT_FLOAT_EQ(v, want) << word;
    }
    const char* notNumbers[] = {"", "+", "-", "abc", "1.5x", "1,5", "nan", "-nan", "inf", "1e50",
                                "+-5", "0x10", "\"00:00:01\"", "12:30"};
    for (const char* word : notNumbers) {
        float v = 42;
        EXPECT_FALSE(parseCaptureNumber(word, v)) << word;
        EXPECT_FLOAT_EQ(v, 42) << word;
    }
}

// A read error (a file buffer throws) ends the input like its end.
TEST(CaptureReader, ReadErrorEndsTheRecords) {
    class FailingAfter : public std::streambuf {
    public:
        explicit FailingAfter(std::string text) : text_(std::move(text)) {
            setg(text_.data(), text_.data(), text_.data() + text_.size());
        }

    protected:
        int_type underflow() override { throw std::ios_base::failure("read error"); }

    private:
        std::string text_;
    };
    CaptureFileBuilder b;
    b.header().record(distinctSample()).raw("\"00:00:09\"\t9000\t1");
    FailingAfter buf(b.text());
    std::istream in(&buf);
    cCaptureFileReader reader(in);
    ASSERT_TRUE(reader.readHeader());
    ASSERT_TRUE(reader.readRecord());
    ASSERT_TRUE(reader.readRecord());   // what came before the error
    EXPECT_FLOAT_EQ(reader.sample().time, 9000);
    EXPECT_FALSE(reader.readRecord());
    EXPECT_FALSE(reader.readRecord());
}
