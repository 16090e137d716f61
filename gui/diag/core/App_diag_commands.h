#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/Dd_write_ledger.h"

// The writes the diagnostics window makes for the user, and what it says of
// each once the device daemon has settled it. The window asks for each through
// the write ledger under its own owner; the ledger gives back tickets and
// settled asks, which this class turns into the window's commands and lines.

enum class eDiagCommand {
    gasInjectorOn,    // a rail section's gas back on while the engine runs
    gasInjectorOff,   // and off
    injectorTest,     // a rail section's test while the engine stands
    endInjectorTest,
    deleteErrors,
    reset,
    terminalMode,
    fuelSwitch,
    corrections,      // the injection time corrections of the positions
    keepTestAlive,    // the window's repeat of a running test's code
    endTestEngineRuns,   // the window ends a test because the engine runs
};

struct sDiagCommand {
    eDiagCommand command = eDiagCommand::reset;
    int injector = 0;   // 1 to 8 for the rail section commands, else 0
    bool operator==(const sDiagCommand&) const = default;
};

// The command as the user would name it (translated), for the ledger's record.
std::string diagCommandName(const sDiagCommand& command);

// What became of the command, in the user's words (translated): empty when
// the controller took it, but for the end of a test on a running engine.
std::string diagOutcomeText(const sDiagCommand& command, eAskedOutcome outcome, eNotWrittenCause cause);

// A settled command, for the window to act on (the controller's values back
// on the buttons, the error list read again or shown as it was).
struct sDiagSettled {
    sDiagCommand command;
    eAskedOutcome outcome = eAskedOutcome::pending;
    eNotWrittenCause cause = eNotWrittenCause::none;
};

class cDiagCommandOutcomes {
public:
    explicit cDiagCommandOutcomes(std::size_t mostLines) : most_(mostLines) {}

    // The ledger's ticket of an ask made for command, writing node. A ticket
    // of 0 (nothing asked) is left out.
    void asked(cWriteLedger::tTicket ticket, const sDiagCommand& command, const void* node);
    // Whether an ask of node waits to be settled: the window's own ticks
    // leave that node alone meanwhile, since their ask would take the node
    // over and the user would never hear of the command.
    bool waitsFor(const void* node) const;

    // The window's settled asks as the ledger gave them, oldest first. A
    // command the controller took takes the line about the same subject away
    // (a rail section's gas, its test, each command); any other outcome says
    // what became of it in place of an older line. With none left unsettled,
    // asks the ledger dropped for newer ones are forgotten too:
    // unsettledLeft is the ledger's answer asked before it gave settled, so
    // that no ask settles between the two unseen.
    std::vector<sDiagSettled> take(const std::vector<sAskedWrite>& settled, bool unsettledLeft);

    // A line of the window's own about command (a refusal of its own
    // ticks' write), in place of an older line of the same subject.
    void say(const sDiagCommand& command, const std::string& text);
    // The one line about a state of the window's (a press it did not send
    // while the engine's state is not known), until that state ends.
    void sayAboutState(const std::string& text);
    // True when there was such a line.
    bool unsayAboutState();

    // The lines, oldest first, one under the other.
    std::string text() const;

private:
    struct sOpen {
        sDiagCommand command;
        const void* node;
    };
    // Which line a command's outcome takes: the start and end of a test, and
    // a section's gas on and off, share one.
    static std::pair<int, int> subjectOf(const sDiagCommand& command);
    // The subject's line becomes text (none when empty), the newest. True
    // when the subject had one.
    bool replaceLine(std::pair<int, int> subject, const std::string& text);
    // The oldest lines beyond the most kept go.
    void keepTheNewest();

    std::size_t most_;
    std::map<cWriteLedger::tTicket, sOpen> open_;
    std::vector<std::pair<std::pair<int, int>, std::string>> lines_;   // subject, text
};
