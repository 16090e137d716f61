#include "calib/Calib_run_end_texts.h"

#include <algorithm>
#include <utility>

#include "app/core/App_firmware_version.h"
#include "platform/base/Msw_translation.h"

namespace {

using eWhy = sSettingsLeftAtExit::eWhy;

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void addAll(std::vector<std::string>& names, const std::vector<std::string>& more) {
    for (const std::string& n : more) addOnce(names, n);
}

// The translated source with %1..%3 filled in.
std::string filled(const char* source, const sControllerIdentity& c, const std::vector<std::string>& names = {}) {
    std::string text = i18n::gettext(source);
    const auto put = [&text](const char* mark, const std::string& with) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, with);
    };
    put("%1", std::to_string(c.serialNo));
    put("%2", firmwareVersionName(c.firmware));
    put("%3", settingsListText(names));
    return text;
}

// The sentence about names, or its twin about one name (a setting several
// labels name counts as several).
std::string aboutNames(const char* many, const char* one, const sControllerIdentity& c,
                       const std::vector<std::string>& names) {
    const bool single = names.size() == 1 && names[0].find(", ") == std::string::npos;
    return filled(single ? one : many, c, names);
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
    using namespace run_end_text;
    const sRunEndOutcome& o = w.outcome;
    const bool result = w.kind == eStopWrites::result;
    const bool stop = w.kind == eStopWrites::controllersRun;
    std::vector<std::string> said;
    const bool allWritten = o.notWritten.empty() && o.notKnown.empty() && o.refused.empty();
    const bool noneTaken = !o.notWritten.empty() && !o.wroteSome && o.notKnown.empty() && o.refused.empty();
    if (allWritten) {
        // The question said it keeps them; they went out since, or the
        // controller held them already.
        if (namedKept && o.asked) {
            said.push_back(filled(result ? resultWritten : stop ? stopWritten : writtenBack, w.controller));
        } else if (namedKept) {
            said.push_back(filled(result ? holdsResult : stop ? noLongerCalibrates : holdsSettingsBefore, w.controller));
        }
    } else if (noneTaken) {
        // The question said so already.
        if (!namedKept) said.push_back(filled(result ? resultLineLost : stop ? stopLineLost : keptLineLost, w.controller));
    } else {
        if (!o.notWritten.empty()) {
            said.push_back(result ? aboutNames(resultSome, resultSomeOne, w.controller, o.notWritten)
                                  : aboutNames(keptSomeLineLost, keptSomeLineLostOne, w.controller, o.notWritten));
        }
        if (!o.notKnown.empty()) {
            said.push_back(result ? aboutNames(resultNotKnown, resultNotKnownOne, w.controller, o.notKnown)
                                  : aboutNames(notKnownBack, notKnownBackOne, w.controller, o.notKnown));
        }
        if (!o.refused.empty()) {
            said.push_back(result ? filled(resultRefused, w.controller, o.refused)
                                  : aboutNames(refusedBack, refusedBackOne, w.controller, o.refused));
        }
    }
    if (w.resultNotWritten) said.push_back(filled(stopResultNotWritten, w.controller));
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
    using namespace run_end_text;
    const sSettingsLeftAtExit& f = l.first;
    if (f.why == eWhy::reflashed) {
        std::string text = i18n::gettext(run_interruption_text::quitReflashed);
        const auto put = [&text](const char* mark, const std::string& with) {
            const std::size_t at = text.find(mark);
            if (at != std::string::npos) text.replace(at, 2, with);
        };
        put("%1", std::to_string(f.controller.serialNo));
        put("%2", firmwareVersionName(f.controller.firmware));
        put("%3", firmwareVersionName(f.firmwareNow));
        return text;
    }
    const bool other = f.why == eWhy::otherController;
    if (l.wholly || l.notWritten.empty()) {
        switch (f.kind) {
        case eStopWrites::result: return filled(other ? resultOtherController : resultLineLost, f.controller);
        case eStopWrites::controllersRun: return filled(other ? stopOtherController : stopLineLost, f.controller);
        case eStopWrites::settingsBefore: break;
        }
        return filled(other ? keptOtherController : keptLineLost, f.controller);
    }
    return other ? aboutNames(keptSomeOtherController, keptSomeOtherControllerOne, f.controller, l.notWritten)
                 : aboutNames(keptSomeLineLost, keptSomeLineLostOne, f.controller, l.notWritten);
}

bool named(const std::vector<sControllerIdentity>& namedKept, const sControllerIdentity& c) {
    return std::find(namedKept.begin(), namedKept.end(), c) != namedKept.end();
}

}  // namespace

sRunEndOutcome runEndOutcomeOf(const std::vector<sAskedWrite>& asks) {
    sRunEndOutcome o;
    o.asked = !asks.empty();
    for (const sAskedWrite& a : asks) {
        switch (a.outcome) {
        case eAskedOutcome::written: o.wroteSome = true; break;
        case eAskedOutcome::refused: addOnce(o.refused, a.setting); break;
        case eAskedOutcome::notWritten:
            addOnce(a.cause == eNotWrittenCause::answerLost ? o.notKnown : o.notWritten, a.setting);
            break;
        // Still open and never taken by a phase: it never went out.
        case eAskedOutcome::pending: addOnce(o.notWritten, a.setting); break;
        }
    }
    return o;
}

std::vector<std::string> runEndLines(const sRunsAtExit& runs,
                                     const std::function<std::vector<sAskedWrite>(const void* asker)>& asksOf,
                                     const std::vector<sControllerIdentity>& namedKept) {
    std::vector<sWritesOn> writes;
    for (const sRunsAtExit::sWrites& w : runs.writes) {
        auto at = std::find_if(writes.begin(), writes.end(), [&w](const sWritesOn& o) {
            return o.controller == w.controller && o.kind == w.kind;
        });
        if (at == writes.end()) at = writes.insert(writes.end(), sWritesOn{w.controller, w.kind, {}, false});
        const sRunEndOutcome o = asksOf ? runEndOutcomeOf(asksOf(w.asker)) : sRunEndOutcome{};
        addAll(at->outcome.notWritten, o.notWritten);
        addAll(at->outcome.notKnown, o.notKnown);
        addAll(at->outcome.refused, o.refused);
        at->outcome.wroteSome = at->outcome.wroteSome || o.wroteSome;
        at->outcome.asked = at->outcome.asked || o.asked;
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
