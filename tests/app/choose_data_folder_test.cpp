// Where the file manager looks for vehicle data files.

#include "app/Gui_choose_data_folder.h"
#include "choose_fixture.h"
#include "platform/base/Msw_user_folders.h"

using namespace choose_test;

TEST_F(ChooseFixture, TheSettingsFileComesFirstThenTheUserStoreThenTheProgramsFolder) {
    cUserStore store(cUserStore::fileFor("karsolin"));
    struct Case {
        const char* name;
        std::optional<std::string> settings;   // DataDir of the settings file
        bool storeKey;                         // the user store has the key
        std::optional<std::string> stored;     // its value DataDir
        std::string expected;
    } cases[] = {
        {"nothing anywhere", std::nullopt, false, std::nullopt, programFolder() + "/"},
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
    EXPECT_FALSE(cUserStore(cUserStore::fileFor("karsolin")).keyExists(dataFolderStoreKey));
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(ChooseFixture, WritingTheDataFolderFlushesTheSettingsFile) {
    writeDataFolder("/media/usb/cars");
    EXPECT_EQ(storedDataDir(), "/media/usb/cars");
    EXPECT_EQ(readDataFolder(), "/media/usb/cars");
}
