// The engine and sensor settings as the user changes them in the window:
// what reaches the live tree, with which requests, and what the window
// shows afterwards.

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "config_fixture.h"
#include "framework/Bs_result.h"

using namespace config_test;

namespace {

// Each test starts from firmware 1220000, loaded into the window with nothing pending. Tests write
// controller values straight into the tree, and the window learns of them only through
// LoadFromDevice(), so every such write is followed by a load before the window is used.
class ConfigEngine : public ConfigWindowSeparators {
protected:
    void SetUp() override {
        // The base has to run first: it installs the locale, points gDevice and gVelmora at this
        // test's objects and creates the form that is loaded below.
        ConfigWindowSeparators::SetUp();
        controller(1220000);
        form->LoadFromDevice();
        // Drops write requests and a change event left by the setup, so that a later woken()
        // answers for the test's own edit.
        quiet();
    }

    // Widens whatever integer type the node holds to unsigned, so nodes of different widths
    // compare with the same kind of literal.
    template <typename T>
    unsigned value(const cVariable<T>& node) const {
        return *node.constValue();
    }

    // The user's text in the displacement edit, as typed keys.
    void type(const QString& keys) { QTest::keyClicks(form->DisplacementED, keys); }
    // The same text arriving by the clipboard.
    void paste(const QString& text) {
        // Clearing first makes the pasted text the whole content. Pasting sends no key events for
        // the text, so it can bring in characters that the edit cancels when they are typed, such
        // as letters.
        form->DisplacementED->clear();
        QApplication::clipboard()->setText(text);
        form->DisplacementED->paste();
    }
};

// Runs every test once per separator. The generator spells the names out because GoogleTest allows
// only alphanumeric characters and underscores in them, so '.' and ',' themselves can't serve.
INSTANTIATE_TEST_SUITE_P(Separators, ConfigEngine, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return std::string(info.param == ',' ? "comma" : "point");
                         });

}  // namespace

