// Where the Open dialog of the firmware file starts (the folder last used
// for a firmware file, else the firmware folder of the settings, else the
// user's data folder, never the program's folder), and a folder given as
// the firmware file: said to be no file, as any file that cannot be read.

#include <fstream>

#include "pyrelle_fixture.h"

using namespace pyrelle;

namespace {

class PyrelleFirmwareFolder : public PyrelleTest {
protected:
    // The folder the next Open dialog starts in, asked through the chooser.
    std::string dialogStart() {
        chosenFile.reset();
        const std::size_t before = dialogs.size();
        form->ChooseFileBtnClick();
        if (dialogs.size() != before + 1) return "(no dialog)";
        return dialogs.back().initialDir.toStdString();
    }

    void writeSettings(const std::string& text) {
        fs::create_directories(fs::path(settingsPath).parent_path());
        std::ofstream(settingsPath) << "[Config]\n" << text;
    }

    // The message of a file that cannot be read because it is a folder.
    static QString folderText(const std::string& path) {
        return QStringLiteral("Cannot read the file \"%1\": The name is a folder").arg(QString::fromStdString(path));
    }
};

}  // namespace

TEST_F(PyrelleFirmwareFolder, TheDialogStartsInTheFolderLastUsedElseTheUsersDataFolder) {
    const std::string last = (dir_ / "last").string();
    const std::string fw = (dir_ / "fw").string();
    fs::create_directories(last);
    fs::create_directories(fw);
    const struct {
        const char* name;
        std::string settings;
        std::string start;
    } cases[] = {
        {"nothing stored", "", dataFolder()},
        {"the folder last used", "LastDir=" + last + "\n", last},
        {"the folder last used is gone", "LastDir=" + (dir_ / "gone").string() + "\n", dataFolder()},
        {"the firmware folder of the settings", "Dir=" + fw + "\n", fw},
        {"the folder last used before the firmware folder", "Dir=" + fw + "\nLastDir=" + last + "\n", last},
        {"the firmware folder is gone", "Dir=" + (dir_ / "gone").string() + "\n", dataFolder()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataFolder());
        writeSettings(c.settings);
        open();
        EXPECT_EQ(dialogStart(), c.start);
        // The data folder is made when the dialog starts there, so it opens.
        if (c.start == dataFolder()) {
            EXPECT_TRUE(fs::is_directory(dataFolder()));
        }
    }
}

TEST_F(PyrelleFirmwareFolder, AChosenFilesFolderIsWhereTheDialogStartsAgainAfterARestart) {
    fs::create_directories(dir_ / "downloads");
    const std::string file = firmware("downloads/new.ep4");
    open();
    EXPECT_EQ(dialogStart(), dataFolder());
    chosenFile = file;
    form->ChooseFileBtnClick();
    EXPECT_EQ(form->PathED->text().toStdString(), file);
    EXPECT_NE(settings().find("LastDir=" + (dir_ / "downloads").string() + "\n"), std::string::npos) << settings();
    EXPECT_FALSE(statusIsRed() && form->StatusLL->isVisible()) << status().toStdString();

    open();
    EXPECT_EQ(dialogStart(), (dir_ / "downloads").string());
    // A cancelled choice keeps the folder.
    open();
    EXPECT_EQ(dialogStart(), (dir_ / "downloads").string());
    EXPECT_TRUE(workers.runs().empty());
}

TEST_F(PyrelleFirmwareFolder, AFolderGivenAsTheFirmwareFileIsSaidToBeNoFile) {
    fs::create_directories(dir_ / "folder.ep4");
    fs::create_directories(dir_ / "module.enc");
    fs::create_directory_symlink(dir_ / "folder.ep4", dir_ / "linked.ep4");
    driver.loaded = true;
    open();
    const struct {
        const char* name;
        std::string path;
        bool chooser;   // chosen in the dialog with the simple method, else typed and Program pressed
    } cases[] = {
        {"a folder", (dir_ / "folder.ep4").string(), false},
        {"a link to a folder", (dir_ / "linked.ep4").string(), false},
        {"a folder named as a module file", (dir_ / "module.enc").string(), false},
        {"a folder chosen with the simple method", (dir_ / "folder.ep4").string(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        form->StatusLL->clear();
        if (c.chooser) {
            form->SimpleMetodeMN->setChecked(true);
            chosenFile = c.path;
            form->ChooseFileBtnClick();
            form->SimpleMetodeMN->setChecked(false);
        } else {
            form->PathED->setText(QString::fromStdString(c.path));
            form->ProgramBtn->click();
        }
        EXPECT_NE(status(), QStringLiteral("FILE NOT FOUND"));
        EXPECT_NE(applicationTitle(), QStringLiteral("Pyrelle - FILE NOT FOUND"));
        // The question before programming (answered Yes), then the message.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, folderText(c.path));
        EXPECT_EQ(boxes.back().icon, TMsgIcon::Error);
        EXPECT_TRUE(form->idle);
    }
    EXPECT_TRUE(workers.runs().empty());
}
