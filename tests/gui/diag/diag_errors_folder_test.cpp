// Where the error list's Save-As starts: the user's data folder, then the
// folder the last list went to.

#include "app/Gui_main.h"
#include "app/common/Gui_choose_data_folder.h"
#include "diag_errorlog_fixture.h"

using namespace diag_test;

namespace {

class DiagErrorsFolder : public DiagErrorLogTest {
protected:
    // A list of two codes in the live tree, as a controller leaves it.
    void putTwoCodes() {
        gDevice->lock();
        gDevice->setVersion(1220000);
        *gDevice->controller.softwareVer.value() = 1220000;
        unsigned char* codes = gDevice->diagn.events.value();
        std::fill(codes, codes + 50, 0);
        codes[0] = 3;
        codes[1] = 12;
        gDevice->unlock();
    }
};

}  // namespace

TEST_F(DiagErrorsFolder, TheFirstListIsOfferedInTheDataFolderTheNextWhereTheLastWent) {
    openWindows();
    putTwoCodes();
    const fs::path own = root / "share" / "karsolin";

    // Nothing set: the user's own data folder, made for it.
    fileAnswer.reset();
    DiagForm->SaveEcuErrorsBtn->click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].initialDir, QString::fromStdString(own.string() + "/"));
    EXPECT_EQ(fileRequests[0].fileName, QStringLiteral("Errors.txt"));
    EXPECT_TRUE(fs::is_directory(own));

    // A data folder in the settings file.
    const fs::path vehicles = root / "vehicles";
    gIniFile->writeString("Config", "DataDir", vehicles.string());
    DiagForm->SaveEcuErrorsBtn->click();
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[1].initialDir, QString::fromStdString(vehicles.string()));

    // Saved elsewhere: the next list is offered there, under the same name.
    fs::create_directories(root / "lists");
    fileAnswer = QString::fromStdString((root / "lists" / "Errors.txt").string());
    DiagForm->SaveEcuErrorsBtn->click();
    EXPECT_TRUE(fs::exists(root / "lists" / "Errors.txt"));
    fileAnswer.reset();
    DiagForm->SaveEcuErrorsBtn->click();
    ASSERT_EQ(fileRequests.size(), 4u);
    EXPECT_EQ(fileRequests[3].fileName, QString::fromStdString((root / "lists" / "Errors.txt").string()));
}