TEST_P(ConfigEngine, PlainSelectionsStoreTheirPosition) {
    struct Case {
        const char* name;
        // A pointer to member, resolved against the current form in the loop, so the table names
        // lists without holding widgets.
        QComboBox* TConfigForm::*list;
        int position;
        std::function<unsigned(cDevTarvos&)> node;
        unsigned expected;
    };
    // Position and stored value are separate columns because they can differ: position 6 of the
    // cylinder list is expected as 7, while the other rows store the position itself.
    const Case cases[] = {
        {"lambda", &TConfigForm::LambdaTypeCB, 5, [](cDevTarvos& t) { return unsigned(*t.config.lambdaSensor.type.value()); }, 5},
        {"cylinders", &TConfigForm::CylCountCB, 6, [](cDevTarvos& t) { return unsigned(*t.config.engine.cylCount.value()); }, 7},
        {"gas temperature", &TConfigForm::RailTempSensorTypeCB, 1, [](cDevTarvos& t) { return unsigned(*t.config.tempSensor.railSensorType.value()); }, 1},
        {"reducer temperature", &TConfigForm::ReducerTempSensorTypeCB, 1, [](cDevTarvos& t) { return unsigned(*t.config.tempSensor.reducerSensorType.value()); }, 1},
        {"fuel", &TConfigForm::FuelTypeCB, 1, [](cDevTarvos& t) { return unsigned(*t.config.injector.fuelType.value()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(form.get()->*c.list, c.position);
        EXPECT_EQ(c.node(*live), c.expected);
        // Looking at the event also resets it, so each row has to raise its own.
        EXPECT_TRUE(woken());
    }
}

TEST_P(ConfigEngine, TheRpmSignalLevelOnlyWhenItChanges) {
    *live->config.rpmSensor.type.value() = 1;
    form->LoadFromDevice();
    quiet();
    // choose() emits activated even when the index stays the same, so the window's handler does
    // run here and must itself notice that 1 is already stored.
    choose(form->RpmSignalTypeCB, 1);
    EXPECT_FALSE(woken());
    choose(form->RpmSignalTypeCB, 0);
    EXPECT_EQ(value(live->config.rpmSensor.type), 0u);
    EXPECT_TRUE(woken());
}

TEST_P(ConfigEngine, GroupedInjectionAndTheCoils) {
    // Coils under grouped injection: 0 or 1; a higher choice shows and stores 0.
    *live->config.engine.injType.value() = 1;
    // The injection type was set behind the window's back; without this load the window would not
    // yet show grouped injection when the coils are chosen.
    form->LoadFromDevice();
    choose(form->CoilCountCB, 3);
    EXPECT_EQ(value(live->config.rpmSensor.coilCount), 0u);
    EXPECT_EQ(form->CoilCountCB->currentText(), QStringLiteral("0"));
    choose(form->CoilCountCB, 1);
    EXPECT_EQ(value(live->config.rpmSensor.coilCount), 1u);

    // Changing to grouped with one coil resets the coils to 0.
    *live->config.engine.injType.value() = 0;
    form->LoadFromDevice();
    // The 1 is left over from the choice above. It is asserted because the reset to 0 below would
    // prove nothing if the coils already stood at 0.
    ASSERT_EQ(form->CoilCountCB->currentText(), QStringLiteral("1"));
    choose(form->InjTypeCB, 1);
    EXPECT_EQ(value(live->config.engine.injType), 1u);
    EXPECT_EQ(value(live->config.rpmSensor.coilCount), 0u);
    EXPECT_EQ(form->CoilCountCB->currentText(), QStringLiteral("0"));

    // The same injection type again stores nothing, but the coil rule runs.
    *live->config.rpmSensor.coilCount.value() = 2;
    // Two coils under grouped injection is a state the window itself doesn't store, so it is
    // planted in the tree. Picking the type already selected must still bring it back to 0.
    form->LoadFromDevice();
    quiet();
    choose(form->InjTypeCB, 1);
    EXPECT_EQ(value(live->config.rpmSensor.coilCount), 0u);
    *live->config.rpmSensor.coilCount.value() = 0;
    form->LoadFromDevice();
    quiet();
    choose(form->InjTypeCB, 1);
    // With the same type and the coils already at 0, neither value changes, so no change event may
    // be raised.
    EXPECT_FALSE(woken());
}

TEST_P(ConfigEngine, DisplacementByKeys) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        unsigned stored;
        QString shown;
    };
    const Case cases[] = {
        {"four digits", [this] { type("1598"); }, 1598, "1598"},
        {"a fifth digit is refused", [this] { type("15989"); }, 1598, "1598"},
        {"letters are cancelled", [this] { type("1a2b"); }, 12, "12"},
        {"keypad digits are cancelled",
         [this] {
             QTest::keyClick(form->DisplacementED, Qt::Key_1);
             // Only the modifier sets this key apart from its neighbours; the 2 is dropped and 13
             // remains.
             QTest::keyClick(form->DisplacementED, Qt::Key_2, Qt::KeypadModifier);
             QTest::keyClick(form->DisplacementED, Qt::Key_3);
         },
         13, "13"},
        {"editing keys pass",
         [this] {
             // Traced: 1234, Home and Delete give 234, End and Backspace give 23, Left puts the
             // cursor between the digits, and 9 makes 293.
             type("1234");
             QTest::keyClick(form->DisplacementED, Qt::Key_Home);
             QTest::keyClick(form->DisplacementED, Qt::Key_Delete);
             QTest::keyClick(form->DisplacementED, Qt::Key_End);
             QTest::keyClick(form->DisplacementED, Qt::Key_Backspace);
             QTest::keyClick(form->DisplacementED, Qt::Key_Left);
             QTest::keyClick(form->DisplacementED, Qt::Key_9);
         },
         293, "293"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *live->config.engine.displacement.value() = 7;
        // The starting value 7 differs from every expected result, so a commit that stored nothing
        // would be noticed.
        form->LoadFromDevice();
        form->DisplacementED->clear();
        c.keys();
        EXPECT_EQ(form->DisplacementED->text(), c.shown);
        // The exit handler is called directly, so this test needs neither an active window nor a
        // real change of focus.
        form->DisplacementEDExit(form->DisplacementED);
        EXPECT_EQ(value(live->config.engine.displacement), c.stored);
    }
}

TEST_P(ConfigEngine, EnterCommitsAtOnceAndNeverReachesTheEdit) {
    form->DisplacementED->clear();
    type("1598");
    bool enterReachedTheEdit = false;
    // QLineEdit emits returnPressed when it handles the key itself, so the flag stays false only
    // if the window takes Enter before the edit sees it.
    QObject::connect(form->DisplacementED, &QLineEdit::returnPressed, [&] { enterReachedTheEdit = true; });
    QTest::keyClick(form->DisplacementED, Qt::Key_Return);
    EXPECT_EQ(value(live->config.engine.displacement), 1598u);
    EXPECT_TRUE(woken());
    EXPECT_FALSE(enterReachedTheEdit);
    // Nothing typed since: leaving the field stores nothing again.
    form->DisplacementEDExit(form->DisplacementED);
    EXPECT_FALSE(woken());
}

// Leaving the field commits what was typed, by a click elsewhere, by Tab
// or by Shift+Tab alike; left emptied, it says so and keeps the
// controller's value.
TEST_P(ConfigEngine, LeavingTheFieldCommitsWhatWasTyped) {
    const auto tab = [this] { QTest::keyClick(form->DisplacementED, Qt::Key_Tab); };
    // The tree is not reset between rows, so each typed number must differ from the one before it.
    // The two emptied rows come last and expect the 1422 left by Shift+Tab.
    const struct {
        const char* name;
        std::function<void()> leave;
        std::string typed;   // empty: the field emptied
    } ways[] = {
        {"another control", [this] { form->LambdaTypeCB->setFocus(Qt::TabFocusReason); }, "1390"},
        {"Tab", tab, "1598"},
        {"Shift+Tab", [this] { QTest::keyClick(form->DisplacementED, Qt::Key_Tab, Qt::ShiftModifier); }, "1422"},
        {"Tab from the emptied field", tab, ""},
        {"another control from the emptied field", [this] { form->LambdaTypeCB->setFocus(Qt::TabFocusReason); }, ""},
    };
    form->Show();
    form->activateWindow();
    // Widgets get keyboard focus only in an active window, and leaving the field is what triggers
    // the commit here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        boxes.clear();
        const unsigned before = value(live->config.engine.displacement);
        form->DisplacementED->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(pumpEventsUntil([this] { return form->DisplacementED->hasFocus(); }, 2000));
        // Emptied as the user empties it, then typed.
        form->DisplacementED->selectAll();
        QTest::keyClick(form->DisplacementED, Qt::Key_Backspace);
        type(QString::fromStdString(way.typed));
        // An emptied field expects the earlier value; std::stoul would throw on an empty string.
        const unsigned expected = way.typed.empty() ? before : std::stoul(way.typed);
        if (!way.typed.empty()) {
            EXPECT_NE(before, expected);
        }
        // The wait that follows needs two end conditions. A typed number is awaited in the tree,
        // but an emptied field leaves the tree as it was, so there the message box is the only
        // sign that the commit has run.
        way.leave();
        // The commit runs from the event loop, after the move.
        ASSERT_TRUE(pumpEventsUntil(
            [&] { return way.typed.empty() ? !boxes.empty() : value(live->config.engine.displacement) == expected; },
            2000));
        EXPECT_FALSE(form->DisplacementED->hasFocus());
        EXPECT_EQ(value(live->config.engine.displacement), expected);
        EXPECT_EQ(form->DisplacementED->text().toStdString(), std::to_string(expected));
        if (way.typed.empty()) {
            // Exactly one box: leaving the field once must not report the same error twice.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QStringLiteral("Enter a number."));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// A text that is no displacement is named, an emptied field is said in
// words, and the field shows what the controller keeps again.
TEST_P(ConfigEngine, BadDisplacementTextsAreRefusedWithTheMessageAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void()> enter;
        QString text;
        QString message;
    };
    const Case cases[] = {
        {"pasted minus one", [this] { paste("-1"); }, "-1", "'-1' is not a valid integer value"},
        {"pasted letters", [this] { paste("12a"); }, "12a", "'12a' is not a valid integer value"},
        {"pasted blank", [this] { paste(" 12"); }, " 12", "' 12' is not a valid integer value"},
        // Said in words: a bare pair of quotes would name nothing.
        {"emptied",
         [this] {
             form->DisplacementED->selectAll();
             QTest::keyClick(form->DisplacementED, Qt::Key_Backspace);
         },
         "", "Enter a number."},
        {"blanks only", [this] { paste("  "); }, "  ", "Enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *live->config.engine.displacement.value() = 1200;
        form->LoadFromDevice();
        // The load comes before this, so the woken() check below sees only what the refused text
        // caused.
        quiet();
        boxes.clear();
        c.enter();
        // Makes sure the bad text really reached the field unaltered; otherwise the refusal below
        // would be tested on something else.
        ASSERT_EQ(form->DisplacementED->text(), c.text);
        form->DisplacementEDExit(form->DisplacementED);
        EXPECT_EQ(value(live->config.engine.displacement), 1200u);
        EXPECT_FALSE(woken());
        EXPECT_EQ(form->DisplacementED->text().toStdString(), "1200");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message);
        // The tree is free: another thread gets its lock at once.
        std::atomic<bool> locked{false};
        // Tried from a second thread because a lock that its holder may take again would succeed
        // on this one even if the refusal had left it held.
        std::thread other([&] {
            if (live->lock() == errOk) {
                locked = true;
                live->unlock();
            }
        });
        // Joined before the check, so the flag is final when it is read.
        other.join();
        EXPECT_TRUE(locked);
    }
}

TEST_P(ConfigEngine, TurbochargingAndPolarityByClicks) {
    *live->config.engine.engineType.value() = 0xF0;
    form->LoadFromDevice();
    // The upper bits 0xF0 must survive each click. Turbocharging is bit 0 and polarity bit 1: 0xF0
    // becomes 0xF1, then 0xF3, then 0xF2 once turbocharging is cleared. pdMax follows the
    // turbocharging box, 1500 when set and 1000 when cleared.
    form->TurbochargedCK->click();
    EXPECT_EQ(value(live->config.engine.engineType), 0xF1u);
    EXPECT_EQ(value(live->config.engine.pdMax), 1500u);
    form->InvertedPolarityCK->click();
    EXPECT_EQ(value(live->config.engine.engineType), 0xF3u);
    form->TurbochargedCK->click();
    EXPECT_EQ(value(live->config.engine.engineType), 0xF2u);
    EXPECT_EQ(value(live->config.engine.pdMax), 1000u);
    EXPECT_TRUE(woken());
}

TEST_P(ConfigEngine, TheReducerPressureInCentibar) {
    // The stored unit is a hundredth of the shown one. 1.15 is a telling value: times 100 in
    // double arithmetic it falls just below 115, so cutting off the fraction would store 114.
    const std::pair<const char*, unsigned> cases[] = {{"1.05", 105}, {"0.75", 75}, {"2.00", 200}, {"1.15", 115}};
    for (const auto& [text, centibar] : cases) {
        SCOPED_TRACE(text);
        // number() writes the entry with the separator under test, so the comma run looks for
        // "1,05".
        choose(form->ReducerPressCB, number(text));
        EXPECT_EQ(value(live->config.engine.pgNom), centibar);
        // And a reload shows the same entry.
        form->ReducerPressCB->setCurrentIndex(-1);
        form->LoadFromDevice();
        EXPECT_EQ(form->ReducerPressCB->currentText(), number(text));
    }
}

TEST_P(ConfigEngine, ThePressureSensorReference) {
    // One choice writes two nodes in different branches of the tree: the sensor type under config
    // and pressOff under calib.
    choose(form->PressSensorTypeCB, QStringLiteral("to atmosphere"));
    EXPECT_EQ(value(live->config.pressSensor.sensorType), 2u);
    EXPECT_EQ(value(live->calib.changeOver.pressOff), 5u);
    choose(form->PressSensorTypeCB, QStringLiteral("to manifold"));
    EXPECT_EQ(value(live->config.pressSensor.sensorType), 1u);
    EXPECT_EQ(value(live->calib.changeOver.pressOff), 30u);
}

TEST_P(ConfigEngine, TheSensorConnectionUpdatesTheCapabilitiesAndReloads) {
    // A type-8 controller with its sensor: no tank controls.
    form->LoadFromDevice();
    ASSERT_FALSE(form->LitersCB->isVisibleTo(form.get()));
    // Choosing position 1 sets bit 0x08, which takes the gas pressure sensor feature away and
    // makes the tank controls visible.
    choose(form->PressSensorConnCB, 1);
    EXPECT_EQ(value(live->config.engine.sensorEmulation) & 0x08, 0x08u);
    EXPECT_EQ(live->config.engine.sensorEmulation.getWriteRequest(), 1);
    EXPECT_FALSE(velmora->feature(VELMORA_FEATURE_GAS_PRESSURE_SENSOR));
    EXPECT_TRUE(form->LitersCB->isVisibleTo(form.get()));
    // The reload selects "connected" again.
    EXPECT_EQ(form->PressSensorConnCB->currentIndex(), 0);

    // Older firmware: the bit is stored, the capabilities take no emulation.
    controller(1101401, 0x88);
    form->LoadFromDevice();
    choose(form->PressSensorConnCB, 1);
    EXPECT_EQ(value(live->config.engine.sensorEmulation) & 0x08, 0x08u);
    EXPECT_TRUE(velmora->feature(VELMORA_FEATURE_GAS_PRESSURE_SENSOR));
}

TEST_P(ConfigEngine, TheThrottleCapturesStoreTheRawSignalAndReload) {
    *live->display.tps.value() = 0xC8;
    form->TpsClosedBtnClick(nullptr);
    EXPECT_EQ(value(live->config.tpsSensor.min), 0xC8u);
    EXPECT_TRUE(form->shown);
    *live->display.tps.value() = 0x17;
    *live->config.engine.displacement.value() = 999;
    // The maximum 0x17 lies below the minimum 0xC8 captured before, and it is expected as it
    // stands, neither swapped nor refused. The displacement changed beforehand appears in the
    // window only if the click reloads it.
    form->TpsOpenBtnClick(nullptr);
    EXPECT_EQ(value(live->config.tpsSensor.max), 0x17u);
    EXPECT_EQ(form->DisplacementED->text(), QStringLiteral("999"));
}

TEST_P(ConfigEngine, EditsOfNodesTheFirmwareLacksStayInTheTree) {
    controller(10600);
    form->LoadFromDevice();
    // choose() works on the list object and emits its signal directly, so the handler runs
    // although the user could not reach a hidden list.
    choose(form->FuelTypeCB, 1);   // the list is hidden on this firmware, its node absent
    EXPECT_EQ(value(live->config.injector.fuelType), 1u);
}
