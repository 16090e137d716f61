// What a window says of its user's edits: the lines kept per setting and
// node, and an edit recorded as one ask however many holds of the lock it
// makes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "app/core/App_tarvos.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_petrol_ecu.h"
#include "obd/Obd_zentro_module.h"
#include "scoped_write_ledger.h"

namespace {

const int kWindowOwner = 0;
const void* const theWindow = &kWindowOwner;

// gDevice is the test's tree while this lives and what it was before once it
// goes, also when a failed assertion ends the test early: a later test must
// never find it pointing at a tree that is gone.
class cLiveTreeInUse {
public:
    explicit cLiveTreeInUse(cDevTarvos& tree) : saved_(gDevice) { gDevice = &tree; }
    ~cLiveTreeInUse() { gDevice = saved_; }
    cLiveTreeInUse(const cLiveTreeInUse&) = delete;
    cLiveTreeInUse& operator=(const cLiveTreeInUse&) = delete;

private:
    cDevTarvos* const saved_;
};

class OutcomeLines : public ::testing::Test {
protected:
    void SetUp() override { tree.setVersion(1220000); }

    // An ask of the window for node under setting, settled as outcome.
    void settle(cElement& node, const std::string& setting, eAskedOutcome outcome,
                eNotWrittenCause cause = eNotWrittenCause::lineLost) {
        cWriteLedger& ledger = record.ledger;
        ledger.ask(theWindow, {&node}, setting, "v", cause != eNotWrittenCause::noController);
        ledger.takenIntoPhase(&node);
        switch (outcome) {
        case eAskedOutcome::written: ledger.written(&node); break;
        case eAskedOutcome::refused: ledger.refused(&node); break;
        default: ledger.notWritten(&node, cause); break;
        }
    }

    cDevTarvos tree;
    cScopedWriteLedger record;
    cWriteOutcomeLines lines{4};
};

}  // namespace

// A later success of the same setting of the same node takes its line away;
// a success of its twin (another node under the same label, or another
// setting of the same node) never does.
TEST_F(OutcomeLines, OnlyALaterSuccessOfTheSameSettingAndNodeTakesItsLineAway) {
    auto& co = tree.calib.changeOver;
    settle(co.rpmOn, "RPM for change over (Gas)", eAskedOutcome::refused);
    lines.takeSettled(theWindow);
    settle(co.rpmOff, "RPM for change over (Petrol)", eAskedOutcome::written);
    lines.takeSettled(theWindow);
    EXPECT_EQ(lines.text(), "The controller refused \"RPM for change over (Gas)\" v: it keeps its own value.");

    auto& thresholds = tree.config.gasLevelSensor.customMap;
    settle(thresholds, "Gas level LED threshold 1", eAskedOutcome::notWritten);
    settle(thresholds, "Gas level LED threshold 2", eAskedOutcome::written);
    lines.takeSettled(theWindow);
    EXPECT_NE(lines.text().find("\"Gas level LED threshold 1\" v was not written"), std::string::npos) << lines.text();

    settle(co.rpmOn, "RPM for change over (Gas)", eAskedOutcome::written);
    EXPECT_EQ(lines.takeSettled(theWindow), cWriteOutcomeLines::eTaken::lines);
    EXPECT_EQ(lines.text().find("RPM for change over"), std::string::npos) << lines.text();
}

// An edit made while no controller answered is said to give way to the
// controller read next; once one is read, the line says it did.
TEST_F(OutcomeLines, AnOfflineEditIsSaidToGiveWayAndThenToHaveGivenWay) {
    settle(tree.config.engine.displacement, "Displacement [cm3]", eAskedOutcome::notWritten,
           eNotWrittenCause::noController);
    EXPECT_EQ(lines.takeSettled(theWindow), cWriteOutcomeLines::eTaken::lines);
    EXPECT_EQ(lines.text(), "\"Displacement [cm3]\" v was not written: no controller is connected, and the controller "
                            "read next replaces it with its own value.");
    EXPECT_TRUE(lines.controllerRead());
    EXPECT_EQ(lines.text(), "\"Displacement [cm3]\" v was not written: it was made while no controller was connected, "
                            "and the controller read since keeps its own value.");
    EXPECT_FALSE(lines.controllerRead());
}

