#include "calib/Calib_run_end_texts.h"

#include <algorithm>
#include <utility>

#include "app/core/App_asked_edits.h"
#include "app/core/App_firmware_version.h"
#include "calib/Calib_run_line_texts.h"
#include "framework/Ds_element.h"
#include "platform/base/Msw_translation.h"

namespace {

using eWhy = sSettingsLeftAtExit::eWhy;
using namespace run_end_text;

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void addAll(std::vector<std::string>& names, const std::vector<std::string>& more) {
    for (const std::string& n : more) addOnce(names, n);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The source for a controller (serial number, firmware) and settings.
std::string filled(const char* source, const sControllerIdentity& c, const std::vector<std::string>& names = {}) {
    return i18n::filled(source, {std::to_string(c.serialNo), firmwareVersionName(c.firmware), settingsListText(names)});
}

// A sentence about a list of settings, and its twin about one.
struct sListText {
    const char* many;
    const char* one;
};

// A sentence as the first of a line, which names the controller, and as a
// later one, which speaks of it as "it".
struct sSentence {
    sListText first;
    sListText later;
};

// The sentences of one controller's line: the controller is named once, in
// the first; a setting is named once, in the first sentence about it.
class cLine {
public:
    explicit cLine(const sControllerIdentity& c) : controller_(c) {}

    void add(const sSentence& s, const std::vector<std::string>& names) {
        std::vector<std::string> fresh;
        for (const std::string& n : names) {
            if (!contains(said_, n)) fresh.push_back(n);
        }
        if (fresh.empty()) return;
        addAll(said_, fresh);
        // A setting several labels name counts as several.
        const bool one = fresh.size() == 1 && fresh[0].find(", ") == std::string::npos;
        const sListText& t = sentences_.empty() ? s.first : s.later;
        sentences_.push_back(filled(one ? t.one : t.many, controller_, fresh));
    }
    // A sentence without settings.
    void addPlain(const char* first, const char* later) {
        sentences_.push_back(filled(sentences_.empty() ? first : later, controller_));
    }
    bool empty() const { return sentences_.empty(); }
    std::string text() const {
        std::string out;
        for (const std::string& s : sentences_) {
            if (!out.empty()) out += " ";
            out += s;
        }
        return out;
    }

private:
    sControllerIdentity controller_;
    std::vector<std::string> said_;
    std::vector<std::string> sentences_;
};

// What the close says for one kind of stop.
struct sKindTexts {
    // None of it taken: the line went, or the program ended first.
    const char* noneLineLost;
    const char* noneEnded;
    sSentence someLineLost, someEnded;
    sSentence notKnown, notKnownEnded;
    sSentence refused;
    // All of it in after the question said the controller keeps the run's
    // settings: written, or held by the controller already.
    const char* back;
    const char* heldAlready;
    // Left on a controller the end could not write to.
    const char* leftOtherController;
};

const sKindTexts& textsFor(eStopWrites kind) {
    static const sKindTexts settings{
        keptLineLost,
        keptEnded,
        {{keptSomeLineLost, keptSomeLineLostOne}, {laterLineLost, laterLineLostOne}},
        {{keptSomeEnded, keptSomeEndedOne}, {laterEnded, laterEndedOne}},
        {{notKnownBack, notKnownBackOne}, {laterNotKnown, laterNotKnownOne}},
        {{notKnownBackEnded, notKnownBackEndedOne}, {laterNotKnownEnded, laterNotKnownEndedOne}},
        {{refusedBack, refusedBackOne}, {laterRefused, laterRefusedOne}},
        writtenBack,
        holdsSettingsBefore,
        keptOtherController};
    static const sKindTexts result{
        resultLineLost,
        resultEnded,
        {{resultSome, resultSomeOne}, {laterResultLineLost, laterResultLineLostOne}},
        {{resultSomeEnded, resultSomeEndedOne}, {laterResultEnded, laterResultEndedOne}},
        {{resultNotKnown, resultNotKnownOne}, {laterResultNotKnown, laterResultNotKnownOne}},
        {{resultNotKnownEnded, resultNotKnownEndedOne}, {laterResultNotKnownEnded, laterResultNotKnownEndedOne}},
        {{resultRefused, resultRefused}, {laterResultRefused, laterResultRefused}},
        resultWritten,
        holdsResult,
        resultOtherController};
    // Told to stop: what goes with the stop is said as settings.
    static const sKindTexts stop{stopLineLost,
                                 stopEnded,
                                 settings.someLineLost,
                                 settings.someEnded,
                                 settings.notKnown,
                                 settings.notKnownEnded,
                                 settings.refused,
                                 stopWritten,
                                 noLongerCalibrates,
                                 stopOtherController};
    switch (kind) {
    case eStopWrites::result: return result;
    case eStopWrites::controllersRun: return stop;
    case eStopWrites::settingsBefore: break;
    }
    return settings;
}

// The end's writes for one controller and kind of stop, merged.
struct sWritesOn {
    sControllerIdentity controller;
    eStopWrites kind;
    sRunEndOutcome outcome;
    bool resultNotWritten = false;
    // The runs whose stops put the settings from before back, judged by
    // what the controller holds of them: their starts, the end's asks, and
    // what they had left when the end began.
    std::vector<std::shared_ptr<const sRunStart>> starts;
    std::vector<sAskedWrite> asks;
    std::vector<const cElement*> owed;
};

// The last of the end's asks of leaf, if any.
const sAskedWrite* lastAskOf(const std::vector<sAskedWrite>& asks, const cElement* leaf) {
    const sAskedWrite* last = nullptr;
    for (const sAskedWrite& a : asks) {
        if (std::find(a.leaves.begin(), a.leaves.end(), leaf) != a.leaves.end()) last = &a;
    }
    return last;
}

bool cutByEnd(const sAskedWrite& a, const std::vector<cWriteLedger::tTicket>& cutByTheEnd) {
    return a.outcome == eAskedOutcome::pending ||
           std::find(cutByTheEnd.begin(), cutByTheEnd.end(), a.ticket) != cutByTheEnd.end();
}

// What a stop that puts the settings from before back left on its
// controller, by why each setting is still other than before.
struct sJudgedGroups {
    std::vector<std::string> lineLost, ended, notKnown, notKnownAtEnd, refused, notWritten;
    // Some of what the runs had left when the end began went back.
    bool wroteSome = false;
    bool any() const {
        return !lineLost.empty() || !ended.empty() || !notKnown.empty() || !notKnownAtEnd.empty() || !refused.empty() ||
               !notWritten.empty();
    }
};

sJudgedGroups judgedGroups(const sWritesOn& w, cWriteLedger* ledger, const std::vector<cWriteLedger::tTicket>& cut) {
    sJudgedGroups g;
    std::vector<const cElement*> changed;
    std::vector<const cElement*> unknown;
    for (const std::shared_ptr<const sRunStart>& start : w.starts) {
        const sRunLeft left = runLeftOf(*start, ledger);
        changed.insert(changed.end(), left.changed.begin(), left.changed.end());
        unknown.insert(unknown.end(), left.unknown.begin(), left.unknown.end());
    }
    const auto isLeft = [&](const cElement* leaf) {
        return std::find(changed.begin(), changed.end(), leaf) != changed.end() ||
               std::find(unknown.begin(), unknown.end(), leaf) != unknown.end();
    };
    g.wroteSome = std::any_of(w.owed.begin(), w.owed.end(), [&](const cElement* leaf) { return !isLeft(leaf); });
    for (const cElement* leaf : unknown) {
        const sAskedWrite* a = lastAskOf(w.asks, leaf);
        addOnce(a && cutByEnd(*a, cut) ? g.notKnownAtEnd : g.notKnown, settingNameOf(leaf));
    }
    for (const cElement* leaf : changed) {
        const sAskedWrite* a = lastAskOf(w.asks, leaf);
        const std::string name = settingNameOf(leaf);
        if (!a || a->outcome == eAskedOutcome::written) {
            addOnce(g.notWritten, name);
        } else if (a->outcome == eAskedOutcome::refused) {
            addOnce(g.refused, name);
        } else if (cutByEnd(*a, cut)) {
            addOnce(a->cause == eNotWrittenCause::answerLost ? g.notKnownAtEnd : g.ended, name);
        } else {
            addOnce(a->cause == eNotWrittenCause::answerLost ? g.notKnown : g.lineLost, name);
        }
    }
    return g;
}

// A stop that puts the settings from before back: the settings its
// controller holds other than before, and why.
std::string judgedText(const sWritesOn& w, bool namedKept, cWriteLedger* ledger,
                       const std::vector<cWriteLedger::tTicket>& cut) {
    const sKindTexts& t = textsFor(eStopWrites::settingsBefore);
    const sJudgedGroups g = judgedGroups(w, ledger, cut);
    cLine line(w.controller);
    if (!g.any()) {
        // The question said it keeps them; they went out since, or the
        // controller held them already.
        if (namedKept) line.addPlain(w.outcome.asked ? t.back : t.heldAlready, t.back);
        return line.text();
    }
    // None of it went out, for one reason: the question said so already.
    const bool oneReason = g.lineLost.empty() != g.ended.empty() && g.notKnown.empty() && g.notKnownAtEnd.empty() &&
                           g.refused.empty() && g.notWritten.empty();
    if (namedKept && oneReason && !g.wroteSome) return {};
    // "Some" only where some went back.
    const sSentence lineLost = g.wroteSome ? t.someLineLost
                                           : sSentence{{keptAllLineLost, keptAllLineLostOne}, t.someLineLost.later};
    const sSentence ended =
        g.wroteSome ? t.someEnded : sSentence{{keptAllEnded, keptAllEndedOne}, t.someEnded.later};
    line.add(lineLost, g.lineLost);
    line.add(ended, g.ended);
    line.add(t.notKnown, g.notKnown);
    line.add(t.notKnownEnded, g.notKnownAtEnd);
    line.add(t.refused, g.refused);
    line.add({{keptNotWritten, keptNotWritten}, {laterNotWritten, laterNotWritten}}, g.notWritten);
    return line.text();
}

// What the end wrote for one controller, by the outcome of each of its
// asks: nothing when all of it was written and nobody was told otherwise, or
// none of it and the question said so.
std::string askedText(const sWritesOn& w, bool namedKept) {
    const sKindTexts& t = textsFor(w.kind);
    const sRunEndOutcome& o = w.outcome;
    const bool notKnown = !o.notKnown.empty() || !o.notKnownAtEnd.empty();
    const bool notWritten = !o.notWritten.empty() || !o.notWrittenAtEnd.empty();
    cLine line(w.controller);
    if (!notWritten && !notKnown && o.refused.empty()) {
        // The question said it keeps them; they went out since, or the
        // controller held them already.
        if (namedKept) line.addPlain(o.asked ? t.back : t.heldAlready, t.back);
    } else if (notWritten && !o.wroteSome && !notKnown && o.refused.empty() &&
               (o.notWritten.empty() || o.notWrittenAtEnd.empty())) {
        // None of it taken, for one reason. The question said so already.
        if (!namedKept) line.addPlain(o.notWritten.empty() ? t.noneEnded : t.noneLineLost, t.noneLineLost);
    } else {
        line.add(t.someLineLost, o.notWritten);
        line.add(t.someEnded, o.notWrittenAtEnd);
        line.add(t.notKnown, o.notKnown);
        line.add(t.notKnownEnded, o.notKnownAtEnd);
        line.add(t.refused, o.refused);
    }
    return line.text();
}

// One controller's stopped runs the end could not write to, merged: none of
// their write-backs went out, or the settings of them not written; and, for
// those judged by their starts, what the controller holds other than before.
struct sLeftOn {
    sSettingsLeftAtExit first;
    bool wholly = false;
    std::vector<std::string> notWritten;
    std::vector<std::shared_ptr<const sRunStart>> starts;
    bool stopTold = false;
};

std::vector<sLeftOn> leftByController(const std::vector<sSettingsLeftAtExit>& left) {
    std::vector<sLeftOn> out;
    for (const sSettingsLeftAtExit& l : left) {
        auto at = std::find_if(out.begin(), out.end(), [&l](const sLeftOn& o) {
            return o.first.controller == l.controller && o.first.kind == l.kind;
        });
        if (at == out.end()) at = out.insert(out.end(), sLeftOn{l, false, {}, {}, false});
        if (l.notWritten.empty()) at->wholly = true;
        addAll(at->notWritten, l.notWritten);
        if (l.start) at->starts.push_back(l.start);
        at->stopTold = at->stopTold || l.stopTold;
    }
    return out;
}

// What a controller keeps of stopped calibrations, and why, in the words the
// question uses for a run cut off before it. Empty: it keeps nothing of them.
std::string leftText(const sLeftOn& l, cWriteLedger* ledger) {
    const sSettingsLeftAtExit& f = l.first;
    if (f.why == eWhy::reflashed) {
        return i18n::filled(run_interruption_text::quitReflashed,
                            {std::to_string(f.controller.serialNo), firmwareVersionName(f.controller.firmware),
                             firmwareVersionName(f.firmwareNow)});
    }
    const bool other = f.why == eWhy::otherController;
    if (f.kind == eStopWrites::controllersRun && l.stopTold && !other) return filled(stopToldResultLineLost, f.controller);
    if (f.kind == eStopWrites::settingsBefore && !l.starts.empty()) {
        // Judged: the settings it holds other than before the run.
        std::vector<const cElement*> changed;
        std::vector<const cElement*> unknown;
        for (const std::shared_ptr<const sRunStart>& start : l.starts) {
            const sRunLeft left = runLeftOf(*start, ledger);
            changed.insert(changed.end(), left.changed.begin(), left.changed.end());
            unknown.insert(unknown.end(), left.unknown.begin(), left.unknown.end());
        }
        cLine line(f.controller);
        line.add(other ? sSentence{{keptNamedOtherController, keptNamedOtherControllerOne}, {laterNotWritten, laterNotWritten}}
                       : sSentence{{keptNamedLineLost, keptNamedLineLostOne}, {laterNotWritten, laterNotWritten}},
                 settingNamesOfLeaves(changed));
        line.add({{notKnownBack, notKnownBackOne}, {laterNotKnown, laterNotKnownOne}}, settingNamesOfLeaves(unknown));
        return line.text();
    }
    if (l.wholly || l.notWritten.empty()) {
        const sKindTexts& t = textsFor(f.kind);
        return filled(other ? t.leftOtherController : t.noneLineLost, f.controller);
    }
    cLine line(f.controller);
    line.add(other ? sSentence{{keptSomeOtherController, keptSomeOtherControllerOne}, {laterLineLost, laterLineLostOne}}
                   : sSentence{{keptSomeLineLost, keptSomeLineLostOne}, {laterLineLost, laterLineLostOne}},
             l.notWritten);
    return line.text();
}

bool named(const std::vector<sControllerIdentity>& namedKept, const sControllerIdentity& c) {
    return std::find(namedKept.begin(), namedKept.end(), c) != namedKept.end();
}

void merge(sRunEndOutcome& into, const sRunEndOutcome& o) {
    addAll(into.notWritten, o.notWritten);
    addAll(into.notWrittenAtEnd, o.notWrittenAtEnd);
    addAll(into.notKnown, o.notKnown);
    addAll(into.notKnownAtEnd, o.notKnownAtEnd);
    addAll(into.refused, o.refused);
    into.wroteSome = into.wroteSome || o.wroteSome;
    into.asked = into.asked || o.asked;
}

}  // namespace

sRunEndOutcome runEndOutcomeOf(const std::vector<sAskedWrite>& asks,
                               const std::vector<cWriteLedger::tTicket>& cutByTheEnd) {
    sRunEndOutcome o;
    o.asked = !asks.empty();
    for (const sAskedWrite& a : asks) {
        const bool cut = std::find(cutByTheEnd.begin(), cutByTheEnd.end(), a.ticket) != cutByTheEnd.end();
        switch (a.outcome) {
        case eAskedOutcome::written: o.wroteSome = true; break;
        case eAskedOutcome::refused: addOnce(o.refused, a.setting); break;
        case eAskedOutcome::notWritten:
            if (a.cause == eNotWrittenCause::answerLost) {
                addOnce(cut ? o.notKnownAtEnd : o.notKnown, a.setting);
            } else {
                addOnce(cut ? o.notWrittenAtEnd : o.notWritten, a.setting);
            }
            break;
        // Still open and never taken by a phase: the program ended first.
        case eAskedOutcome::pending: addOnce(o.notWrittenAtEnd, a.setting); break;
        }
    }
    return o;
}

std::vector<std::string> runEndLines(const sRunsAtExit& runs,
                                     const std::function<std::vector<sAskedWrite>(const void* asker)>& asksOf,
                                     const std::vector<sControllerIdentity>& namedKept,
                                     const std::vector<cWriteLedger::tTicket>& cutByTheEnd, cWriteLedger* ledger) {
    std::vector<sWritesOn> writes;
    for (const sRunsAtExit::sWrites& w : runs.writes) {
        // A judged stop and one judged by its asks say other things of one
        // controller: a line each.
        const bool judged = w.start != nullptr;
        auto at = std::find_if(writes.begin(), writes.end(), [&w, judged](const sWritesOn& o) {
            return o.controller == w.controller && o.kind == w.kind && o.starts.empty() != judged;
        });
        if (at == writes.end()) at = writes.insert(writes.end(), sWritesOn{w.controller, w.kind, {}, false, {}, {}, {}});
        std::vector<sAskedWrite> asks = asksOf ? asksOf(w.asker) : std::vector<sAskedWrite>{};
        merge(at->outcome, runEndOutcomeOf(asks, cutByTheEnd));
        at->asks.insert(at->asks.end(), asks.begin(), asks.end());
        if (judged) at->starts.push_back(w.start);
        at->owed.insert(at->owed.end(), w.owed.begin(), w.owed.end());
        at->resultNotWritten = at->resultNotWritten || w.resultNotWritten;
    }
    std::vector<std::string> lines;
    for (const sWritesOn& w : writes) {
        const bool namedHere = named(namedKept, w.controller);
        std::string text = w.starts.empty() ? askedText(w, namedHere) : judgedText(w, namedHere, ledger, cutByTheEnd);
        if (w.resultNotWritten) {
            text += text.empty() ? filled(stopResultNotWritten, w.controller)
                                 : " " + filled(laterStopResultNotWritten, w.controller);
        }
        if (!text.empty()) lines.push_back(std::move(text));
    }
    for (const sLeftOn& l : leftByController(runs.left)) {
        // The question said it already: nothing of the write-back went out.
        if (named(namedKept, l.first.controller) && l.wholly && !l.stopTold) continue;
        std::string text = leftText(l, ledger);
        if (!text.empty()) lines.push_back(std::move(text));
    }
    return lines;
}
