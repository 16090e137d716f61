/*
 * Builds the translated texts for the diagnostics window's commands and keeps the lines that say
 * how they ended. A command is remembered under its ledger ticket when asked and stays open until
 * take receives that ticket settled. The outcome is then worded and put in the list under the
 * command's subject, where it displaces the older line on that subject. An empty wording only
 * removes the older line, which is how a success clears an earlier failure. Messages of the window
 * itself pass through the same list and count towards the same limit.
 */
#include "gui/diag/core/App_diag_commands.h"

#include <algorithm>

#include "platform/base/Msw_translation.h"

namespace {

// A translated text with %1 (and %2) filled in.
std::string filled(const char* source, const std::string& first, const std::string& second = {}) {
    // The placeholders are looked up after translation, so a translation may put them anywhere in
    // its sentence. Only the first occurrence of each is replaced, and a text without the
    // placeholder stays as it is.
    std::string text = i18n::gettext(source);
    if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, first);
    if (const std::size_t at = text.find("%2"); at != std::string::npos) text.replace(at, 2, second);
    return text;
}

std::string injectorOf(const sDiagCommand& c) { return std::to_string(c.injector); }

// The switch has no default, so a compiler can warn when a new enumerator lacks its text. The
// empty string after it is reached only by a value that is no enumerator. The other wording
// functions here are built alike.
std::string refusedText(const sDiagCommand& c) {
    switch (c.command) {
    case eDiagCommand::gasInjectorOn:
        return filled("The controller refused to switch gas injector %1 on.", injectorOf(c));
    case eDiagCommand::gasInjectorOff:
        return filled("The controller refused to switch gas injector %1 off.", injectorOf(c));
    case eDiagCommand::injectorTest:
        return filled("The controller refused the test of gas injector %1.", injectorOf(c));
    case eDiagCommand::endInjectorTest:
    case eDiagCommand::endTestEngineRuns:
        return filled("The controller refused to end the test of gas injector %1: it keeps testing that injector.",
                      injectorOf(c));
    case eDiagCommand::keepTestAlive:
        return filled("The controller refused to go on with the test of gas injector %1.", injectorOf(c));
    case eDiagCommand::deleteErrors:
        return i18n::gettext("The controller refused to delete its errors: they are kept.");
    case eDiagCommand::reset:
        return i18n::gettext("The controller refused the reset: it was not restarted.");
    case eDiagCommand::terminalMode:
        return i18n::gettext("The controller refused to enter its terminal mode.");
    case eDiagCommand::fuelSwitch:
        return i18n::gettext("The controller refused to switch the fuel (Gas / Petrol): it stays on its fuel.");
    case eDiagCommand::corrections:
        return i18n::gettext("The controller refused the injection time corrections: it keeps its own.");
    }
    return {};
}

// What was not done, as the first half of a sentence whose second half says why.
std::string notDoneText(const sDiagCommand& c) {
    // These texts end without a full stop because diagOutcomeText sets a colon and the cause
    // behind them.
    switch (c.command) {
    case eDiagCommand::gasInjectorOn:
        return filled("Gas injector %1 was not switched on", injectorOf(c));
    case eDiagCommand::gasInjectorOff:
        return filled("Gas injector %1 was not switched off", injectorOf(c));
    case eDiagCommand::injectorTest:
        return filled("The test of gas injector %1 did not start", injectorOf(c));
    case eDiagCommand::endInjectorTest:
    case eDiagCommand::endTestEngineRuns:
        return filled("The test of gas injector %1 was not ended", injectorOf(c));
    case eDiagCommand::keepTestAlive:
        return filled("The test of gas injector %1 was not kept going", injectorOf(c));
    case eDiagCommand::deleteErrors:
        return i18n::gettext("The errors were not deleted");
    case eDiagCommand::reset:
        return i18n::gettext("The controller was not reset");
    case eDiagCommand::terminalMode:
        return i18n::gettext("The terminal mode was not entered");
    case eDiagCommand::fuelSwitch:
        return i18n::gettext("The fuel was not switched");
    case eDiagCommand::corrections:
        return i18n::gettext("The injection time corrections were not written");
    }
    return {};
}

