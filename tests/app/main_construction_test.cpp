// The main window's construction: settings, workshop texts, sensor tables,
// the speed chooser, the interface choice, the tool bar and the quit question.

#include <QTest>

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/common/Gui_rescale.h"
#include "app/core/App_sensor_tables.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

// Checks what the main window takes in when it is created and what it writes out when it is
// destroyed. A test first prepares the inputs (user store, settings text, port list, files in the
// program folder), then calls createMainWindow and looks at the widgets and at the message boxes
// collected in boxes. Workshop texts reach the store at destruction, so tests of saved texts call
// destroyMainWindow before they read it. The sensor tables and the application version outlive a
// window, so the tests that change them reset them at the end.
class MainConstruction : public MainWindowFixture {};

// Binary mode keeps the line ends as given, and the stream closes on return, so the content is in
// the file before a window reads it.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A sensor table: 41 numbers, an empty line, then `second` numbers.
std::string sensorTableText(float base, int second = 201) {
    std::string text;
    for (int i = 0; i < 41; ++i) text += std::to_string(base + i) + "\n";
    text += "\n";
    for (int i = 0; i < second; ++i) text += std::to_string(base + 100 + i) + "\n";
    return text;
}

}  // namespace

TEST_F(MainConstruction, WorkshopTextsAreReadAtCreationAndWrittenAtDestruction) {
    {
        cUserStore store(userStoreFile());
        // The store keeps CR LF between lines while the memo gives back a bare LF; the block count
        // of 3 below shows that the CR adds no extra lines.
        store.writeString(TMainForm::workshopKey, "Company", "Halvcar Garage\r\nMill Lane 4\r\nBrookfield");
        store.writeString(TMainForm::workshopKey, "Name", "J. Mechanic");
        store.writeString(TMainForm::workshopKey, "Contact", "+00 123");
    }
    TMainForm* w = createMainWindow();
    EXPECT_EQ(w->CompanyMM->toPlainText(), QStringLiteral("Halvcar Garage\nMill Lane 4\nBrookfield"));
    EXPECT_EQ(w->CompanyMM->document()->blockCount(), 3);
    EXPECT_EQ(w->MechanicED->text(), QStringLiteral("J. Mechanic"));
    EXPECT_EQ(w->ContactED->text(), QStringLiteral("+00 123"));

    w->CompanyMM->setPlainText(QStringLiteral("Gas Works\nStation Road 1\nOldtown"));
    w->MechanicED->setText(QStringLiteral("A. Fitter"));
    // A cleared field must be stored as an empty value and not left out, which the valueExists
    // check below tells apart.
    w->ContactED->setText(QString());
    destroyMainWindow();

    {
        cUserStore store(userStoreFile());
        // The default "?" would come back for an absent value, so it cannot be mistaken for a
        // stored text or a stored empty one.
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Company", "?"), "Gas Works\r\nStation Road 1\r\nOldtown");
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Name", "?"), "A. Fitter");
        EXPECT_TRUE(store.valueExists(TMainForm::workshopKey, "Contact"));
        EXPECT_EQ(store.readString(TMainForm::workshopKey, "Contact", "?"), "");
    }
    w = createMainWindow();
    EXPECT_EQ(w->CompanyMM->document()->blockCount(), 3);
    EXPECT_EQ(w->CompanyMM->toPlainText(), QStringLiteral("Gas Works\nStation Road 1\nOldtown"));
}

TEST_F(MainConstruction, AFirstStartCreatesTheKeyAndWritesThreeEmptyTexts) {
    TMainForm* w = createMainWindow();
    EXPECT_TRUE(w->CompanyMM->toPlainText().isEmpty());
    EXPECT_TRUE(w->MechanicED->text().isEmpty());
    EXPECT_TRUE(w->ContactED->text().isEmpty());
    // The key is there while the window still lives; the three values are looked at after its
    // destruction.
    EXPECT_TRUE(cUserStore(userStoreFile()).keyExists(TMainForm::workshopKey));
    destroyMainWindow();
    cUserStore store(userStoreFile());
    for (const char* name : {"Company", "Name", "Contact"}) {
        EXPECT_TRUE(store.valueExists(TMainForm::workshopKey, name)) << name;
        EXPECT_EQ(store.readString(TMainForm::workshopKey, name, "?"), "") << name;
    }
}

TEST_F(MainConstruction, WorkshopTextsThatCannotBeWrittenAreReported) {
    TMainForm* w = createMainWindow();
    EXPECT_TRUE(boxes.empty());
    w->MechanicED->setText(QStringLiteral("A. Fitter"));
    // A folder where the store's file should be: nothing can be written.
    fs::remove(userStoreFile());
    // A folder cannot be created over an existing regular file, hence the removal first. Both
    // steps follow the window's creation, so that the failure falls on the write at destruction.
    fs::create_directories(userStoreFile());
    destroyMainWindow();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The workshop texts could not be saved to\n") +
                                 QString::fromStdString(userStoreFile()));
}

