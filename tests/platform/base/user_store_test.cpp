#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "platform/base/Msw_user_folders.h"
#include "platform/base/Msw_user_store.h"

namespace {

const std::string workshopKey = "Software\\Halvern System\\Brindlecote\\Settings";

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class UserStore : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kr_store_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(UserStore, LivesInTheUsersConfigFolder) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config/");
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
    ScopedEnv xdg("XDG_CONFIG_HOME", dir_.c_str());
    const std::string file = cUserStore::fileFor("karsolin");
    {
        cUserStore store(file);
        EXPECT_FALSE(store.keyExists(workshopKey));
        ASSERT_EQ(store.createKey(workshopKey), errOk);
        EXPECT_TRUE(store.keyExists(workshopKey));
        EXPECT_FALSE(store.valueExists(workshopKey, "Company"));
        EXPECT_EQ(store.readString(workshopKey, "Company", ""), "");
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    {
        cUserStore store(file);
        EXPECT_TRUE(store.keyExists(workshopKey));
        ASSERT_EQ(store.writeString(workshopKey, "Company", "Workshop\r\nMain street 1\r\nTown"), errOk);
        ASSERT_EQ(store.writeString(workshopKey, "Name", "  padded name "), errOk);
        ASSERT_EQ(store.writeString(workshopKey, "Contact", "back\\slash\ttab"), errOk);
        ASSERT_EQ(store.writeString(workshopKey, "Empty", ""), errOk);
    }
    cUserStore store(file);
    // Key paths are compared without regard to case, as registry keys are.
    const std::string lower = "software\\halvern system\\brindlecote\\settings";
    EXPECT_EQ(store.readString(lower, "company", ""), "Workshop\r\nMain street 1\r\nTown");
    EXPECT_EQ(store.readString(workshopKey, "Name", ""), "  padded name ");
    EXPECT_EQ(store.readString(workshopKey, "Contact", ""), "back\\slash\ttab");
    EXPECT_TRUE(store.valueExists(workshopKey, "Empty"));
    EXPECT_EQ(store.readString(workshopKey, "Empty", "default"), "");
    EXPECT_EQ(store.readString("Software\\Dunmoor\\Software\\Settings", "DataDir", "none"), "none");
    EXPECT_EQ(store.deleteValue(workshopKey, "Empty"), errOk);
    EXPECT_EQ(cUserStore(file).readString(workshopKey, "Empty", "gone"), "gone");
}

TEST_F(UserStore, EscapesRoundTrip) {
    for (const std::string& v : {std::string(), std::string(" "), std::string("a=b;c"), std::string("\\x41"),
                                 std::string("line\nbreak\r"), std::string("\x01\x7f"), std::string("ünïcode ")}) {
        const std::string stored = cUserStore::escape(v);
        EXPECT_EQ(stored.find('\n'), std::string::npos);
        EXPECT_EQ(cUserStore::unescape(stored), v) << stored;
    }
    EXPECT_EQ(cUserStore::unescape("dangling\\"), "dangling\\");
    EXPECT_EQ(cUserStore::unescape("\\q\\xZZ"), "\\q\\xZZ");
}
