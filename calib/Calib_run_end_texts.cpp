#include "calib/Calib_run_end_texts.h"

#include <algorithm>
#include <utility>

#include "app/core/App_firmware_version.h"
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

// The translated source with %1, %2 and %3 replaced by the three texts.
std::string filledMarks(const char* source, const std::string& first, const std::string& second,
                        const std::string& third) {
    std::string text = i18n::gettext(source);
    const auto put = [&text](const char* mark, const std::string& with) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, with);
    };
    put("%1", first);
    put("%2", second);
    put("%3", third);
    return text;
}

// The source for a controller (serial number, firmware) and settings.
std::string filled(const char* source, const sControllerIdentity& c, const std::vector<std::string>& names = {}) {
    return filledMarks(source, std::to_string(c.serialNo), firmwareVersionName(c.firmware), settingsListText(names));
}

// A sentence about a list of settings, and its twin about one.
struct sListText {
    const char* many;
    const char* one;
};

// The sentence about names, or its twin about one name (a setting several
// labels name counts as several).
std::string aboutNames(const sListText& text, const sControllerIdentity& c, const std::vector<std::string>& names) {
    const bool single = names.size() == 1 && names[0].find(", ") == std::string::npos;
    return filled(single ? text.one : text.many, c, names);
}

// What the close says for one kind of stop.
struct sKindTexts {
    // None of it taken: the line went, or the program ended first.
    const char* noneLineLost;
    const char* noneEnded;
    sListText someLineLost, someEnded;
    sListText notKnown, notKnownEnded;
    sListText refused;
    // All of it in after the question said the controller keeps the run's
    // settings: written, or held by the controller already.
    const char* back;
    const char* heldAlready;
    // Left on a controller the end could not write to.
    const char* leftOtherController;
};

