/*
 * Feeds catalogues to cMoCatalogue, mostly built in memory by moBytes and otherwise read from
 * disk, and checks the look-ups afterwards. A source without a translation comes back unchanged,
 * so a failed load shows as untranslated text. The refusal tests also check that the object is
 * empty after a failed load.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "mo_bytes.h"
#include "platform/base/Msw_mo_catalogue.h"

namespace {

const std::string utf8Header = "Content-Type: text/plain; charset=UTF-8\n";

}  // namespace

TEST(MoCatalogue, ReadsBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        cMoCatalogue c;
        ASSERT_TRUE(c.loadBytes(moBytes({{"", utf8Header}, {"Cancel", "Abbrechen"}, {"OK", "Gut"}}, bigEndian)));
        EXPECT_EQ(c.translate("Cancel"), "Abbrechen");
        EXPECT_EQ(c.translate("OK"), "Gut");
        EXPECT_EQ(c.translate("Missing"), "Missing");
        // Three entries went in, but the one with the empty source is the header and is not
        // counted.
        EXPECT_EQ(c.size(), 2u);
        EXPECT_EQ(c.header(), utf8Header);
    }
}

TEST(MoCatalogue, PluralContextAndEmptyEntries) {
    cMoCatalogue c;
    // The lengths 10 and 13 are needed because the zero byte between singular and plural would
    // otherwise end the string.
    ASSERT_TRUE(c.loadBytes(moBytes({{"", utf8Header},
                                     {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
                                     {"menu\x04Open", "Öffnen"},
                                     {"Untranslated", ""}})));
    // A plural entry is found by its singular alone and gives the first form.
    EXPECT_EQ(c.translate("file"), "Datei");
    EXPECT_EQ(c.translate("menu\x04Open"), "Öffnen");
    EXPECT_EQ(c.translate("Open"), "Open");
    // An empty translation counts as none, so find gives null.
    EXPECT_EQ(c.find("Untranslated"), nullptr);
    // The empty source must not bring out the header text.
    EXPECT_EQ(c.translate(""), "");
}

TEST(MoCatalogue, ConvertsOtherCharacterSets) {
    cMoCatalogue c;
    // "Zażółć" in ISO-8859-2.
    ASSERT_TRUE(c.loadBytes(moBytes({{"", "Content-Type: text/plain; charset=ISO-8859-2\n"},
                                     {"Move", "Za\xbf\xf3\xb3\xe6"}})));
    EXPECT_EQ(c.translate("Move"), "Zażółć");
}

TEST(MoCatalogue, RefusesDamagedFiles) {
    const std::string good = moBytes({{"", utf8Header}, {"Cancel", "Abbrechen"}});
    // The same object first loads a good catalogue, so each refused load must also drop what was
    // held before.
    cMoCatalogue c;
    ASSERT_TRUE(c.loadBytes(good));

    std::string badMagic = good;
    badMagic[0] = 0;
    std::string badOffset = good;
    // The words are little-endian, so this changes the table offset from 28 to 127, while the file
    // has 119 bytes.
    badOffset[12] = '\x7f';   // table of originals far outside the file
    std::string badLength = good;
    badLength[28 + 8] = '\xff';   // second original longer than the file
    std::string badRevision = good;
    // Byte 6 lies in the upper half of the revision word, which holds the major number.
    badRevision[6] = 2;           // major revision 2
    std::string badCharset = moBytes({{"", "Content-Type: text/plain; charset=NO-SUCH-SET\n"}, {"a", "b"}});

    // 27 bytes is one short of the header; cutting 12 bytes from the end removes the whole last
    // translation.
    for (const std::string& bytes : {std::string(), good.substr(0, 27), good.substr(0, good.size() - 12), badMagic,
                                     badOffset, badLength, badRevision, badCharset}) {
        EXPECT_FALSE(c.loadBytes(bytes));
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(c.translate("Cancel"), "Cancel");
    }
}

TEST(MoCatalogue, ReadsACatalogueCompiledByTheBuild) {
    cMoCatalogue c;
    ASSERT_TRUE(c.loadFile(std::string(KARSOLIN_TEST_LOCALE_DIR) + "/de.lc"));
    EXPECT_EQ(c.translate("language-name"), "Deutsch");
    EXPECT_EQ(c.translate("Connect via:"), "Verbinden über:");
    EXPECT_FALSE(c.loadFile(std::string(KARSOLIN_TEST_LOCALE_DIR) + "/none.lc"));
}

// Only a regular file is opened (a pipe would block the window thread), and
// a file larger than any catalogue is not read at all.
TEST(MoCatalogue, APipeOrAHugeFileIsNoCatalogue) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "mo-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Read only now, because mkdtemp writes the folder's real name into pattern.
    const fs::path dir = pattern;
    ASSERT_EQ(mkfifo((dir / "pipe.lc").c_str(), 0600), 0);
    // The content is a valid catalogue, so only the size speaks against it. The temporary stream
    // closes at the end of the statement, before the file is resized.
    std::ofstream(dir / "huge.lc", std::ios::binary) << moBytes({{"", utf8Header}, {"Cancel", "Abbrechen"}});
    fs::resize_file(dir / "huge.lc", std::uintmax_t{65} * 1024 * 1024);   // sparse
    fs::create_directory(dir / "folder.lc");
    for (const char* name : {"pipe.lc", "huge.lc", "folder.lc"}) {
        cMoCatalogue c;
        EXPECT_FALSE(c.loadFile((dir / name).string())) << name;
        EXPECT_TRUE(c.empty()) << name;
    }
    fs::remove_all(dir);
}