// What may have been done, as the clause of "It is not known whether ...".
std::string unknownText(const sDiagCommand& c) {
    switch (c.command) {
    case eDiagCommand::gasInjectorOn:
        return filled("the controller switched gas injector %1 on", injectorOf(c));
    case eDiagCommand::gasInjectorOff:
        return filled("the controller switched gas injector %1 off", injectorOf(c));
    case eDiagCommand::injectorTest:
        return filled("the controller started the test of gas injector %1", injectorOf(c));
    case eDiagCommand::endInjectorTest:
    case eDiagCommand::endTestEngineRuns:
        return filled("the controller ended the test of gas injector %1", injectorOf(c));
    case eDiagCommand::keepTestAlive:
        return filled("the controller went on with the test of gas injector %1", injectorOf(c));
    case eDiagCommand::deleteErrors:
        return i18n::gettext("the controller deleted its errors");
    case eDiagCommand::reset:
        return i18n::gettext("the controller took the reset");
    case eDiagCommand::terminalMode:
        return i18n::gettext("the controller entered its terminal mode");
    case eDiagCommand::fuelSwitch:
        return i18n::gettext("the controller switched the fuel (Gas / Petrol)");
    case eDiagCommand::corrections:
        return i18n::gettext("the controller took the injection time corrections");
    }
    return {};
}

}  // namespace

// Both ways of ending a test share one name; only diagOutcomeText tells them apart, when the end
// was written.
std::string diagCommandName(const sDiagCommand& c) {
    switch (c.command) {
    case eDiagCommand::gasInjectorOn:
        return filled("Gas injector %1 on", injectorOf(c));
    case eDiagCommand::gasInjectorOff:
        return filled("Gas injector %1 off", injectorOf(c));
    case eDiagCommand::injectorTest:
        return filled("Test of gas injector %1", injectorOf(c));
    case eDiagCommand::endInjectorTest:
    case eDiagCommand::endTestEngineRuns:
        return filled("End of the test of gas injector %1", injectorOf(c));
    case eDiagCommand::keepTestAlive:
        return filled("Test of gas injector %1", injectorOf(c));
    case eDiagCommand::deleteErrors:
        return i18n::gettext("Delete errors");
    case eDiagCommand::reset:
        return i18n::gettext("Reset");
    case eDiagCommand::terminalMode:
        return i18n::gettext("Terminal mode");
    case eDiagCommand::fuelSwitch:
        return i18n::gettext("Gas / Petrol");
    case eDiagCommand::corrections:
        return i18n::gettext("Injection time corrections");
    }
    return {};
}

// The order of the checks matters: a refusal is worded without looking at the cause, then the one
// success that has a text is picked out. After that only notWritten still yields words, so a
// pending or ordinarily written command returns an empty string.
std::string diagOutcomeText(const sDiagCommand& c, eAskedOutcome outcome, eNotWrittenCause cause) {
    if (outcome == eAskedOutcome::refused) return refusedText(c);
    // Ended by the window, not the user: said when it is done too.
    if (outcome == eAskedOutcome::written && c.command == eDiagCommand::endTestEngineRuns) {
        return filled("The test of gas injector %1 was ended: the engine runs.", injectorOf(c));
    }
    if (outcome != eAskedOutcome::notWritten) return {};
    // With the answer lost, the controller may or may not have acted, so this case must leave
    // before notDoneText, whose wording states that nothing was done.
    if (cause == eNotWrittenCause::answerLost) {
        return filled("It is not known whether %1: the connection was lost before it answered.", unknownText(c));
    }
    const std::string what = notDoneText(c);
    // The remaining causes differ only in the second half of the sentence; a cause without a case
    // of its own gets the general wording.
    switch (cause) {
    case eNotWrittenCause::lineLost:
        return filled("%1: the connection was lost before the controller got the command.", what);
    case eNotWrittenCause::absent:
        return filled("%1: the controller has no such setting.", what);
    case eNotWrittenCause::noController:
        return filled("%1: no controller is connected.", what);
    default:
        return filled("%1: the command did not reach the controller.", what);
    }
}

// ---- cDiagCommandOutcomes ----

void cDiagCommandOutcomes::asked(cWriteLedger::tTicket ticket, const sDiagCommand& command, const void* node) {
    if (ticket != 0) open_[ticket] = {command, node};
}

