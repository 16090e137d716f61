// Capture and feed file text: header lines, image line, records against the
// capture file builder's text, numbers and clock, the passport test, and the
// line file's creation and failures.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture_file_builder.h"
#include "device/Dev_tarvos.h"
#include "files/Misc_capture_format.h"
#include "files/Misc_line_file.h"
#include "framework/Bs_result.h"

namespace {

namespace fs = std::filesystem;

// Splits at each CRLF and leaves the line ends out. After the last match, start stands behind the
// final "\r\n", so it equals text.size() just when the text ends in a line break; an empty text
// gives no lines and passes. The check is non-fatal, so the caller still gets the complete lines,
// without the tail. A lone "\n" stays inside its line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

// Binary mode keeps "\r\n" as two bytes, which the exact comparisons need. A file that cannot be
// opened reads as an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tree holding a sample's raw values, and the context of the same sample.
void fill(cDevTarvos& t, const sCaptureSample& s, unsigned firmware) {
    *t.controller.softwareVer.value() = firmware;
    // The casts narrow the sample's wider values to the width of each tree field. The temperatures
    // go through signed char, so -12 and -40 keep their sign, and statusOld keeps its low 16 bits.
    auto& d = t.display;
    *d.currFuel.value() = static_cast<unsigned char>(s.currFuel);
    *d.status1.value() = static_cast<unsigned char>(s.status1);
    *d.status2.value() = static_cast<unsigned char>(s.status2);
    *d.statusOld.value() = static_cast<unsigned short>(s.statusOld);
    *d.rpm.value() = static_cast<unsigned short>(s.rpm);
    *d.tps.value() = static_cast<unsigned char>(s.tps);
    *d.petInjTime.value() = static_cast<unsigned short>(s.petInjTime);
    *d.gasInjTime.value() = static_cast<unsigned short>(s.gasInjTime);
    *d.gasPress.value() = static_cast<unsigned char>(s.gasPress);
    *d.map.value() = static_cast<unsigned char>(s.map);
    *t.config.pressSensor.sensorType.value() = static_cast<unsigned char>(s.sensorType);
    *d.railTemp.value() = static_cast<signed char>(s.railTemp);
    *d.reducerTemp.value() = static_cast<signed char>(s.reducerTemp);
    *d.accuVoltage.value() = static_cast<unsigned char>(s.accuVoltage);
    *d.ecuTemp.value() = static_cast<signed char>(s.ecuTemp);
    *t.calib.autoCalib.k.value() = static_cast<unsigned short>(s.k);
    *t.raw.gasPress.value() = static_cast<unsigned char>(s.rawGasPress);
    *t.config.gasLevelSensor.rawGasLevel.value() = static_cast<unsigned char>(s.rawGas);
    *t.config.gasLevelSensor.litersCntr.value() = static_cast<unsigned char>(s.litCntr);
    *t.calib.advanced.counter1.value() = s.cntr1;
    *t.calib.advanced.counter2.value() = s.cntr2;
}

// Carries what fill() does not put in the tree: time, phase, lambda, trims, obdMap, mpow and
// ratio. The firmware goes both into the tree and into the context, so a test passes the same
// number to both calls. driveCalibrating and idleFactor keep their defaults here; a test that
// needs them sets them on the returned copy.
sCaptureContext contextOf(const sCaptureSample& s, unsigned firmware) {
    sCaptureContext c;
    c.elapsedMs = static_cast<std::uint32_t>(s.timeMs);
    c.phase = s.phase;
    c.lambda = s.lambda;
    c.shortTrim = s.shortTrim;
    c.longTrim = s.longTrim;
    c.obdMap = s.obdMap;
    c.mpow = s.mpow;
    c.ratio = s.ratio;
    c.firmware = firmware;
    return c;
}

// The values set here differ from one another, so two swapped columns show up in a record
// comparison. Fields not named keep the defaults of sCaptureSample.
sCaptureSample typicalSample() {
    sCaptureSample s;
    // 3,600,000 + 120,000 + 3,000 + 400 ms, so the clock column reads 01:02:03 and the odd 400 ms
    // show in the Time column alone.
    s.timeMs = 3723400;
    s.phase = 3;
    s.currFuel = 2;
    s.status1 = 0x81;
    s.status2 = 0x42;
    // Must come out as 65535; read as a signed 16-bit value it would be -1.
    s.statusOld = 0xFFFF;
    s.rpm = 2500;
    s.tps = 100;
    // Written as 4.321, so the record divides the raw injection times by 1000.
    s.petInjTime = 4321;
    s.gasInjTime = 5123;
    s.gasPress = 123;
    s.map = 45;
    s.sensorType = 1;
    s.lambda = 0.45f;
    s.railTemp = -12;
    s.reducerTemp = 67;
    s.accuVoltage = 138;
    s.ecuTemp = -40;
    s.k = 1250;
    s.rawGasPress = 77;
    s.rawGas = 200;
    s.litCntr = 9;
    s.cntr1 = 0x80000000u;   // written negative
    s.cntr2 = 12345;
    return s;
}

}  // namespace

