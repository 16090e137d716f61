// The " Car info " group's edit direction: commits of the user's changes,
// nothing written by the program's own filling or by a focus pass, and what
// the group does with input the controller cannot take.

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "app/common/Gui_passport_texts.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "framework/Bs_result.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

class MainPassport : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        fillPassport(0xFF);
        window = createMainWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->showPassport();
    }

    void fillPassport(unsigned char byte) {
        gDevice->lock();
        cPassport& p = gDevice->passport;
        for (auto* f : {p.make.value(), p.model.value(), p.vin.value(), p.others.value()}) std::memset(f, byte, 10);
        std::memset(p.model.value(), byte, 20);
        std::memset(p.vin.value(), byte, 17);
        std::memset(p.others.value(), byte, 20);
        std::memset(p.initDate.value(), byte, 4);
        std::memset(p.initGasDate.value(), byte, 4);
        *p.mileage.value() = byte == 0xFF ? 0xFFFF : 0;
        gDevice->setWriteRequest(0);
        gDevice->unlock();
    }

    // The passport leaves with a write request, by name.
    std::vector<std::string> requested() {
        std::vector<std::string> names;
        gDevice->lock();
        cPassport& p = gDevice->passport;
        const std::pair<const char*, cElement*> leaves[] = {
            {"make", &p.make},         {"model", &p.model},       {"mileage", &p.mileage},
            {"vin", &p.vin},           {"initDate", &p.initDate}, {"initGasDate", &p.initGasDate},
            {"others", &p.others},
        };
        for (const auto& [name, leaf] : leaves) {
            if (leaf->getWriteRequest() != 0) names.push_back(name);
        }
        gDevice->setWriteRequest(0);
        gDevice->unlock();
        return names;
    }

    // The focus moves to w; the field it left is committed from the event
    // loop, after the move.
    void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpEventsUntil([w] { return w->hasFocus(); }, 2000));
        QCoreApplication::processEvents();
    }

    // Types text key by key, letters of any script as a keyboard layout gives them.
    static void typeText(QLineEdit* edit, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &release);
        }
    }

    template <class Node>
    std::string bytesOf(Node& node, int n) {
        gDevice->lock();
        std::string s(reinterpret_cast<const char*>(node.value()), static_cast<std::size_t>(n));
        gDevice->unlock();
        return s;
    }

    TMainForm* window = nullptr;
};

}  // namespace

TEST_F(MainPassport, FillingAndAFocusPassWriteNothing) {
    // Every byte 0xFF: empty texts, today in both pickers, 65535.
    EXPECT_EQ(window->MakeED->text(), QString());
    EXPECT_EQ(window->InitDateDP->date(), QDate::currentDate());
    EXPECT_EQ(window->MileageED->text(), QStringLiteral("65535"));
    EXPECT_TRUE(requested().empty());
    for (QWidget* w : std::initializer_list<QWidget*>{window->MakeED, window->ModelED, window->MileageED, window->VinED,
                                                      window->InitDateDP, window->GasInitDateDP, window->CommentsED,
                                                      window->MakeED}) {
        focus(w);
    }
    EXPECT_TRUE(requested().empty());
    gDevice->lock();
    EXPECT_EQ(gDevice->passport.make.value()[0], 0xFF);
    EXPECT_EQ(gDevice->passport.initDate.value()[0], 0xFF);
    gDevice->unlock();
    // Shown again (a new connection, a language change): still nothing.
    fillPassport(0x00);
    window->showPassport();
    EXPECT_TRUE(requested().empty());
}

TEST_F(MainPassport, ALeftEditCommitsItsChangedText) {
    focus(window->ModelED);
    QTest::keyClicks(window->ModelED, QStringLiteral("Fabia"));
    focus(window->VinED);
    EXPECT_EQ(requested(), std::vector<std::string>{"model"});
    EXPECT_EQ(bytesOf(gDevice->passport.model, 20), std::string("Fabia") + std::string(15, '\0'));
    // Leaving it again unchanged writes nothing.
    focus(window->ModelED);
    focus(window->VinED);
    EXPECT_TRUE(requested().empty());
    // Emptied: zeros, and written.
    focus(window->ModelED);
    window->ModelED->selectAll();
    QTest::keyClick(window->ModelED, Qt::Key_Delete);
    focus(window->VinED);
    EXPECT_EQ(requested(), std::vector<std::string>{"model"});
    EXPECT_EQ(bytesOf(gDevice->passport.model, 20), std::string(20, '\0'));
}

