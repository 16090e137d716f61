// The drive calibration window as the user sees a run: the chart page's
// texts, status colours and point-map labels, and the lambda trace, readable
// against what is drawn behind them; the instruction line whole on every
// screen; the window within a screen of 768 lines.

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

#include <optional>
#include <string>
#include <vector>

#include "app/common/Gui_rescale.h"
#include "calib/Calib_drive_view.h"
#include "drive_window_fixture.h"
#include "grab_contrast.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_series.h"

using namespace drive_window_test;
using grab_contrast::contrastRatio;
using grab_contrast::dominantColour;
using grab_contrast::grabOf;
using grab_contrast::strongestContrast;

namespace {

constexpr double readable = 4.5;

const sScreenMetrics driveLookScreens[] = {{1024, 768, 96}, {1366, 768, 96}, {1920, 1080, 96}};

// Every text the unified calibration writes into the instruction line.
const char* const instructionTexts[] = {
    "Press 'Start' to begin",
    "Stabilize 2500 RPM on idle",
    "Start calibration drive",
    "Drive",
    "Calibration accomplished successfully!",
    "This controller cannot switch its cylinders for the automatic calibration",
};

std::string screenName(const sScreenMetrics& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Sets a screen for the windows created meanwhile.
class ScopedDriveScreen {
public:
    explicit ScopedDriveScreen(const sScreenMetrics& screen) { overrideScreenMetrics(screen); }
    ~ScopedDriveScreen() { overrideScreenMetrics(std::nullopt); }
};

class DriveWindowLook : public DriveWindow {
protected:
    // Both windows anew, laid out for a screen.
    void createFor(const sScreenMetrics& screen) {
        ScopedDriveScreen scoped(screen);
        form.reset();
        CalibForm = nullptr;
        calibForm.reset();
        calibForm = std::make_unique<TCalibForm>();
        CalibForm = calibForm.get();
        form = std::make_unique<TestDriveForm>();
        form->setCalibFactory(stubs.make());
    }

    // The chart page as a run shows it: the status panel with a speed out of
    // its range and a load within it.
    void showRun(const char* instruction, const char* multiplier) {
        form->Open(4);
        form->setStatsPanelVisible(true);
        form->setLabelText(eDriveLabel::CommandLL, instruction);
        form->setLabelText(eDriveLabel::RpmStatusLL, "too low");
        form->setLabelColour(eDriveLabel::RpmStatusLL, drive_colour::red);
        form->setLabelText(eDriveLabel::LoadStatusLL, "OK");
        form->setLabelColour(eDriveLabel::LoadStatusLL, drive_colour::windowText);
        form->setLabelText(eDriveLabel::MultLL, multiplier);
        form->setLabelText(eDriveLabel::OffsetLL, "0,00");
    }

    // The contrast of every text of the chart page as the window draws it.
    void expectChartPageReadable() {
        const QImage image = grabOf(form.get());
        std::vector<QLabel*> texts = {form->CommandLL, form->Label2,  form->RpmStatusLL, form->Label22,
                                      form->LoadStatusLL, form->Label24, form->MultLL, form->Label26,
                                      form->OffsetLL};
        for (QLabel* l : form->xAxisLabels) texts.push_back(l);
        for (QLabel* l : form->yAxisLabels) texts.push_back(l);
        for (QLabel* l : texts) {
            ASSERT_TRUE(l->isVisible()) << l->objectName().toStdString();
            const double contrast = strongestContrast(image, grab_contrast::areaIn(image, form.get(), l));
            EXPECT_GE(contrast, readable) << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\"";
        }
    }

    // The instruction line's text as drawn now lies within the line.
    void expectWholeInstruction(const QString& text) {
        QLabel* line = form->CommandLL;
        ASSERT_EQ(line->text(), text);
        const QRect room = line->contentsRect();
        const int flags = static_cast<int>(line->alignment()) | (line->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = QFontMetrics(line->font()).boundingRect(room, flags, text);
        EXPECT_LE(needed.width(), room.width()) << text.toStdString();
        EXPECT_LE(needed.height(), room.height()) << text.toStdString();
        // Smaller only as far as it stays a heading.
        EXPECT_GE(line->font().pixelSize(), 11) << text.toStdString();
    }
};

}  // namespace

TEST_F(DriveWindowLook, TheChartPagesTextsAreReadableDuringARunAndAtItsEnd) {
    showRun("Stabilize 2500 RPM on idle", "1,00");
    expectChartPageReadable();
    // The result: the last multiplier and the closing line.
    showRun("Calibration accomplished successfully!", "1,31");
    expectChartPageReadable();
    // The status colours keep their meaning: red for out of range, the
    // window's text colour otherwise.
    EXPECT_EQ(form->RpmStatusLL->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(form->LoadStatusLL->palette().color(QPalette::WindowText),
              form->palette().color(QPalette::WindowText));
    EXPECT_EQ(form->CommandLL->palette().color(QPalette::WindowText), QColor(Qt::yellow));
}

TEST_F(DriveWindowLook, TheOBDPagesTextsAreReadableOnItsNavyPanel) {
    form->Open(1);
    form->setLabelText(eDriveLabel::PointCountLL, "12");
    const QImage image = grabOf(form.get());
    EXPECT_EQ(QColor(dominantColour(image, grab_contrast::areaIn(image, form.get(), form->Panel1))), QColor(0, 0, 128));
    std::vector<QLabel*> texts = {form->Label3, form->PointCountLL, form->Label1, form->CurrentKLL, form->Label5,
                                  form->Label4};
    for (QLabel* l : form->Panel1->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Label([6-9]|1[0-9]|20)$")))) {
        texts.push_back(l);
    }
    ASSERT_EQ(texts.size(), 21u);
    for (QLabel* l : texts) {
        ASSERT_TRUE(l->isVisible()) << l->objectName().toStdString();
        EXPECT_GE(strongestContrast(image, grab_contrast::areaIn(image, form.get(), l)), readable)
            << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\"";
    }
}

TEST_F(DriveWindowLook, TheLambdaTraceStandsOutFromThePlot) {
    *live.config.lambdaSensor.type.value() = 0;   // 0 to 1 V
    form->Open(4);
    for (int i = 0; i < 150; ++i) form->pushStrip(eDriveStrip::LambdaSR, i % 20 < 10 ? 0.2 : 0.8);
    const QImage image = grabOf(form.get());
    const QRect plot = form->LambdaCH->plotRect().translated(form->LambdaCH->mapTo(form.get(), QPoint(0, 0)));
    const QRgb behind = dominantColour(image, plot.adjusted(1, 1, -1, -1));
    EXPECT_EQ(form->LambdaSR->color(), QColor(Qt::white));
    EXPECT_GE(contrastRatio(form->LambdaSR->color().rgb(), behind), readable);
    // The trace is drawn, in its colour, against that background.
    int tracePixels = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
        for (int x = plot.left() + 1; x < plot.right(); ++x) {
            tracePixels += (image.pixel(x, y) | 0xFF000000u) == form->LambdaSR->color().rgb();
        }
    }
    EXPECT_GT(tracePixels, plot.width());
}

TEST_F(DriveWindowLook, TheInstructionLineShowsEveryTextWholeOnEveryScreen) {
    for (const sScreenMetrics& screen : driveLookScreens) {
        SCOPED_TRACE(screenName(screen));
        createFor(screen);
        form->Open(4);
        const int ownPixels = form->CommandLL->font().pixelSize();
        for (const char* text : instructionTexts) {
            form->setLabelText(eDriveLabel::CommandLL, text);
            expectWholeInstruction(QString::fromUtf8(text));
        }
        // Set behind the window's back, as a change of language does: fitted
        // before it is drawn.
        const QString longest = QString::fromUtf8(instructionTexts[5]);
        form->setLabelText(eDriveLabel::CommandLL, "Drive");
        form->CommandLL->setText(longest);
        form->grab();
        expectWholeInstruction(longest);
        // A short text again has the line's own size.
        form->setLabelText(eDriveLabel::CommandLL, "Drive");
        EXPECT_EQ(form->CommandLL->font().pixelSize(), ownPixels);
        // The line keeps clear of the start button and the status panel.
        EXPECT_FALSE(form->CommandLL->geometry().intersects(form->TBmaxCalibStartBtn->geometry()));
        EXPECT_FALSE(form->CommandLL->geometry().intersects(form->MpowStatsPL->geometry()));
    }
}

TEST_F(DriveWindowLook, TheWindowEndsWithinTheScreenAndShowsThePagesContent) {
    for (const sScreenMetrics& screen : driveLookScreens) {
        SCOPED_TRACE(screenName(screen));
        createFor(screen);
        form->Open(4);
        form->setStatsPanelVisible(true);
        // The window with its frame, if it has one.
        EXPECT_LE(form->frameGeometry().bottom() + 1, screen.height);
        EXPECT_EQ(form->frameGeometry().width(), screen.width);
        // Nothing of the chart page is cut off by the window's bottom.
        for (QWidget* w : std::initializer_list<QWidget*>{form->MpowStatsPL, form->ChartPB, form->TP0LL,
                                                          form->TBmaxCalibStartBtn}) {
            const int bottom = w->mapTo(form.get(), QPoint(0, w->height())).y();
            EXPECT_LE(bottom, form->height()) << w->objectName().toStdString();
        }
        form->Close();
    }
}
