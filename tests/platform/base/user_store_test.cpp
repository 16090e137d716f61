/*
 * Checks cUserStore, which keeps registry-like keys and named values in an ini file in the user's
 * configuration folder. The tests write through one store object and read through a new one, so
 * what they compare has been through the file. Environment variables or a direct path steer the
 * store to a folder of the test's own, which the fixture removes before and after. The later tests
 * replace the file by hand, with other encodings or unreadable bytes, and check what is read, kept
 * and reported.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "platform/base/Msw_user_folders.h"
#include "platform/base/Msw_user_store.h"
#include "settings_text_variants.h"
#include "scoped_env.h"

using namespace settings_test;

namespace {

const std::string workshopKey = "Software\\Halvern System\\Brindlecote\\Settings";

class UserStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together give each test its own folder, even when several runs
        // overlap.
        dir_ = std::filesystem::temp_directory_path() /
               ("kr_store_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same name may have left. The folder is not created
        // here, so the first-start test begins without one.
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(UserStore, LivesInTheUsersConfigFolder) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config/");
        // The slash at the end of the variable does not appear twice in the result.
        EXPECT_EQ(userConfigFolder("karsolin"), "/somewhere/config/karsolin");
        EXPECT_EQ(cUserStore::fileFor("karsolin"), "/somewhere/config/karsolin/registry.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/path");   // ignored: not absolute
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(userConfigFolder("pyrelle"), "/home/someone/.config/pyrelle");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/other");
        EXPECT_EQ(userConfigFolder("karsolin"), "/home/other/.config/karsolin");
    }
}

TEST_F(UserStore, FirstStartCreatesAnEmptyKeyAndValuesSurviveARestart) {
    // Points the store at the test folder, so that the real settings of the user are not touched.
    ScopedEnv xdg("XDG_CONFIG_HOME", dir_.c_str());
    const std::string file = cUserStore::fileFor("karsolin");
    {
        cUserStore store(file);
        EXPECT_FALSE(store.keyExists(workshopKey));
        // Creating the key must write the file at once, even with no values in it; the check after
        // this block looks for it on disk.
        ASSERT_EQ(store.createKey(workshopKey), errOk);
        EXPECT_TRUE(store.keyExists(workshopKey));
        EXPECT_FALSE(store.valueExists(workshopKey, "Company"));
        EXPECT_EQ(store.readString(workshopKey, "Company", ""), "");
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    {
        cUserStore store(file);
        EXPECT_TRUE(store.keyExists(workshopKey));
        // Line breaks, outer blanks, backslashes and tabs would all be lost or misread in a plain
        // ini line, so these values show that the escaping works through the file.
        ASSERT_EQ(store.writeString(workshopKey, "Company", "Workshop\r\nMain street 1\r\nTown"), errOk);
        ASSERT_EQ(store.writeString(workshopKey, "Name", "  padded name "), errOk);
        ASSERT_EQ(store.writeString(workshopKey, "Contact", "back\\slash\ttab"), errOk);
        ASSERT_EQ(store.writeString(workshopKey, "Empty", ""), errOk);
    }
    cUserStore store(file);
    // Key paths are compared without regard to case, as registry keys are.
    const std::string lower = "software\\halvern system\\brindlecote\\settings";
    // Read by a store opened after the writing one was gone, with both the key path and the value
    // name in another case.
    EXPECT_EQ(store.readString(lower, "company", ""), "Workshop\r\nMain street 1\r\nTown");
    EXPECT_EQ(store.readString(workshopKey, "Name", ""), "  padded name ");
    EXPECT_EQ(store.readString(workshopKey, "Contact", ""), "back\\slash\ttab");
    EXPECT_TRUE(store.valueExists(workshopKey, "Empty"));
    // A value stored as empty is not a missing one, so the default is not used.
    EXPECT_EQ(store.readString(workshopKey, "Empty", "default"), "");
    EXPECT_EQ(store.readString("Software\\Dunmoor\\Software\\Settings", "DataDir", "none"), "none");
    EXPECT_EQ(store.deleteValue(workshopKey, "Empty"), errOk);
    // A new store on the same file shows that the deletion reached the disk, not only the memory
    // of the first one.
    EXPECT_EQ(cUserStore(file).readString(workshopKey, "Empty", "gone"), "gone");
}

TEST_F(UserStore, EscapesRoundTrip) {
    // The text \x41 is four plain characters here and must come back as such, not as the letter A.
    for (const std::string& v : {std::string(), std::string(" "), std::string("a=b;c"), std::string("\\x41"),
                                 std::string("line\nbreak\r"), std::string("\x01\x7f"), std::string("ünïcode ")}) {
        const std::string stored = cUserStore::escape(v);
        // An entry takes one line in the file, so a raw line feed in the stored form would split
        // it.
        EXPECT_EQ(stored.find('\n'), std::string::npos);
        EXPECT_EQ(cUserStore::unescape(stored), v) << stored;
    }
    // An unfinished or unknown escape is kept as it stands, so text written by hand does not lose
    // characters.
    EXPECT_EQ(cUserStore::unescape("dangling\\"), "dangling\\");
    EXPECT_EQ(cUserStore::unescape("\\q\\xZZ"), "\\q\\xZZ");
}

// The store written by hand or by another editor: every encoding and line
// end gives the workshop texts, and reading it changes nothing on disk.
TEST_F(UserStore, EveryEncodingAndLineEndReadsTheSameTexts) {
    // The literal is split before the "d" because a hex escape would take that letter as another
    // digit. The \\r\\n is an escape inside the value, not a line end, so it stays the same in
    // every variant.
    const std::string text =
        "[Software\\Halvern System\\Brindlecote\\Settings]\n"
        "Company=Warsztat \xC5\x81\xC3\xB3" "d\xC5\xBA\\r\\nul. Gazowa 1\n"
        "Name=J. Mechanik\n"
        "Contact=+48 123\n"
        "\n"
        "[Software\\Dunmoor\\Software\\Settings]\n"
        "DataDir=/srv/dane\n";
    std::filesystem::create_directories(dir_);
    const std::string file = (dir_ / "registry.ini").string();
    for (const sTextVariant& v : textVariants(text)) {
        SCOPED_TRACE(v.name);
        // The temporary stream closes at the end of the statement, so the store below finds the
        // complete file.
        std::ofstream(file, std::ios::binary) << v.bytes;
        {
            cUserStore store(file);
            EXPECT_EQ(store.file().readResult(), cIniFile::eRead::read);
            ASSERT_EQ(store.createKey(workshopKey), errOk);   // there already: nothing written
            EXPECT_EQ(store.readString(workshopKey, "Company", ""), "Warsztat \xC5\x81\xC3\xB3" "d\xC5\xBA\r\nul. Gazowa 1");
            EXPECT_EQ(store.readString(workshopKey, "Name", ""), "J. Mechanik");
            EXPECT_EQ(store.readString(workshopKey, "Contact", ""), "+48 123");
            EXPECT_EQ(store.readString("Software\\Dunmoor\\Software\\Settings", "DataDir", ""), "/srv/dane");
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Compared byte for byte: reading, and creating a key that exists, must not rewrite the
        // file in another encoding or with other line ends.
        EXPECT_EQ(bytes.str(), v.bytes);
        // A write keeps every other key and value.
        {
            cUserStore store(file);
            ASSERT_EQ(store.writeString(workshopKey, "Name", "A. Fitter"), errOk);
        }
        // One value was changed in a file of this variant; the untouched ones, also those under
        // the other key, must read as before.
        cUserStore store(file);
        EXPECT_EQ(store.readString(workshopKey, "Company", ""), "Warsztat \xC5\x81\xC3\xB3" "d\xC5\xBA\r\nul. Gazowa 1");
        EXPECT_EQ(store.readString(workshopKey, "Name", ""), "A. Fitter");
        EXPECT_EQ(store.readString("Software\\Dunmoor\\Software\\Settings", "DataDir", ""), "/srv/dane");
    }
}

// A store that cannot be read is kept aside before the first write replaces
// it, and the observer hears of it once.
TEST_F(UserStore, AnUnreadableStoreIsKeptAsideBeforeItIsReplaced) {
    std::filesystem::create_directories(dir_);
    const std::string file = (dir_ / "registry.ini").string();
    // The length is given because the text starts with a zero byte, which would otherwise make it
    // empty.
    const std::string binary("\0\x01\x02[x]\n\xFF\xFF", 9);
    std::ofstream(file, std::ios::binary) << binary;
    std::vector<sUnreadableSettingsFile> told;
    // The observer is shared by the process and this one refers to the local vector, so the
    // previous one is put back before the test ends.
    const auto previous = setUnreadableSettingsObserver([&](const sUnreadableSettingsFile& f) { told.push_back(f); });
    {
        cUserStore store(file);
        EXPECT_EQ(store.file().readResult(), cIniFile::eRead::unreadable);
        EXPECT_FALSE(store.keyExists(workshopKey));
        // Reading alone leaves the bad file in place; this first write is what moves it aside.
        ASSERT_EQ(store.createKey(workshopKey), errOk);
    }
    cUserStore again(file);
    EXPECT_TRUE(again.keyExists(workshopKey));
    setUnreadableSettingsObserver(previous);
    // The second store was opened with the observer still set, so one report also means that the
    // replaced file reads without complaint.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].keptAs, file + ".bak");
    std::ifstream in(file + ".bak", std::ios::binary);
    std::ostringstream kept;
    kept << in.rdbuf();
    // The copy must hold the original bytes unchanged, so that nothing the user had is lost.
    EXPECT_EQ(kept.str(), binary);
}
