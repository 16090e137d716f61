/*
 * Drives three kinds of button with synthetic mouse events and checks both what they report and
 * what they paint. Signals are collected through lambdas into counters or lists, and painting is
 * checked by rendering to an image and reading pixels at places that tell the states apart. An
 * image is a snapshot, so a test renders again after changing a widget. The navigator tests share
 * a fixture that sets up the same buttons and click list for each of them.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QEnterEvent>

#include "widget_test_app.h"
#include "widgets/Wg_hyper_button.h"
#include "widgets/Wg_navigator.h"
#include "widgets/Wg_shadow_button.h"

namespace {

const QColor kFace(0xE9, 0xE8, 0xAB);
const QColor kOrange(255, 128, 0);

TEST(ShadowButton, FaceOutlineAndShadowMoveWhenPressed) {
    widgetTestApp();
    cShadowButton button;
    button.resize(337, 74);
    button.setText(QStringLiteral("ECU Programming"));
    button.setBrushColor(kFace);
    button.setPenColor(kOrange);
    button.setPenWidth(2);
    button.setShadowDepth(3);
    QImage image = renderWidget(button);
    EXPECT_EQ(pixelAt(image, QPoint(10, 10)), kFace);
    EXPECT_EQ(pixelAt(image, QPoint(0, 30)), kOrange);
    // A shadow of 3 leaves a face of 334 by 71 in the 337 by 74 button. Released, it ends at (333,
    // 70), so (335, 72) lies in the shadow.
    EXPECT_EQ(pixelAt(image, QPoint(335, 72)), button.shadowColor());
    // The shadow is shifted down as well as right, so the top rows beside the face stay unpainted.
    EXPECT_EQ(pixelAt(image, QPoint(335, 1)), QColor(1, 2, 3));  // beside the shadow

    button.setDown(true);
    image = renderWidget(button);
    // Pressed, the face moves by the shadow depth onto the shadow's place. Its outline, 2 wide,
    // then covers x = 335 and 336 at the right, which is why (335, 72) turns orange below.
    EXPECT_EQ(button.faceRect().topLeft(), QPoint(3, 3));
    EXPECT_EQ(pixelAt(image, QPoint(1, 30)), QColor(1, 2, 3));
    EXPECT_EQ(pixelAt(image, QPoint(335, 72)), kOrange);
}

TEST(ShadowButton, ClickAndMouseMoveAreReported) {
    widgetTestApp();
    cShadowButton button;
    button.resize(120, 49);
    int clicks = 0;
    std::vector<QPoint> moves;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QObject::connect(&button, &cShadowButton::mouseMoved, [&](const QPoint& p) { moves.push_back(p); });
    sendMouse(button, QEvent::MouseMove, QPoint(30, 20));
    clickAt(button, QPoint(40, 20));
    EXPECT_EQ(clicks, 1);
    // Exactly one move: the click that followed must not be reported as another. The assertion
    // also ends the test before moves[0] is read from an empty list.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QPoint(30, 20));
    // The brush keeps the exact colour a window gives it.
    button.setBrushColor(QColor(128, 0, 0));
    EXPECT_EQ(button.brushColor(), QColor(128, 0, 0));
}

TEST(HyperButton, CaptionLightsUpUnderTheMouse) {
    widgetTestApp();
    cHyperButton button;
    button.resize(124, 35);
    button.setText(QStringLiteral("Options"));
    QFont bold = button.font();
    bold.setBold(true);
    // Large bold strokes have pixels of the full text colour inside them; smoothed edges are
    // blends and do not match.
    bold.setPixelSize(20);
    button.setFont(bold);
    button.setTextColor(QColor(0, 0, 0));
    button.setHoverColor(QColor(0, 0, 255));
    // Counts exact matches only, so the checks ask for more than 20 pixels and not for a precise
    // number that would depend on the font.
    auto count = [](const QImage& image, const QColor& c) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == c;
        return n;
    };
    QImage image = renderWidget(button);
    EXPECT_GT(count(image, QColor(0, 0, 0)), 20);
    EXPECT_EQ(count(image, QColor(0, 0, 255)), 0);

    // The events are sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    image = renderWidget(button);
    EXPECT_GT(count(image, QColor(0, 0, 255)), 20);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    clickAt(button, QPoint(60, 17));
    EXPECT_EQ(clicks, 1);
}

// A fresh navigator for each test, with the kinds it reports kept in clicks in the order they
// arrive.
class NavigatorTest : public ::testing::Test {
protected:
    // First, so that the widgets below find the application.
    QApplication& app_ = widgetTestApp();
    void SetUp() override {
        widgetTestApp();
        nav.resize(275, 33);
        // As the visualisation window has it: three shown, six enabled.
        nav.setVisibleButtons({cNavigator::btPlay, cNavigator::btStop, cNavigator::btRecord});
        // Pause, back and next are enabled but not shown, so the tests can tell the two settings
        // apart.
        nav.setEnabledButtons({cNavigator::btPlay, cNavigator::btPause, cNavigator::btStop, cNavigator::btBack,
                               cNavigator::btNext, cNavigator::btRecord});
        QObject::connect(&nav, &cNavigator::buttonClick, [this](cNavigator::ButtonType b) { clicks.push_back(b); });
    }
    cNavigator nav;
    std::vector<cNavigator::ButtonType> clicks;
};

TEST_F(NavigatorTest, ShownButtonsShareTheWidthInOrder) {
    const QRect play = nav.buttonRect(cNavigator::btPlay);
    const QRect stop = nav.buttonRect(cNavigator::btStop);
    const QRect record = nav.buttonRect(cNavigator::btRecord);
    EXPECT_EQ(play.left(), 0);
    // QRect::right() is the last column inside the rectangle, so the neighbour starts one further
    // on. The width 275 does not divide by 3, so the test asks for no gaps and no overlap instead
    // of equal widths.
    EXPECT_EQ(stop.left(), play.right() + 1);
    EXPECT_EQ(record.left(), stop.right() + 1);
    EXPECT_EQ(record.right(), nav.width() - 1);
    // A hidden button has an empty rectangle even though it is enabled.
    EXPECT_TRUE(nav.buttonRect(cNavigator::btPause).isEmpty());
}

TEST_F(NavigatorTest, ClickReportsTheButtonKind) {
    // Clicked in another order than they stand in, so a report by position or by click count would
    // fail.
    for (cNavigator::ButtonType b : {cNavigator::btRecord, cNavigator::btPlay, cNavigator::btStop})
        clickAt(nav, nav.buttonRect(b).center());
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0], cNavigator::btRecord);
    EXPECT_EQ(clicks[1], cNavigator::btPlay);
    EXPECT_EQ(clicks[2], cNavigator::btStop);
    // Pins the numbers of the enumeration: inserting or reordering kinds shows up here.
    EXPECT_EQ(static_cast<int>(cNavigator::btRecord), 8);
    EXPECT_EQ(static_cast<int>(cNavigator::btPlay), 1);
}

TEST_F(NavigatorTest, DisabledButtonAndSlidingOffReportNothing) {
    nav.setButtonEnabled(cNavigator::btStop, false);
    clickAt(nav, nav.buttonRect(cNavigator::btStop).center());
    // Pressed on play, released on record: no click.
    sendMouse(nav, QEvent::MouseButtonPress, nav.buttonRect(cNavigator::btPlay).center());
    sendMouse(nav, QEvent::MouseButtonRelease, nav.buttonRect(cNavigator::btRecord).center());
    // Right button: no click.
    sendMouse(nav, QEvent::MouseButtonPress, nav.buttonRect(cNavigator::btPlay).center(), Qt::RightButton);
    sendMouse(nav, QEvent::MouseButtonRelease, nav.buttonRect(cNavigator::btPlay).center(), Qt::RightButton);
    // One check for all the attempts above, since clicks gathers whatever any of them reports.
    EXPECT_TRUE(clicks.empty());
    // Rendering covers every shown button.
    const QImage image = renderWidget(nav);
    EXPECT_NE(pixelAt(image, nav.buttonRect(cNavigator::btPlay).topLeft() + QPoint(3, 3)), QColor(1, 2, 3));
}

TEST_F(NavigatorTest, EachShownButtonCarriesItsGlyphInTheColourOfItsState) {
    nav.setButtonEnabled(cNavigator::btStop, false);
    const QImage image = renderWidget(nav);
    const QColor face = nav.palette().color(QPalette::Button);
    const QColor enabled = nav.palette().color(QPalette::ButtonText);
    const QColor disabled = nav.palette().color(QPalette::Dark);
    // The glyph checks mean something only if the two states differ in colour.
    ASSERT_NE(enabled.rgb(), disabled.rgb());
    // QRect::center() works in whole numbers and rounds down: for a rectangle at 0 that is 92 wide
    // it gives 45, while QRectF gives 46. The rectangle is asked for at each call, so the lambda
    // still fits after a button is hidden.
    auto middle = [&](cNavigator::ButtonType b) { return QRectF(nav.buttonRect(b)).center().toPoint(); };
    EXPECT_EQ(pixelAt(image, middle(cNavigator::btPlay)).rgb(), enabled.rgb());
    EXPECT_EQ(pixelAt(image, middle(cNavigator::btStop)).rgb(), disabled.rgb());
    EXPECT_EQ(pixelAt(image, middle(cNavigator::btRecord)), QColor(255, 0, 0));   // recording is red
    // The play arrow points right: above the middle it is filled on the left
    // and open on the right.
    const QPoint play = middle(cNavigator::btPlay);
    EXPECT_EQ(pixelAt(image, play + QPoint(-2, -4)).rgb(), enabled.rgb());
    EXPECT_EQ(pixelAt(image, play + QPoint(3, -4)).rgb(), face.rgb());
    // The corner shows the plain face, so a glyph may not fill its button.
    for (cNavigator::ButtonType b : {cNavigator::btPlay, cNavigator::btStop, cNavigator::btRecord})
        EXPECT_EQ(pixelAt(image, nav.buttonRect(b).topLeft() + QPoint(3, 3)).rgb(), face.rgb()) << b;

    // A button that is hidden takes no room; the record button is grey
    // while it is disabled.
    nav.setButtonVisible(cNavigator::btStop, false);
    nav.setButtonEnabled(cNavigator::btRecord, false);
    const QImage again = renderWidget(nav);
    EXPECT_EQ(nav.buttonRect(cNavigator::btRecord).right(), nav.width() - 1);
    // Two buttons now share 275: play takes 275 / 2 = 137, and record, which must still end at the
    // last column, has the 138 that remain.
    EXPECT_EQ(nav.buttonRect(cNavigator::btPlay).width(), nav.width() / 2);
    EXPECT_EQ(pixelAt(again, middle(cNavigator::btRecord)).rgb(), disabled.rgb());
}

}  // namespace
