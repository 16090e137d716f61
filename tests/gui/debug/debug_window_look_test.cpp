// How the debug and simulation windows look: every caption whole on every
// screen (the simulation window's mode boxes also in a language whose
// captions are longer), and a pressed bit button told apart at a glance
// from one that is not pressed.

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/common/Gui_rescale.h"
#include "debug_window_fixture.h"
#include "grab_contrast.h"
#include "platform/base/Msw_translation.h"
#include "tests/platform/base/mo_bytes.h"

using namespace debug_window_test;

namespace {

const sScreenMetrics debugLookScreens[] = {{1024, 768, 96}, {1280, 1024, 96}, {1366, 768, 96}, {1920, 1080, 96}};

std::string debugLookScreenName(const sScreenMetrics& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Sets a screen for the windows created meanwhile.
class ScopedLookScreen {
public:
    explicit ScopedLookScreen(const sScreenMetrics& screen) { overrideScreenMetrics(screen); }
    ~ScopedLookScreen() { overrideScreenMetrics(std::nullopt); }
};

// A label's text within the label (a right-aligned caption loses its first
// letters, a left-aligned one its last).
void expectLabelFits(const QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty() || label->wordWrap()) return;
    const int needed = QFontMetrics(label->font()).horizontalAdvance(text);
    EXPECT_LE(needed, label->contentsRect().width()) << label->objectName().toStdString() << " \""
                                                     << text.toStdString() << "\"";
}

// A check box's box and caption within it, and it within its parent.
void expectCheckBoxFits(const QCheckBox* box) {
    EXPECT_LE(box->sizeHint().width(), box->width())
        << box->objectName().toStdString() << " \"" << box->text().toStdString() << "\"";
    EXPECT_LE(box->geometry().right(), box->parentWidget()->width() - 1) << box->objectName().toStdString();
}

// A catalogue of the default domain for a language of the test's own,
// written into a private folder and removed with the object.
class ScopedCatalogue {
public:
    ScopedCatalogue(const std::string& code, std::vector<std::pair<std::string, std::string>> entries) {
        char folder[] = "/tmp/karsolin-look-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        const std::string file = folder_ + "/" + code + ".lc";
        std::ofstream(file, std::ios::binary) << moBytes(std::move(entries));
        i18n::resetTranslations();
        i18n::addCarriedCatalogue(i18n::defaultDomain, code, file);
        i18n::UseLanguage(code);
    }
    ~ScopedCatalogue() {
        i18n::resetTranslations();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

private:
    std::string folder_;
};

// The debug window's captions: every label but the value labels.
std::vector<QLabel*> debugCaptionsOf(TDebugForm& f) {
    const QLabel* const values[] = {f.Label12, f.Label13, f.Label14, f.Label15, f.RdInt0LL, f.RdInt1LL,
                                    f.RdInt2LL, f.RdInt3LL, f.Label20, f.Label21, f.Label22, f.KGlobalLL,
                                    f.KPsiLL,  f.KTgLL,   f.KPgLL,   f.KPrognosisLL, f.K1LL, f.K2LL,
                                    f.K3LL,    f.K4LL,    f.K5LL,    f.K6LL,     f.K7LL,  f.K8LL};
    std::vector<QLabel*> captions;
    for (QLabel* label : f.findChildren<QLabel*>()) {
        if (std::find(std::begin(values), std::end(values), label) == std::end(values)) captions.push_back(label);
    }
    return captions;
}

class DebugWindowLook : public WindowOnLiveTree {
protected:
    void TearDown() override {
        debugForm.reset();
        simulForm.reset();
        WindowOnLiveTree::TearDown();
    }

    void createDebugFor(const sScreenMetrics& screen) {
        ScopedLookScreen scoped(screen);
        debugForm.reset();
        debugForm = std::make_unique<TestDebugForm>();
    }
    void createSimulFor(const sScreenMetrics& screen) {
        ScopedLookScreen scoped(screen);
        simulForm.reset();
        simulForm = std::make_unique<TestSimulForm>();
    }

    // The mode boxes whole, in their groups, the groups in the window and
    // clear of the test settings beside them.
    void expectModeBoxesFit() {
        for (QGroupBox* group : {simulForm->GroupBox4, simulForm->GroupBox5, simulForm->GroupBox6}) {
            SCOPED_TRACE(group->objectName().toStdString());
            for (QCheckBox* box : group->findChildren<QCheckBox*>()) expectCheckBoxFits(box);
            EXPECT_LE(group->geometry().right(), simulForm->width() - 1);
            EXPECT_GT(group->x(), simulForm->GroupBox1->geometry().right());
        }
    }

