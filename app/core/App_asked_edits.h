#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/Dd_write_ledger.h"

class cElement;
class cRoot;

// The record of the writes the user asked for: created with the live tree,
// handed to every device daemon. Null in tests that leave it out: then no
// edit is recorded.
extern cWriteLedger* gWriteLedger;

// How the writes of an asked edit are recorded.
enum class eAskedAs {
    oneEdit,    // one ask, whole or not at all, however many nodes and holds
    eachLeaf,   // an ask a leaf: a vehicle data file's values, each its own
};

// A command of the user's that changes the live tree: while it lives, every
// configuration edit this thread makes (configurationEdit, storeValue,
// storeIfChanged and the edits that record themselves with cAskedLeaves) is
// an asked write of owner, named setting with value as the user gave them.
// As one edit (the default) everything it changes, in every hold of the
// tree's lock, is one ask: the controller takes it whole or not at all.
// With no setting the ask is named by what it changed, as the windows name
// it (a calibration workspace's control that changes one node or a pair);
// as eachLeaf each changed leaf is an ask of its own, so named, and once for
// each value it is asked with. The
// outermost scope counts: a command that runs another window's handler as
// part of itself (a vehicle data file's rail change) hears of that
// handler's writes, and a handler that runs another handler (a sensor type
// presetting its thresholds) makes them part of the user's choice. When the
// outermost scope ends, leave runs: its asker takes the asks settled at
// once (made while no controller answers). Window thread.
class cAskedEdit {
public:
    cAskedEdit(const void* owner, std::string setting, std::string value, std::function<void()> leave = {},
               eAskedAs as = eAskedAs::oneEdit);
    ~cAskedEdit();
    cAskedEdit(const cAskedEdit&) = delete;
    cAskedEdit& operator=(const cAskedEdit&) = delete;

    // The outermost scope of this thread, or null.
    static cAskedEdit* current();

    const void* owner() const { return owner_; }
    const std::string& setting() const { return setting_; }
    const std::string& value() const { return value_; }

    // Asks the ledger for leaves one hold of the lock changed (tree lock).
    // False when the controller refused the edit meanwhile: the hold is to
    // be taken back, so that no part of the edit goes out alone.
    bool askFor(const std::vector<cElement*>& leaves, bool controllerAnswers);

private:
    const void* owner_;
    std::string setting_;
    std::string value_;
    std::function<void()> leave_;
    eAskedAs as_;
    bool outermost_;
    // One edit: its ask once made, and the leaves that name it.
    cWriteLedger::tTicket ticket_ = 0;
    std::vector<const cElement*> named_;
    // Each leaf: the leaves asked and the values asked, so that a leaf asked
    // again with the same value (by an inner hold and the outer one that
    // holds it) is one ask.
    std::vector<std::pair<const cElement*, std::vector<unsigned char>>> leafAsks_;
};

// One hold of the tree's lock inside an asked edit: made right after lock(),
// ask() right before the unlock asks the ledger for every leaf the hold
// changed or marked for writing. Outside an asked edit, or without a ledger,
// it does nothing and costs nothing.
class cAskedLeaves {
public:
    explicit cAskedLeaves(cRoot& tree);
    void ask();

private:
    struct sLeafBefore {
        cElement* leaf;
        std::vector<unsigned char> value;
        int writeRequest;
    };
    cAskedEdit* edit_;
    std::vector<sLeafBefore> before_;
};

// Whether the device daemon has a controller that answers: an ask made while
// none does is settled at once as not written.
bool controllerAnswers();

// The command bytes of the live tree (isCommandNode), for the program's
// ledger.
cWriteLedger::tIsCommand liveTreeCommandNodes();
// The key of the controller the live tree holds (tree lock), for the
// ledger's held values.
cHeldValues::tKeyOfTree liveTreeControllerKey();
// The program's record of asked writes, which knows the live tree's command
// bytes and controller (the program's gWriteLedger, and the tests' in its place).
std::unique_ptr<cWriteLedger> makeLiveWriteLedger();

// The name of a node as the windows label it, translated, without the
// label's colon; its path when no window names it.
std::string settingNameOf(const cElement* node);

// A setting as the texts name it, in quotes: a node several labels name
// (settingNameOf joins them with ", ") has each label in quotes of its own.
std::string quotedSetting(const std::string& setting);

// What became of an asked write, in the user's words (translated): empty
// for one that was written.
std::string askedWriteText(const sAskedWrite& ask);
// What became of an asked write, as the program's close says it: cut by the
// end (still open when the device daemon was stopped, or cut off by its
// stop), it was not written, or is not known, because the program ended;
// made while no controller answered, no controller is connected; the rest
// as askedWriteText says it.
std::string notTakenAtCloseText(const sAskedWrite& ask, bool cutByTheEnd);
// An ask made while no controller answered, once a controller has been
// read: its value gave way to the controller's.
std::string offlineEditReplacedText(const sAskedWrite& ask);

// The lines a window shows about the user's edits the controller did not
// take: one a setting of a node (two settings of one node, or one label
// over two nodes, keep a line each), the newest few, oldest first.
class cWriteOutcomeLines {
public:
    explicit cWriteOutcomeLines(std::size_t most) : most_(most) {}

    enum class eTaken {
        nothing,            // the ledger settled none of the window's asks
        lines,              // the lines changed
        controllersValues,  // and the tree holds the controller's value again
                            // for one of them: the window shows those anew
    };
    // Takes the asks of owner the ledger has settled: a written one takes the
    // line of its setting and nodes away, any other says what became of it
    // in place of such an older line. One made while no controller answered
    // stays on show until a controller is read.
    eTaken takeSettled(const void* owner);
    // A controller has been read: the lines of edits made while none
    // answered say that its values took their place. True when one changed.
    bool controllerRead();
    // A line of the window's own about a setting (input it did not take),
    // and its end (the input is good again).
    void say(const std::string& setting, const std::string& text);
    void unsay(const std::string& setting);
    // The lines, one under the other.
    std::string text() const;

private:
    struct sLine {
        std::string setting;
        std::vector<const cElement*> leaves;   // none: a line of the window's own
        std::string text;
        std::optional<sAskedWrite> offline;    // made while no controller answered
        bool about(const std::string& otherSetting, const std::vector<const cElement*>& otherLeaves) const;
    };
    void keepNewest();

    std::size_t most_;
    std::vector<sLine> lines_;
};
