// The current-generation idle calibration held mid-phase (the window holds it
// while the program's quit question is open) and let go on: it ends as a
// run never held ends on the same engine. The engine settles after every
// change (the start, each fuel switch, the user's OK to the idle
// conditions): its petrol time starts 30 % high and comes down over 10 s,
// which each phase's settling waits out. A hold longer than the phase, begun
// with the phase's clock running and its first samples in, would otherwise
// end the phase on those unsettled samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "behemoth_rig.h"

namespace {

// What a run leaves in the tree: its search's k, and the idle
// measurement's results.
struct sIdleHoldResult {
    std::vector<unsigned> kHistory;
    unsigned bMax = 0;
    unsigned pgNom = 0;
    std::array<unsigned char, 10> pressOffTab{};
    bool operator==(const sIdleHoldResult&) const = default;
};

void PrintTo(const sIdleHoldResult& r, std::ostream* out) {
    *out << "{k";
    for (unsigned k : r.kHistory) *out << " " << k;
    *out << ", bMax " << r.bMax << ", pgNom " << r.pgNom << "}";
}

struct sIdleHold {
    const char* name;
    IdleCalibState phase;   // held in the first phase of this state
    int ticksIn;            // reports into the phase when the hold begins
    int heldTicks;          // reports the hold lasts
    bool letGoOn = true;    // the window tells the run it goes on
};

void PrintTo(const sIdleHold& h, std::ostream* out) { *out << h.name; }

// The engine's settling: 30 % over its steady petrol time right after a
// change, nothing 10 s later.
class cSettlingEngine {
public:
    explicit cSettlingEngine(sBehemothRig& rig) : rig_(rig), since_(rig.now), fuel_(rig.fuel()) {}

    void changed() { since_ = rig_.now; }

    void tick() {
        if (rig_.fuel() != fuel_) {
            fuel_ = rig_.fuel();
            changed();
        }
        const double left = std::max(0.0, 1.0 - (rig_.now - since_) / 10000.0);
        unsigned short& pet = *rig_.tree.display.petInjTime.value();
        pet = static_cast<unsigned short>(std::lround(pet * (1.0 + 0.3 * left)));
    }

private:
    sBehemothRig& rig_;
    std::uint32_t since_;
    unsigned fuel_;
};

// A whole run against the settling engine, held as hold says (or never),
// the user's OK given as soon as it is asked for.
sIdleHoldResult idleRunHeld(const std::optional<sIdleHold>& hold) {
    sBehemothRig rig;
    rig.kTrue = 1.1;
    cSettlingEngine engine(rig);
    rig.stream = [&engine](int) { engine.tick(); };
    cBehemothIdleCalib& c = rig.started();
    int inPhase = 0;
    bool heldOnce = false;
    bool confirmed = false;
    const bool ended = rig.tickUntil(
        [&] {
            if (c.isDone()) return true;
            if (c.currentState() == icsAwaitIdle && !confirmed) {
                confirmed = true;
                c.confirm();
                engine.changed();   // the loads off: the idle settles anew
            }
            if (hold && !heldOnce && c.currentState() == hold->phase && ++inPhase > hold->ticksIn) {
                heldOnce = true;
                rig.held = true;
                for (int i = 0; i < hold->heldTicks; ++i) rig.tick();
                rig.held = false;
                if (hold->letGoOn) c.goOnAfterHold();
            }
            return false;
        },
        20000);
    EXPECT_TRUE(ended) << "state " << c.currentState();
    if (hold) {
        EXPECT_TRUE(heldOnce) << hold->name;
    }
    sIdleHoldResult r;
    r.kHistory = rig.kHistory;
    r.bMax = *rig.tree.calib.autoCalib.bMax.value();
    r.pgNom = *rig.tree.config.engine.pgNom.value();
    std::copy_n(rig.tree.calib.changeOver.pressOffTab.value(), r.pressOffTab.size(), r.pressOffTab.begin());
    return r;
}

class BehemothIdleHeld : public ::testing::TestWithParam<sIdleHold> {};

}  // namespace

TEST_P(BehemothIdleHeld, EndsAsARunNeverHeldOnTheSameEngine) {
    const sIdleHoldResult never = idleRunHeld(std::nullopt);
    ASSERT_GE(never.kHistory.size(), 2u) << "the search moved k";
    ASSERT_NE(never.bMax, 0u) << "the idle measurement wrote its results";
    const sIdleHoldResult held = idleRunHeld(GetParam());
    if (GetParam().letGoOn) {
        EXPECT_EQ(held, never);
    } else {
        // The rig's engine shows the fault a hold would make of samples from
        // before it.
        EXPECT_NE(held, never);
    }
}

// 800 rpm: a 5 s averaging window; the petrol phase lasts 25 s, a gas phase
// 15 s, the idle measurement 15 s. Each is held 6 s in (its clock running,
// 60 samples in, the engine not settled yet) for longer than it lasts.
INSTANTIATE_TEST_SUITE_P(
    Phases, BehemothIdleHeld,
    ::testing::Values(sIdleHold{"PetrolPhase", icsPetrolPhase, 60, 300},
                      sIdleHold{"GasPhase", icsGasPhase, 60, 200},
                      sIdleHold{"IdlePhase", icsIdlePhase, 60, 200},
                      sIdleHold{"PetrolPhaseNotToldItGoesOn", icsPetrolPhase, 60, 300, false},
                      sIdleHold{"GasPhaseNotToldItGoesOn", icsGasPhase, 60, 200, false},
                      sIdleHold{"IdlePhaseNotToldItGoesOn", icsIdlePhase, 60, 200, false}),
    [](const ::testing::TestParamInfo<sIdleHold>& info) { return std::string(info.param.name); });

// A stall just before the hold: the petrol phase, restarted by the sample
// that saw it, is held far longer than it lasts and let go on with the engine
// running. Whether the engine runs is judged on the samples from the let-go,
// so the phase starts there and ends 25 s later, not once the stall has
// left the 20 newest samples.
TEST(BehemothIdleHeldAfterAStall, ThePetrolPhaseStartsAtTheLetGo) {
    sBehemothRig rig;
    cBehemothIdleCalib& c = rig.started();
    ASSERT_TRUE(rig.runUntilState(icsPetrolPhase));
    for (int i = 0; i < 100; ++i) rig.tick();
    rig.stream = [&](int) { *rig.tree.display.rpm.value() = 0; };
    rig.tick();   // the last step before the hold sees the stall
    rig.stream = nullptr;
    rig.held = true;
    for (int i = 0; i < 400; ++i) rig.tick();
    rig.held = false;
    const int letGo = rig.ticks;
    c.goOnAfterHold();
    int endedAt = -1;
    ASSERT_TRUE(rig.tickUntil([&] {
        if (c.currentState() == icsToGas && endedAt < 0) endedAt = rig.ticks - 1;
        return endedAt >= 0;
    }));
    EXPECT_EQ(endedAt, letGo + 250);
}