// The node serves only as an identity: its address is compared and never followed. An entry counts
// until take erases it, whether by its ticket or by the final clearing.
bool cDiagCommandOutcomes::waitsFor(const void* node) const {
    return std::any_of(open_.begin(), open_.end(), [node](const auto& e) { return e.second.node == node; });
}

// The key pairs a command number with an injector, so lines for different injectors stand side by
// side. Switching injector 3 on or off gives {1, 3} for both, starting or ending its test gives
// {2, 3}, and a reset gives {5, 0}. A failed switch-on is therefore displaced by the result of a
// later switch-off of the same injector.
std::pair<int, int> cDiagCommandOutcomes::subjectOf(const sDiagCommand& c) {
    switch (c.command) {
    case eDiagCommand::gasInjectorOn:
    case eDiagCommand::gasInjectorOff:
        return {static_cast<int>(eDiagCommand::gasInjectorOff), c.injector};
    case eDiagCommand::injectorTest:
    case eDiagCommand::endInjectorTest:
    case eDiagCommand::keepTestAlive:
    case eDiagCommand::endTestEngineRuns:
        return {static_cast<int>(eDiagCommand::injectorTest), c.injector};
    default:
        return {static_cast<int>(c.command), 0};
    }
}

// Works through the settled asks in the order given, so when two of them share a subject the later
// one decides the line. The returned list holds only commands that were still open here, each with
// its outcome and cause.
std::vector<sDiagSettled> cDiagCommandOutcomes::take(const std::vector<sAskedWrite>& settled, bool unsettledLeft) {
    std::vector<sDiagSettled> out;
    for (const sAskedWrite& a : settled) {
        const auto found = open_.find(a.ticket);
        // A ticket that was never recorded, or was already forgotten, changes no line and is not
        // reported to the window.
        if (found == open_.end()) continue;
        // The command is copied because erasing the entry destroys the object that found points
        // to, while the command is still needed below.
        const sDiagCommand command = found->second.command;
        open_.erase(found);
        out.push_back({command, a.outcome, a.cause});
        // A written command normally has an empty text, so this call then just removes the
        // subject's older line.
        replaceLine(subjectOf(command), diagOutcomeText(command, a.outcome, a.cause));
    }
    // Trimming waits until the whole batch is in, so a line that a later success in the batch
    // removes does not push out another one first.
    keepTheNewest();
    // Entries left over when nothing is unsettled belong to asks that will not come back as
    // settled. Kept, they would make waitsFor hold their node as busy for good.
    if (!unsettledLeft) open_.clear();
    return out;
}

// Works without a ticket and leaves the open asks alone. An empty text takes the subject's line
// away.
void cDiagCommandOutcomes::say(const sDiagCommand& command, const std::string& text) {
    replaceLine(subjectOf(command), text);
    keepTheNewest();
}

namespace {

// The subject of the window's line about its own state: no command has it.
constexpr std::pair<int, int> stateSubject{-1, 0};

}  // namespace

// The state line has no privilege in the list: as it ages, newer lines can push it out like any
// other.
void cDiagCommandOutcomes::sayAboutState(const std::string& text) {
    replaceLine(stateSubject, text);
    keepTheNewest();
}

// Returns false also when the line was set but has since been pushed out by the limit.
bool cDiagCommandOutcomes::unsayAboutState() { return replaceLine(stateSubject, {}); }

// The old line is erased before the new one is appended, so a subject has at most one line and an
// update moves it to the end. With lines A and B, renewing A leaves B, A. That keeps the list
// ordered by age, on which keepTheNewest relies when it drops from the front.
bool cDiagCommandOutcomes::replaceLine(std::pair<int, int> subject, const std::string& text) {
    const bool had = std::erase_if(lines_, [&subject](const auto& line) { return line.first == subject; }) > 0;
    if (!text.empty()) lines_.emplace_back(subject, text);
    return had;
}

void cDiagCommandOutcomes::keepTheNewest() {
    while (lines_.size() > most_) lines_.erase(lines_.begin());
}

std::string cDiagCommandOutcomes::text() const {
    std::string out;
    for (const auto& line : lines_) {
        // The line feed goes before each line but the first, so the text has no trailing break and
        // is empty when there are no lines.
        if (!out.empty()) out += '\n';
        out += line.second;
    }
    return out;
}
