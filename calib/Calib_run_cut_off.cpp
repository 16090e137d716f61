#include "calib/Calib_run_cut_off.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/core/App_asked_edits.h"
#include "calib/Calib_nodes.h"
#include "calib/Calib_run_line_texts.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_translation.h"

namespace {

using eOutcome = cPendingWriteBack::eOutcome;

}  // namespace

void cRunCutOff::say(const std::string& first, const std::string& second, eLasting lasting) {
    first_ = first;
    text_ = first;
    if (!second.empty()) text_ += "\n" + second;
    lasting_ = lasting;
}

void cRunCutOff::clear() {
    first_.clear();
    text_.clear();
    lasting_ = eLasting::untilNews;
}

bool cRunCutOff::sayBelow(const std::string& second, eLasting lasting) {
    const std::string first = first_.empty() ? i18n::gettext(run_interruption_text::connectionLost) : first_;
    const std::string before = text_;
    say(first, second, lasting);
    return text_ != before;
}

void cRunCutOff::runCutOff(cDevTarvos* tree, sCutOffRun run) {
    using namespace run_interruption_text;
    if (tree) withdrawCalibrationWrites(*tree, gDevDaemon);
    const std::string lost = i18n::gettext(connectionLost);
    // A run that began before any controller was read, or whose stop writes
    // nothing, owes no controller anything; nor does one that left its
    // settings as it found them, unless its stop gives a result or tells the
    // controller's own calibration to stop (which no setting shows).
    const bool leftNothing = !run.leftSomething && run.kind == eWriteBack::settingsBefore;
    if (!run.controller || !run.stopWouldWrite || !run.stop || leftNothing) {
        say(lost, {}, eLasting::untilNews);
        return;
    }
    auto kept = std::make_unique<sKept>();
    kept->kind = run.kind;
    kept->gaveResult = std::move(run.gaveResult);
    kept->lineWent = true;
    kept->start = run.start;
    kept->writeBack.arm(*run.controller, std::move(run.stop), std::move(run.stillWorking));
    kept_.push_back(std::move(kept));
    say(lost, i18n::gettext(waitingForController), eLasting::untilNews);
}

void cRunCutOff::runRefused(cDevTarvos* tree, sCutOffRun run, const cElement* refused,
                            const std::function<bool()>& lineReady) {
    auto kept = std::make_unique<sKept>();
    kept->kind = run.kind;
    kept->gaveResult = std::move(run.gaveResult);
    kept->cause = eCause::refused;
    kept->start = run.start;
    kept->refusedInRun = refused;
    if (!tree || !run.controller || !run.stopWouldWrite || !run.stop) {
        say(causeText(*kept), {}, eLasting::untilStart);
        return;
    }
    kept->writeBack.arm(*run.controller, std::move(run.stop), std::move(run.stillWorking));
    kept_.push_back(std::move(kept));
    const std::size_t index = kept_.size() - 1;
    // The line works: the stop goes out now, on the tree the daemon serves.
    eOutcome outcome = eOutcome::none;
    if (tree->lock() == errOk) {
        if (lineReady && lineReady()) outcome = kept_[index]->writeBack.onControllerRead(*tree);
        tree->unlock();
    }
    if (outcome == eOutcome::none) {
        // The daemon began another pass meanwhile: its read brings the stop.
        say(causeText(*kept_[index]), i18n::gettext(run_interruption_text::waitingForController),
            eLasting::untilNews);
        return;
    }
    tell(index, outcome);
}

std::string cRunCutOff::causeText(const sKept& kept) const {
    if (kept.cause == eCause::lineLost) return i18n::gettext(run_interruption_text::connectionLost);
    return i18n::filled(run_interruption_text::runRefused, {settingsListText(settingNamesOf({kept.refusedInRun}))});
}

