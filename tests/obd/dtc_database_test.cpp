/*
 * Checks how fault code texts are parsed, loaded from a language's file and kept when a load
 * fails. The first test feeds texts straight to DtcDatabase::parse(), while the fixture writes
 * obd/obd-<code>.txt files into a temporary folder and loads them through a database of its own.
 * Entries are compared whole and in file order. The rule behind most of the tests is that a
 * refused text or file leaves the earlier entries as they were, while an accepted one replaces
 * them all, even with nothing.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "obd/Obd_elm_dtcdb.h"

namespace fs = std::filesystem;
using Dtc = DtcDatabase::Dtc;
using Entries = std::vector<Dtc>;

// Shown by the test framework when an entry differs.
static void PrintTo(const Dtc& d, std::ostream* os) {
    *os << d.letter << std::hex << d.code << "-" << d.codeEnd << std::dec << " \"" << d.description.substr(0, 40)
              << "\" (" << d.description.size() << ")";
}

namespace {

// A single code is stored as a range of one, with codeEnd equal to code.
Dtc single(char letter, int code, std::string description) { return Dtc{letter, code, code, std::move(description)}; }

}  // namespace

// One character after a single code is dropped as the separator, whatever it is, and the rest is
// the description. After a range nothing is dropped, so " Air flow" keeps its blank.
TEST(DtcText, LinesOfAFile) {
    const std::string limit(DtcDatabase::maxDescriptionLength, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::optional<Entries> expected;   // nullopt: the file is refused
    };
    // The code takes hexadecimal digits as far as they go: in "P01G0 x" it is 0x1, G is the
    // separator and "0 x" the text. A line end can be the separator too, so "P0100\nAir flow" is
    // one entry, but a text that stops right after its code has no separator and is refused. A
    // line over the limit is cut and nothing after it is read, which is why the bad PXYZ line
    // behind it does no harm.
    const Case cases[] = {
        {"single code", "P0100 Air flow\n", Entries{single('P', 0x100, "Air flow")}},
        {"range", "P0100-P010F Air flow\n", Entries{{'P', 0x100, 0x10F, " Air flow"}}},
        {"two blanks keep one", "P0100  Air flow\n", Entries{single('P', 0x100, " Air flow")}},
        {"blanks and empty lines around entries", "\n\n  P0100 A\n\n \t\n C01ab B c\n\n",
         Entries{single('P', 0x100, "A"), single('C', 0x1AB, "B c")}},
        {"blanks before the code", "P \t0100 A\n", Entries{single('P', 0x100, "A")}},
        {"line ending right after its code takes the next line", "P0100\nAir flow\nP0200 X\n",
         Entries{single('P', 0x100, "Air flow"), single('P', 0x200, "X")}},
        {"last line without line end", "P0100 A\nP0101 Air flow", Entries{single('P', 0x100, "A"), single('P', 0x101, "Air flow")}},
        {"last line ending right after its code", "P0100 A\nP0101", std::nullopt},
        {"last line ending with a line end right after its code", "P0100 A\nP0101\n",
         Entries{single('P', 0x100, "A"), single('P', 0x101, "")}},
        {"code not hexadecimal", "PXYZ Bad\n", std::nullopt},
        {"a malformed line anywhere refuses the file", "P0100 A\nP0101 B\nQ\n", std::nullopt},
        {"letter alone", "P", std::nullopt},
        {"range without its letter", "P0100-", std::nullopt},
        {"range without its last code", "P0100-P Xyz\n", std::nullopt},
        {"range with a bad last code", "P0100-PZZ Air\n", std::nullopt},
        {"code too big", "P80000000 Big\n", std::nullopt},
        {"largest code", "P7FFFFFFF Big\n", Entries{single('P', 0x7FFFFFFF, "Big")}},
        {"separator is any character", "U0100:Lost\n", Entries{single('U', 0x100, "Lost")}},
        {"code stops at the first other character", "P01G0 x\n", Entries{single('P', 0x1, "0 x")}},
        {"empty file", "", Entries{}},
        {"blank file", "\n \n\t\n", Entries{}},
        {"CR LF line ends", "P0100 Air\r\nP0101\r\nNext\r\n",
         Entries{single('P', 0x100, "Air"), single('P', 0x101, "Next")}},
        {"description of exactly the limit", "P0100 " + limit + "\nP0200 y\n",
         Entries{single('P', 0x100, limit), single('P', 0x200, "y")}},
        {"over-long line is cut and ends the file", "P0100 " + limit + "zzz\nP0200 y\n",
         Entries{single('P', 0x100, limit)}},
        {"over-long line ends the file before a bad line", "P0100 " + limit + "z\nPXYZ\n",
         Entries{single('P', 0x100, limit)}},
    };
    for (const auto& c : cases) {
        // The marker entry shows both outcomes: a refused text must leave it alone, and an
        // accepted one must remove it, even when the text is empty.
        Entries entries{single('Z', 1, "previous")};
        const bool ok = DtcDatabase::parse(c.text, entries);
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(entries, Entries{single('Z', 1, "previous")}) << c.what;
        } else {
            EXPECT_TRUE(ok) << c.what;
            EXPECT_EQ(entries, *c.expected) << c.what;
        }
    }
}

namespace {

// Runs in a temporary working folder holding obd/obd-<code>.txt files.
class DtcFiles : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The process number keeps test processes running at the same time out of each other's
        // folder; remove_all() clears what an earlier process with the same number may have left.
        dir_ = fs::temp_directory_path() / ("dtc-files-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "obd");
        // Elsewhere: the files are found through the folder given, not the working folder.
        fs::current_path(fs::temp_directory_path());
    }
    void TearDown() override {
        // The working folder belongs to the whole process, so later tests would inherit a changed
        // one.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a load reads it.
        std::ofstream(dir_ / "obd" / name, std::ios::binary) << text;
    }

    std::string folder() const { return dir_.string(); }
    fs::path at(const std::string& relative) const { return dir_ / relative; }

    DtcDatabase database;

private:
    fs::path previous_;
    fs::path dir_;
};

}  // namespace

TEST_F(DtcFiles, ALanguageReplacesTheEntriesAndFailuresKeepThem) {
    write("obd-en.txt", "P0100 Air flow\nP0301-P0308 Misfire\n");
    // The first line is good, so a load that stored entries as it read them would show the French
    // text after failing.
    write("obd-fr.txt", "P0100 Debit d'air\nP01");   // ends right after a code
    write("obd-es.txt", "");
    const Entries english{single('P', 0x100, "Air flow"), {'P', 0x301, 0x308, " Misfire"}};

    EXPECT_TRUE(database.getEntries().empty());
    EXPECT_TRUE(database.load("en", folder()));
    EXPECT_EQ(database.getEntries(), english);

    EXPECT_FALSE(database.load("de", folder()));   // no file
    EXPECT_EQ(database.getEntries(), english);
    EXPECT_FALSE(database.load("fr", folder()));   // malformed
    EXPECT_EQ(database.getEntries(), english);

    // An empty file is a valid one: unlike a missing file, it succeeds and clears the entries.
    EXPECT_TRUE(database.load("es", folder()));
    EXPECT_TRUE(database.getEntries().empty());
}

// The window thread reads the file: a pipe or a huge file is refused as a
// malformed one is, at once.
TEST_F(DtcFiles, APipeOrAFileOverTheCapIsRefusedAndKeepsTheEntries) {
    write("obd-en.txt", "P0100 Air flow\n");
    ASSERT_TRUE(database.load("en", folder()));
    // A blocking open for reading waits for a writer, and this pipe has none: a load that opened
    // it that way would hang here instead of failing.
    ASSERT_EQ(mkfifo(at("obd/obd-pl.txt").c_str(), 0600), 0);
    write("obd-de.txt", "P0200 Einspritzung\n");
    // The file still begins with a good entry, but its size is now one byte past the cap.
    fs::resize_file(at("obd/obd-de.txt"), DtcDatabase::maxFileBytes + 1);
    std::string full = "P0300 at the cap ";
    // The text is one byte short of the cap, and the line end written after it makes the size
    // exact.
    full.resize(DtcDatabase::maxFileBytes - 1, 'x');
    write("obd-fr.txt", full + "\n");
    // A folder that bears a language file's name is refused as well.
    fs::create_directories(at("obd/obd-it.txt"));
    for (const char* code : {"pl", "de", "it"}) {
        EXPECT_FALSE(database.load(code, folder())) << code;
        EXPECT_EQ(database.getEntries(), Entries{single('P', 0x100, "Air flow")}) << code;
    }
    // A file of exactly the cap is read (its one line cut at the longest description).
    ASSERT_TRUE(database.load("fr", folder()));
    ASSERT_EQ(database.getEntries().size(), 1u);
    EXPECT_EQ(database.getEntries()[0].code, 0x300);
}

TEST_F(DtcFiles, OnlyTwoLowerCaseLettersNameAFile) {
    write("obd-en.txt", "P0100 Air flow\n");
    ASSERT_TRUE(database.load("en", folder()));
    // This file and the next are well formed and carry the names that "EN" and "eng" would give,
    // so a missing file cannot explain why those codes fail.
    write("obd-EN.txt", "P0200 upper\n");
    write("obd-eng.txt", "P0200 three\n");
    fs::create_directories(at("sub"));
    std::ofstream(at("sub/obd-x.txt")) << "P0200 escaped\n";
    for (const char* code : {"EN", "eng", "", "e", "../sub/obd-x", "e/"}) {
        EXPECT_FALSE(database.load(code, folder())) << code;
        EXPECT_EQ(database.getEntries(), Entries{single('P', 0x100, "Air flow")}) << code;
    }
}

TEST(DtcDatabaseInstance, IsOnePerProcess) { EXPECT_EQ(&DtcDatabase::instance(), &DtcDatabase::instance()); }

TEST(DtcDatabaseInstance, TheShippedEnglishTextsLoadFromTheProgramsFolder) {
    DtcDatabase database;
    ASSERT_TRUE(database.load("en", KARSOLIN_PROGRAM_DIR));
    const Entries entries = database.getEntries();
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(entries.front(), single('P', 0x100, "Mass or volume air flow circuit malfunction"));
    // At least one shipped entry must span several codes, so the range form is read from the real
    // file too.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Dtc& d) { return d.codeEnd > d.code; }));
}