const sKindTexts& textsFor(eStopWrites kind) {
    static const sKindTexts settings{keptLineLost,
                                     keptEnded,
                                     {keptSomeLineLost, keptSomeLineLostOne},
                                     {keptSomeEnded, keptSomeEndedOne},
                                     {notKnownBack, notKnownBackOne},
                                     {notKnownBackEnded, notKnownBackEndedOne},
                                     {refusedBack, refusedBackOne},
                                     writtenBack,
                                     holdsSettingsBefore,
                                     keptOtherController};
    static const sKindTexts result{resultLineLost,
                                   resultEnded,
                                   {resultSome, resultSomeOne},
                                   {resultSomeEnded, resultSomeEndedOne},
                                   {resultNotKnown, resultNotKnownOne},
                                   {resultNotKnownEnded, resultNotKnownEndedOne},
                                   {resultRefused, resultRefused},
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

std::string joined(const std::vector<std::string>& sentences) {
    std::string out;
    for (const std::string& s : sentences) {
        if (s.empty()) continue;
        if (!out.empty()) out += " ";
        out += s;
    }
    return out;
}

// The end's writes for one controller and kind of stop, merged.
struct sWritesOn {
    sControllerIdentity controller;
    eStopWrites kind;
    sRunEndOutcome outcome;
    bool resultNotWritten = false;
};

// What the end wrote for one controller: nothing when all of it was written
// and nobody was told otherwise, or none of it and the question said so.
std::string writesText(const sWritesOn& w, bool namedKept) {
    const sKindTexts& t = textsFor(w.kind);
    const sRunEndOutcome& o = w.outcome;
    const sControllerIdentity& c = w.controller;
    const bool notKnown = !o.notKnown.empty() || !o.notKnownAtEnd.empty();
    const bool notWritten = !o.notWritten.empty() || !o.notWrittenAtEnd.empty();
    std::vector<std::string> said;
    if (!notWritten && !notKnown && o.refused.empty()) {
        // The question said it keeps them; they went out since, or the
        // controller held them already.
        if (namedKept) said.push_back(filled(o.asked ? t.back : t.heldAlready, c));
    } else if (notWritten && !o.wroteSome && !notKnown && o.refused.empty() &&
               (o.notWritten.empty() || o.notWrittenAtEnd.empty())) {
        // None of it taken, for one reason. The question said so already.
        if (!namedKept) said.push_back(filled(o.notWritten.empty() ? t.noneEnded : t.noneLineLost, c));
    } else {
        if (!o.notWritten.empty()) said.push_back(aboutNames(t.someLineLost, c, o.notWritten));
        if (!o.notWrittenAtEnd.empty()) said.push_back(aboutNames(t.someEnded, c, o.notWrittenAtEnd));
        if (!o.notKnown.empty()) said.push_back(aboutNames(t.notKnown, c, o.notKnown));
        if (!o.notKnownAtEnd.empty()) said.push_back(aboutNames(t.notKnownEnded, c, o.notKnownAtEnd));
        if (!o.refused.empty()) said.push_back(aboutNames(t.refused, c, o.refused));
    }
    if (w.resultNotWritten) said.push_back(filled(stopResultNotWritten, c));
    return joined(said);
}

// One controller's stopped runs the end could not write to, merged: none of
// their write-backs went out, or the settings of them not written.
struct sLeftOn {
    sSettingsLeftAtExit first;
    bool wholly = false;
    std::vector<std::string> notWritten;
};

std::vector<sLeftOn> leftByController(const std::vector<sSettingsLeftAtExit>& left) {
    std::vector<sLeftOn> out;
    for (const sSettingsLeftAtExit& l : left) {
        auto at = std::find_if(out.begin(), out.end(), [&l](const sLeftOn& o) { return o.first.controller == l.controller; });
        if (at == out.end()) at = out.insert(out.end(), sLeftOn{l, false, {}});
        if (l.notWritten.empty()) at->wholly = true;
        addAll(at->notWritten, l.notWritten);
    }
    return out;
}

// What a controller keeps of stopped calibrations, and why, in the words the
// question uses for a run cut off before it.
std::string leftText(const sLeftOn& l) {
    const sSettingsLeftAtExit& f = l.first;
    if (f.why == eWhy::reflashed) {
        return filledMarks(run_interruption_text::quitReflashed, std::to_string(f.controller.serialNo),
                           firmwareVersionName(f.controller.firmware), firmwareVersionName(f.firmwareNow));
    }
    const bool other = f.why == eWhy::otherController;
    if (l.wholly || l.notWritten.empty()) {
        const sKindTexts& t = textsFor(f.kind);
        return filled(other ? t.leftOtherController : t.noneLineLost, f.controller);
    }
    return aboutNames(other ? sListText{keptSomeOtherController, keptSomeOtherControllerOne}
                            : sListText{keptSomeLineLost, keptSomeLineLostOne},
                      f.controller, l.notWritten);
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
                                     const std::vector<cWriteLedger::tTicket>& cutByTheEnd) {
    std::vector<sWritesOn> writes;
    for (const sRunsAtExit::sWrites& w : runs.writes) {
        auto at = std::find_if(writes.begin(), writes.end(), [&w](const sWritesOn& o) {
            return o.controller == w.controller && o.kind == w.kind;
        });
        if (at == writes.end()) at = writes.insert(writes.end(), sWritesOn{w.controller, w.kind, {}, false});
        if (asksOf) merge(at->outcome, runEndOutcomeOf(asksOf(w.asker), cutByTheEnd));
        at->resultNotWritten = at->resultNotWritten || w.resultNotWritten;
    }
    std::vector<std::string> lines;
    for (const sWritesOn& w : writes) {
        std::string text = writesText(w, named(namedKept, w.controller));
        if (!text.empty()) lines.push_back(std::move(text));
    }
    for (const sLeftOn& l : leftByController(runs.left)) {
        // The question said it already: nothing of the write-back went out.
        if (named(namedKept, l.first.controller) && l.wholly) continue;
        lines.push_back(leftText(l));
    }
    return lines;
}