std::string cRunCutOff::outcomeText(const sKept& kept, eOutcome outcome) const {
    using namespace run_interruption_text;
    const cPendingWriteBack& w = kept.writeBack;
    std::vector<std::string> refusedNames = w.refusedSettings();
    // After a refusal the first line named the setting that ended the run:
    // the second does not name it again.
    if (kept.cause == eCause::refused) {
        for (const std::string& named : settingNamesOf({kept.refusedInRun})) std::erase(refusedNames, named);
    }
    const std::string refused = settingsListText(refusedNames);
    const bool othersRefused = !refusedNames.empty();
    const bool settings = kept.kind == eWriteBack::settingsBefore;
    const bool controllers = kept.kind == eWriteBack::controllersRun;
    // After a refusal the first line says why the run stopped; the second
    // says what its stop did, wherever the line went meanwhile.
    const bool back = kept.cause == eCause::lineLost;
    switch (outcome) {
    case eOutcome::writing:
        if (othersRefused) return i18n::filled(settings ? refusedWritingBack : refusedWritingResult, {refused});
        if (w.wasRefused()) return i18n::gettext(settings ? othersWritingBack : restOfResultWriting);
        if (controllers) return i18n::gettext(back ? writingControllerStop : stopWritingControllerStop);
        if (settings) return i18n::gettext(back ? writingBack : stopWritingBack);
        return i18n::gettext(back ? writingResult : stopWritingResult);
    case eOutcome::writtenBack:
        if (controllers) {
            const bool result = kept.gaveResult && kept.gaveResult();
            if (result) return i18n::gettext(back ? controllerStoppedWithResult : stopControllerStoppedWithResult);
            return i18n::gettext(back ? controllerStopped : stopControllerStopped);
        }
        if (settings) return i18n::gettext(back ? writtenBack : stopWrittenBack);
        return i18n::gettext(back ? resultWritten : stopResultWritten);
    case eOutcome::refused:
        // Only what was written is "the other settings" or "the rest".
        if (!othersRefused) return i18n::gettext(!w.wroteSome() ? nothingElseTaken
                                                 : settings          ? othersWrittenBack
                                                                     : restOfResultWritten);
        if (!w.wroteSome()) return i18n::filled(settings ? refusedNothingBack : refusedNothingOfResult, {refused});
        return i18n::filled(settings ? refusedWrittenBack : refusedResultWritten, {refused});
    case eOutcome::lostAgain:
        // A refusal's stop that loses the line waits for it the first time.
        return i18n::gettext(kept.lineWent ? lostAgain : waitingForController);
    case eOutcome::otherController:
        return i18n::gettext(otherController);
    case eOutcome::reflashed:
        return reflashedText(w.controller().firmware, w.reflashedTo());
    default:
        return {};
    }
}