TEST_F(MainConstruction, TheSpeedChooserEndsAt9600AndTheSavedInterfaceIsSelected) {
    ScopedEnv ports("KARSOLIN_EXTRA_PORTS", "/dev/karsolin-test-a:/dev/karsolin-test-b");
    struct Case {
        const char* name;
        std::string settings;
        QString selected;
    } cases[] = {
        {"nothing saved", "", QStringLiteral("Auto")},
        {"speed 38400, no interface", "[Config]\nBaudrate=38400\n", QStringLiteral("Auto")},
        {"a present port", "[Config]\nEcuInterface=/dev/karsolin-test-b\n", QStringLiteral("karsolin-test-b")},
        {"a port that is gone", "[Config]\nEcuInterface=/dev/ttyUSB7\n", QStringLiteral("Auto")},
        {"empty", "[Config]\nEcuInterface=\n", QStringLiteral("Auto")},
    };
    for (const Case& c : cases) {
        // Set before the window is created, because construction is what picks the saved
        // interface.
        gIniFile->setText(c.settings);
        TMainForm* w = createMainWindow();
        EXPECT_EQ(w->EcuIFaceCB->currentText(), c.selected) << c.name;
        // "Auto" plus the two ports from the environment make 3; a saved port that is gone is not
        // added to the list.
        EXPECT_EQ(w->EcuIFaceCB->count(), 3) << c.name;
        EXPECT_EQ(w->BaudrateCB->count(), 3) << c.name;
        // This holds for the row that saves 38400 too: the saved speed does not change the
        // selection.
        EXPECT_EQ(w->BaudrateCB->currentText(), QStringLiteral("9600")) << c.name;
        // The window is not shown here, so isVisible would be false for its children anyway;
        // isHidden tells whether the widget itself was hidden.
        EXPECT_TRUE(w->BaudrateCB->isHidden()) << c.name;
        EXPECT_TRUE(w->Label10->isHidden()) << c.name;
        EXPECT_FALSE(w->BaudrateCB->isEnabled()) << c.name;
        EXPECT_EQ(w->comPorts, (std::vector<std::string>{"/dev/karsolin-test-a", "/dev/karsolin-test-b"})) << c.name;
        // Construction writes no settings and makes no connection attempt.
        EXPECT_EQ(gDevDaemon, nullptr) << c.name;
        EXPECT_FALSE(gIniFile->valueExists("Config", "Language")) << c.name;
        destroyMainWindow();
    }
}

TEST_F(MainConstruction, TheQuitButtonSitsFourPixelsFromTheToolBarsRightEnd) {
    TMainForm* w = createMainWindow();
    w->ToolBar1->resize(1016, w->ToolBar1->height());
    w->ExitBtn->resize(59, w->ExitBtn->height());
    for (int width : {70, 150}) {
        w->CalibBtn->resize(width, w->CalibBtn->height());
        w->layOutToolBar();
        // QRect::right() is x + width - 1, so 1 is added to get the end: 1012 on a bar of 1016,
        // whether CalibBtn is 70 or 150 wide.
        EXPECT_EQ(w->ExitBtn->geometry().right() + 1, 1016 - 4);
        EXPECT_EQ(w->VrHyperButton1->x(), 0);
        QWidget* previous = w->VrHyperButton1;
        for (QWidget* b : std::initializer_list<QWidget*>{w->ConfigBtn, w->CalibBtn, w->DisplayBtn, w->DiagnBtn,
                                                          w->ToolButton1, w->ExitBtn}) {
            // The buttons must join without gap or overlap: one starts where the one before it
            // ends.
            EXPECT_EQ(b->x(), previous->x() + previous->width()) << b->objectName().toStdString();
            previous = b;
        }
    }
}