    std::unique_ptr<TestDebugForm> debugForm;
    std::unique_ptr<TestSimulForm> simulForm;
};

}  // namespace

TEST_F(DebugWindowLook, EveryCaptionOfTheDebugWindowFitsItsControlOnEveryScreen) {
    for (const sScreenMetrics& screen : debugLookScreens) {
        SCOPED_TRACE(debugLookScreenName(screen));
        createDebugFor(screen);
        const std::vector<QLabel*> captions = debugCaptionsOf(*debugForm);
        ASSERT_EQ(captions.size(), 40u);
        for (QLabel* caption : captions) expectLabelFits(caption);
        for (QCheckBox* box : debugForm->findChildren<QCheckBox*>()) expectCheckBoxFits(box);
        for (QToolButton* button : debugForm->findChildren<QToolButton*>()) {
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width() - 4)
                << button->objectName().toStdString();
        }
        // Each caption ends before its value begins; a long channel's value
        // keeps room for ten digits.
        const std::pair<QLabel*, QLabel*> rows[] = {
            {debugForm->RdLong0DescLL, debugForm->Label20}, {debugForm->Label27, debugForm->KPrognosisLL},
            {debugForm->Label31, debugForm->K4LL},          {debugForm->Label1, debugForm->K8LL},
        };
        for (const auto& [caption, value] : rows) {
            EXPECT_LE(caption->geometry().right(), value->x()) << caption->objectName().toStdString();
        }
        debugForm->Label20->setText(QStringLiteral("2147483647"));
        expectLabelFits(debugForm->Label20);
    }
}

TEST_F(DebugWindowLook, APressedBitButtonStandsOutFromTheOthersAndStaysReadable) {
    createDebugFor({1366, 768, 96});
    debugForm->Show();
    debugForm->SpeedButton1->setChecked(true);
    debugForm->SpeedButton5->setChecked(true);
    const QImage image = grab_contrast::grabOf(debugForm.get());
    auto face = [&](QToolButton* b) {
        return grab_contrast::dominantColour(image, grab_contrast::areaIn(image, debugForm.get(), b).adjusted(2, 2, -2, -2));
    };
    struct Pair {
        QToolButton* pressed;
        QToolButton* unpressed;
    } pairs[] = {{debugForm->SpeedButton1, debugForm->SpeedButton2}, {debugForm->SpeedButton5, debugForm->SpeedButton10}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.pressed->objectName().toStdString());
        ASSERT_TRUE(p.pressed->isChecked());
        ASSERT_FALSE(p.unpressed->isChecked());
        // As far apart as a control's states must be to be told apart.
        EXPECT_GE(grab_contrast::contrastRatio(face(p.pressed), face(p.unpressed)), 3.0);
        for (QToolButton* b : {p.pressed, p.unpressed}) {
            EXPECT_GE(grab_contrast::strongestContrast(image, grab_contrast::areaIn(image, debugForm.get(), b)), 4.5)
                << b->objectName().toStdString();
        }
    }
}

TEST_F(DebugWindowLook, TheSimulationWindowsCaptionsFitOnEveryScreen) {
    for (const sScreenMetrics& screen : debugLookScreens) {
        SCOPED_TRACE(debugLookScreenName(screen));
        createSimulFor(screen);
        expectModeBoxesFit();
        for (QLabel* label : simulForm->findChildren<QLabel*>()) {
            if (label != simulForm->VrLabel1) expectLabelFits(label);
        }
        for (QCheckBox* box : simulForm->findChildren<QCheckBox*>()) expectCheckBoxFits(box);
    }
}

TEST_F(DebugWindowLook, TheModeBoxesFitInALanguageWithLongerCaptions) {
    ScopedCatalogue longer("xx", {
                                     {"Program 1,2,3,4,...", "Programme of the cylinders one, two, three, four"},
                                     {"Zadawanie parametrów z potencjometrów",
                                      "Parameters set from the potentiometers on the simulator's panel"},
                                     {"Param.impulsu wtrysk.(PWM=100% / PWM=gas)",
                                      "Injection pulse parameters (PWM = 100 % or PWM = gas)"},
                                     {"Seria impulsów na RPM po starcie", "A burst of pulses on the rpm input after the start"},
                                     {"Bit 7", "Bit 7 (not used)"},
                                 });
    ASSERT_EQ(i18n::gettext("Bit 7"), "Bit 7 (not used)");
    for (const sScreenMetrics& screen : debugLookScreens) {
        SCOPED_TRACE(debugLookScreenName(screen));
        createSimulFor(screen);
        ASSERT_EQ(simulForm->ModeKnobCK->text(),
                  QStringLiteral("Parameters set from the potentiometers on the simulator's panel"));
        expectModeBoxesFit();
        // Still of a size to be read.
        EXPECT_GE(simulForm->ModeKnobCK->font().pixelSize(), 9);
    }
}