bool cRunCutOff::tell(std::size_t index, eOutcome outcome) {
    if (outcome == eOutcome::none) return false;
    sKept& kept = *kept_[index];
    const std::string second = outcomeText(kept, outcome);
    if (outcome == eOutcome::lostAgain) kept.lineWent = true;
    const bool over = !kept.writeBack.isArmed();
    // A refusal stays said: the controller keeps what it refused, or the
    // user is told why the run stopped.
    eLasting lasting = eLasting::untilLoss;
    if (outcome == eOutcome::refused || (kept.cause == eCause::refused && over)) {
        lasting = eLasting::untilStart;
    } else if (outcome == eOutcome::lostAgain || kept.cause == eCause::refused) {
        lasting = eLasting::untilNews;
    }
    say(causeText(kept), second, lasting);
    if (over) kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool cRunCutOff::anyWaiting() const {
    return std::any_of(kept_.begin(), kept_.end(), [](const auto& k) { return k->writeBack.waitsForLine(); });
}

bool cRunCutOff::lineLost() {
    bool changed = false;
    for (std::size_t i = kept_.size(); i-- > 0;) {
        if (tell(i, kept_[i]->writeBack.onLineLost())) changed = true;
    }
    // What was said stays, unless it spoke of a connection that is gone: a
    // daemon reports every attempt to find the controller again, and a wait,
    // Start's reason or a refusal must stay long enough to be read.
    if (changed || text_.empty() || lasting_ != eLasting::untilLoss) return changed;
    if (anyWaiting()) return sayBelow(i18n::gettext(run_interruption_text::waitingForController), eLasting::untilNews);
    clear();
    return true;
}

bool cRunCutOff::controllerRead(cDevTarvos* tree, const std::function<bool()>& lineReady) {
    if (!tree || !anyWaiting()) return false;
    if (tree->lock() != errOk) return false;
    // Under the tree's lock a ready daemon cannot begin another pass's
    // initial read: the identity is checked on the tree as read from the
    // controller on the line, and the writes wait for that pass. A daemon
    // that is not ready yet reports its own read later.
    if (!lineReady || !lineReady()) {
        tree->unlock();
        return false;
    }
    bool changed = false;
    eOutcome someoneElses = eOutcome::none;
    std::string someoneElsesText;
    // The newest first: an older run's stop puts back what came before.
    for (std::size_t i = kept_.size(); i-- > 0;) {
        const eOutcome outcome = kept_[i]->writeBack.onControllerRead(*tree);
        if (outcome == eOutcome::otherController || outcome == eOutcome::reflashed) {
            // Its own controller reflashed says more than another one; of
            // several, the newest run's firmware is named.
            if (someoneElses != eOutcome::reflashed) {
                someoneElses = outcome;
                someoneElsesText = outcomeText(*kept_[i], outcome);
            }
            continue;
        }
        if (tell(i, outcome)) changed = true;
    }
    tree->unlock();
    if (changed || someoneElses == eOutcome::none || lasting_ == eLasting::untilStart) return changed;
    return sayBelow(someoneElsesText, eLasting::untilLoss);
}

bool cRunCutOff::elementWritten(cDevTarvos* tree, std::intptr_t element) {
    if (!tree) return false;
    bool changed = false;
    for (std::size_t i = kept_.size(); i-- > 0;) {
        const auto outcome = kept_[i]->writeBack.onElementWritten(*tree, reinterpret_cast<const cElement*>(element));
        if (tell(i, outcome)) changed = true;
    }
    return changed;
}

bool cRunCutOff::elementRefused(cDevTarvos* tree, std::intptr_t element) {
    if (!tree) return false;
    bool changed = false;
    for (std::size_t i = kept_.size(); i-- > 0;) {
        cPendingWriteBack& w = kept_[i]->writeBack;
        const std::vector<std::string> named = w.refusedSettings();
        eOutcome outcome = w.onElementRefused(*tree, reinterpret_cast<const cElement*>(element));
        // A refusal while the rest still goes out: the line names it now.
        if (outcome == eOutcome::none && w.isWriting() && w.refusedSettings() != named) outcome = eOutcome::writing;
        if (tell(i, outcome)) changed = true;
    }
    return changed;
}

bool cRunCutOff::runStepped(cDevTarvos* tree, const std::function<void()>& step) {
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (!kept_[i]->writeBack.isWriting()) continue;
        if (!tree) break;
        return tell(i, kept_[i]->writeBack.onRunStepped(*tree, step));
    }
    if (step) step();
    return false;
}

bool cRunCutOff::mayStart(cDevTarvos* tree) {
    const std::optional<sControllerIdentity> now = tree ? controllerIdentityOf(*tree) : std::nullopt;
    const bool known = now.has_value();
    const sControllerIdentity connected = now.value_or(sControllerIdentity{});
    const bool refused = std::any_of(kept_.begin(), kept_.end(), [known, &connected](const auto& k) {
        return k->writeBack.isWriting() || !known || k->writeBack.controller() == connected;
    });
    if (refused) {
        sayBelow(i18n::gettext(run_interruption_text::startRefused), eLasting::untilNews);
        return false;
    }
    clear();
    return true;
}

