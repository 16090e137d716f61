/*
 * Exercises the service alert and the splash window as real widgets: how the alert is left, what
 * it shows in two languages and on two screens, and how the splash is placed and counts its
 * progress. The alert's execute() blocks in a modal loop, so the tests hand the user's action to
 * whenModal first and read the outcome after it returns. Language and screen overrides are set
 * before a window is constructed, because its texts and layout are checked as construction left
 * them.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <optional>

#include <gtest/gtest.h>

#include "app/Gui_service_alert.h"
#include "app/Gui_splash.h"
#include "app/common/Gui_rescale.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"
#include "readability_check.h"
#include "test_application.h"

namespace {

class Windows : public ::testing::Test {
protected:
    // The language is chosen after the folder is set and older translations are dropped, so each
    // test starts in English whatever ran before it.
    void SetUp() override {
        testApplication();
        i18n::resetTranslations();
        i18n::setLocaleFolder(KARSOLIN_TEST_LOCALE_DIR);
        i18n::UseLanguage("en");
    }
    void TearDown() override { i18n::resetTranslations(); }
};

}  // namespace

TEST_F(Windows, EveryWayOutOfTheServiceAlertReturnsFalse) {
    TServiceAlertForm alert;
    EXPECT_EQ(alert.VrBlotter1->color(), QColor(Qt::red));
    EXPECT_EQ(alert.FlashBtn->brushColor(), QColor(0xE9, 0xE8, 0xAB));
    EXPECT_EQ(alert.FlashBtn->shadowDepth(), 3);
    EXPECT_EQ(alert.ExitBtn->shadowDepth(), 6);
    EXPECT_TRUE(alert.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(alert.windowFlags() & Qt::FramelessWindowHint);
    // The result differs by the way taken, but execute() returns false for each: the space key on
    // the close button gives mrYes, a click on it mrCancel. A caller must not read mrYes as
    // consent.
    struct Way {
        const char* name;
        std::function<void()> leave;
        int result;
    } ways[] = {
        {"Esc", [&] { QTest::keyClick(&alert, Qt::Key_Escape); }, mrNo},
        {"Enter", [&] { QTest::keyClick(alert.FlashBtn, Qt::Key_Return); }, mrYes},
        {"space", [&] { QTest::keyClick(alert.ExitBtn, Qt::Key_Space); }, mrYes},
        {"X", [&] { QTest::mouseClick(alert.ExitBtn, Qt::LeftButton); }, mrCancel},
    };
    for (const Way& way : ways) {
        whenModal(way.leave);
        EXPECT_FALSE(alert.execute()) << way.name;
        EXPECT_EQ(alert.ModalResult(), way.result) << way.name;
        EXPECT_FALSE(alert.isVisible()) << way.name;
    }
}

TEST_F(Windows, EcuProgrammingLeavesTheBannerOnScreen) {
    TServiceAlertForm alert;
    QWidget mainWindow;
    setApplicationMainForm(&mainWindow);
    // The click must leave the alert open and bring up the main window, which the test has not
    // shown itself. Without the Esc that follows, execute() would not return.
    whenModal([&] {
        QTest::mouseClick(alert.FlashBtn, Qt::LeftButton);
        EXPECT_TRUE(alert.isVisible());
        EXPECT_TRUE(mainWindow.isVisible());
        QTest::keyClick(&alert, Qt::Key_Escape);
    });
    EXPECT_FALSE(alert.execute());
    // mainWindow is local, so the application must let go of it before it is destroyed.
    setApplicationMainForm(nullptr);
}

TEST_F(Windows, TheServiceAlertIsTranslated) {
    i18n::UseLanguage("de");
    TServiceAlertForm alert;
    EXPECT_EQ(alert.Label2->text(), QStringLiteral("Service-Hinweis:"));
    i18n::UseLanguage("en");
    // The alert was built in German; a window that already exists gets its new texts through this
    // call after the language is switched.
    RetranslateComponent(&alert);
    EXPECT_EQ(alert.Label2->text(), QStringLiteral("Service Alert:"));
}

TEST_F(Windows, TheServiceAlertIsReadableOnTheTestScreenAndTheDesignedOne) {
    const std::optional<sScreenMetrics> screens[] = {std::nullopt, sScreenMetrics{1024, 768, 96}};
    for (const std::optional<sScreenMetrics>& screen : screens) {
        SCOPED_TRACE(screen ? screen->width : 0);
        overrideScreenMetrics(screen);
        TServiceAlertForm alert;
        // The override covers only the construction, and is lifted before the alert is shown on
        // the real screen.
        overrideScreenMetrics(std::nullopt);
        alert.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
        // The message beside the close button, and a close button whose X
        // reads on its red face.
        const auto findings = readability::checkWindow(&alert, QStringLiteral("service alert"));
        EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
        // Adds the text's drawn width to the label's left edge, since the label's own rectangle
        // does not tell where the words end.
        EXPECT_LE(alert.Label1->x() + alert.Label1->fontMetrics().horizontalAdvance(alert.Label1->text()),
                  alert.ExitBtn->x());
        alert.hide();
    }
}

TEST_F(Windows, TheSplashWindowIsCentredWhateverItsFormSays) {
    TSplashForm splash;
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Karsolin"));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Offsets by the screen's origin, which need not be 0, and halves in integers: 401 spare
    // pixels put the window 200 in.
    EXPECT_EQ(splash.x(), screen.x() + (screen.width() - splash.width()) / 2);
    EXPECT_EQ(splash.y(), screen.y() + (screen.height() - splash.height()) / 2);
    splash.show();
    // Checked only after show(), because a child of a hidden window reports itself invisible
    // anyway.
    EXPECT_FALSE(splash.ExtraLL->isVisible());
    EXPECT_FALSE(splash.VrBlotter2->isVisible());
    EXPECT_EQ(splash.Bar->maxValue(), 16);
    EXPECT_EQ(splash.Bar->position(), 0);
    for (int i = 0; i < 26; ++i) splash.progressStep();
    EXPECT_EQ(splash.Bar->position(), 16);   // 26 steps against a maximum of 16
    EXPECT_FALSE(splash.logoQuessa->pixmap().isNull());
    splash.hide();
}

TEST_F(Windows, TheSplashWindowIsTranslatedWhenCreated) {
    i18n::UseLanguage("de");
    // No retranslation follows: the constructor itself must apply the language in force.
    TSplashForm splash;
    EXPECT_EQ(splash.Label1->text(), QStringLiteral("Initialisierung...."));
}
