/*
 * Pins down how the settings object reads, looks up, changes and saves INI text. A typical case
 * puts bytes into the test's own folder, constructs the object, which reads the file at once, and
 * checks the parsed result; many then call updateFile() and compare the bytes on disk. Later cases
 * use files that cannot be read as settings, which are moved aside or left in place and reported
 * to an observer. A recorder installs that observer for one scope and puts the previous one back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "platform/base/Msw_ini_file.h"
#include "settings_text_variants.h"

using namespace settings_test;

namespace {

// Gives each test a folder named after the process id and the test, so that test processes running
// side by side do not touch each other's files.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kr_ini_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left a folder of the same name. remove_all accepts a
        // missing path.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void write(const std::string& file, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the caller goes on.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The names in the test's folder.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // A directory iterator promises no order, and callers compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened gives an empty string and no failure of its own, so callers
    // check existence separately where it matters.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

// Records what the settings files report while a test runs.
class RecordedUnreadableFiles {
public:
    // The observer holds this object's address, so the recorder has to stay where it was built.
    // told is declared before previous_ and therefore exists by the time the observer that appends
    // to it is installed.
    RecordedUnreadableFiles()
        : previous_(setUnreadableSettingsObserver([this](const sUnreadableSettingsFile& f) { told.push_back(f); })) {}
    // Puts back the observer that was found, so nested recorders must end in reverse order, as
    // scopes make them do.
    ~RecordedUnreadableFiles() { setUnreadableSettingsObserver(previous_); }
    std::vector<sUnreadableSettingsFile> told;

private:
    UnreadableSettingsObserver previous_;
};

// A settings file as the program keeps it, with a non-ASCII folder name.
const std::string karsolinIni =
    "; written by hand\n"
    "[Config]\n"
    "EcuInterface=/dev/ttyUSB0\n"
    "Language=de\n"
    "DataDir=/home/werkstatt/Fahrzeugdaten \xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E\n"
    "\n"
    "[Other]\n"
    "Flag=1\n";

}  // namespace

TEST_F(IniFile, MissingFileIsEmptyAndDefaultsApply) {
    cIniFile ini(path("none.ini"));
    EXPECT_FALSE(ini.sectionExists("Config"));
    EXPECT_EQ(ini.readString("Config", "Language", "pl"), "pl");
    EXPECT_EQ(ini.readInteger("Config", "Baudrate", 9600), 9600);
    // Looking up values must not create the file.
    EXPECT_FALSE(std::filesystem::exists(path("none.ini")));
}

TEST_F(IniFile, NamesAreComparedWithoutRegardToCase) {
    cIniFile ini(path("k.ini"));
    ini.writeString("Config", "EcuInterface", "ttyUSB0");
    EXPECT_EQ(ini.readString("CONFIG", "ecuinterface", ""), "ttyUSB0");
    EXPECT_TRUE(ini.valueExists("config", "ECUINTERFACE"));
    ini.writeString("config", "ECUINTERFACE", "Auto");   // same key, new spelling
    // A key takes the spelling of the last write, while the section keeps its first one: writing
    // to "config" leaves "Config" in the list.
    EXPECT_EQ(ini.readSection("Config"), (std::vector<std::string>{"ECUINTERFACE"}));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Config"}));
    EXPECT_EQ(ini.readString("Config", "EcuInterface", ""), "Auto");
}

TEST_F(IniFile, RoundTripThroughTheFileWithMixedCase) {
    const std::string file = path("sub/folder/Karsolin.ini");   // missing folders are created
    {
        cIniFile ini(file);
        ini.writeString("Config", "EcuInterface", "/dev/ttyS0");
        ini.writeInteger("Config", "Baudrate", 38400);
        ini.writeString("Config", "Language", "de");
        ini.writeString("Config", "DataDir", "/home/user/Vehicle data");
        ini.writeBool("Other", "Flag", true);
        ini.writeFloat("Other", "Ratio", 0.1);
        // Written as a subtraction because 2147483648 does not fit an int; the result is the
        // smallest int.
        ini.writeInteger("Other", "Negative", -2147483647 - 1);
        ASSERT_EQ(ini.updateFile(), errOk);
    }
    // Sections and keys come out in the order they were first written. A bool is stored as 1, and
    // a blank line follows every section, the last one included.
    EXPECT_EQ(contents(file),
              "[Config]\nEcuInterface=/dev/ttyS0\nBaudrate=38400\nLanguage=de\nDataDir=/home/user/Vehicle data\n\n"
              "[Other]\nFlag=1\nRatio=0.1\nNegative=-2147483648\n\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must let the owner read and write and give
    // nobody else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    cIniFile back(file);
    EXPECT_EQ(back.readString("config", "ecuINTERFACE", ""), "/dev/ttyS0");
    EXPECT_EQ(back.readInteger("CONFIG", "baudrate", 0), 38400);
    EXPECT_EQ(back.readString("Config", "DATADIR", ""), "/home/user/Vehicle data");
    EXPECT_TRUE(back.readBool("other", "flag", false));
    EXPECT_DOUBLE_EQ(back.readFloat("OTHER", "RATIO", 0), 0.1);
    EXPECT_EQ(back.readInteger("Other", "Negative", 0), -2147483647 - 1);
}

TEST_F(IniFile, ReadsWhatOthersWrote) {
    const std::string file = path("hand.ini");
    // Mixes what a hand-edited file may hold: CRLF line ends, blanks around names and values, a
    // key before any section, a line without an equals sign, and repeated keys and sections.
    std::ofstream(file) << "; a comment\r\n"
                           "orphan=before any section\r\n"
                           "  [Config]  \r\n"
                           "  Language =  pl  \r\n"
                           "Baudrate=$2580\r\n"
                           "Hex=0x10\r\n"
                           "Bad=12x\r\n"
                           "Float=2.5\r\n"
                           "FloatComma=2,5\r\n"
                           "line without equals\r\n"
                           "Language=second\r\n"
                           "\r\n"
                           "[config]\r\n"
                           "Language=other section\r\n";
    cIniFile ini(file);
    EXPECT_EQ(ini.readString("Config", "Language", ""), "pl");   // first of equal names
    // A leading $ marks hexadecimal: $2580 is 2*4096 + 5*256 + 8*16 = 9600.
    EXPECT_EQ(ini.readInteger("Config", "Baudrate", 0), 9600);
    EXPECT_EQ(ini.readInteger("Config", "Hex", 0), 16);
    // A value that is a number only in part is not cut down to 12; the caller's default comes
    // back.
    EXPECT_EQ(ini.readInteger("Config", "Bad", -1), -1);
    EXPECT_FALSE(ini.readBool("Config", "Bad", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Float", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "FloatComma", -1), -1);   // numbers in the "C" locale
    EXPECT_FALSE(ini.valueExists("Config", "orphan"));
    // Sections read from a file stay separate even if their names differ only in case. A lookup
    // takes the first match, so the Language in the second one is not reached.
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Config", "config"}));
    // The comment and the orphan key are gone and the blanks trimmed, while the line without an
    // equals sign and the repeated key are kept.
    EXPECT_EQ(ini.text(),
              "[Config]\nLanguage=pl\nBaudrate=$2580\nHex=0x10\nBad=12x\nFloat=2.5\nFloatComma=2,5\n"
              "line without equals\nLanguage=second\n\n[config]\nLanguage=other section\n\n");
}

TEST_F(IniFile, EraseDeleteAndEmptySections) {
    cIniFile ini(path("e.ini"));
    ini.writeString("A", "x", "1");
    ini.writeString("A", "y", "2");
    ini.addSection("Empty");
    ini.addSection("a");   // exists already
    ini.writeString("B", "z", "3");
    // Matches section "A" and key "x" in spite of the case. The next call shows that deleting an
    // absent key changes nothing.
    ini.deleteKey("a", "X");
    ini.deleteKey("A", "missing");
    EXPECT_EQ(ini.readSection("A"), (std::vector<std::string>{"y"}));
    ini.eraseSection("b");
    EXPECT_EQ(ini.text(), "[A]\ny=2\n\n[Empty]\n\n");
    ASSERT_EQ(ini.updateFile(), errOk);
    cIniFile back(path("e.ini"));
    // A section without keys survives saving and reading again.
    EXPECT_TRUE(back.sectionExists("EMPTY"));
    back.clear();
    EXPECT_TRUE(back.readSections().empty());
}

TEST_F(IniFile, UnwritableFolderReportsFailureAndKeepsTheOldFile) {
    if (geteuid() == 0) {
        // root writes anywhere; a path below a plain file fails for everyone.
        std::ofstream(path("plain")) << "x";
        cIniFile ini(path("plain/k.ini"));
        ini.writeString("A", "b", "c");
        EXPECT_EQ(ini.updateFile(), errSystem);
        return;
    }
    const std::string file = path("ro/k.ini");
    std::filesystem::create_directories(path("ro"));
    std::ofstream(file) << "[A]\nb=old\n";
    // The owner can still enter the folder and read the file, but can create or rename nothing in
    // it. The save must fail even though the file itself stays writable, so it depends on access
    // to the folder.
    chmod(path("ro").c_str(), 0500);
    cIniFile ini(file);
    ini.writeString("A", "b", "new");
    EXPECT_EQ(ini.updateFile(), errSystem);
    // Write access is needed again for TearDown to delete the folder's contents.
    chmod(path("ro").c_str(), 0700);
    EXPECT_EQ(cIniFile(file).readString("A", "b", ""), "old");
}

TEST_F(IniFile, EveryEncodingAndLineEndReadsTheSameSettings) {
    for (const sTextVariant& v : textVariants(karsolinIni)) {
        SCOPED_TRACE(v.name);
        const std::string file = path("Karsolin.ini");
        // Overwrites the UTF-8 text that the save of the previous round left under the same name.
        write(file, v.bytes);
        RecordedUnreadableFiles recorded;
        cIniFile ini(file);
        EXPECT_EQ(ini.readResult(), cIniFile::eRead::read);
        EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Config", "Other"}));
        EXPECT_EQ(ini.readSection("Config"), (std::vector<std::string>{"EcuInterface", "Language", "DataDir"}));
        EXPECT_EQ(ini.readString("Config", "DataDir", ""),
                  "/home/werkstatt/Fahrzeugdaten \xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E");
        EXPECT_EQ(ini.readString("Config", "EcuInterface", ""), "/dev/ttyUSB0");
        EXPECT_TRUE(ini.readBool("Other", "Flag", false));
        EXPECT_TRUE(recorded.told.empty());
        // Written back as UTF-8 without a mark and with LF line ends.
        ini.writeString("Config", "Language", "pl");
        ASSERT_EQ(ini.updateFile(), errOk);
        // The comment line at the top of the input is not written back, and the changed Language
        // keeps its place between the other keys.
        EXPECT_EQ(contents(file),
                  "[Config]\nEcuInterface=/dev/ttyUSB0\nLanguage=pl\n"
                  "DataDir=/home/werkstatt/Fahrzeugdaten \xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E\n\n[Other]\nFlag=1\n\n");
        // Neither a .bak copy nor a temporary file may remain after a normal read and save.
        EXPECT_EQ(folderNames(), std::vector<std::string>{"Karsolin.ini"});
    }
}

TEST_F(IniFile, SettingsBytesAsUtf8) {
    // Entries with zero bytes give their length, as a plain literal would end at the first zero.
    // In the odd-byte entry, 5 counts two mark bytes, x, its zero and y; y is half a unit and
    // becomes the replacement character. A lone surrogate is replaced in the same way, and the
    // text after it is kept.
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "a=\xC3\xBC", "a=\xC3\xBC"},
        {"UTF-8 mark", "\xEF\xBB\xBFx", "x"},
        {"a UTF-8 mark later is kept", "x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
        {"UTF-16 LE", std::string("\xFF\xFEx\0\xFC\0\xAC\x20", 8), "x\xC3\xBC\xE2\x82\xAC"},
        {"UTF-16 BE", std::string("\xFE\xFF\0x\0\xFC", 6), "x\xC3\xBC"},
        {"UTF-16 surrogate pair", std::string("\xFF\xFE\x34\xD8\x1E\xDD", 6), "\xF0\x9D\x84\x9E"},
        {"UTF-16 lone high surrogate", std::string("\xFF\xFE\x34\xD8x\0", 6), "\xEF\xBF\xBDx"},
        {"UTF-16 lone low surrogate", std::string("\xFF\xFE\x1E\xDD", 4), "\xEF\xBF\xBD"},
        {"UTF-16 odd last byte", std::string("\xFF\xFEx\0y", 5), "x\xEF\xBF\xBD"},
        {"UTF-16 mark only", "\xFF\xFE", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(settingsTextAsUtf8(c.bytes), c.text) << c.name;
}

// What a file that cannot be read as settings leaves: the object empty, the
// file moved to <name>.bak unchanged, the observer told once, and a save
// that writes a new file beside the copy.
TEST_F(IniFile, AnUnreadableFileIsKeptAsideAndReported) {
    const std::string file = path("Karsolin.ini");
    const std::string copy = path("Karsolin.ini.bak");
    // The cases reach the same outcome for different reasons: zero bytes in the data, keys that
    // belong to no section, a missing byte-order mark, and sheer size.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t sparseSize;   // made this long with zeros instead
    } cases[] = {
        {"binary with zero bytes", std::string("\x89PNG\r\n\x1A\n\0\0\0\r\n[Config]\n", 22), 0},
        {"keys without a section", "DataDir=/home/w\nLanguage=de\n", 0},
        {"UTF-16 without its mark", utf16(karsolinIni, false), 0},
        {"larger than the cap", "", cIniFile::maxFileBytes + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round left a newly saved file and its copy, so the folder starts afresh.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // An older copy is already there, so the later comparison with the original shows that the
        // move replaces it.
        write(copy, "an older copy");
        write(file, c.bytes);
        // Growing a file this way fills it with zeros. One byte over maxFileBytes is the smallest
        // size beyond the cap.
        if (c.sparseSize) std::filesystem::resize_file(file, c.sparseSize);
        // Has to be read before the object is constructed, since the constructor moves the file
        // away.
        const std::string original = contents(file);

        RecordedUnreadableFiles recorded;
        cIniFile ini(file);
        EXPECT_EQ(ini.readResult(), cIniFile::eRead::unreadable);
        EXPECT_EQ(ini.keptAs(), copy);
        EXPECT_TRUE(ini.readSections().empty());
        ASSERT_EQ(recorded.told.size(), 1u);
        EXPECT_EQ(recorded.told[0].fileName, file);
        EXPECT_EQ(recorded.told[0].keptAs, copy);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(contents(copy), original);

        ini.writeString("Config", "Language", "en");
        ASSERT_EQ(ini.updateFile(), errOk);
        EXPECT_EQ(contents(file), "[Config]\nLanguage=en\n\n");
        // Saving the new settings must leave the kept copy as it was.
        EXPECT_EQ(contents(copy), original);
        // The next reading finds the new file and tells nothing.
        EXPECT_EQ(cIniFile(file).readResult(), cIniFile::eRead::read);
        EXPECT_EQ(recorded.told.size(), 1u);
    }
}

TEST_F(IniFile, FilesWithNothingToLoseAreReadAsEmpty) {
    // Having no sections does not by itself make a file unreadable. These hold no key that would
    // be lost, and the commented-out [Config] does not count as a section.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"blank lines", "\n  \r\n\t\n"},
        {"a byte-order mark only", "\xEF\xBB\xBF"},
        {"UTF-16 mark and a line end", std::string("\xFF\xFE\n\0", 4)},
        {"comments only", "; nothing set yet\r\n;[Config]\r\n"},
    };
    for (const auto& c : cases) {
        const std::string file = path("Karsolin.ini");
        write(file, c.bytes);
        RecordedUnreadableFiles recorded;
        cIniFile ini(file);
        EXPECT_EQ(ini.readResult(), cIniFile::eRead::read) << c.name;
        EXPECT_TRUE(ini.readSections().empty()) << c.name;
        EXPECT_TRUE(recorded.told.empty()) << c.name;
        // The file stays under its own name and no copy is made.
        EXPECT_EQ(folderNames(), std::vector<std::string>{"Karsolin.ini"}) << c.name;
    }
}

// Something other than a file in the settings file's place is neither read
// (a pipe would block), nor moved, nor replaced.
TEST_F(IniFile, APipeOrAFolderInItsPlaceIsReportedAndLeftAlone) {
    const std::string file = path("Karsolin.ini");
    const struct {
        const char* name;
        // Returns void because ASSERT_EQ leaves the enclosing function with a plain return. In the
        // lambda that ends only the lambda, not the test.
        std::function<void()> make;
        std::filesystem::file_type type;
    } cases[] = {
        {"named pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, std::filesystem::file_type::fifo},
        {"folder", [&] { std::filesystem::create_directory(file); }, std::filesystem::file_type::directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file);
        c.make();
        RecordedUnreadableFiles recorded;
        cIniFile ini(file);
        EXPECT_EQ(ini.readResult(), cIniFile::eRead::unreadable);
        // An empty name tells the caller that nothing was moved; the observer gets the same below.
        EXPECT_EQ(ini.keptAs(), "");
        ASSERT_EQ(recorded.told.size(), 1u);
        EXPECT_EQ(recorded.told[0].fileName, file);
        EXPECT_EQ(recorded.told[0].keptAs, "");
        ini.writeString("Config", "Language", "en");
        // The save has to fail here, as it must not put a regular file in place of the pipe or
        // folder.
        EXPECT_EQ(ini.updateFile(), errSystem);
        EXPECT_EQ(std::filesystem::status(file).type(), c.type);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"Karsolin.ini"});
    }
}

TEST_F(IniFile, AFileThatCannotBeOpenedIsKeptAside) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string file = path("Karsolin.ini");
    write(file, "[Config]\nDataDir=/x\n");
    // Takes away all access to the file. Renaming depends on the folder's permissions, so the file
    // can still be moved aside.
    chmod(file.c_str(), 0);
    RecordedUnreadableFiles recorded;
    cIniFile ini(file);
    EXPECT_EQ(ini.readResult(), cIniFile::eRead::unreadable);
    EXPECT_EQ(ini.keptAs(), file + ".bak");
    EXPECT_EQ(recorded.told.size(), 1u);
    // The moved file kept its mode of 0 and must be made readable before its contents can be
    // compared.
    chmod((file + ".bak").c_str(), 0600);
    EXPECT_EQ(contents(file + ".bak"), "[Config]\nDataDir=/x\n");
}

// A save replaces the file in one step: a reader that opened the old file
// still reads all of it, and no temporary file is left behind.
TEST_F(IniFile, ASaveReplacesTheFileInOneStep) {
    const std::string file = path("Karsolin.ini");
    const std::string old = "[Config]\nDataDir=" + std::string(100000, 'o') + "\n";
    write(file, old);
    // The descriptor stays bound to the old file even after another one takes over its name.
    const int reader = open(file.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    cIniFile ini(file);
    // Twice as long as the old value, so that writing into the existing file would change both the
    // length and the bytes the reader sees.
    ini.writeString("Config", "DataDir", std::string(200000, 'n'));
    ASSERT_EQ(ini.updateFile(), errOk);
    // Ten bytes of room beyond the old 100018 let a longer file show: had the save written in
    // place, the read would return 100028 bytes.
    std::string seen(old.size() + 10, '\0');
    const ssize_t n = pread(reader, seen.data(), seen.size(), 0);
    close(reader);
    ASSERT_EQ(n, static_cast<ssize_t>(old.size()));
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(seen, old);
    EXPECT_EQ(cIniFile(file).readString("Config", "DataDir", ""), std::string(200000, 'n'));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Karsolin.ini"});
}