TEST_F(MainConstruction, TheToolBarSpansTheWindowWithTheQuitButtonFourPixelsFromTheEdge) {
    struct Case {
        sScreenMetrics screen;
        QSize resizedTo;   // afterwards, as a window manager may do (a panel at the side)
    } cases[] = {
        {{1024, 768, 96}, {1280, 1024}},
        {{1920, 1080, 96}, {1856, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width);
        overrideScreenMetrics(c.screen);
        TMainForm* w = createMainWindow();
        // The width is settled during construction, so the override can go before the checks.
        overrideScreenMetrics(std::nullopt);
        auto expectAlongTheTop = [&](int width) {
            EXPECT_EQ(w->width(), width);
            // The bar's own y and height stand on both sides, so the check pins x to 0 and the
            // width to the window's.
            EXPECT_EQ(w->ToolBar1->geometry(), QRect(0, w->ToolBar1->y(), width, w->ToolBar1->height()));
            EXPECT_EQ(w->ExitBtn->geometry().right() + 1, width - 4);
            EXPECT_EQ(w->ToolButton1->geometry().right() + 1, w->ExitBtn->x());
        };
        expectAlongTheTop(c.screen.width);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // A maximised or full-screen window may not keep a size given by resize, so that state is
        // cleared first.
        w->setWindowState(Qt::WindowNoState);
        w->resize(c.resizedTo);
        QCoreApplication::processEvents();
        // The first case grows from 1024 to 1280 and the second shrinks from 1920 to 1856, so the
        // quit button must end at 1276 and 1852.
        expectAlongTheTop(c.resizedTo.width());
        destroyMainWindow();
    }
}

TEST_F(MainConstruction, BadSensorTablesAreShownInOneMessageAndTheWindowIsStillSetUp) {
    ScopedEnv ports("KARSOLIN_EXTRA_PORTS", "/dev/karsolin-test-a");
    // Cleared before the load, so that a 0 found afterwards means this load stored nothing there.
    gSensorTables = sSensorTables{};
    writeFile(programDir / "sensor11.dll", sensorTableText(1));
    writeFile(programDir / "sensor13.dll", sensorTableText(3, 200));
    writeFile(programDir / "sensor14.dll", sensorTableText(4));
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did not
    // check the file's kind could hang here.
    ASSERT_EQ(mkfifo((programDir / "sensor21.dll").c_str(), 0600), 0);
    writeFile(programDir / "sensor25.dll", "1\n2\nthree\n");
    gIniFile->setText("[Config]\nEcuInterface=/dev/karsolin-test-a\n");

    TMainForm* w = createMainWindow();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("sensor13.dll: line 243: the file ends too early\n"
                                            "sensor21.dll: it is not a regular file\n"
                                            "sensor25.dll: line 3: a number is expected"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
    // The tables before and after the bad one are read; its own rows stay 0.
    EXPECT_EQ(gSensorTables.entry(0, 0, 0)->values41[0], 1.0f);
    // sensor14.dll was written with base 4, so its second block starts at 4 + 100 = 104.
    EXPECT_EQ(gSensorTables.entry(3, 0, 2)->values201[0], 104.0f);
    // The first 41 numbers of sensor13.dll were complete, yet none may be kept once its second
    // block fails.
    EXPECT_EQ(gSensorTables.entry(2, 0, 0)->values41[0], 0.0f);
    // The rest of the window is set up.
    EXPECT_EQ(w->LangCB->count(), 1);
    EXPECT_EQ(w->LangCB->currentText(), QStringLiteral("English"));
    EXPECT_EQ(w->EcuIFaceCB->currentData().toString(), QStringLiteral("/dev/karsolin-test-a"));
    EXPECT_EQ(w->BaudrateCB->currentText(), QStringLiteral("9600"));
    gSensorTables = sSensorTables{};
}

TEST_F(MainConstruction, TheShippedSensorTablesLoadWithoutAMessage) {
    // Replaces the fixture's program folder, and must come before creation, which loads the
    // tables.
    TMainForm::setProgramFolder(KARSOLIN_PROGRAM_DIR);
    gSensorTables = sSensorTables{};
    createMainWindow();
    EXPECT_TRUE(boxes.empty());
    for (unsigned rail = 0; rail < 7; ++rail) {
        for (unsigned fuel = 0; fuel < 2; ++fuel) {
            // Index 100 is the middle of the 201 values. The tables were cleared first, so a value
            // other than 0 comes from this load, for all 7 x 2 pairs.
            EXPECT_NE(gSensorTables.entry(rail, fuel, 0)->values201[100], 0.0f) << rail << "/" << fuel;
        }
    }
    gSensorTables = sSensorTables{};
}

TEST_F(MainConstruction, TheHelpLabelShowsOnlyWithTheHelpFile) {
    TMainForm* w = createMainWindow();
    EXPECT_TRUE(w->HelpDescLL->isHidden());
    destroyMainWindow();
    // The label is settled at creation, so the file is written between two windows.
    writeFile(programDir / "Velmora.hlp", "help");
    w = createMainWindow();
    EXPECT_FALSE(w->HelpDescLL->isHidden());
}

TEST_F(MainConstruction, EscAsksTheQuitQuestionAndNoLeavesEverything) {
    TMainForm* w = createMainWindow();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The answer is queued before the key press, because the question is asked while the key is
    // handled.
    answers = {mrNo};
    // The key goes to an edit field, not to the window itself, so Esc must work from inside a
    // field.
    QTest::keyClick(w->MechanicED, Qt::Key_Escape);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Do you really want to\nquit program?"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, TMsgButtons::YesNo);
    EXPECT_EQ(boxes[0].owner, w);
    EXPECT_TRUE(w->isVisible());

    answers = {mrYes};
    QTest::mouseClick(w->ExitBtn, Qt::LeftButton);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainConstruction, TheBuildLabelShowsTheProgramsVersion) {
    // Set before creation, which fills the label; it belongs to the whole application, so it is
    // emptied again below.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.5 rc2"));
    TMainForm* w = createMainWindow();
    EXPECT_EQ(w->BuildLL->text(), QStringLiteral("build: 1.1.5 rc2"));
    QCoreApplication::setApplicationVersion(QString());
}
