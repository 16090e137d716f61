// The nozzle-diameter dialog offscreen: its list and lists, and the modal
// results of its buttons and keys.

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gui/calib/Gui_dlg_vpow.h"
#include "test_application.h"

namespace {

// The texts in list order, including the leading "None", so a comparison checks the order and the
// number of entries too.
QStringList items(const QComboBox* list) {
    QStringList all;
    for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
    return all;
}

}  // namespace

TEST(VpowDialog, NoneThenTheDiametersWithTheUsersSeparator) {
    testApplication();
    {
        // The texts are made with the locale in force when the dialog is built, hence a block of
        // its own here and a second dialog below.
        ScopedLocale comma{QLocale(QLocale::German, QLocale::Germany)};
        TVpowForm form;
        EXPECT_EQ(items(form.VpowCB), (QStringList{"None", "2,2", "2,2", "2,0", "1,8", "1,6", "1,4"}));
        EXPECT_EQ(form.VpowCB->currentIndex(), 0);
        // The values have no entry for "None", so list index i belongs to value i - 1: "2,0" at
        // index 3 goes with 17 and 2.0.
        EXPECT_EQ(form.vpowValues, (std::vector<float>{19, 19, 17, 15, 13, 11}));
        EXPECT_EQ(form.nozzleDiameters, (std::vector<float>{2.2f, 2.2f, 2.0f, 1.8f, 1.6f, 1.4f}));
        // Both entries that read 2,2 stand for the same pair.
        EXPECT_EQ(form.vpowValues[0], form.vpowValues[1]);
        EXPECT_EQ(form.nozzleDiameters[0], form.nozzleDiameters[1]);
        EXPECT_EQ(form.Label1->text(), QStringLiteral("Nozzle diameter [mm]"));
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    }
    ScopedLocale dot{QLocale(QLocale::English, QLocale::UnitedStates)};
    TVpowForm form;
    EXPECT_EQ(items(form.VpowCB).mid(1), (QStringList{"2.2", "2.2", "2.0", "1.8", "1.6", "1.4"}));
}

TEST(VpowDialog, EnterAndOkGiveOneEscapeAndCancelGiveTwo) {
    testApplication();
    TVpowForm form;
    struct Case {
        const char* name;
        std::function<void()> end;
        int result;
    };
    // Enter gives mrOk even when it is sent to the Cancel button; only a click there, or Escape,
    // cancels.
    const Case cases[] = {
        {"Enter in the list", [&] { QTest::keyClick(form.VpowCB, Qt::Key_Return); }, mrOk},
        {"Escape in the list", [&] { QTest::keyClick(form.VpowCB, Qt::Key_Escape); }, mrCancel},
        {"Enter on Cancel", [&] { QTest::keyClick(form.CancelBtn, Qt::Key_Enter); }, mrOk},
        {"OK", [&] { form.OkBtn->click(); }, mrOk},
        {"Cancel", [&] { form.CancelBtn->click(); }, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ShowModal() returns only once the dialog has ended, so the steps to take inside it must
        // be arranged beforehand.
        whenModal([&] {
            form.VpowCB->setCurrentIndex(3);
            c.end();
        });
        EXPECT_EQ(form.ShowModal(), c.result);
        // The choice stays at 3 after a cancel as well, so a caller has to look at the result
        // before using the index.
        EXPECT_EQ(form.VpowCB->currentIndex(), 3);
    }
}
