/*
 * Checks the reading of sensor tables, text files of 41 numbers, a separator line and 201 numbers,
 * from a single stream up to a whole folder and the messages made from its failures. Most tests
 * build a table from one base number, write it as text, load it and compare the result with the
 * same table built again, so a wrong entry tells which file it came from. The format cases run
 * under the C locale and again under one with a decimal comma. Tests that write files do so in a
 * temporary folder of their own, and the last test reads the tables in KARSOLIN_PROGRAM_DIR.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_sensor_tables.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, while Clang answers through __has_feature. That
// question sits in a nested #if because a preprocessor without __has_feature could not parse it in
// the same condition.
#define KARSOLIN_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARSOLIN_LEAK_CHECKS 1
#endif
#endif
#ifdef KARSOLIN_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

// Readable failure messages of the comparisons below.
void PrintTo(const sSensorTableProblem& p, std::ostream* os) { *os << "{line " << p.line << ", \"" << p.reason << "\"}"; }
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand beside their
// types and not in the unnamed namespace below.
void PrintTo(const sSensorTableFailure& f, std::ostream* os) {
    *os << "{" << f.fileName << ", line " << f.line << ", \"" << f.reason << "\"}";
}

namespace {

using Values41 = std::array<float, sSensorTableEntry::count41>;
using Values201 = std::array<float, sSensorTableEntry::count201>;

// A table whose values tell where they came from: base + position.
sSensorTableEntry makeEntry(float base) {
    // Steps of 0.25 and 0.125 are exact in binary, so tables with whole bases can be compared with
    // ==. The blocks have opposite signs, so a mix-up shows: base 1 gives 1 to 11 in the first
    // block and -1 to -26 in the second.
    sSensorTableEntry e;
    for (unsigned i = 0; i < e.values41.size(); ++i) e.values41[i] = base + 0.25f * static_cast<float>(i);
    for (unsigned i = 0; i < e.values201.size(); ++i) e.values201[i] = -base - 0.125f * static_cast<float>(i);
    return e;
}

// The numbers of a table as text lines (without the separator).
std::vector<std::string> numberLines(const std::vector<float>& values) {
    // The classic locale keeps the decimal point even while the process runs with a decimal comma.
    // The stream's default of six significant digits loses nothing here: a long value such as
    // -51.875 needs five.
    std::vector<std::string> lines;
    for (float v : values) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << v;
        lines.push_back(out.str());
    }
    return lines;
}

// The text is kept in pieces so that a case can spoil one line or block and leave the rest valid.
struct TableText {
    std::vector<std::string> first;
    // One empty string is one empty line. Clearing the vector takes the line away altogether,
    // which is a different case from a line that holds something.
    std::vector<std::string> separator{""};
    std::vector<std::string> second;
    std::vector<std::string> after;
    std::string lineEnd = "\n";
    bool finalLineEnd = true;

    std::string str() const {
        std::vector<std::string> lines = first;
        lines.insert(lines.end(), separator.begin(), separator.end());
        lines.insert(lines.end(), second.begin(), second.end());
        lines.insert(lines.end(), after.begin(), after.end());
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            // Lines before the last one get their line end in any case; finalLineEnd decides only
            // about the last.
            if (i + 1 < lines.size() || finalLineEnd) text += lineEnd;
        }
        return text;
    }
};

TableText validText(const sSensorTableEntry& e) {
    TableText t;
    t.first = numberLines({e.values41.begin(), e.values41.end()});
    t.second = numberLines({e.values201.begin(), e.values201.end()});
    return t;
}

std::string validTable(float base) { return validText(makeEntry(base)).str(); }

namespace reason = sensor_table_reason;

// One case of the format: the text, and what the parser must make of it.
struct FormatCase {
    const char* name;
    std::string text;
    bool ok;
    float first41;                  // checked when ok
    float last201;                  // checked when ok
    sSensorTableProblem problem;    // checked when not ok
};

std::vector<FormatCase> formatCases() {
    const sSensorTableEntry e = makeEntry(1.0f);
    const float first = e.values41[0];
    const float last = e.values201[200];
    std::vector<FormatCase> cases;
    // A zero for f or l means "as in the valid table", so a case names only the number it changed:
    // the exponent case passes 0 and -0.75 and still expects 1 as its first number. A case that
    // really expects 0 cannot be written this way.
    auto add = [&](const char* name, const TableText& t, bool ok, float f = 0, float l = 0) {
        cases.push_back({name, t.str(), ok, ok ? (f != 0 ? f : first) : 0, ok ? (l != 0 ? l : last) : 0, {}});
    };
    // A bad text and where the parser must find the fault. The valid text
    // has the first block on lines 1 to 41, the separator on line 42 and the
    // second block on lines 43 to 243.
    auto bad = [&](const char* name, const TableText& t, unsigned line, const char* why) {
        cases.push_back({name, t.str(), false, 0, 0, {line, why}});
    };
    TableText t = validText(e);
    add("valid", t, true);

    t = validText(e);
    // The separator line now holds a lone CR before its LF and must still count as empty.
    t.lineEnd = "\r\n";
    add("CR LF line ends", t, true);

    t = validText(e);
    t.second.pop_back();
    bad("200 numbers after the separator", t, 243, reason::endsEarly);

    t = validText(e);
    t.first.pop_back();
    // The empty line is skipped on the way to the 41st number.
    bad("40 numbers before the separator", t, 43, reason::separatorNotEmpty);

    t = validText(e);
    t.separator.clear();
    bad("separator line missing", t, 42, reason::separatorNotEmpty);

    t = validText(e);
    // Blanks are accepted before a number but not on the separator line, which must be really
    // empty.
    t.separator = {" "};
    bad("separator holding one blank", t, 42, reason::separatorNotEmpty);

    t = validText(e);
    t.separator = {"x"};
    bad("separator holding text", t, 42, reason::separatorNotEmpty);

    t = validText(e);
    // The first empty line is the separator; the second is skipped on the way to the next number,
    // like empty lines before the first one.
    t.separator = {"", ""};
    add("two empty lines between the blocks", t, true);

    t = validText(e);
    t.first[0] = "12.5 bar";
    add("trailing text after a number", t, true, 12.5f);

    t = validText(e);
    t.first[0] = "  12.5\tms; from the bench";
    add("blanks before and a comment after a number", t, true, 12.5f);

    t = validText(e);
    // The result is 12 and not 12.5 under the decimal comma locale too, since the same cases run
    // there.
    t.first[0] = "12,5";
    add("a comma ends the number", t, true, 12.0f);

    t = validText(e);
    t.second.back() = "-7.5e-1";
    add("an exponent", t, true, 0, -0.75f);

    t = validText(e);
    // Nothing after the 201st number is judged, so even text that is no number does no harm there.
    t.after = {"further text", "1.0", ""};
    add("further lines after the 201st number", t, true);

    t = validText(e);
    t.finalLineEnd = false;
    add("no line end after the 201st number", t, true);

    t = validText(e);
    t.first.insert(t.first.begin(), {"", "", ""});
    add("empty lines before the first number", t, true);

    t = validText(e);
    t.second[100] = "abc";
    bad("text where a number is expected", t, 143, reason::numberExpected);

    // The table is not reset here: it still holds the "abc" from the case above, and CR LF must
    // not change the line count.
    t.lineEnd = "\r\n";
    bad("text where a number is expected, CR LF line ends", t, 143, reason::numberExpected);

    t = validText(e);
    // The value is beyond the range of a float and must be reported, not stored as infinity.
    t.first[5] = "1e999";
    bad("a number too large for a float", t, 6, reason::numberExpected);

    t = validText(e);
    t.first.insert(t.first.begin(), {"", ""});
    t.first[10] = "x";
    bad("empty lines before the first number count", t, 11, reason::numberExpected);

    t = validText(e);
    // A comma may end a number but cannot begin one.
    t.second[100] = ",5";
    bad("a comma where a number is expected", t, 143, reason::numberExpected);

    t = validText(e);
    t.second.clear();
    t.separator.clear();
    t.finalLineEnd = false;
    bad("the file ends with the 41st number", t, 42, reason::endsEarly);

    t = validText(e);
    t.second.clear();
    bad("the file ends with the separator", t, 43, reason::endsEarly);

    bad("empty file", TableText{{}, {}, {}, {}, "\n", false}, 1, reason::endsEarly);
    return cases;
}

// Shared by the two locale tests, so both judge the same texts by the same results.
void checkFormatCases() {
    for (const FormatCase& c : formatCases()) {
        std::istringstream in(c.text);
        Values41 v41{};
        Values201 v201{};
        // The marker shows that a successful parse leaves the caller's problem alone, while a
        // failed one must overwrite both line and reason.
        sSensorTableProblem problem{99, "untouched"};
        EXPECT_EQ(parseSensorTable(in, v41, v201, &problem), c.ok) << c.name;
        EXPECT_EQ(problem, (c.ok ? sSensorTableProblem{99, "untouched"} : c.problem)) << c.name;
        if (c.ok) {
            // The first and last number of each block are compared. The two at the border, 11 and
            // -1, show that the blocks were split at the right place.
            EXPECT_EQ(v41[0], c.first41) << c.name;
            EXPECT_EQ(v41[40], makeEntry(1.0f).values41[40]) << c.name;
            EXPECT_EQ(v201[0], makeEntry(1.0f).values201[0]) << c.name;
            EXPECT_EQ(v201[200], c.last201) << c.name;
        }
    }
}

// Switches the process, C and C++ alike, to a locale with a decimal comma
// (as a window toolkit does with the user's locale) and back.
class cDecimalCommaLocale {
public:
    // Takes the first name that enter() accepts. When none is accepted, name() stays empty and the
    // test skips itself.
    cDecimalCommaLocale() {
        for (const char* name : {"pl_PL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "pl_PL", "de_DE"}) {
            if (enter(name)) return;
        }
        // The locale the build made for the tests, when the machine has none.
        if (fs::exists(fs::path(KARSOLIN_TEST_LOCALE_DIR) / "pl_PL.utf8" / "LC_NUMERIC")) {
            // glibc looks for locales in the folder LOCPATH names, so it must be set before
            // enter() asks for the name again. It is set only after the installed locales have
            // failed.
            setenv("LOCPATH", KARSOLIN_TEST_LOCALE_DIR, 1);
            // Remembered so that the destructor removes the variable only when this object set it.
            locpathSet_ = true;
            enter("pl_PL.UTF-8");
        }
    }
    // Goes back to the "C" locale in both libraries, not to a saved one, so later tests start from
    // there.
    ~cDecimalCommaLocale() {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        if (locpathSet_) unsetenv("LOCPATH");
    }
    // A copy would end the locale for the whole process when it was destroyed, while the first
    // object was still in use.
    cDecimalCommaLocale(const cDecimalCommaLocale&) = delete;
    cDecimalCommaLocale& operator=(const cDecimalCommaLocale&) = delete;

    const std::string& name() const { return name_; }

private:
    // Succeeds only when the C and the C++ library have both switched; on failure it puts the C
    // library back to "C", so the next name starts from a known state.
    bool enter(const char* name) {
        if (std::setlocale(LC_ALL, name) == nullptr) return false;
        // A locale can exist under the name and still not use a comma, which would make the test
        // prove nothing.
        if (std::string(std::localeconv()->decimal_point) != ",") {
            std::setlocale(LC_ALL, "C");
            return false;
        }
        try {
#ifdef KARSOLIN_LEAK_CHECKS
            // The C library keeps LOCPATH's parsed copy from this call for good.
            __lsan::ScopedDisabler keep;
#endif
            // std::locale throws runtime_error for a name it cannot build, even where setlocale
            // accepted that name.
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            std::setlocale(LC_ALL, "C");
            return false;
        }
        // Stored last, so a name that is not empty means a switch that fully worked.
        name_ = name;
        return true;
    }

    std::string name_;
    bool locpathSet_ = false;
};

// A folder of its own for each test, removed afterwards.
class SensorTablesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "sensor-tables-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void write(const std::string& name, const std::string& text) {
        // The stream is closed when the function returns, so the text is complete on disk before a
        // test loads it.
        std::ofstream out(dir_ / name, std::ios::binary);
        out << text;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string folder() const { return dir_.string(); }

    // Every entry of the tables set to a marker, so "unchanged" shows.
    static sSensorTables markedTables(float marker) {
        // The loop stops at revisionCount() because entry() gives null beyond it and the result is
        // dereferenced here.
        sSensorTables tables;
        for (unsigned rail = 0; rail < sSensorTables::railCodeCount; ++rail)
            for (unsigned fuel = 0; fuel < sSensorTables::fuelRowCount; ++fuel)
                for (unsigned rev = 0; rev < sSensorTables::revisionCount(rail); ++rev)
                    *tables.entry(rail, fuel, rev) = makeEntry(marker);
        return tables;
    }

    fs::path dir_;
};

// The base value each file of the test folder carries: its own number.
float baseOf(const sSensorTableFile& file) { return std::stof(std::string(file.fileName).substr(6, 2)); }

}  // namespace

TEST(SensorTableFormat, TableOfFilesUnderTheCLocale) { checkFormatCases(); }

TEST(SensorTableFormat, TableOfFilesUnderADecimalCommaProcessLocale) {
    cDecimalCommaLocale locale;
    if (locale.name().empty()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    // The locale is really in force: a stream left to it reads "12.5" as 12.
    {
        // A new stream takes the global C++ locale. The streams of checkFormatCases() therefore
        // come to the parser with the decimal comma, and the parser has to set it aside itself.
        std::istringstream probe("12.5");
        float v = 0;
        probe >> v;
        ASSERT_EQ(v, 12.0f) << locale.name();
    }
    checkFormatCases();
}

TEST(SensorTableFormat, TheCallersStreamKeepsItsLocaleAndFlags) {
    std::istringstream in(validTable(1.0f));
    // A locale with a facet of its own has no name and equals only its copies, so the comparison
    // below holds only if this very locale was put back. The locale owns the facet and deletes it.
    in.imbue(std::locale(std::locale::classic(), new std::numpunct<char>()));
    const std::locale before = in.getloc();
    // This also drops the decimal and skip-blanks flags, so the parser must read correctly
    // whatever flags the caller left and then restore them.
    in.flags(std::ios::hex);
    Values41 v41{};
    Values201 v201{};
    ASSERT_TRUE(parseSensorTable(in, v41, v201));
    EXPECT_TRUE(in.getloc() == before);
    EXPECT_EQ(in.flags(), std::ios::hex);
}

TEST_F(SensorTablesFolder, LoadingOneFileReplacesTheEntryOnlyWhenTheWholeFileIsGood) {
    write("good.dll", validTable(3.0f));
    TableText bad = validText(makeEntry(4.0f));
    bad.second.pop_back();
    write("bad.dll", bad.str());
    fs::create_directory(dir_ / "folder.dll");
    // Opening a pipe for reading would wait for a writer for good.
    ASSERT_EQ(mkfifo(path("pipe.dll").c_str(), 0600), 0);
    // A good table padded with comment text to exactly the cap, and a file
    // one byte over it (sparse: it costs no disk space, and reading it would
    // cost a lot of time).
    std::string full = validTable(5.0f);
    // The padding follows the 201st number, where the parser no longer judges the text. A file of
    // exactly the cap is therefore still accepted.
    full.resize(maxSensorTableBytes, '#');
    write("at-cap.dll", full);
    write("over-cap.dll", "");
    fs::resize_file(dir_ / "over-cap.dll", maxSensorTableBytes + 1);

    struct Case {
        const char* file;
        SensorTableRead result;
        float expectedBase;
        sSensorTableProblem problem;
    };
    const Case cases[] = {
        {"good.dll", SensorTableRead::Loaded, 3.0f, {}},
        {"bad.dll", SensorTableRead::Malformed, 9.0f, {243, reason::endsEarly}},
        {"missing.dll", SensorTableRead::Missing, 9.0f, {}},
        {"folder.dll", SensorTableRead::Missing, 9.0f, {}},
        {"pipe.dll", SensorTableRead::Refused, 9.0f, {0, reason::notRegularFile}},
        {"at-cap.dll", SensorTableRead::Loaded, 5.0f, {}},
        {"over-cap.dll", SensorTableRead::Refused, 9.0f, {0, reason::tooLarge}},
    };
    for (const Case& c : cases) {
        // Filled anew for each case, so that a table loaded by an earlier case cannot pass for an
        // unchanged one.
        sSensorTableEntry entry = makeEntry(9.0f);
        sSensorTableProblem problem;
        EXPECT_EQ(loadSensorTable(path(c.file), entry, &problem), c.result) << c.file;
        EXPECT_EQ(entry, makeEntry(c.expectedBase)) << c.file;
        EXPECT_EQ(problem, c.problem) << c.file;
    }
}

TEST_F(SensorTablesFolder, EachFileFillsItsRailAndFuelRow) {
    // Each file carries its own number as base, "sensor13.dll" the 13, so an entry shows which
    // file filled it.
    for (const sSensorTableFile& f : sensorTableFiles) write(f.fileName, validTable(baseOf(f)));
    sSensorTables tables;
    EXPECT_TRUE(loadSensorTables(folder(), tables).empty());

    // rail code -> LPG file, CNG file
    const struct {
        unsigned rail;
        float lpg;
        float cng;
    } expected[] = {{0, 11, 21}, {1, 12, 22}, {2, 13, 23}, {3, 14, 24}, {4, 17, 27}, {5, 15, 25}, {6, 16, 26}};
    // The file numbers do not follow the rail codes throughout: code 4 takes files 17 and 27,
    // while 15 and 16 belong to codes 5 and 6.
    for (const auto& x : expected) {
        for (unsigned rev = 0; rev < sSensorTables::revisionCount(x.rail); ++rev) {
            EXPECT_EQ(*tables.entry(x.rail, 0, rev), makeEntry(x.lpg)) << x.rail << "/" << rev;
            EXPECT_EQ(*tables.entry(x.rail, 1, rev), makeEntry(x.cng)) << x.rail << "/" << rev;
        }
    }
}

TEST_F(SensorTablesFolder, RailsTwoAndThreeHaveFourRevisionsAndNothingElseHasAnEntry) {
    EXPECT_EQ(sSensorTables::revisionCount(0), 1u);
    EXPECT_EQ(sSensorTables::revisionCount(2), 4u);
    EXPECT_EQ(sSensorTables::revisionCount(3), 4u);
    EXPECT_EQ(sSensorTables::revisionCount(6), 1u);
    EXPECT_EQ(sSensorTables::revisionCount(7), 0u);
    // entry() answers null past each of its bounds: rail code 7, fuel row 2, and a revision equal
    // to the rail's count, 1 for rail 0 and 4 for rail 3.
    sSensorTables tables;
    EXPECT_NE(tables.entry(2, 1, 3), nullptr);
    EXPECT_EQ(tables.entry(0, 0, 1), nullptr);
    EXPECT_EQ(tables.entry(7, 0, 0), nullptr);   // Magic has no table of its own
    EXPECT_EQ(tables.entry(0, 2, 0), nullptr);
    EXPECT_EQ(tables.entry(3, 0, 4), nullptr);
}

TEST_F(SensorTablesFolder, NoFilesLeaveEveryTableAtZeroAndReportNothing) {
    sSensorTables tables;
    EXPECT_TRUE(loadSensorTables(folder(), tables).empty());
    EXPECT_TRUE(tables == sSensorTables{});
    // Comparing with another fresh object cannot show that fresh means zero, so one value is
    // checked directly.
    EXPECT_EQ(tables.entry(4, 1, 0)->values201[100], 0.0f);
}

TEST_F(SensorTablesFolder, OnlyTheCngFileOfMatrixFillsOnlyItsCngRow) {
    write("sensor21.dll", validTable(21.0f));
    sSensorTables tables;
    EXPECT_TRUE(loadSensorTables(folder(), tables).empty());
    EXPECT_EQ(*tables.entry(0, 1, 0), makeEntry(21.0f));
    EXPECT_EQ(*tables.entry(0, 0, 0), sSensorTableEntry{});
    // Only one entry differs from a fresh object, so the comparison also proves that no other
    // entry was touched.
    sSensorTables expected;
    *expected.entry(0, 1, 0) = makeEntry(21.0f);
    EXPECT_TRUE(tables == expected);
}

TEST_F(SensorTablesFolder, OneFileFillsAllFourRevisionsOfItsRow) {
    write("sensor13.dll", validTable(13.0f));
    sSensorTables tables;
    EXPECT_TRUE(loadSensorTables(folder(), tables).empty());
    // Rail code 2 has four revisions but one file for each fuel, so the same table must appear in
    // each revision of the LPG row, and the CNG row must stay at zero.
    for (unsigned rev = 0; rev < 4; ++rev) {
        EXPECT_EQ(*tables.entry(2, 0, rev), makeEntry(13.0f)) << rev;
        EXPECT_EQ(*tables.entry(2, 1, rev), sSensorTableEntry{}) << rev;
    }
}

TEST_F(SensorTablesFolder, BadAndRefusedFilesAreReportedAndTheRestStillLoad) {
    for (const sSensorTableFile& f : sensorTableFiles) write(f.fileName, validTable(baseOf(f)));
    TableText short13 = validText(makeEntry(13.0f));
    short13.second.pop_back();   // 200 numbers
    write("sensor13.dll", short13.str());
    TableText blank24 = validText(makeEntry(24.0f));
    blank24.separator = {" "};
    write("sensor24.dll", blank24.str());
    fs::remove(dir_ / "sensor15.dll");   // missing: silently skipped
    // mkfifo fails when the path exists, so the regular file has to go first.
    fs::remove(dir_ / "sensor16.dll");
    ASSERT_EQ(mkfifo(path("sensor16.dll").c_str(), 0600), 0);
    // The file still begins with a valid table, so it is its size alone that gets it refused.
    fs::resize_file(dir_ / "sensor22.dll", maxSensorTableBytes + 1);

    // No file has the base 99, so an entry that still shows it was not written.
    sSensorTables tables = markedTables(99.0f);
    const std::vector<sSensorTableFailure> failures = loadSensorTables(folder(), tables);

    // The vectors are compared in order as well, here by file number. The missing sensor15.dll has
    // no place in the list.
    const std::vector<sSensorTableFailure> expected = {
        {"sensor13.dll", reason::endsEarly, 243},
        {"sensor16.dll", reason::notRegularFile, 0},
        {"sensor22.dll", reason::tooLarge, 0},
        {"sensor24.dll", reason::separatorNotEmpty, 42},
    };
    EXPECT_EQ(failures, expected);
    for (unsigned rev = 0; rev < 4; ++rev) {
        EXPECT_EQ(*tables.entry(2, 0, rev), makeEntry(99.0f)) << rev;   // kept its values
        EXPECT_EQ(*tables.entry(3, 1, rev), makeEntry(99.0f)) << rev;
        EXPECT_EQ(*tables.entry(3, 0, rev), makeEntry(14.0f)) << rev;   // read after the failure
    }
    EXPECT_EQ(*tables.entry(5, 0, 0), makeEntry(99.0f));   // the missing file
    EXPECT_EQ(*tables.entry(6, 0, 0), makeEntry(99.0f));   // the pipe
    EXPECT_EQ(*tables.entry(1, 1, 0), makeEntry(99.0f));   // the over-size file
    EXPECT_EQ(*tables.entry(4, 0, 0), makeEntry(17.0f));
    EXPECT_EQ(*tables.entry(4, 1, 0), makeEntry(27.0f));
}

TEST_F(SensorTablesFolder, WithoutAFolderTheFilesComeFromTheWorkingFolder) {
    write("sensor12.dll", validTable(12.0f));
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before TearDown removes the folder.
    fs::current_path(dir_);
    sSensorTables tables;
    const std::vector<sSensorTableFailure> failures = loadSensorTables("", tables);
    fs::current_path(previous);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(*tables.entry(1, 0, 0), makeEntry(12.0f));
}

TEST_F(SensorTablesFolder, TheGlobalTablesStartAtZeroAndAreTheDefaultTarget) {
    // This holds only while no earlier test has left values in the global tables, which is why
    // they are reset at the end.
    EXPECT_TRUE(gSensorTables == sSensorTables{});
    write("sensor17.dll", validTable(17.0f));
    EXPECT_TRUE(loadSensorTables(folder()).empty());
    EXPECT_EQ(*gSensorTables.entry(4, 0, 0), makeEntry(17.0f));
    gSensorTables = sSensorTables{};
}

TEST(SensorTableMessage, TheFileNameAColonAndThenWhereAndWhyTranslated) {
    // The brackets show which pieces went through the translation: the place and the reason
    // separately, the file name not at all.
    auto translate = [](const std::string& text) { return "<" + text + ">"; };
    // Answers only to "line %1", which shows that the text is looked up with its placeholder and
    // the number put in afterwards, giving "wiersz 7".
    auto polish = [](const std::string& text) { return text == "line %1" ? std::string("wiersz %1") : text; };
    const struct {
        sSensorTableFailure failure;
        std::function<std::string(const std::string&)> translate;
        std::string message;
    } cases[] = {
        // Without a reason the message is the name and ": ".
        {{"sensor13.dll", "", 0}, translate, "sensor13.dll: "},
        {{"sensor13.dll", reason::tooLarge, 0}, translate, "sensor13.dll: <the file is too large>"},
        {{"sensor13.dll", reason::endsEarly, 243}, translate, "sensor13.dll: <line 243>: <the file ends too early>"},
        {{"sensor21.dll", reason::numberExpected, 7}, nullptr, "sensor21.dll: line 7: a number is expected"},
        {{"sensor21.dll", reason::numberExpected, 7}, polish, "sensor21.dll: wiersz 7: a number is expected"},
    };
    for (const auto& c : cases) EXPECT_EQ(sensorTableFailureMessage(c.failure, c.translate), c.message);
}

TEST(SensorTableMessage, AnEmptyTextNeverGoesToTheCatalogue) {
    std::vector<std::string> asked;
    auto translate = [&](const std::string& text) {
        asked.push_back(text);
        return text;
    };
    sensorTableFailureMessage({"sensor13.dll", "", 5}, translate);
    sensorTableFailureMessage({"sensor13.dll", reason::tooLarge, 0}, translate);
    EXPECT_EQ(asked, std::vector<std::string>{reason::tooLarge});
}

TEST(SensorTableMessage, EveryFailureOnALineOfItsOwn) {
    const std::vector<sSensorTableFailure> failures = {
        {"sensor13.dll", reason::endsEarly, 243},
        {"sensor16.dll", reason::notRegularFile, 0},
    };
    // The line break stands between the messages and not after the last one, so no failures give
    // an empty text.
    EXPECT_EQ(sensorTableFailuresMessage(failures, nullptr),
              "sensor13.dll: line 243: the file ends too early\nsensor16.dll: it is not a regular file");
    EXPECT_EQ(sensorTableFailuresMessage({}, nullptr), "");
}

// The tables shipped in the program's folder: all fourteen read, and each a
// plausible injector characteristic.
TEST(ShippedSensorTables, AllReadAndPlausible) {
    sSensorTables tables;
    // Compared with an empty list instead of asking empty(), so that a failed check prints the
    // files and reasons through PrintTo.
    ASSERT_EQ(loadSensorTables(KARSOLIN_PROGRAM_DIR, tables), std::vector<sSensorTableFailure>{});
    for (const sSensorTableFile& f : sensorTableFiles) {
        SCOPED_TRACE(f.fileName);
        sSensorTableEntry e;
        // loadSensorTables() says nothing about a missing file, so each file is also loaded
        // singly, where Loaded is the only accepted result.
        ASSERT_EQ(loadSensorTable(std::string(KARSOLIN_PROGRAM_DIR) + "/" + f.fileName, e), SensorTableRead::Loaded);
        for (unsigned rev = 0; rev < sSensorTables::revisionCount(f.railCode); ++rev) {
            EXPECT_EQ(*tables.entry(f.railCode, f.fuelRow, rev), e);
        }
        // No correction up to 1 ms, then an opening offset that only grows
        // and settles between 0.1 and 4 ms.
        for (unsigned i = 0; i <= 10; ++i) EXPECT_EQ(e.values201[i], 0.0f) << i;
        // The offsets are negative, so a growing offset shows as falling values. Position i stands
        // for i times 0.1 ms, which puts 1 ms at position 10.
        for (unsigned i = 1; i < 201; ++i) EXPECT_LE(e.values201[i], e.values201[i - 1]) << i;
        EXPECT_LT(e.values201[200], -0.1f);
        EXPECT_GT(e.values201[200], -4.0f);
        EXPECT_EQ(e.values201[199], e.values201[200]);
        // The first block is the same curve at 0.5 ms steps.
        for (unsigned j = 0; j < 41; ++j) EXPECT_EQ(e.values41[j], e.values201[5 * j]) << j;
    }
    // CNG injectors open later than their LPG twins.
    for (unsigned rail = 0; rail < sSensorTables::railCodeCount; ++rail) {
        // A later opening is a more negative offset, hence "less than". Revision 0 is enough, as
        // the loop above found all revisions of a row equal to the same file.
        EXPECT_LT(tables.entry(rail, 1, 0)->values201[200], tables.entry(rail, 0, 0)->values201[200]) << rail;
    }
}
