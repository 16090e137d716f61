// The error log of the diagnostics window on the live tree without a
// controller: the list from the device daemon's reports, the descriptions,
// the error list file and "Delete" offline.

#include "app/Gui_main.h"
#include "diag_errorlog_fixture.h"

using namespace diag_test;

namespace {

class DiagErrors : public DiagErrorLogTest {
protected:
    // The tree as a controller of that firmware leaves it after reading its list.
    void setList(unsigned firmware, const std::vector<unsigned char>& codes, bool old = false) {
        gDevice->lock();
        gDevice->setVersion(firmware);
        *gDevice->controller.softwareVer.value() = firmware;
        unsigned char* a = old ? gDevice->diagn.obsEvents.value() : gDevice->diagn.events.value();
        const std::size_t size = old ? 200 : 50;
        std::fill(a, a + size, 0);
        std::copy_n(codes.begin(), std::min(size, codes.size()), a);
        gDevice->unlock();
    }
    void deviceSays(int code) { report(*DiagForm, WM_DEV_DAEMON, code); }
    static std::string status() { return DiagForm->EcuErrorsLL->text().toStdString(); }
    void listRead(bool old = false) {
        report(*DiagForm, WM_DEV_DAEMON, dcElementRead,
               nodeValue(old ? static_cast<const cElement&>(gDevice->diagn.obsEvents) : gDevice->diagn.events));
    }
    int filledRows() const {
        int n = 0;
        for (int r = 1; r < TDiagForm::errorGridRows; ++r) {
            if (!DiagForm->ErrorGridCell(0, r).isEmpty() || !DiagForm->ErrorGridCell(1, r).isEmpty()) n = r;
        }
        return n;
    }
};

}  // namespace

TEST_F(DiagErrors, EachReadOfTheListFillsTheGridWhetherShownOrNot) {
    openWindows();
    ASSERT_TRUE(DiagForm->isHidden());
    setList(1220000, {12, 7, 0, 30});
    listRead();
    EXPECT_EQ(filledRows(), 2);
    EXPECT_EQ(DiagForm->ErrorGridCell(0, 1), QStringLiteral("12"));
    EXPECT_EQ(DiagForm->ErrorGridCell(1, 1), QStringLiteral("TPS sensor signal level too low"));
    EXPECT_EQ(DiagForm->ErrorGridCell(0, 2), QStringLiteral("7"));
    EXPECT_EQ(DiagForm->ErrorGridCell(1, 2), QStringLiteral("MAP sensor signal level too high"));
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("errors loaded"));

    // No end mark: all 50; then a shorter list leaves no old rows.
    setList(1220000, std::vector<unsigned char>(50, 142));
    listRead();
    EXPECT_EQ(filledRows(), 50);
    EXPECT_EQ(DiagForm->ErrorGridCell(1, 50), QStringLiteral("Gas injector 2 malfunction -> Return to OK"));
    setList(1220000, {200});
    listRead();
    EXPECT_EQ(filledRows(), 1);
    EXPECT_EQ(DiagForm->ErrorGridCell(1, 1), QStringLiteral("Unauthorized access"));

    setList(1220000, {0, 5});
    listRead();
    EXPECT_EQ(filledRows(), 0);
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("no errors"));

    // Older firmware: its 200-byte list, reported under its own node.
    setList(10000, std::vector<unsigned char>(200, 3), true);
    listRead(true);
    EXPECT_EQ(filledRows(), 200);
    // The heading stays.
    DiagForm->ConfigureForEcu();
    EXPECT_EQ(DiagForm->ErrorGridCell(0, 0), QStringLiteral("Error code"));
}