// A write lost with the line is said as it was lost: never sent, or sent
// with its answer lost, when the controller may hold it.
TEST_F(OutcomeLines, ALostWriteSaysWhetherItWentOut) {
    const struct {
        eNotWrittenCause cause;
        const char* text;
    } cases[] = {
        {eNotWrittenCause::lineLost,
         "\"Displacement [cm3]\" v was not written: the connection was lost before it was written."},
        {eNotWrittenCause::answerLost,
         "It is not known whether \"Displacement [cm3]\" v was written: the connection was lost before the "
         "controller answered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        settle(tree.config.engine.displacement, "Displacement [cm3]", eAskedOutcome::notWritten, c.cause);
        EXPECT_EQ(lines.takeSettled(theWindow), cWriteOutcomeLines::eTaken::controllersValues);
        EXPECT_EQ(lines.text(), c.text);
    }
}

// The window's own line about input it did not take goes when the input is
// good again, and leaves the record's lines of the same setting alone.
TEST_F(OutcomeLines, AWindowsOwnLineGoesWhenTheInputIsGoodAgain) {
    lines.say("Mileage", "'x' is not a mileage.");
    settle(tree.passport.mileage, "Make", eAskedOutcome::refused);
    lines.takeSettled(theWindow);
    lines.unsay("Mileage");
    EXPECT_EQ(lines.text(), "The controller refused \"Make\" v: it keeps its own value.");
}

// The program's close says what became of an ask in its own words where the
// end cut it short or no controller is connected, and as the windows do
// otherwise.
TEST(CloseTexts, AnAskCutByTheEndIsSaidAsTheProgramsEnd) {
    const auto ask = [](eAskedOutcome outcome, eNotWrittenCause cause, bool partly = false) {
        sAskedWrite a;
        a.setting = "Displacement [cm3]";
        a.value = "1850";
        a.outcome = outcome;
        a.cause = cause;
        a.partly = partly;
        return a;
    };
    using O = eAskedOutcome;
    using C = eNotWrittenCause;
    const struct {
        const char* name;
        sAskedWrite ask;
        bool cut;
        const char* text;
    } cases[] = {
        {"still open", ask(O::pending, C::none), false,
         "\"Displacement [cm3]\" 1850 was not written: the program ended before it was written."},
        {"never sent, cut", ask(O::notWritten, C::lineLost), true,
         "\"Displacement [cm3]\" 1850 was not written: the program ended before it was written."},
        {"part sent, cut", ask(O::notWritten, C::lineLost, true), true,
         "\"Displacement [cm3]\" 1850 was written only in part: the program ended before the rest was written. The "
         "controller may hold a mix, so set it again."},
        {"answer cut", ask(O::notWritten, C::answerLost), true,
         "It is not known whether \"Displacement [cm3]\" 1850 was written: the program ended before the controller "
         "answered."},
        {"answer of part cut", ask(O::notWritten, C::answerLost, true), true,
         "It is not known whether all of \"Displacement [cm3]\" 1850 was written: the program ended before the "
         "controller answered. The controller may hold a mix, so set it again."},
        {"line lost before the end", ask(O::notWritten, C::lineLost), false,
         "\"Displacement [cm3]\" 1850 was not written: the connection was lost before it was written."},
        {"answer lost before the end", ask(O::notWritten, C::answerLost), false,
         "It is not known whether \"Displacement [cm3]\" 1850 was written: the connection was lost before the "
         "controller answered."},
        {"no controller", ask(O::notWritten, C::noController), false,
         "\"Displacement [cm3]\" 1850 was not written: no controller is connected."},
        {"replaced by a read, cut", ask(O::notWritten, C::controllerRead), true,
         "\"Displacement [cm3]\" 1850 was not written: the controller was being read, and its own value replaced "
         "it."},
        {"refused, cut", ask(O::refused, C::none), true,
         "The controller refused \"Displacement [cm3]\" 1850: it keeps its own value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notTakenAtCloseText(c.ask, c.cut), c.text);
    }
}

// A node that several labels name (settingNameOf joins them) is named with
// each label in quotes of its own, in every text that quotes settings.
TEST(CloseTexts, EachLabelOfASettingStandsInItsOwnQuotes) {
    const struct {
        const char* setting;
        const char* quoted;
    } cases[] = {
        {"Nozzle", "\"Nozzle\""},
        {"Turbocharged, Petrol injectors plus(+) control", "\"Turbocharged\", \"Petrol injectors plus(+) control\""},
        {"Change over when the engine speed is, Permissible time of RPM cut-off on Gas, Automatic fall down to petrol "
         "when gas level low",
         "\"Change over when the engine speed is\", \"Permissible time of RPM cut-off on Gas\", \"Automatic fall "
         "down to petrol when gas level low\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(quotedSetting(c.setting), c.quoted);
        sAskedWrite a;
        a.setting = c.setting;
        a.outcome = eAskedOutcome::refused;
        EXPECT_EQ(askedWriteText(a), std::string("The controller refused ") + c.quoted + ": it keeps its own value.");
    }
}

namespace {

// A tick's capture request waits on node when the user's Gas / Petrol asks
// for it again with another value, which goes out and is refused: what
// became of the older ask is what the ledger made of the byte.
void expectOlderAskSettledAs(cWriteLedger& ledger, cVariable<unsigned char>& node, eAskedOutcome outcome,
                             eNotWrittenCause cause) {
    const int kTickOwner = 1;
    *node.value() = 0x04;
    ledger.ask(&kTickOwner, {&node}, "capture", "");
    *node.value() = 0x05;
    ledger.ask(theWindow, {&node}, "Gas / Petrol", "");
    ledger.takenIntoPhase(&node);
    ledger.refused(&node);
    const std::vector<sAskedWrite> older = ledger.takeSettled(&kTickOwner);
    ledger.takeSettled(theWindow);
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(older[0].outcome, outcome);
    EXPECT_EQ(older[0].cause, cause);
}

// The command byte and a setting's byte as a ledger that knows the live
// tree's command bytes settles them.
void expectCommandBytesKnown(const std::function<cWriteLedger&()>& ledger, cDevTarvos& live) {
    {
        SCOPED_TRACE("the control byte");
        expectOlderAskSettledAs(ledger(), live.controller.control, eAskedOutcome::notWritten,
                                eNotWrittenCause::changedAgain);
    }
    {
        SCOPED_TRACE("a setting's byte");
        expectOlderAskSettledAs(ledger(), live.config.engine.cylCount, eAskedOutcome::refused, eNotWrittenCause::none);
    }
}

// The per-user config folder of one test, and the program's globals as they
// were before it once it goes, whatever the program's start and shutdown
// left in them.
class cProgramGlobalsKept {
public:
    cProgramGlobalsKept() {
        char pattern[] = "/tmp/karsolin-start-XXXXXX";
        if (mkdtemp(pattern)) folder_ = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) configHome_ = old;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~cProgramGlobalsKept() {
        gIniFile = iniFile_;
        gObdModule = obdModule_;
        gDevice = device_;
        gWriteLedger = writeLedger_;
        gVelmora = velmora_;
        gPetEcu = petEcu_;
        gVisDaemon = visDaemon_;
        gDevDaemon = devDaemon_;
        if (configHome_) {
            setenv("XDG_CONFIG_HOME", configHome_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    cProgramGlobalsKept(const cProgramGlobalsKept&) = delete;
    cProgramGlobalsKept& operator=(const cProgramGlobalsKept&) = delete;

private:
    std::string folder_;
    std::optional<std::string> configHome_;
    cIniFile* const iniFile_ = gIniFile;
    cObdModule* const obdModule_ = gObdModule;
    cDevTarvos* const device_ = gDevice;
    cWriteLedger* const writeLedger_ = gWriteLedger;
    cVelmora* const velmora_ = gVelmora;
    cPetEcu* const petEcu_ = gPetEcu;
    cVisDaemon* const visDaemon_ = gVisDaemon;
    cDevDaemon* const devDaemon_ = gDevDaemon;
};

}  // namespace

// The program's ledger knows the live tree's command bytes: there a newer
// command of another asker does not carry an older one waiting on the byte,
// which settles as changed again; on a setting's byte the older ask rides
// with the newer value and shares its refusal.
TEST(ProgramWriteLedger, KnowsTheLiveTreesCommandBytes) {
    cDevTarvos live;
    live.setVersion(1220000);
    const cLiveTreeInUse inUse(live);
    std::unique_ptr<cWriteLedger> ledger;
    expectCommandBytesKnown(
        [&]() -> cWriteLedger& {
            ledger = makeLiveWriteLedger();
            return *ledger;
        },
        live);
}

// The ledger the program's start makes is that kind: every window and daemon
// of the program settles its asks in it.
TEST(ProgramWriteLedger, TheProgramsStartMakesOneThatKnowsTheLiveTreesCommandBytes) {
    const cProgramGlobalsKept kept;
    cTarvosApp app;
    ASSERT_EQ(app.init(), errOk);
    ASSERT_NE(gWriteLedger, nullptr);
    ASSERT_NE(gDevice, nullptr);
    gDevice->setVersion(1220000);
    expectCommandBytesKnown([]() -> cWriteLedger& { return *gWriteLedger; }, *gDevice);
    EXPECT_EQ(app.shutdown(), errOk);
}
