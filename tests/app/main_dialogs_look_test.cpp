// How the standard dialogs and the windows present themselves: message
// boxes and file choosers readable whatever their owner paints itself with,
// and window captions that are never the windows' object names.

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "gui/config/Gui_sch.h"
#include "platform/Msw_application.h"
#include "platform/Msw_file_dialog.h"
#include "startup_fixture.h"

using namespace main_window_test;

namespace {

double relativeLuminance(QRgb colour) {
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The contrast of a label's text as drawn in its window: the background is
// the colour most of the label's pixels have, the text the pixel that stands
// out most from it (1: invisible, 21: black on white).
double drawnContrast(QWidget* window, QWidget* label) {
    const QImage image = window->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect area(label->mapTo(window, QPoint(0, 0)) * ratio, label->size() * ratio);
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    }
    if (counts.empty()) return 0;
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    const double lb = relativeLuminance(background);
    double best = 1;
    for (const auto& [colour, count] : counts) {
        const double l = relativeLuminance(colour);
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

class DialogLook : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        setApplicationTitle(QStringLiteral("Karsolin"));
        // Real boxes from here on.
        fixtureHook_ = setMessageBoxHook({});
    }
    void TearDown() override {
        setMessageBoxHook(fixtureHook_);
        MainWindowFixture::TearDown();
    }

    struct sSeen {
        bool shown = false;
        double contrast = 0;
        bool keptWithOwner = false;
    };

    // Once the dialog of type D is the modal window: the contrast of its
    // label named label, whether the window manager is told to keep it with
    // owner; then it is closed.
    template <class D>
    static void inspectNextDialog(QWidget* owner, const char* label, sSeen& seen) {
        whenModal([=, &seen] {
            pumpEventsUntil([] { return qobject_cast<D*>(QApplication::activeModalWidget()) != nullptr; });
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* text = dialog->template findChild<QLabel*>(QString::fromLatin1(label));
            ASSERT_NE(text, nullptr);
            seen.shown = true;
            seen.contrast = drawnContrast(dialog, text);
            seen.keptWithOwner = dialog->windowHandle() && owner->windowHandle() &&
                                 dialog->windowHandle()->transientParent() == owner->windowHandle();
            dialog->reject();
        });
    }

private:
    MessageBoxHook fixtureHook_;
};

}  // namespace

TEST_F(DialogLook, MessageBoxesAndFileChoosersAreReadableWhateverTheirOwnerPaints) {
    createWorkspaceWindows();
    TMainForm* w = createMainWindow();
    // A workspace painted light on dark, as the main window is.
    DisplayForm->setStyleSheet(QStringLiteral("TDisplayForm { background: black; } QLabel { color: white; }"));
    struct Owner {
        const char* name;
        QWidget* window;
    } owners[] = {{"the main window", w}, {"a workspace", DisplayForm}};
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.name);
        owner.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.window));

        sSeen box;
        inspectNextDialog<QMessageBox>(owner.window, "qt_msgbox_label", box);
        MessageBox(owner.window, QStringLiteral("Do you really want to\nquit program?"), TMsgIcon::Warning,
                   TMsgButtons::YesNo);
        EXPECT_TRUE(box.shown);
        EXPECT_GE(box.contrast, 4.5);
        EXPECT_TRUE(box.keptWithOwner);

        sSeen chooser;
        inspectNextDialog<QFileDialog>(owner.window, "fileNameLabel", chooser);
        TOpenDialog open(owner.window);
        open.Filter = QStringLiteral("Data files *.dat|*.dat");
        EXPECT_FALSE(open.Execute());
        EXPECT_TRUE(chooser.shown);
        EXPECT_GE(chooser.contrast, 4.5);
        EXPECT_TRUE(chooser.keptWithOwner);
        owner.window->hide();
    }
}

namespace {

class WindowCaptions : public startup_test::StartupFixture {};

}  // namespace

TEST_F(WindowCaptions, NoShownWindowIsCaptionedWithItsObjectName) {
    ASSERT_EQ(start(), eStartup::running);
    std::vector<TForm*> forms;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TForm*>(window)) forms.push_back(form);
    }
    ASSERT_GE(forms.size(), 20u);
    for (TForm* form : forms) {
        const bool wasVisible = form->isVisible();
        form->show();
        // The object name is the class name ("TGetPasswdForm"), the window's
        // variable the same without the T ("GetPasswdForm").
        const QString objectName = form->objectName();
        const QString variable = objectName.startsWith(QLatin1Char('T')) ? objectName.mid(1) : objectName;
        const QString caption = form->windowTitle();
        EXPECT_FALSE(caption.isEmpty()) << objectName.toStdString();
        EXPECT_NE(caption, objectName);
        EXPECT_NE(caption, variable);
        if (!wasVisible) form->hide();
    }
    // The captions the windows have of their own stay.
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("Karsolin"));
    EXPECT_EQ(SchForm->windowTitle(), QStringLiteral("TARVOS"));
    EXPECT_EQ(GetPasswdForm->windowTitle(), applicationTitle());
}

TEST_F(DialogLook, TheSaveDialogAndItsOverwriteQuestionAreReadableOverAWorkspace) {
    createWorkspaceWindows();
    // The capture's Save-As is owned by the visualisation window, painted
    // light on dark.
    DisplayForm->setStyleSheet(QStringLiteral("TDisplayForm { background: black; } QLabel { color: white; }"));
    DisplayForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(DisplayForm));
    const QString existing = QString::fromStdString((root / "capture.dat").string());
    { std::ofstream(existing.toStdString()) << "kept"; }

    sSeen chooser;
    sSeen question;
    whenModal([&] {
        pumpEventsUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        chooser.shown = true;
        for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto* text = dialog->findChild<QLabel*>(QString::fromLatin1(label));
            ASSERT_NE(text, nullptr) << label;
            const double contrast = drawnContrast(dialog, text);
            EXPECT_GE(contrast, 4.5) << label;
            chooser.contrast = chooser.contrast == 0 ? contrast : std::min(chooser.contrast, contrast);
        }
        chooser.keptWithOwner = dialog->windowHandle() && DisplayForm->windowHandle() &&
                                dialog->windowHandle()->transientParent() == DisplayForm->windowHandle();
        // Choosing the existing file asks before it is overwritten.
        inspectNextDialog<QMessageBox>(dialog, "qt_msgbox_label", question);
        dialog->selectFile(existing);
        QMetaObject::invokeMethod(dialog, "accept");
        dialog->reject();
    });
    TSaveDialog save(DisplayForm);
    save.Filter = QStringLiteral("Data files *.dat|*.dat");
    save.DefaultExt = QStringLiteral("*.dat");
    save.OverwritePrompt = true;
    EXPECT_FALSE(save.Execute());
    EXPECT_TRUE(chooser.shown);
    EXPECT_GE(chooser.contrast, 4.5);
    EXPECT_TRUE(chooser.keptWithOwner);
    EXPECT_TRUE(question.shown);
    EXPECT_GE(question.contrast, 4.5);
    EXPECT_TRUE(question.keptWithOwner);
    DisplayForm->hide();
}
