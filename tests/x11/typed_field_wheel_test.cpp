// A displacement typed into the configuration window and never left by the
// keyboard, on a real X server with a window manager and without: the
// keyboard goes to another window, and the mouse wheel turned over
// "Number of cylinders" of the now inactive configuration window takes that
// window's focus to the list. Qt sends the field no focus-out then; the
// typed displacement is written all the same (or said refused), at once,
// and never again when the keyboard comes back.

#include <QTest>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "controller_emulator_reactions.h"
#include "controller_emulator_traffic.h"
#include "framework/Bs_result.h"
#include "main_window_fixture.h"
#include "test_application.h"
#include "window_keys.h"
#include "x_probe.h"

using namespace main_window_test;

namespace {

struct sWheelCase {
    const char* name;
    bool refused;
    long long held;          // the controller's displacement afterwards
    const char* line;        // the configuration window's line
    const char* shown;       // the field afterwards
};

void PrintTo(const sWheelCase& c, std::ostream* os) { *os << c.name; }

class TypedFieldUnderTheWheel : public MainWindowFixture, public ::testing::WithParamInterface<sWheelCase> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(x_.connected());
        createWorkspaceWindows();
        emu = startEmulator(eMaVersion::V1, 1220000, [](cDevTarvos& t) {
            *t.controller.id.value() = 0x88;
            *t.config.engine.cylCount.value() = 4;
            *t.config.engine.displacement.value() = 1598;
        });
        emu->setLiveTickMs(0);
        offerPorts({emu->portName()});
        gIniFile->writeString("Config", "EcuInterface", emu->portName());
        window = createMainWindow();
        window->formsCreated = true;
        window->Show();
        window->EcuIFaceCBChange(nullptr);
        ASSERT_TRUE(pumpEventsUntil(
            [this] { return gDevDaemon && gDevDaemon->isReady() && !window->EcuTypeLL->isHidden(); }, 20000));
    }

    // Types the digits as the user does, into the window with the keys.
    bool typeDigits(const char* digits) {
        for (const char* d = digits; *d != '\0'; ++d) {
            if (!x_.typeKey(static_cast<std::uint32_t>(*d))) return false;   // digits are their own keysyms
        }
        return true;
    }

    // Another window, away from the cylinder list, that takes the keyboard.
    void giveTheKeysAway(TForm& other) {
        const QRect list(ConfigForm->CylCountCB->mapToGlobal(QPoint(0, 0)), ConfigForm->CylCountCB->size());
        other.setWindowTitle(QStringLiteral("Other"));
        other.setGeometry(list.center().x() < 683 ? 900 : 60, list.center().y() < 384 ? 500 : 60, 300, 200);
        other.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        ASSERT_TRUE(hasTheKeys(x_, other));
        ASSERT_FALSE(ConfigForm->isActiveWindow());
        ASSERT_FALSE(other.frameGeometry().intersects(list)) << "the wheel would turn over the other window";
    }

    cXProbe x_;
    TMainForm* window = nullptr;
    cControllerEmulator* emu = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, TypedFieldUnderTheWheel,
    ::testing::Values(sWheelCase{"Written", false, 1850, "", "1850"},
                      sWheelCase{"Refused", true, 1598,
                                 "The controller refused \"Displacement [cm3]\" 1850: it keeps its own value.",
                                 "1598"}),
    [](const ::testing::TestParamInfo<sWheelCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(TypedFieldUnderTheWheel, TheTypedDisplacementEndsWrittenOrSaidOnce) {
    const sWheelCase c = GetParam();
    if (c.refused) controllerReactions(*emu).refuseWritesTo("config.engine.displacement");
    TConfigForm& f = *ConfigForm;
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(hasTheKeys(x_, f));
    f.DisplacementED->setFocus(Qt::MouseFocusReason);
    f.DisplacementED->selectAll();
    ASSERT_TRUE(typeDigits("1850"));
    ASSERT_TRUE(pumpEventsUntil([&] { return f.DisplacementED->text() == QStringLiteral("1850"); }));

    TForm other;
    giveTheKeysAway(other);
    if (HasFatalFailure()) return;
    EXPECT_EQ(emu->get("config.engine.displacement"), 1598);
    const QPoint list = f.CylCountCB->mapToGlobal(f.CylCountCB->rect().center());
    ASSERT_TRUE(x_.turnWheelAt(list.x(), list.y(), 1));
    // The list has the inactive window's focus, and what was typed is
    // written, or said refused, while the other window keeps the keys.
    ASSERT_TRUE(pumpEventsUntil([&] { return f.focusWidget() == f.CylCountCB; }, 20000)) << "the wheel never came";
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            return c.refused ? !f.WriteOutcomeLL->text().isEmpty() : emu->get("config.engine.displacement") == c.held;
        },
        20000))
        << trafficDump(*emu);
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_FALSE(f.isActiveWindow());
    EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(), c.line);
    EXPECT_EQ(f.DisplacementED->text().toStdString(), c.shown);

    // The keyboard back, then Tab and Return: nothing of the displacement again.
    other.hide();
    f.Show();
    ASSERT_TRUE(hasTheKeys(x_, f));
    ASSERT_TRUE(x_.typeKey(xkey::tab));
    ASSERT_TRUE(x_.typeKey(xkey::enter));
    ASSERT_TRUE(pumpEventsUntil([&] { return f.focusWidget() != f.CylCountCB; }, 20000));
    ASSERT_EQ(gDevDaemon->flushWrites(10000), errOk) << trafficDump(*emu);
    ASSERT_TRUE(emu->waitUntilIdle(5000));
    EXPECT_EQ(emu->get("config.engine.displacement"), c.held);
    EXPECT_EQ(writesTo(*emu, "config.engine.displacement").size(), 1u) << trafficDump(*emu);
    EXPECT_EQ(f.WriteOutcomeLL->text().toStdString(), c.line);
}