TEST_F(MainPassport, EnterCommitsAtOnceAndLeavingAfterwardsDoesNotAgain) {
    focus(window->MakeED);
    QTest::keyClicks(window->MakeED, QStringLiteral("ABC"));
    QTest::keyClick(window->MakeED, Qt::Key_Return);
    EXPECT_EQ(requested(), std::vector<std::string>{"make"});
    EXPECT_EQ(bytesOf(gDevice->passport.make, 10),
              std::string("ABC") + std::string(7, '\0'));
    focus(window->VinED);
    EXPECT_TRUE(requested().empty());
    // Enter on an unchanged text commits all the same.
    focus(window->VinED);
    QTest::keyClick(window->VinED, Qt::Key_Enter);
    EXPECT_EQ(requested(), std::vector<std::string>{"vin"});
}

TEST_F(MainPassport, TextsAreCutToTheFieldInTheControllersCodePage) {
    window->CommentsED->setMaxLength(100);   // what a longer text would do
    window->CommentsED->setText(QStringLiteral("Škoda ąę and more than twenty"));
    window->CommentsEDExit(window->CommentsED);
    EXPECT_EQ(bytesOf(gDevice->passport.others, 20), std::string("\x8Akoda \xB9\xEA and more th"));
    EXPECT_EQ(controllerText(controllerBytes(QStringLiteral("Škoda ąę"))), QStringLiteral("Škoda ąę"));
    unsigned char field[10];
    std::memset(field, 0xEE, sizeof field);
    TMainForm::copyToField(field, 10, QStringLiteral("ABC"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 10), std::string("ABC") + std::string(7, '\0'));
}