// Checks the header twice: as a whole against the builder, then line by line against written-out
// texts, so an error shared by both producers would still show.
TEST(CaptureHeader, MatchesTheBuildersHeaderLineForLine) {
    struct Case {
        const char* what;
        sCaptureHeader texts;
        std::vector<std::string> expectedLines;   // lines 2 .. before the ";" lines
    };
    sCaptureHeader empty;
    sCaptureHeader company;
    // A text is cut at its line breaks and each piece gets its own "; " line. The break at the end
    // leaves an empty third piece, hence the bare "; " after "; B".
    company.company = "A\r\nB\r\n";
    company.mechanic = "Jan";
    sCaptureHeader comment;
    comment.comment = "first\r\nsecond\r\n";
    const Case cases[] = {
        {"empty texts", empty, {"; Company: ", "; Mechanic: ", "; Contact: ", "; Comment: "}},
        {"a two-line memo", company, {"; Company: A", "; B", "; ", "; Mechanic: Jan", "; Contact: ", "; Comment: "}},
        {"a comment ending in a line break",
         comment,
         {"; Company: ", "; Mechanic: ", "; Contact: ", "; Comment: first", "; second", "; "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string header =
            captureHeader(c.texts.image, {c.texts.company, c.texts.mechanic, c.texts.contact, c.texts.comment});
        EXPECT_EQ(header, CaptureFileBuilder().header(c.texts).text());
        const std::vector<std::string> lines = linesOf(header);
        // The five other lines are the image line, three ";" lines and the column names. With the
        // empty texts that makes 4 + 5 = 9. The check is fatal because the indexing below relies
        // on the count.
        ASSERT_EQ(lines.size(), c.expectedLines.size() + 5);
        // The offset of one steps over the image line at index 0.
        for (std::size_t i = 0; i < c.expectedLines.size(); ++i) EXPECT_EQ(lines[i + 1], c.expectedLines[i]);
        // Covers the three lines before the last: indexes 5, 6 and 7 of 9.
        for (std::size_t i = lines.size() - 4; i < lines.size() - 1; ++i) EXPECT_EQ(lines[i], ";");
        EXPECT_EQ(lines.back().substr(0, 13), "TimeStr\tTime\t");
        EXPECT_EQ(lines.back().back(), '2');   // "cntr2", no tab after it
    }
    // With no texts given at all, the four labelled lines are still written, so the count is the
    // same as for four empty texts.
    EXPECT_EQ(linesOf(captureHeader(empty.image, {})).size(), 9u);
}

// Each byte becomes two characters, one for each half, made by adding 0x20 to the half. The
// results lie between 0x20 and 0x2F, so no image byte can turn into a control character or a line
// break.
TEST(CaptureHeader, ImageLineCarriesEveryByteInTwoPrintableCharacters) {
    std::vector<unsigned char> image;
    for (int b = 0; b < 256; ++b) image.push_back(static_cast<unsigned char>(b));
    std::string line;
    appendImageLine(line, image);
    // "; " takes 2, the 256 bytes take 512 and the line end takes 2, 516 in all.
    ASSERT_EQ(line.size(), 2 + 2 * image.size() + 2);
    EXPECT_EQ(line.substr(0, 2), "; ");
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    const std::string body = line.substr(0, line.size() - 2);
    for (std::size_t i = 2; i < body.size(); ++i) {
        EXPECT_GE(body[i], 0x20);
        EXPECT_LE(body[i], 0x2F);
    }
    // The low half comes first: 0xA5 gives 0x25 '%' and then 0x2A '*'. Byte b starts at offset 2 +
    // 2 * b, since the image holds the values 0 to 255 in order.
    EXPECT_EQ(body.substr(2 + 2 * 0xA5, 2), "%*");
    EXPECT_EQ(body.substr(2 + 2 * 0x00, 2), "  ");
    EXPECT_EQ(body.substr(2 + 2 * 0xFF, 2), "//");
    std::string decoded;
    // The decoder is given the line without its "\r\n", as a reader that splits lines would hold
    // it.
    ASSERT_TRUE(decodeImageLine(body, decoded));
    EXPECT_EQ(decoded, std::string(image.begin(), image.end()));
    // One character is left over for a pair, and '0' (0x30) lies just above the range in use. The
    // next input has a valid pair but lacks the "; " start.
    EXPECT_FALSE(decodeImageLine("; 0", decoded));
    EXPECT_FALSE(decodeImageLine("x  ", decoded));
}

// The firmware numbers sit on both sides of two borders: 1101336, where the record gains a column,
// and 1100000. The sensor types 0 to 3 are run on both sides of the second border or well above
// it, and each result must equal the builder's text.
TEST(CaptureRecord, EqualsTheBuildersRecordOnBothLayoutsAndEveryPressureRule) {
    struct Case {
        unsigned firmware;
        int sensorType;
    };
    const Case cases[] = {
        {1220000, 1}, {1220000, 2}, {1220000, 3}, {1220000, 0}, {1101336, 1}, {1101335, 1}, {1101335, 3},
        {1100000, 1}, {1100000, 2}, {1100000, 3}, {1100000, 0}, {1099999, 1}, {1099999, 3}, {1099999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " sensor type " << c.sensorType);
        sCaptureSample s = typicalSample();
        s.sensorType = c.sensorType;
        // A new tree for each case, so no value of an earlier case can stand in for one that was
        // not filled.
        cDevTarvos tree;
        fill(tree, s, c.firmware);
        std::string line;
        appendCaptureRecord(line, tree, contextOf(s, c.firmware));
        EXPECT_EQ(line, CaptureFileBuilder(c.firmware).recordText(s) + "\r\n");
        // Each field is followed by a tab, the last one included, so the number of tabs is the
        // number of fields. From 1101336 on Status2 adds the 28th.
        const int fields = static_cast<int>(std::count(line.begin(), line.end(), '\t'));
        EXPECT_EQ(fields, c.firmware >= 1101336 ? 28 : 27);
    }
}

// Pins single field texts by hand, so they do not depend on the builder. The first half uses the
// layout with one status field, the second the layout with two, which moves the later fields up by
// one.
TEST(CaptureRecord, FieldTextsOfTheExtremes) {
    sCaptureSample s = typicalSample();
    cDevTarvos tree;
    fill(tree, s, 1101335);
    std::string line;
    appendCaptureRecord(line, tree, contextOf(s, 1101335));
    // statusOld unsigned, counter1 of 2^31 negative, the clock after an hour.
    EXPECT_EQ(line.substr(0, line.find("\t2500\t") + 6), "\"01:02:03\"\t3723400\t3\t2\t65535\t2500\t");
    // The position ends right after the rpm field: 6 is the length of "\t2500\t". Were that field
    // missing, npos + 6 would wrap round to 5 and the comparison would fail instead of throwing.
    EXPECT_NE(line.find("\t-2147483648\t12345\t\r\n"), std::string::npos);

    // A drive calibration writes K 0; the idle factor scales Gas_inj only.
    sCaptureContext c = contextOf(s, 1220000);
    c.driveCalibrating = true;
    // The raw 5123 becomes 5.123 and is doubled to 10.246, while Petrol_inj stays at 4.321.
    c.idleFactor = 2;
    c.ratio = 1.5f;
    fill(tree, s, 1220000);
    // The append functions add to the string, so the first record has to go before the fields are
    // counted from index 0.
    line.clear();
    appendCaptureRecord(line, tree, c);
    std::vector<std::string> f;
    std::stringstream in(line);
    // The tab after the last field leaves "\r\n" as one more piece at the end; the indexes used
    // below are not affected by it.
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    EXPECT_EQ(f[8], "4.321");    // Petrol_inj
    EXPECT_EQ(f[9], "10.246");   // Gas_inj × 2
    EXPECT_EQ(f[18], "0");       // K
    EXPECT_EQ(f[22], "1.5");     // ratio
}

TEST(CaptureRecord, NumbersInSixDigitsWhateverTheLocale) {
    const std::pair<double, const char*> cases[] = {
        {1, "1"}, {2500, "2500"}, {1e6, "1e+06"}, {0.00001, "1e-05"}, {100.0 / 51, "1.96078"},
        {-12.5, "-12.5"}, {0, "0"}, {123456.7, "123457"}, {0.0001, "0.0001"},
    };
    // Where the locale is missing, setlocale changes nothing and the cases run under the locale
    // already set.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");   // where installed: a comma locale
    for (const auto& [value, text] : cases) {
        std::string out;
        appendCaptureNumber(out, value);
        EXPECT_EQ(out, text) << value;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks in the loop are non-fatal, so this line is reached after a mismatch too.
    std::setlocale(LC_NUMERIC, "C");
}

// The clock drops part seconds (999 ms is still 00:00:00) and starts again at 86,400,000 ms. The
// Time column goes on counting: 25 hours give 01:00:00 beside 90000000.
TEST(CaptureRecord, ClockWrapsAfterADayWhileTimeCounts) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00:00:00"}, {999, "00:00:00"}, {61000, "00:01:01"}, {86399999, "23:59:59"},
        {86400000, "00:00:00"}, {25u * 3600 * 1000, "01:00:00"},
    };
    for (const auto& [ms, text] : cases) {
        std::string out;
        appendCaptureClock(out, ms);
        EXPECT_EQ(out, text) << ms;
    }
    cDevTarvos tree;
    fill(tree, typicalSample(), 1220000);
    sCaptureContext c = contextOf(typicalSample(), 1220000);
    c.elapsedMs = 25u * 3600 * 1000;
    std::string line;
    appendCaptureRecord(line, tree, c);
    // 21 characters: 10 for the quoted clock, a tab, 8 digits, a tab and the phase.
    // appendCaptureClock writes no quotes; the record adds them.
    EXPECT_EQ(line.substr(0, 21), "\"01:00:00\"\t90000000\t3");
}

TEST(ScopeFile, HeaderAndRecordOrder) {
    // The "\xB0" literal is split before the C because C is a hex digit and would otherwise be
    // read as part of the escape.
    const std::vector<std::string> labels = {"s1", "s2", "TPS [V]", "P", "T.gas [?C]", "T.r [\xB0"
                                             "C]", "E", "B", "L", "RPM", "Petrol", "Gas", "ShTrim", "LnTrim"};
    EXPECT_EQ(scopeHeader(labels), "TimeStr\tTime\tPhase\t1-Auto/2-Gas/3-Petrol\ts1\ts2\tTPS [V]\tP\tT.gas [?C]\t"
                                   "T.r [\xB0"
                                   "C]\tE\tB\tL\tRPM\tPetrol\tGas\tShTrim\tLnTrim\r\n");
    for (const unsigned firmware : {1220000u, 1101335u}) {
        SCOPED_TRACE(firmware);
        const sCaptureSample s = typicalSample();
        cDevTarvos tree;
        fill(tree, s, firmware);
        std::string capture;
        std::string scope;
        appendCaptureRecord(capture, tree, contextOf(s, firmware));
        appendScopeRecord(scope, tree, contextOf(s, firmware));
        // Takes off the "\r\n" first. What is left ends in a tab, and getline yields no empty
        // field after a final separator, so the size is the true field count.
        auto split = [](const std::string& line) {
            std::vector<std::string> f;
            std::stringstream in(line.substr(0, line.size() - 2));
            for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
            return f;
        };
        const std::vector<std::string> c = split(capture);
        const std::vector<std::string> o = split(scope);
        ASSERT_EQ(c.size(), o.size());
        const int st = firmware >= 1101336 ? 1 : 0;   // one place less without Status2
        // Capture positions (two-status layout) in the feed's order.
        const int order[] = {0, 1, 2, 3, 4, 5, 7, 10, 12, 13, 15, 14, 11, 6, 8, 9,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
        for (std::size_t i = 0; i < o.size(); ++i) {
            // Without Status2 the table entry at index 5 is passed over, and capture positions
            // behind it lie one lower. For firmware 1101335 and i = 5, order[6] is 7, lowered to
            // 6. The last i, 26, reaches order[27], the end of the table.
            int from = order[i + (i >= 5 && !st ? 1 : 0)];
            if (from >= 5 && !st) --from;
            EXPECT_EQ(o[i], c[static_cast<std::size_t>(from)]) << i;
        }
    }
}

// Starts from a complete passport and spoils one value in most of the cases. Below firmware
// 1100000 the answer is true even with everything empty.
TEST(PassportCheck, TheCasesInOneTable) {
    struct Case {
        const char* what;
        unsigned firmware;
        std::string make, model, vin;
        std::array<unsigned char, 4> init, gasInit;
        unsigned short mileage;
        bool complete;
    };
    const std::string vin17 = "WVWZZZ1JZXW000001";
    // The fourth byte alone goes with the expected outcome: d1 and d2 end in 1 and 2 and count as
    // set, even with 0xFF in the other three bytes of d2, while the dates ending in 0 or 0xFF
    // count as not set.
    const std::array<unsigned char, 4> d1{0, 0, 0, 1}, d2{0xFF, 0xFF, 0xFF, 2}, zero{0, 0, 0, 0},
        ones{0xFF, 0xFF, 0xFF, 0xFF}, day255{0, 0, 0, 0xFF}, mixed{0xFF, 0, 0xFF, 0};
    // The borders seen here: one space is enough for a make, the VIN needs all 17 characters
    // without 0xFF, and the mileage runs from 1 to 65534.
    const Case cases[] = {
        {"no passport below 1100000", 1099999, "", "", "", zero, zero, 0, true},
        {"all set", 1100000, " ", "X", vin17, d1, d2, 1, true},
        {"mileage 65534", 1220000, "M", "X", vin17, d1, d1, 65534, true},
        {"empty make", 1100000, "", "X", vin17, d1, d2, 1, false},
        {"make beginning 0xFF", 1100000, "\xFFudi", "X", vin17, d1, d2, 1, false},
        {"empty model", 1100000, "M", "", vin17, d1, d2, 1, false},
        {"VIN of 16", 1100000, "M", "X", vin17.substr(0, 16), d1, d2, 1, false},
        {"VIN with 0xFF", 1100000, "M", "X", vin17.substr(0, 6) + "\xFF" + vin17.substr(7), d1, d2, 1, false},
        {"init date zero", 1100000, "M", "X", vin17, zero, d2, 1, false},
        {"init date ones", 1100000, "M", "X", vin17, ones, d2, 1, false},
        {"init date day 255", 1100000, "M", "X", vin17, day255, d2, 1, false},
        {"gas date mixed", 1100000, "M", "X", vin17, d1, mixed, 1, false},
        {"mileage 0", 1100000, "M", "X", vin17, d1, d2, 0, false},
        {"mileage 65535", 1100000, "M", "X", vin17, d1, d2, 65535, false},
        {"no make, mileage 0", 1100000, "", "X", vin17, d1, d2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copies below write just the bytes of each text and clear nothing, so a tree used
        // twice would keep the tail of a longer value. With the VIN of 16 the last place stays as
        // the new tree has it.
        cDevTarvos t;
        *t.controller.softwareVer.value() = c.firmware;
        std::memcpy(t.passport.make.value(), c.make.data(), c.make.size());
        std::memcpy(t.passport.model.value(), c.model.data(), c.model.size());
        std::memcpy(t.passport.vin.value(), c.vin.data(), c.vin.size());
        std::memcpy(t.passport.initDate.value(), c.init.data(), 4);
        std::memcpy(t.passport.initGasDate.value(), c.gasInit.data(), 4);
        *t.passport.mileage.value() = c.mileage;
        EXPECT_EQ(isPassportComplete(t), c.complete);
    }
}

// GoogleTest builds a new fixture object for each test, so no test sees another's file. The tests
// that count directory entries rely on the folder holding nothing but what they put there.
class LineFileTest : public ::testing::Test {
protected:
    TempCaptureFile file{"c.dat"};
};

TEST_F(LineFileTest, CreatesWithTheHeaderAndAppendsLines) {
    // The temporary stream closes at the end of the statement, so the old contents are on disk
    // before create() replaces them.
    std::ofstream(file.path()) << "old contents";
    cLineFile f;
    ASSERT_EQ(f.create(file.path(), "header\r\n"), errOk);
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(readAll(file.path()), "header\r\n");
    ASSERT_TRUE(f.write("one\r\n"));
    EXPECT_EQ(readAll(file.path()), "header\r\none\r\n");   // at once, not at close
    f.close();
    EXPECT_FALSE(f.write("two\r\n"));
    // One entry means that create() left no helper file beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.folder()), fs::directory_iterator()), 1);
}

// A refused create() leaves the object closed, and a later write() answers false rather than
// failing in some other way.
TEST_F(LineFileTest, AFolderThatIsNotThereRefuses) {
    cLineFile f;
    EXPECT_EQ(f.create(file.folder() + "/gone/c.dat", "header\r\n"), errSystem);
    EXPECT_FALSE(f.is_open());
    EXPECT_FALSE(f.write("x"));
}

TEST_F(LineFileTest, AFolderThatRefusesKeepsTheOldFileAndLeavesNothing) {
    // Root is not held back by the folder's mode, so create() would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    std::ofstream(file.path()) << "old contents";
    ::chmod(file.folder().c_str(), 0500);
    cLineFile f;
    // Mode 0500 forbids new entries in the folder but not writing into the existing file. The
    // refusal therefore shows that create() needs a new entry and does not cut the old file short
    // in place.
    EXPECT_EQ(f.create(file.path(), "header\r\n"), errSystem);
    EXPECT_FALSE(f.is_open());
    ::chmod(file.folder().c_str(), 0700);
    EXPECT_EQ(readAll(file.path()), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.folder()), fs::directory_iterator()), 1);
}

TEST_F(LineFileTest, AWriteThatFailsIsReported) {
    cLineFile f;
    ASSERT_EQ(f.create(file.path(), "h\r\n"), errOk);
    // A file size limit stands in for a full disk.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    // The copy below keeps the hard limit, so the soft limit can be raised again afterwards
    // without special rights.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // "h\r\n" already takes 3 of the 16 bytes, so 13 of the 64 could still fit. write() has to
    // answer false even if a part reaches the file. With SIGXFSZ ignored, the system call fails
    // instead of the signal ending the process.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked after the limit is back, because the limit holds for the
    // whole process, including a report file the test program may be writing.
    const bool written = f.write(std::string(64, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_FALSE(written);
}

// The folder does not exist at first, so createPrivate() has to make it, open to its owner alone.
// The second call finds it there and accepts it.
TEST_F(LineFileTest, PrivateFilesLiveInAFolderOfThisUsersAlone) {
    const std::string folder = file.folder() + "/karsolin";
    cLineFile a;
    ASSERT_EQ(a.createPrivate(folder, "scope-", ".dat", "head\r\n"), errOk);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(a.fileName().c_str(), &st), 0);
    // Just the bits for group and others are checked; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(fs::path(a.fileName()).extension(), ".dat");
    EXPECT_EQ(readAll(a.fileName()), "head\r\n");
    cLineFile b;
    ASSERT_EQ(b.createPrivate(folder, "scope-", ".dat", ""), errOk);
    // Both calls use the same prefix and extension, so the part between them has to differ.
    EXPECT_NE(a.fileName(), b.fileName());

    // A link in the folder's place is not followed.
    const std::string elsewhere = file.folder() + "/elsewhere";
    fs::create_directory(elsewhere);
    const std::string link = file.folder() + "/linked";
    fs::create_directory_symlink(elsewhere, link);
    cLineFile c;
    EXPECT_EQ(c.createPrivate(link, "scope-", ".dat", ""), errSystem);
    // The refusal must come before anything is created, or the file would turn up in the folder
    // the link points to.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}