TEST_F(DiagErrors, WithNoControllerOnTheLineNoCodesStayAndNoCheckIsClaimed) {
    openWindows();
    const std::string checking = "checking for errors...";
    // Each way the device daemon says that no controller is on the line.
    const struct {
        const char* name;
        int code;
    } losses[] = {{"identifying", dcIdentifying}, {"connect failed", dcConnectFailed}, {"finished", dcFinished}};
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.name);
        // A controller answers; its initial read takes the list.
        deviceSays(dcIdentifying);
        deviceSays(dcInitialReadStarted);
        EXPECT_EQ(status(), checking);
        setList(1220000, {12, 7});
        listRead();
        deviceSays(dcInitialReadDone);
        ASSERT_EQ(filledRows(), 2);
        ASSERT_EQ(status(), "errors loaded");

        // It goes away: the tree keeps its list, the window shows none.
        deviceSays(loss.code);
        EXPECT_EQ(filledRows(), 0);
        EXPECT_EQ(status(), "");
        // Showing the window and "Get" find no controller to check.
        DiagForm->Show();
        EXPECT_EQ(status(), "");
        DiagForm->GetErrorCodesBtn->click();
        EXPECT_EQ(status(), "");
        EXPECT_EQ(filledRows(), 0);
        DiagForm->Close();
    }

    // The next controller's list shows as before, empty or not.
    deviceSays(dcIdentifying);
    deviceSays(dcInitialReadStarted);
    EXPECT_EQ(status(), checking);
    setList(1220000, {});
    listRead();
    EXPECT_EQ(status(), "no errors");
    // "Get" while its read is under way: the check shows until the list comes.
    setList(1220000, {30});
    DiagForm->GetErrorCodesBtn->click();
    EXPECT_EQ(status(), checking);
    listRead();
    EXPECT_EQ(filledRows(), 1);
    EXPECT_EQ(status(), "errors loaded");

    // Its daemon deleted before its end was heard (the main window stops it
    // for another port, whose line cannot be opened): "Get" finds no
    // controller and drops the codes.
    deviceSays(dcInitialReadDone);
    ASSERT_EQ(gDevDaemon, nullptr);
    DiagForm->GetErrorCodesBtn->click();
    EXPECT_EQ(filledRows(), 0);
    EXPECT_EQ(status(), "");
}

TEST_F(DiagErrors, GetAsksForTheListOfTheFirmware) {
    openWindows();
    // A controller being read.
    deviceSays(dcInitialReadStarted);
    for (unsigned firmware : {1220000u, 11000u}) {
        setList(firmware, {});
        gDevice->lock();
        gDevice->diagn.events.setReadRequest(0);
        gDevice->diagn.obsEvents.setReadRequest(0);
        gDevice->unlock();
        DiagForm->GetErrorCodesBtn->click();
        gDevice->lock();
        const int events = gDevice->diagn.events.isPresent() ? gDevice->diagn.events.getReadRequest() : -1;
        const int old = gDevice->diagn.obsEvents.isPresent() ? gDevice->diagn.obsEvents.getReadRequest() : -1;
        gDevice->unlock();
        EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("checking for errors..."));
        EXPECT_EQ(events, firmware >= 1100000 ? 1 : -1) << firmware;
        EXPECT_EQ(old, firmware <= 11000 ? 1 : -1) << firmware;
    }
}

TEST_F(DiagErrors, DescriptionsComeFromTheFileBesideTheProgram) {
    fs::create_directories(programDir / "obd");
    std::ofstream(programDir / "obd" / "velmora.obd", std::ios::binary)
        << "300 Override for 44\r\n12\r\n30 second wins\n";
    // Started elsewhere: the file is still found.
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    openWindows();
    fs::current_path(previous);
    EXPECT_EQ(DiagForm->ErrorCodeText(44), QStringLiteral("Override for 44"));
    EXPECT_EQ(DiagForm->ErrorCodeText(112), QStringLiteral("Unknown error -> Return to OK"));
    EXPECT_EQ(DiagForm->ErrorCodeText(30), QStringLiteral("second wins"));
    EXPECT_EQ(DiagForm->ErrorCodeText(1), QStringLiteral("RPM sensor signal level"));
}