// A text with characters the controller cannot store (its code page lacks
// them, or their byte would end the field) is said in a box that names
// them before anything is written; nothing is written, and the field shows
// what the controller keeps.
TEST_F(MainPassport, TextTheControllerCannotStoreIsSaidAndNotWritten) {
    window->ModelED->setText(QStringLiteral("Fabia"));
    window->ModelEDExit(window->ModelED);
    requested();
    const struct {
        QLineEdit* edit;
        QString text;
        QString shown;
        QString said;
    } cases[] = {
        {window->ModelED, QStringLiteral("Октавия"), QStringLiteral("Fabia"),
         QStringLiteral("\"Model\" was not written: the controller cannot store \"О\", \"к\", \"т\", \"а\", \"в\", "
                        "\"и\", \"я\". The field shows what the controller keeps.")},
        {window->CommentsED, QStringLiteral("Škoda 日本 ąę 日"), QString(),
         QStringLiteral("\"Comments\" was not written: the controller cannot store \"日\", \"本\". The field shows "
                        "what the controller keeps.")},
        // 0xFF in the code page, which would end the field.
        {window->MakeED, QStringLiteral("A˙B"), QString(),
         QStringLiteral("\"Make\" was not written: the controller cannot store \"˙\". The field shows what the "
                        "controller keeps.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        boxes.clear();
        focus(c.edit);
        c.edit->selectAll();
        typeText(c.edit, c.text);
        ASSERT_EQ(c.edit->text(), c.text);
        QTest::keyClick(c.edit, Qt::Key_Return);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.said);
        EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
        EXPECT_TRUE(requested().empty());
        EXPECT_EQ(c.edit->text(), c.shown);
        // Leaving it afterwards writes nothing and says nothing again.
        focus(window->VinED);
        EXPECT_TRUE(requested().empty());
        EXPECT_EQ(boxes.size(), 1u);
    }
    EXPECT_EQ(bytesOf(gDevice->passport.model, 20), std::string("Fabia") + std::string(15, '\0'));
    EXPECT_EQ(unstorableCharacters(QStringLiteral("Škoda ąę ßü")), QStringList());
}

// A line break pasted into a one-line field shows as a blank there: it is
// stored as that blank, and the field shows what was stored.
TEST_F(MainPassport, APastedLineBreakIsStoredAsTheBlankTheFieldShows) {
    const struct {
        QLineEdit* edit;
        std::function<std::string()> stored;
        QString pasted;
        std::string text;
    } cases[] = {
        {window->MakeED, [this] { return bytesOf(gDevice->passport.make, 10); }, QStringLiteral("VW\nAG"), "VW AG"},
        {window->ModelED, [this] { return bytesOf(gDevice->passport.model, 20); }, QStringLiteral("Golf\r\nVariant"),
         "Golf Variant"},
        {window->VinED, [this] { return bytesOf(gDevice->passport.vin, 17); }, QString::fromUtf16(u"WVW\u2028ZZZ"),
         "WVW ZZZ"},
        {window->CommentsED, [this] { return bytesOf(gDevice->passport.others, 20); }, QStringLiteral("Oil\rfilter\n"),
         "Oil filter "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        focus(c.edit);
        c.edit->selectAll();
        QApplication::clipboard()->setText(c.pasted);
        c.edit->paste();
        ASSERT_EQ(c.edit->text(), c.pasted);
        focus(window->MileageED);
        const std::string stored = c.stored();
        EXPECT_EQ(stored.substr(0, c.text.size()), c.text);
        EXPECT_EQ(stored.substr(c.text.size()), std::string(stored.size() - c.text.size(), '\0'));
        EXPECT_EQ(c.edit->text().toStdString(), c.text);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainPassport, MileageIsANumberFromZeroTo65535) {
    // A refused text is named below the commands (an emptied field needs no
    // word), and the field shows the kept number.
    const struct {
        const char* text;
        bool written;
        unsigned short stored;
        const char* shown;
        bool named;
    } cases[] = {
        {"120", true, 120, "120", false},      {" 7 ", true, 7, " 7 ", false},   {"abc", false, 7, "7", true},
        {"", false, 7, "7", false},            {"70000", false, 7, "7", true},   {"-1", false, 7, "7", true},
        {"65535", true, 65535, "65535", false}, {"65535", false, 65535, "65535", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        window->WriteOutcomeLL->clear();
        window->MileageED->setText(QString::fromLatin1(c.text));
        window->MileageEDExit(window->MileageED);
        EXPECT_EQ(requested().size(), c.written ? 1u : 0u);
        gDevice->lock();
        EXPECT_EQ(*gDevice->passport.mileage.value(), c.stored);
        gDevice->unlock();
        EXPECT_EQ(window->MileageED->text(), QString::fromLatin1(c.shown));
        const std::string named =
            "'" + std::string(c.text) + "' is not a mileage: it takes a whole number of thousand kilometres from 0 to 65535.";
        EXPECT_EQ(window->WriteOutcomeLL->text().toStdString().find(named) != std::string::npos, c.named)
            << window->WriteOutcomeLL->text().toStdString();
    }
    // Enter writes the unchanged number too.
    int key = Qt::Key_Return;
    window->MileageEDKeyDown(window->MileageED, key, {});
    EXPECT_EQ(requested(), std::vector<std::string>{"mileage"});
}

// The line about a text the mileage field did not take stays while the
// field only shows the kept number, and goes once the user gives it a
// number it takes: typed and left, or Enter.
TEST_F(MainPassport, TheMileageLineGoesOnceTheFieldTakesANumber) {
    gDevice->lock();
    *gDevice->passport.mileage.value() = 7;
    gDevice->unlock();
    window->showPassport();
    const QString line = QStringLiteral("'%1' is not a mileage: it takes a whole number of thousand kilometres from 0 to 65535.");
    const struct {
        const char* refused;
        std::function<void()> retake;
        std::vector<std::string> written;
    } ways[] = {
        {"70000",
         [this] {
             focus(window->MileageED);
             window->MileageED->selectAll();
             QTest::keyClicks(window->MileageED, QStringLiteral("7"));
             focus(window->VinED);
         },
         {}},
        {"abc", [this] { QTest::keyClick(window->MileageED, Qt::Key_Return); }, {"mileage"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.refused);
        focus(window->MileageED);
        window->MileageED->selectAll();
        QTest::keyClicks(window->MileageED, QString::fromLatin1(way.refused));
        focus(window->VinED);
        EXPECT_EQ(window->MileageED->text(), QStringLiteral("7"));
        EXPECT_TRUE(window->WriteOutcomeLL->text().contains(line.arg(QString::fromLatin1(way.refused))))
            << window->WriteOutcomeLL->text().toStdString();
        // Passing through the field gives it nothing.
        focus(window->MileageED);
        focus(window->VinED);
        EXPECT_TRUE(window->WriteOutcomeLL->text().contains(line.arg(QString::fromLatin1(way.refused))));
        focus(window->MileageED);
        way.retake();
        EXPECT_FALSE(window->WriteOutcomeLL->text().contains(QStringLiteral("is not a mileage")))
            << window->WriteOutcomeLL->text().toStdString();
        EXPECT_EQ(requested(), way.written);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainPassport, TheUsersDatesAreStoredBigEndianFromTheFirstDay) {
    const struct {
        QDate date;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {QDate(2006, 1, 1), {0x00, 0x00, 0x97, 0x3E}},
        {QDate(2006, 9, 25), {0x00, 0x00, 0x98, 0x49}},
        {QDate(1899, 12, 31), {0x00, 0x00, 0x00, 0x01}},
        // Days 0 and -1 would read back as no date: the picker stops before.
        {QDate(1899, 12, 29), {0x00, 0x00, 0x00, 0x01}},
    };
    EXPECT_EQ(window->InitDateDP->minimumDate(), QDate(1899, 12, 31));
    EXPECT_EQ(window->GasInitDateDP->minimumDate(), QDate(1899, 12, 31));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        window->InitDateDP->setDate(QDate(2020, 2, 2));
        window->GasInitDateDP->setDate(QDate(2020, 2, 2));
        requested();
        window->GasInitDateDP->setDate(c.date);
        EXPECT_EQ(requested(), std::vector<std::string>{"initGasDate"});
        gDevice->lock();
        EXPECT_EQ(std::vector<unsigned char>(gDevice->passport.initGasDate.value(), gDevice->passport.initGasDate.value() + 4),
                  c.bytes);
        gDevice->unlock();
    }
    window->InitDateDP->setDate(QDate(2006, 1, 1));
    EXPECT_EQ(requested(), std::vector<std::string>{"initDate"});
    // The display shows the stored day; 25 September 2006 back from its bytes.
    EXPECT_EQ(passportDate(std::vector<unsigned char>{0x00, 0x00, 0x98, 0x49}.data()), QDate(2006, 9, 25));
}

namespace {

// The main window connected to an emulated controller whose passport holds
// a make and a model.
class PassportOnTheLine : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
        emu = startEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
            std::memcpy(t.passport.make.value(), "Skoda", 5);
            std::memcpy(t.passport.model.value(), "Fabia", 5);
        });
        emu->setLiveTickMs(0);
        offerPorts({emu->portName()});
        gIniFile->writeString("Config", "EcuInterface", emu->portName());
        window = createMainWindow();
        window->formsCreated = true;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->EcuIFaceCBChange(nullptr);
        ASSERT_TRUE(pumpEventsUntil(
            [this] { return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden(); }, 20000));
        ASSERT_EQ(window->ModelED->text(), QStringLiteral("Fabia"));
    }

    std::string controllersModel() const {
        const std::vector<std::uint8_t> bytes = emu->bytes("passport.model");
        return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t(0)));
    }

    TMainForm* window = nullptr;
    cControllerEmulator* emu = nullptr;
};

}  // namespace

