// The readability check itself: it finds white on white, grey on grey, text
// on a parent's dark painting, text longer than its label, cut buttons,
// boxes, titles and tabs, and it passes readable windows.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTableWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "readability_check.h"
#include "widget_test_app.h"
#include "widgets/Wg_angular_meter.h"
#include "widgets/Wg_chart.h"

using readability::eFault;
using readability::sFinding;

namespace {

// A window painted dark where its children show through.
class DarkPanel : public QWidget {
protected:
    // Fills with a fixed colour instead of one from the palette, so a check that took the
    // background from palettes would not see this dark surface.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 20, 30));
    }
};

// Gives each test one top-level window that owns the widgets put into it. A test adds its widgets,
// calls check() to show the window and judge it, then looks up the expected fault with find().
class ReadabilityCheck : public ::testing::Test {
protected:
    // Tests that loop over cases also call this by hand. Assigning the new window deletes the old
    // one with all its children, so no widget of the last case can answer for the next, and
    // pointers to those widgets must not be used afterwards.
    void SetUp() override {
        widgetTestApp();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("TTestForm"));
        window->resize(480, 360);
        // With auto fill on, this light grey is what shows behind children that paint no
        // background of their own.
        window->setPalette(QPalette(QColor(240, 240, 240)));
        window->setAutoFillBackground(true);
    }

    // A label at a fixed place and size.
    QLabel* label(const QString& text, const QString& style = {}, QRect at = QRect(10, 10, 300, 20)) {
        // The window is the parent and deletes the label. All labels made here start with the same
        // object name, so a test with several must rename those it wants to tell apart.
        auto* l = new QLabel(text, window.get());
        l->setObjectName(QStringLiteral("StatusLL"));
        l->setGeometry(at);
        if (!style.isEmpty()) l->setStyleSheet(style);
        return l;
    }

    // May be called again after a test has changed its widgets; the result describes the window as
    // it stands at that call.
    std::vector<sFinding> check() {
        window->show();
        // Showing a widget only queues its layout and paint events. They are handled here so that
        // the window is settled before it is judged.
        QCoreApplication::processEvents();
        return readability::checkWindow(window.get(), QStringLiteral("test window"));
    }

    // Returns the first match, or null if there is none. The pointer leads into the vector passed
    // in, so callers keep the findings in a named variable for as long as they use the result.
    static const sFinding* find(const std::vector<sFinding>& all, eFault fault, const QString& widget) {
        for (const sFinding& f : all) {
            if (f.fault == fault && f.widget == widget) return &f;
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
};

TEST(ReadabilityFigures, ContrastFollowsRelativeLuminance) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. White over black
    // gives 1.05 / 0.05 = 21, and two equal colours give 1, the lowest possible figure.
    EXPECT_NEAR(readability::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(readability::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // These neighbouring greys lie on either side of the 4.5 limit, so a small error in the
    // luminance curve would show here.
    EXPECT_NEAR(readability::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(readability::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_EQ(readability::neededContrast(13, false), 4.5);
    // Bold text gets the lower limit at a smaller size: 17 bold still needs 4.5 while 18 bold
    // needs 3.0. Plain text is shown to have the lower limit at 24.
    EXPECT_EQ(readability::neededContrast(17, true), 4.5);
    EXPECT_EQ(readability::neededContrast(18, true), 3.0);
    EXPECT_EQ(readability::neededContrast(24, false), 3.0);
}

TEST_F(ReadabilityCheck, AReadableWindowPasses) {
    label(QStringLiteral("Connected to /dev/ttyUSB0"));
    auto* wrapped = label(QStringLiteral("A longer note that wraps over the lines the label has room for."), {},
                          QRect(10, 40, 200, 60));
    wrapped->setWordWrap(true);
    // The ampersand marks the shortcut letter and is not drawn as a character of its own.
    auto* button = new QPushButton(QStringLiteral("&Program"), window.get());
    button->setGeometry(10, 110, 120, 28);
    auto* box = new QCheckBox(QStringLiteral("Verify"), window.get());
    box->setGeometry(10, 150, 120, 22);
    const auto findings = check();
    // No finding of whatever kind is accepted here, whereas most tests below look for one fault on
    // one widget. A check that became too strict fails at this point.
    EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
}

TEST_F(ReadabilityCheck, WhiteOnWhiteIsFoundWithItsFigure) {
    label(QStringLiteral("Calibration finished"), QStringLiteral("color: white; background: white;"));
    const auto findings = check();
    const sFinding* f = find(findings, eFault::Contrast, QStringLiteral("StatusLL"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    // Equal colours give a ratio of 1, so the bound of 1.1 leaves only a little slack.
    EXPECT_LT(f->figure, 1.1);
    EXPECT_EQ(f->limit, 4.5);
    EXPECT_EQ(f->className, QStringLiteral("QLabel"));
    // The readable line must name the window as check() passed it, then the object name and the
    // class, and must quote the text, so that a failing window can be traced from the message
    // alone.
    const QString line = readability::describe(*f);
    EXPECT_TRUE(line.contains(QStringLiteral("test window: StatusLL (QLabel)"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Calibration finished"))) << line.toStdString();
}

TEST_F(ReadabilityCheck, GreyOnGreyAndNearlyWhiteOnLightAreFound) {
    struct sCase {
        const char* style;
        double below;
    } cases[] = {
        {"color: #999999; background: #bbbbbb;", 1.6},
        {"color: #f4f4f4; background: #ffffff;", 1.2},
        {"color: #808080;", 4.5},   // on the window's light grey
    };
    // The ratios come to about 1.48, 1.10 and 3.47, each just under or clearly below its bound.
    // The third style sets no background, so its grey is measured against the window's fill of
    // 240, 240, 240.
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.style);
        SetUp();
        label(QStringLiteral("Gas temperature"), QString::fromLatin1(c.style));
        const auto findings = check();
        const sFinding* f = find(findings, eFault::Contrast, QStringLiteral("StatusLL"));
        ASSERT_NE(f, nullptr) << readability::describeAll(findings);
        EXPECT_LT(f->figure, c.below);
    }
}

TEST_F(ReadabilityCheck, TheColourPaintedBehindCountsNotThePalette) {
    // Black text by its palette, on a transparent label over a dark panel.
    auto* panel = new DarkPanel;
    // DarkPanel declares no constructor that takes a parent, so the parent is set afterwards. From
    // then on the window owns the panel.
    panel->setParent(window.get());
    panel->setGeometry(0, 0, 480, 100);
    auto* l = new QLabel(QStringLiteral("Engine speed"), panel);
    l->setObjectName(QStringLiteral("RpmLL"));
    l->setGeometry(10, 10, 200, 20);
    // Going by these palette entries the label would reach 21:1. Since a plain label does not fill
    // its background, the black text really lies on the panel's 20, 20, 30, at about 1.15:1.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Window, Qt::white);
    l->setPalette(pal);
    const auto findings = check();
    const sFinding* f = find(findings, eFault::Contrast, QStringLiteral("RpmLL"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    EXPECT_LT(f->figure, 1.5);
}

TEST_F(ReadabilityCheck, LargeBoldTextNeedsThreeToOne) {
    // #8a8a8a on white: 3.45:1.
    auto* big = label(QStringLiteral("1234 rpm"), QStringLiteral("color: #8a8a8a; background: white;"),
                      QRect(10, 10, 300, 40));
    // The style sheet sets colours only, so the font set here stays in force. At 20 pixels and
    // bold the text needs 3.0, which 3.45 meets.
    QFont f = big->font();
    f.setPixelSize(20);
    f.setBold(true);
    big->setFont(f);
    auto* small = label(QStringLiteral("1234 rpm"), QStringLiteral("color: #8a8a8a; background: white;"),
                        QRect(10, 60, 300, 20));
    // Without a name of its own this label would be mixed up with the large one, as find() goes by
    // object name.
    small->setObjectName(QStringLiteral("SmallLL"));
    const auto findings = check();
    EXPECT_EQ(find(findings, eFault::Contrast, QStringLiteral("StatusLL")), nullptr) << readability::describeAll(findings);
    const sFinding* smallOne = find(findings, eFault::Contrast, QStringLiteral("SmallLL"));
    ASSERT_NE(smallOne, nullptr) << readability::describeAll(findings);
    // The colours equal those of the large label, so a figure between 3.0 and 4.5 shows that the
    // font alone decides between pass and fault.
    EXPECT_GT(smallOne->figure, 3.0);
    EXPECT_LT(smallOne->figure, 4.5);
}

TEST_F(ReadabilityCheck, DisabledTextIsJudgedAsWell) {
    // A value shown in a disabled edit, greyed by the palette.
    auto* edit = new QLineEdit(QStringLiteral("1,25"), window.get());
    edit->setObjectName(QStringLiteral("KED"));
    edit->setGeometry(10, 10, 80, 24);
    QPalette pal = edit->palette();
    // A line edit draws with the Text and Base roles, and a disabled one takes them from the
    // Disabled group. Setting the roles without naming that group's colours here would not pin
    // down the pair under test, which comes to about 1.46:1.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0xc8, 0xc8, 0xc8));
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(0xef, 0xef, 0xef));
    edit->setPalette(pal);
    edit->setEnabled(false);
    const auto findings = check();
    const sFinding* f = find(findings, eFault::Contrast, QStringLiteral("KED"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    EXPECT_LT(f->figure, 1.6);
}

TEST_F(ReadabilityCheck, ATextLongerThanItsLabelIsCut) {
    const QString text = QStringLiteral("Set the number of cylinders before you start: its cylinders");
    auto* l = label(text, {}, QRect(10, 10, 120, 20));
    const auto findings = check();
    const sFinding* f = find(findings, eFault::Cut, QStringLiteral("StatusLL"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    // For a line that does not wrap, the limit is the label's width and the figure the width of
    // the text, both in pixels. Measuring with the label's own font keeps the expected figure
    // right whichever font is installed.
    EXPECT_EQ(f->limit, 120);
    EXPECT_EQ(f->figure, l->fontMetrics().horizontalAdvance(text));
    EXPECT_TRUE(readability::describe(*f).contains(QStringLiteral("room 120 px"))) << readability::describe(*f).toStdString();
}

TEST_F(ReadabilityCheck, WrappedTextIsCutOnlyWhenItsLinesDoNotFit) {
    const QString text = QStringLiteral("The engine must idle at its working temperature before the calibration starts.");
    auto* roomy = label(text, {}, QRect(10, 10, 200, 120));
    roomy->setWordWrap(true);
    // Same text and same width as the roomy label, so both wrap alike and only the height differs,
    // 20 against 120.
    auto* tight = label(text, {}, QRect(220, 10, 200, 20));
    tight->setObjectName(QStringLiteral("TightLL"));
    tight->setWordWrap(true);
    const auto findings = check();
    EXPECT_EQ(find(findings, eFault::Cut, QStringLiteral("StatusLL")), nullptr) << readability::describeAll(findings);
    const sFinding* f = find(findings, eFault::Cut, QStringLiteral("TightLL"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    // Once a label wraps, room and need are measured in height instead of width.
    EXPECT_EQ(f->limit, 20);
    EXPECT_GT(f->figure, 20);
}

TEST_F(ReadabilityCheck, ButtonsBoxesTitlesAndTabsThatCutTheirTextAreFound) {
    const QString longText = QStringLiteral("Programming of the controller");
    struct sCase {
        const char* name;
        // Builds the widget as a child of the given window, too narrow for longText. The lambdas
        // capture longText by reference, which holds because they run only inside this test.
        std::function<QWidget*(QWidget*)> make;
    } cases[] = {
        {"QPushButton",
         [&](QWidget* parent) {
             auto* w = new QPushButton(longText, parent);
             w->setGeometry(10, 10, 60, 28);
             return w;
         }},
        {"QCheckBox",
         [&](QWidget* parent) {
             auto* w = new QCheckBox(longText, parent);
             w->setGeometry(10, 10, 80, 22);
             return w;
         }},
        {"QComboBox",
         [&](QWidget* parent) {
             auto* w = new QComboBox(parent);
             // The first item added to an empty combo box becomes its current one, so the long
             // text is the one displayed in the 80 pixel box.
             w->addItem(longText);
             w->setGeometry(10, 10, 80, 24);
             return w;
         }},
        {"QGroupBox",
         [&](QWidget* parent) {
             auto* w = new QGroupBox(longText, parent);
             w->setGeometry(10, 10, 70, 80);
             return w;
         }},
        {"QTabWidget",
         [&](QWidget* parent) {
             auto* w = new QTabWidget(parent);
             w->addTab(new QWidget, longText);
             w->addTab(new QWidget, QStringLiteral("OBD"));
             // Lets the tab bar shorten a text with dots when the tabs do not fit into the 150
             // pixels.
             w->tabBar()->setElideMode(Qt::ElideRight);
             w->setGeometry(10, 10, 150, 100);
             return w;
         }},
        {"QTableWidget",
         [&](QWidget* parent) {
             auto* w = new QTableWidget(2, 1, parent);
             w->setHorizontalHeaderLabels({longText});
             // The section's 60 pixels bound the header text, not the table's 200, so the table
             // itself could be wide enough and the title still cut.
             w->horizontalHeader()->resizeSection(0, 60);
             w->setGeometry(10, 10, 200, 120);
             return w;
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QWidget* w = c.make(window.get());
        w->setObjectName(QStringLiteral("Probe"));
        const auto findings = check();
        bool found = false;
        // Matches on the text, not on the name Probe, because tabs and column titles are drawn by
        // inner widgets, the tab bar and the header view, which do not carry that name.
        for (const sFinding& f : findings) {
            if (f.fault == eFault::Cut && f.text == longText) {
                found = true;
                EXPECT_GT(f.figure, f.limit) << readability::describe(f).toStdString();
            }
        }
        EXPECT_TRUE(found) << readability::describeAll(findings);
    }
}

TEST_F(ReadabilityCheck, TextOutsideItsParentIsHidden) {
    auto* panel = new QWidget(window.get());
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setGeometry(0, 0, 100, 40);
    auto* l = new QLabel(QStringLiteral("Reducer temperature"), panel);
    l->setObjectName(QStringLiteral("TempLL"));
    // The label is wide enough for its text, so nothing is cut by the label itself. The panel ends
    // at x = 100 though, and Qt clips a child to its parent, which hides the part beyond 90 pixels
    // into the label.
    l->setGeometry(10, 10, 200, 20);
    const auto findings = check();
    EXPECT_NE(find(findings, eFault::Hidden, QStringLiteral("TempLL")), nullptr) << readability::describeAll(findings);
}

TEST_F(ReadabilityCheck, TextUnderAWidgetStackedOnTopIsHiddenAndOverAPictureIsNot) {
    // A picture below a label, a button over the end of another one.
    auto* picture = new cAngularMeter(window.get());
    picture->setGeometry(5, 5, 60, 60);
    auto* over = label(QStringLiteral("rpm"), {}, QRect(10, 20, 40, 20));
    over->setObjectName(QStringLiteral("OverLL"));
    // Siblings stack in the order they were created and raise() moves one to the top, so the label
    // surely lies over the picture whose area it shares.
    over->raise();
    auto* under = label(QStringLiteral("We strongly recommend to change firmware"), {}, QRect(10, 100, 400, 20));
    under->setObjectName(QStringLiteral("UnderLL"));
    auto* close = new QPushButton(QStringLiteral("X"), window.get());
    // Starts 30 pixels before the end of the text, worked out from the label's font, and spans the
    // label's full height. Being created last, the button lies on top and covers the final
    // letters.
    close->setGeometry(under->x() + under->fontMetrics().horizontalAdvance(under->text()) - 30, 95, 60, 30);
    const auto findings = check();
    EXPECT_EQ(find(findings, eFault::Hidden, QStringLiteral("OverLL")), nullptr) << readability::describeAll(findings);
    EXPECT_NE(find(findings, eFault::Hidden, QStringLiteral("UnderLL")), nullptr) << readability::describeAll(findings);
}

TEST_F(ReadabilityCheck, PicturesAreJudgedByTheirAxesOnly) {
    auto* meter = new cAngularMeter(window.get());
    meter->setObjectName(QStringLiteral("Meter"));
    meter->setGeometry(10, 10, 150, 150);
    meter->setText(QStringLiteral("rpm"));
    auto* chart = new cChart(window.get());
    chart->setObjectName(QStringLiteral("Chart"));
    chart->setGeometry(170, 10, 300, 200);
    chart->setPanelColor(Qt::white);
    // On the white panel this near white gives about 1.04:1, while the title below is too long for
    // a chart 300 pixels wide. One chart thus yields a contrast fault and a cut fault.
    chart->leftAxis().setLabelColor(QColor(250, 250, 250));
    chart->setBottomAxisTitle(QStringLiteral("Engine speed in revolutions per minute, averaged over a second"));
    const auto findings = check();
    EXPECT_EQ(find(findings, eFault::Contrast, QStringLiteral("Meter")), nullptr) << readability::describeAll(findings);
    bool axis = false;
    bool title = false;
    // Both faults carry the chart's name, so the part tells them apart. Results are gathered over
    // the whole list because neither the order nor the number of findings is fixed here.
    for (const sFinding& f : findings) {
        axis |= f.widget == QStringLiteral("Chart") && f.fault == eFault::Contrast &&
                f.part == QStringLiteral("left axis label");
        title |= f.widget == QStringLiteral("Chart") && f.fault == eFault::Cut &&
                 f.part == QStringLiteral("bottom axis title");
    }
    EXPECT_TRUE(axis) << readability::describeAll(findings);
    EXPECT_TRUE(title) << readability::describeAll(findings);
}

TEST_F(ReadabilityCheck, AChartsLabelsAndTitlesAreJudgedOneByOneWhereTheChartDrawsThem) {
    // Black texts by default, on a navy-to-black panel.
    auto* chart = new cChart(window.get());
    chart->setObjectName(QStringLiteral("LambdaCH"));
    chart->setGeometry(10, 10, 400, 120);
    chart->setPanelGradient(QColor(0, 0, 128), Qt::black);
    chart->setBackColor(Qt::black);
    // A fixed range of 0 to 1 in steps of 0.2 makes the label texts predictable, so the test can
    // ask for them by name. The format drops unused decimals: 0 becomes "0 V" and 0.8 becomes "0.8
    // V".
    chart->leftAxis().setAutomatic(false);
    chart->leftAxis().setLabelFormat(QStringLiteral("#,##0.### V"));
    chart->leftAxis().setIncrement(0.2);
    chart->leftAxis().setMinMax(0, 1);
    chart->setLeftAxisTitle(QStringLiteral("Lambda"));
    chart->bottomAxis().setLabelsVisible(false);
    // Joins part and text into one string, for example "left axis label" and "0.8 V" into "left
    // axis label 0.8 V", so that single labels of the same axis can be looked up.
    auto unreadable = [](const std::vector<sFinding>& all) {
        QStringList out;
        for (const sFinding& f : all) {
            if (f.widget == QStringLiteral("LambdaCH") && f.fault == eFault::Contrast) out << f.part + QLatin1Char(' ') + f.text;
        }
        return out;
    };
    const QStringList dark = unreadable(check());
    for (const char* text : {"left axis label 0 V", "left axis label 0.8 V", "left axis title Lambda"}) {
        EXPECT_TRUE(dark.contains(QString::fromLatin1(text))) << text << "\n" << dark.join(QLatin1Char('\n')).toStdString();
    }
    // Recolours the labels and titles of the chart already shown; the second check must then judge
    // the new colours on the unchanged dark panel.
    for (cChartAxis* axis : {&chart->leftAxis(), &chart->bottomAxis()}) {
        axis->setLabelColor(Qt::yellow);
        axis->setTitleColor(Qt::yellow);
    }
    const auto findings = check();
    EXPECT_TRUE(unreadable(findings).isEmpty()) << readability::describeAll(findings);
}

TEST_F(ReadabilityCheck, AChartLabelBeyondTheChartsEdgeIsHidden) {
    // Too narrow for the labels it centres on the ends of its bottom axis.
    auto* chart = new cChart(window.get());
    chart->setObjectName(QStringLiteral("InjCH"));
    chart->setGeometry(10, 10, 24, 120);
    chart->setPanelColor(Qt::white);
    // With the left axis gone and a step as long as the range, only the labels 0 and 6500 are
    // left. Centred on the axis ends in a chart 24 pixels wide, they reach past its edge.
    chart->leftAxis().setVisible(false);
    chart->bottomAxis().setMinMax(0, 6500);
    chart->bottomAxis().setIncrement(6500);
    const auto findings = check();
    const sFinding* f = find(findings, eFault::Hidden, QStringLiteral("InjCH"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    EXPECT_EQ(f->part, QStringLiteral("bottom axis label"));
}

TEST_F(ReadabilityCheck, AWrappingTextsRoomMustNotTakeInAnotherText) {
    auto* note = label(QStringLiteral("The calibration stopped."), {}, QRect(10, 10, 300, 100));
    note->setObjectName(QStringLiteral("NoteLL"));
    note->setWordWrap(true);
    // Lies inside the note's box, which spans x 10 to 309 and y 10 to 109. The note's present text
    // is short, but a longer one would wrap down into this corner.
    auto* scale = label(QStringLiteral("0 %"), {}, QRect(270, 90, 30, 16));
    scale->setObjectName(QStringLiteral("ScaleLL"));
    // A line that does not wrap keeps to its text, whatever its box holds.
    auto* single = label(QStringLiteral("Points found:"), {}, QRect(10, 150, 300, 20));
    single->setObjectName(QStringLiteral("SingleLL"));
    auto* beside = label(QStringLiteral("12"), {}, QRect(250, 152, 30, 16));
    beside->setObjectName(QStringLiteral("CountLL"));
    auto findings = check();
    const sFinding* f = find(findings, eFault::Overlap, QStringLiteral("NoteLL"));
    ASSERT_NE(f, nullptr) << readability::describeAll(findings);
    EXPECT_TRUE(f->detail.contains(QStringLiteral("ScaleLL"))) << readability::describe(*f).toStdString();
    EXPECT_GT(f->figure, 0);
    EXPECT_EQ(find(findings, eFault::Overlap, QStringLiteral("SingleLL")), nullptr) << readability::describeAll(findings);

    // The note now ends at x = 259, before the scale label begins at 270, so the overlap must
    // vanish and the window must have no other finding either.
    note->resize(250, 100);
    findings = check();
    EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
}

}  // namespace