TEST_F(DiagErrors, TheDescriptionsFollowTheLanguage) {
    makeCatalogue("de", {{"Return to OK", "Wieder OK"}, {"Gas pressure too low", "Gasdruck zu niedrig"},
                          {"errors loaded", "Fehler geladen"}});
    openWindows();
    i18n::UseLanguage("de");
    setList(1220000, {130, 101});
    listRead();
    EXPECT_EQ(DiagForm->ErrorGridCell(1, 1), QStringLiteral("Gasdruck zu niedrig -> Wieder OK"));
    EXPECT_EQ(DiagForm->ErrorGridCell(1, 2), QStringLiteral("RPM sensor signal level -> Wieder OK"));
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("Fehler geladen"));
}

TEST_F(DiagErrors, SaveWritesTheTreesListByteForByte) {
    openWindows();
    const fs::path file = root / "list";   // no extension: none is added
    fileAnswer = QString::fromStdString(file.string());
    setList(1220000, {3, 12, 0, 7});
    DiagForm->SaveEcuErrorsBtn->click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_TRUE(fileRequests[0].save);
    EXPECT_TRUE(fileRequests[0].overwritePrompt);
    EXPECT_EQ(fileRequests[0].fileName, QStringLiteral("Errors.txt"));
    EXPECT_EQ(fileRequests[0].filter, QStringLiteral("Text file (*.txt)|*.txt"));
    EXPECT_TRUE(fileRequests[0].defaultExt.isEmpty());
    EXPECT_EQ(fileBytes(file), std::string("CODE:\tDESCRIPTION:\r\n3\tReducer temperature too high\r\n"
                                           "12\tTPS sensor signal level too low\r\n"));
    EXPECT_TRUE(boxes.empty());

    // The tree, not the grid; a longer file is replaced whole; the name is offered again.
    setList(1099999, {200}, true);
    DiagForm->SaveEcuErrorsBtn->click();
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[1].fileName, QString::fromStdString(file.string()));
    EXPECT_EQ(fileBytes(file), std::string("CODE:\tDESCRIPTION:\r\n200\tUnauthorized access\r\n"));

    // Cancelled: nothing written.
    fileAnswer.reset();
    setList(1220000, {5});
    DiagForm->SaveEcuErrorsBtn->click();
    EXPECT_EQ(fileBytes(file), std::string("CODE:\tDESCRIPTION:\r\n200\tUnauthorized access\r\n"));
}

TEST_F(DiagErrors, AnEmptyListDoesNothingAndAFailedSaveKeepsTheOldFile) {
    openWindows();
    setList(1220000, {});
    fileAnswer = QString::fromStdString((root / "e.txt").string());
    DiagForm->SaveEcuErrorsBtn->click();
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_FALSE(fs::exists(root / "e.txt"));

    // A target that cannot be replaced (a folder of that name, whatever the
    // user's rights): a message naming it, the old content kept, no file left over.
    const fs::path taken = root / "taken";
    fs::create_directories(taken / "Errors.txt");
    std::ofstream(taken / "Errors.txt" / "inside") << "old";
    fileAnswer = QString::fromStdString((taken / "Errors.txt").string());
    setList(1220000, {7});
    DiagForm->SaveEcuErrorsBtn->click();
    EXPECT_EQ(fileBytes(taken / "Errors.txt" / "inside"), "old");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The error list could not be saved to\n") + *fileAnswer);
    EXPECT_EQ(boxes[0].owner, DiagForm);
    EXPECT_EQ(std::distance(fs::directory_iterator(taken), fs::directory_iterator()), 1);

    // A folder that does not exist.
    boxes.clear();
    fileAnswer = QString::fromStdString((root / "missing" / "Errors.txt").string());
    DiagForm->SaveEcuErrorsBtn->click();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(DiagErrors, DeleteWithoutAControllerAsksNothingAndChangesNothing) {
    openWindows();
    setList(1220000, {12});
    listRead();
    answers = {mrYes};
    DiagForm->EraseErrorCodesBtn->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(DiagForm->EcuErrorsLL->text(), QStringLiteral("errors loaded"));
    EXPECT_EQ(filledRows(), 1);
    gDevice->lock();
    EXPECT_EQ(gDevice->diagn.logEraseRequest.getWriteRequest(), 0);
    EXPECT_EQ(*gDevice->diagn.logEraseRequest.value(), 0);
    gDevice->unlock();
}