// An outcome that comes while the user types into a passport field leaves
// the field alone: its text, cursor and selection stay, and Enter then
// writes what was typed. So also when the keyboard went to another window
// meanwhile and came back; the refused field shows the controller's value.
TEST_F(PassportOnTheLine, AFieldBeingTypedOutlivesAnotherFieldsRefusal) {
    controllerReactions(*emu).refuseWritesTo("passport.make");
    const struct {
        const char* name;
        bool toAnotherWindow;
        const char* typed;
        const char* refused;
    } cases[] = {
        {"in the window", false, "Octavia", "Lada"},
        {"while another window had the keyboard", true, "Superb", "Tatra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->ModelED->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(pumpEventsUntil([this] { return window->ModelED->hasFocus(); }, 2000));
        window->ModelED->selectAll();
        QTest::keyClicks(window->ModelED, QString::fromLatin1(c.typed));
        window->ModelED->setSelection(1, 2);
        QWidget other;
        if (c.toAnotherWindow) {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        // Another field's refusal: the passport shows the controller's values again.
        window->MakeED->setText(QString::fromLatin1(c.refused));
        window->MakeEDExit(window->MakeED);
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return window->WriteOutcomeLL->text().contains(QString::fromLatin1(c.refused)); }, 20000))
            << trafficDump(*emu);
        EXPECT_EQ(window->MakeED->text(), QStringLiteral("Skoda"));
        if (c.toAnotherWindow) {
            other.hide();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            ASSERT_TRUE(pumpEventsUntil([this] { return window->ModelED->hasFocus(); }, 2000));
        }
        EXPECT_EQ(window->ModelED->text().toStdString(), c.typed);
        EXPECT_EQ(window->ModelED->selectedText().toStdString(), std::string(c.typed).substr(1, 2));
        EXPECT_NE(controllersModel(), c.typed);

        QTest::keyClick(window->ModelED, Qt::Key_Return);
        ASSERT_TRUE(pumpEventsUntil([&] { return controllersModel() == c.typed; }, 20000)) << trafficDump(*emu);
        EXPECT_EQ(window->ModelED->text().toStdString(), c.typed);
    }
}

