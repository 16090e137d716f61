// Where the file manager looks for vehicle data files.

#include "app/common/Gui_choose_data_folder.h"
#include "choose_fixture.h"
#include "platform/base/Msw_user_folders.h"

using namespace choose_test;

namespace {

// Sets (or with nothing, unsets) an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        // Copied into a string before the variable changes, because setenv may invalidate the
        // pointer from getenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was unset before is unset again, not left empty.
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// Runs each combination of settings file and user store from a clean start. A source counts once
// it exists, even when empty: an empty DataDir in the settings file hides the store's value, and a
// store key without a value gives "" instead of the user's data folder.
TEST_F(ChooseFixture, TheSettingsFileComesFirstThenTheUserStoreThenTheProgramsFolder) {
    cUserStore store(cUserStore::fileFor("karsolin"));
    struct Case {
        const char* name;
        std::optional<std::string> settings;   // DataDir of the settings file
        bool storeKey;                         // the user store has the key
        std::optional<std::string> stored;     // its value DataDir
        std::string expected;
    } cases[] = {
        {"nothing anywhere", std::nullopt, false, std::nullopt, userDataFolder() + "/"},
        {"only the store's key", std::nullopt, true, std::nullopt, ""},
        {"the store's value", std::nullopt, true, "/srv/vehicles", "/srv/vehicles"},
        {"the settings file", "/home/w/cars", true, "/srv/vehicles", "/home/w/cars"},
        {"an empty value in the settings file", "", true, "/srv/vehicles", ""},
        {"the settings file without the store", "/home/w/cars", false, std::nullopt, "/home/w/cars"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gIniFile->clear();
        if (c.settings) setDataDir(*c.settings);
        // The file goes before fresh is built, so no key or value from the previous case can carry
        // over; store serves only for its file name.
        std::filesystem::remove(store.fileName());
        cUserStore fresh(cUserStore::fileFor("karsolin"));
        if (c.storeKey) {
            ASSERT_EQ(fresh.createKey(dataFolderStoreKey), 0);
        }
        if (c.stored) {
            ASSERT_EQ(fresh.writeString(dataFolderStoreKey, "DataDir", *c.stored), 0);
        }
        EXPECT_EQ(readDataFolder(), c.expected);
    }
    // Reading never creates the store's key nor writes the settings file.
    std::filesystem::remove(store.fileName());
    gIniFile->clear();
    readDataFolder();
    // A newly built store is asked, so the answer does not come from an object made before the
    // read.
    EXPECT_FALSE(cUserStore(cUserStore::fileFor("karsolin")).keyExists(dataFolderStoreKey));
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(ChooseFixture, WithoutAFolderSetTheUsersOwnDataFolderIsMadeNeverTheProgramsFolder) {
    cUserStore store(cUserStore::fileFor("karsolin"));
    std::filesystem::remove(store.fileName());
    const fs::path own = root / "share" / "karsolin";
    ASSERT_FALSE(fs::exists(own));
    // The default comes back with a trailing slash, while the folder set further down comes back
    // exactly as it was set.
    EXPECT_EQ(readDataFolder(), own.string() + "/");
    EXPECT_TRUE(fs::is_directory(own));
    // rfind from position 0 can match only at the start, so a result of 0 would mean the path
    // begins with the program's folder.
    EXPECT_NE(readDataFolder().rfind(programFolder(), 0), 0u);
    // A folder set anywhere is taken as it is, and nothing is made for it.
    fs::remove(own);
    setDataDir((root / "elsewhere").string());
    EXPECT_EQ(readDataFolder(), (root / "elsewhere").string());
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

// An unset, empty or relative data home falls back to ".local/share" under HOME; only an absolute
// one is used, and its trailing slash is not doubled.
TEST_F(ChooseFixture, TheUsersDataFolderFollowsTheDataHomeElseTheHomeFolder) {
    // Fixed for the whole test, so the fallback paths do not depend on who runs it.
    ScopedEnvironment home("HOME", "/home/worker");
    struct Case {
        const char* name;
        std::optional<std::string> dataHome;
        std::string expected;
    } cases[] = {
        {"the data home", std::string("/srv/share/"), "/srv/share/karsolin"},
        {"no data home", std::nullopt, "/home/worker/.local/share/karsolin"},
        {"an empty data home", std::string(""), "/home/worker/.local/share/karsolin"},
        {"a relative data home", std::string("share"), "/home/worker/.local/share/karsolin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroyed at the end of each round, so every case starts from the original variable.
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(userDataFolder(), c.expected);
    }
}

// Checks the written folder by two routes, storedDataDir and readDataFolder.
TEST_F(ChooseFixture, WritingTheDataFolderFlushesTheSettingsFile) {
    writeDataFolder("/media/usb/cars");
    EXPECT_EQ(storedDataDir(), "/media/usb/cars");
    EXPECT_EQ(readDataFolder(), "/media/usb/cars");
}