sRunsAtExit cRunCutOff::endAtExit(cDevTarvos* tree, const std::function<bool()>& lineReady, const cEndAskers& askers) {
    sRunsAtExit out;
    if (kept_.empty()) return out;
    const bool locked = tree && tree->lock() == errOk;
    // Under one hold of the lock the daemon cannot begin reading another
    // controller into the tree before the writes are in it.
    const bool served = locked && lineReady && lineReady();
    const std::optional<sControllerIdentity> now = served ? controllerIdentityOf(*tree) : std::nullopt;
    const bool known = now.has_value();
    const sControllerIdentity connected = now.value_or(sControllerIdentity{});
    const auto ours = [known, &connected](const cPendingWriteBack& w) { return known && connected == w.controller(); };
    if (locked) {
        // The newest first, as on a read of the controller: an older run's
        // stop puts back what came before.
        for (std::size_t i = kept_.size(); i-- > 0;) {
            sKept& k = *kept_[i];
            cPendingWriteBack& w = k.writeBack;
            if (!ours(w)) continue;
            const void* asker = askers.of(k.kind);
            // A stop that puts the settings from before back is judged by
            // what the controller holds of them at the close.
            const std::shared_ptr<const sRunStart> start =
                k.kind == eWriteBack::settingsBefore ? k.start : nullptr;
            std::vector<const cElement*> owed;
            if (start) {
                const sRunLeft left = runLeftOf(*start, gWriteLedger);
                owed = left.changed;
                owed.insert(owed.end(), left.unknown.begin(), left.unknown.end());
            }
            sRunsAtExit::sWrites writes{asker, w.controller(), k.kind, false, start, std::move(owed)};
            cAskedEdit asked(asker, std::string(), std::string(), {}, eAskedAs::eachLeaf);
            // The quit's Yes leaves the settings from before the run, its
            // masks as they were then too, not those its stop leaves for the
            // fuel the controller runs on.
            const auto masksAsBefore = [&start, tree] {
                if (start) putStartValuesBack(*start, injectorMasksOf(*tree));
            };
            if (w.isWriting()) {
                // On its way: what is not in yet goes again, asked, since its
                // reports end with the program. A stop still going (reading
                // what its result needs) ends with the program.
                writes.resultNotWritten = w.stillWorks();
                asked.askFor(w.writeUnwrittenAgain(), controllerAnswers());
                askEndWrites(*tree, masksAsBefore);
            } else if (w.waitsForLine()) {
                askEndWrites(*tree, [&w, tree, &masksAsBefore] {
                    w.onControllerRead(*tree);
                    masksAsBefore();
                });
                writes.resultNotWritten = w.stillWorks();
            }
            out.writes.push_back(writes);
        }
    }
    for (const auto& k : kept_) {
        const cPendingWriteBack& w = k->writeBack;
        if (ours(w)) continue;
        sSettingsLeftAtExit l;
        l.controller = w.controller();
        l.kind = k->kind;
        l.notWritten = w.settingsNotWritten();
        l.start = k->start;
        l.stopTold = k->kind == eWriteBack::controllersRun && w.wroteSome();
        if (known && connected.serialNo == l.controller.serialNo) {
            l.why = sSettingsLeftAtExit::eWhy::reflashed;
            l.firmwareNow = connected.firmware;
        } else if (known) {
            l.why = sSettingsLeftAtExit::eWhy::otherController;
        }
        out.left.push_back(std::move(l));
    }
    if (locked) tree->unlockAndNotify();
    drop();
    return out;
}

void cRunCutOff::drop() { kept_.clear(); }

bool cRunCutOff::writeBackWaiting() const { return !kept_.empty(); }

std::vector<sControllerIdentity> cRunCutOff::controllersWaiting() const {
    std::vector<sControllerIdentity> out;
    for (const auto& k : kept_) {
        if (k->writeBack.waitsForLine()) out.push_back(k->writeBack.controller());
    }
    return out;
}