namespace {

// The main window offered two emulated controllers of other serial numbers,
// connected to the first; its passport's model "Fabia", the next one's "Astra".
class PassportTwoControllers : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        createWorkspaceWindows();
        first = controller(1001, "Fabia");
        next = controller(1002, "Astra");
        offerPorts({first->portName(), next->portName()});
        gIniFile->writeString("Config", "EcuInterface", "Auto");
        window = createMainWindow();
        window->formsCreated = true;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->EcuIFaceCBChange(nullptr);
        ASSERT_TRUE(connectedTo(*first));
        ASSERT_EQ(window->ModelED->text(), QStringLiteral("Fabia"));
    }

    cControllerEmulator* controller(unsigned serialNo, const char* model) {
        cControllerEmulator* e = startEmulator(eMaVersion::V1, 1220000, [serialNo, model](cDevTarvos& t) {
            *t.controller.serialNo.value() = serialNo;
            std::memcpy(t.passport.model.value(), model, std::strlen(model));
        });
        e->setLiveTickMs(0);
        return e;
    }

    bool connectedTo(const cControllerEmulator& e) {
        return pumpEventsUntil(
            [&] {
                return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden() &&
                       window->portName() == e.portName();
            },
            20000);
    }

    static std::string modelOf(const cControllerEmulator& e) {
        const std::vector<std::uint8_t> bytes = e.bytes("passport.model");
        return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t(0)));
    }

    TMainForm* window = nullptr;
    cControllerEmulator* first = nullptr;
    cControllerEmulator* next = nullptr;
};

}  // namespace

// "Octavia" typed into the model and not committed when another controller
// is connected and read: the field shows that controller's model, the line
// says the typed one was not written, and leaving the field writes nothing,
// to either controller.
TEST_F(PassportTwoControllers, ATypedModelNeverReachesTheNextController) {
    window->ModelED->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(pumpEventsUntil([this] { return window->ModelED->hasFocus(); }, 2000));
    window->ModelED->selectAll();
    QTest::keyClicks(window->ModelED, QStringLiteral("Octavia"));

    first->closeLine();
    ASSERT_TRUE(connectedTo(*next));
    ASSERT_TRUE(pumpEventsUntil([this] { return window->ModelED->text() == QStringLiteral("Astra"); }, 20000));
    EXPECT_EQ(window->WriteOutcomeLL->text().toStdString(),
              "\"Model\" Octavia was not written: it was typed for another controller, and the field shows the value "
              "of the controller read since.");
    EXPECT_TRUE(window->ModelED->hasFocus());
    // Left for another field (its commit runs from the event loop), and
    // everything the program held written out.
    window->VinED->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*next);
    ASSERT_TRUE(next->waitUntilIdle(5000));
    EXPECT_EQ(modelOf(*next), "Astra");
    EXPECT_TRUE(writesTo(*next, "passport.model").empty()) << trafficDump(*next);
    EXPECT_EQ(modelOf(*first), "Fabia");
    EXPECT_TRUE(writesTo(*first, "passport.model").empty()) << trafficDump(*first);
    EXPECT_EQ(window->ModelED->text(), QStringLiteral("Astra"));
}
