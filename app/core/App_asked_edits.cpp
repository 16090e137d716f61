/*
 * Carries a user's edit from the change in the tree to the sentence that tells what became of it.
 * A cAskedEdit marks the edit under way on its thread; a cAskedLeaves made during it records the
 * tree before the change, and its ask() hands the leaves that differ to the edit, which enters
 * them in the write ledger. Once the ledger has settled an ask, cWriteOutcomeLines takes it and
 * keeps a line of text for it unless it was written. The global ledger may be null, and then
 * nothing is asked or taken.
 */
#include "app/core/App_asked_edits.h"

#include <algorithm>
#include <utility>

#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_command_nodes.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_setting_names.h"
#include "framework/Ds_container.h"
#include "framework/Ds_root.h"
#include "platform/base/Msw_translation.h"

cWriteLedger* gWriteLedger = nullptr;

namespace {

// One per thread, so a change made on another thread is not counted as part of this thread's edit.
thread_local cAskedEdit* outermostEdit = nullptr;

// Every leaf below node, present in the tree's firmware or not.
void allLeavesOf(cElement* node, std::vector<cElement*>& out) {
    if (const auto* container = dynamic_cast<const cContainer*>(node)) {
        for (cElement* child : container->allChildren()) allLeavesOf(child, out);
        return;
    }
    out.push_back(node);
}

std::vector<unsigned char> rawValue(const cElement* leaf) {
    std::vector<unsigned char> bytes(leaf->getValueSize());
    // A leaf of size 0 gives an empty vector and is not asked to store anything. Comparing raw
    // bytes spares the callers from knowing the leaf's type.
    if (!bytes.empty()) leaf->storeRaw(bytes.data());
    return bytes;
}

// A label's text as a name: no blanks around it and no colon after it.
std::string asName(std::string text) {
    // The colon counts as blank at the end alone: " Idle speed : " becomes "Idle speed", while a
    // colon at the front stays. A text of nothing but blanks becomes empty.
    const auto blank = [](char c) { return c == ' ' || c == ':'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    return text.substr(first);
}

// Replaces the first "%1" of the translated text. What is put in is not searched again, so a "%1"
// inside a setting's name or value stays as it is.
std::string filled(const char* source, const std::string& with) {
    std::string text = i18n::gettext(source);
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, with);
    return text;
}

}  // namespace

// ---- cAskedEdit ----

cAskedEdit::cAskedEdit(const void* owner, std::string setting, std::string value, std::function<void()> leave,
                       eAskedAs as)
    : owner_(owner),
      setting_(std::move(setting)),
      value_(std::move(value)),
      leave_(std::move(leave)),
      as_(as),
      outermost_(outermostEdit == nullptr) {
    // An edit begun inside another does not take its place: current() goes on returning the outer
    // one, so the inner changes are asked under the outer edit's owner, setting and value.
    if (outermost_) outermostEdit = this;
}

cAskedEdit::~cAskedEdit() {
    if (!outermost_) return;
    // Cleared before leave_ runs, so that an edit begun by leave_ is an outermost one itself and
    // not tied to this dying object. A nested edit's leave_ is not run.
    outermostEdit = nullptr;
    if (leave_) leave_();
}

cAskedEdit* cAskedEdit::current() { return outermostEdit; }

// Returns false in one case: the ledger refuses to add leaves to this edit's earlier ask. Having
// no ledger or no leaves counts as success, so the caller keeps the change.
bool cAskedEdit::askFor(const std::vector<cElement*>& leaves, bool answers) {
    if (!gWriteLedger || leaves.empty()) return true;
    if (as_ == eAskedAs::eachLeaf) {
        for (cElement* leaf : leaves) {
            std::vector<unsigned char> value = rawValue(leaf);
            // The same leaf with the same bytes is asked once per edit; a value not asked for yet
            // makes a new ask, even for a leaf asked before.
            const auto same = [leaf, &value](const auto& a) { return a.first == leaf && a.second == value; };
            if (std::any_of(leafAsks_.begin(), leafAsks_.end(), same)) continue;
            leafAsks_.emplace_back(leaf, std::move(value));
            gWriteLedger->ask(owner_, {leaf}, setting_.empty() ? settingNameOf(leaf) : setting_, value_, answers);
        }
        return true;
    }
    // Named by everything the edit changed so far, when the user's words do not name it.
    for (const cElement* leaf : leaves) {
        if (std::find(named_.begin(), named_.end(), leaf) == named_.end()) named_.push_back(leaf);
    }
    std::string name = setting_;
    if (name.empty()) {
        std::vector<std::string> names;
        for (const cElement* leaf : named_) {
            std::string n = settingNameOf(leaf);
            // Leaves that share a name contribute it once. The names are joined by ", ", the
            // separator at which quotedSetting later splits them.
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
        }
        for (const std::string& n : names) name += (name.empty() ? "" : ", ") + n;
    }
    // A ticket of 0 means this edit has asked nothing yet. Later parts join the first ask under
    // the name as it has grown, so the edit is settled as one.
    if (ticket_ != 0) {
        switch (gWriteLedger->addTo(ticket_, leaves, name, answers)) {
        case cWriteLedger::eAdded::added: return true;
        case cWriteLedger::eAdded::refused: return false;
        // The ledger can no longer extend that ask, so the leaves go into a fresh one below, whose
        // ticket replaces the old.
        case cWriteLedger::eAdded::gone: break;
        }
    }
    ticket_ = gWriteLedger->ask(owner_, leaves, std::move(name), value_, answers);
    return true;
}

// ---- cAskedLeaves ----

cAskedLeaves::cAskedLeaves(cRoot& tree) : edit_(gWriteLedger ? cAskedEdit::current() : nullptr) {
    // The object must be made while the edit lives and before the change. It keeps a bare pointer
    // to the edit, so the edit must outlive it.
    if (!edit_) return;
    std::vector<cElement*> leaves;
    allLeavesOf(&tree, leaves);
    before_.reserve(leaves.size());
    // Absent leaves too: between two connections the tree has no firmware,
    // and what the user changes then is still the user's.
    for (cElement* leaf : leaves) before_.push_back({leaf, rawValue(leaf), leaf->getWriteRequest()});
}

void cAskedLeaves::ask() {
    if (!edit_ || !gWriteLedger) return;
    // With a controller on the line, a leaf its firmware lacks is no setting
    // of it (a vehicle file's value for another generation); with none, the
    // tree may hold no firmware at all and every change is the user's.
    const bool answers = controllerAnswers();
    std::vector<cElement*> changed;
    for (const sLeafBefore& b : before_) {
        if (answers && !b.leaf->isPresent()) continue;
        // Setting a leaf to the value it already has leaves its bytes equal, but the request going
        // from 0 to non-zero shows that it was asked for. A leaf whose request was already set
        // counts only if its bytes differ.
        const bool asked = b.leaf->getWriteRequest() != 0 && b.writeRequest == 0;
        if (asked || rawValue(b.leaf) != b.value) changed.push_back(b.leaf);
    }
    if (!edit_->askFor(changed, answers)) {
        // The controller refused the edit while it was being made: this part
        // of it never goes out, and the tree shows what it showed before.
        for (const sLeafBefore& b : before_) {
            // Leaves outside the refused change are skipped: putting back their old bytes could
            // undo something this edit did not ask for.
            if (std::find(changed.begin(), changed.end(), b.leaf) == changed.end()) continue;
            if (!b.value.empty()) b.leaf->loadRaw(b.value.data());
            b.leaf->setWriteRequest(b.writeRequest);
        }
    }
    // With the record gone, a second call finds no changed leaves and asks nothing.
    before_.clear();
}

bool controllerAnswers() { return gDevDaemon && gDevDaemon->isControllerAnswering(); }

cWriteLedger::tIsCommand liveTreeCommandNodes() {
    // gDevice is looked up at each call and not captured, so the ledger may be made before the
    // device and follows it if it is replaced.
    return [](const cElement* leaf) { return gDevice && isCommandNode(*gDevice, leaf); };
}

cHeldValues::tKeyOfTree liveTreeControllerKey() {
    return [] {
        // Without a device the key is 0; otherwise it is made from the serial number and software
        // version the tree holds at the moment of the call.
        if (!gDevice) return cHeldValues::tControllerKey{0};
        return cHeldValues::keyOf(*gDevice->controller.serialNo.constValue(), *gDevice->controller.softwareVer.constValue());
    };
}

std::unique_ptr<cWriteLedger> makeLiveWriteLedger() {
    return std::make_unique<cWriteLedger>(liveTreeCommandNodes(), liveTreeControllerKey());
}

// A node with several labels gets them all, joined by ", ". One without a usable label is named by
// its path, so a message still points at something.
std::string settingNameOf(const cElement* node) {
    std::string name;
    for (const char* source : settingNameSources(node)) {
        if (!name.empty()) name += ", ";
        name += asName(i18n::gettext(source));
    }
    return name.empty() && node ? node->getPath() : name;
}

// Quotes each name of a joined list by itself: Idle, Boost becomes "Idle", "Boost". A setting
// without a separator gets one pair of quotes around the whole.
std::string quotedSetting(const std::string& setting) {
    std::string out = "\"";
    std::size_t from = 0;
    for (std::size_t at = setting.find(", "); at != std::string::npos; at = setting.find(", ", from)) {
        out += setting.substr(from, at - from) + "\", \"";
        from = at + 2;
    }
    return out + setting.substr(from) + "\"";
}

namespace {

// The settings named by leaves, quoted and joined by commas.
std::string quotedNames(const std::vector<const cElement*>& leaves) {
    std::vector<std::string> names;
    for (const cElement* leaf : leaves) {
        std::string name = quotedSetting(settingNameOf(leaf));
        // Compared after quoting, so leaves under one label are named once in the message.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

std::string refusedText(const sAskedWrite& ask, const std::string& subject) {
    // Tested before the number of leaves, because a controller left with a mix needs the user to
    // act, whereas the two texts below report that it kept its own values.
    if (!ask.notPutBack.empty()) {
        std::string text = filled("The controller refused %1, but it had taken part of it, which could not be put "
                                  "back: it may hold a mix, so set it again.",
                                  subject);
        return text + " " + filled("Not put back: %1.", quotedNames(ask.notPutBack));
    }
    if (ask.leaves.size() > 1) return filled("The controller refused %1 as a whole: it keeps its own values.", subject);
    return filled("The controller refused %1: it keeps its own value.", subject);
}

std::string notWrittenText(const sAskedWrite& ask, const std::string& subject) {
    switch (ask.cause) {
    case eNotWrittenCause::noController:
        return filled("%1 was not written: no controller is connected, and the controller read next replaces it "
                      "with its own value.",
                      subject);
    case eNotWrittenCause::controllerRead:
        return filled("%1 was not written: the controller was being read, and its own value replaced it.", subject);
    case eNotWrittenCause::changedAgain:
        return filled("%1 was not written: it was changed again before it could be written.", subject);
    case eNotWrittenCause::absent:
        return filled("%1 was not written: the connected controller has no such setting.", subject);
    case eNotWrittenCause::answerLost:
        if (ask.partly) {
            return filled("It is not known whether all of %1 was written: the connection was lost before the "
                          "controller answered. The controller may hold a mix, so set it again.",
                          subject);
        }
        return filled("It is not known whether %1 was written: the connection was lost before the controller "
                      "answered.",
                      subject);
    // Takes lineLost and every cause without a case above. Here the rest was not sent, while
    // answerLost means that the outcome itself is unknown.
    default:
        if (ask.partly) {
            return filled("%1 was written only in part: the connection was lost before the rest was written. The "
                          "controller may hold a mix, so set it again.",
                          subject);
        }
        return filled("%1 was not written: the connection was lost before it was written.", subject);
    }
}

std::string subjectOf(const sAskedWrite& ask) {
    std::string subject = quotedSetting(ask.setting);
    // With the setting Idle and the value 800 the subject reads "Idle" 800; without a value it is
    // the quoted setting alone.
    if (!ask.value.empty()) subject += " " + ask.value;
    return subject;
}

}  // namespace

std::string askedWriteText(const sAskedWrite& ask) {
    switch (ask.outcome) {
    case eAskedOutcome::refused: return refusedText(ask, subjectOf(ask));
    case eAskedOutcome::notWritten: return notWrittenText(ask, subjectOf(ask));
    // Pending and written asks have no sentence, so callers must expect an empty text.
    default: return {};
    }
}

std::string notTakenAtCloseText(const sAskedWrite& ask, bool cutByTheEnd) {
    const std::string subject = subjectOf(ask);
    // Still open at the end, or settled by the stop as never sent.
    const bool neverSent = ask.outcome == eAskedOutcome::pending ||
                           (cutByTheEnd && ask.outcome == eAskedOutcome::notWritten &&
                            (ask.cause == eNotWrittenCause::lineLost || ask.cause == eNotWrittenCause::none));
    if (neverSent) {
        if (ask.partly) {
            return filled("%1 was written only in part: the program ended before the rest was written. The controller "
                          "may hold a mix, so set it again.",
                          subject);
        }
        return filled("%1 was not written: the program ended before it was written.", subject);
    }
    if (cutByTheEnd && ask.outcome == eAskedOutcome::notWritten && ask.cause == eNotWrittenCause::answerLost) {
        if (ask.partly) {
            return filled("It is not known whether all of %1 was written: the program ended before the controller "
                          "answered. The controller may hold a mix, so set it again.",
                          subject);
        }
        return filled("It is not known whether %1 was written: the program ended before the controller answered.",
                      subject);
    }
    // The usual sentence for this cause speaks of the controller read next, which does not fit a
    // program that is closing.
    if (ask.outcome == eAskedOutcome::notWritten && ask.cause == eNotWrittenCause::noController) {
        return filled("%1 was not written: no controller is connected.", subject);
    }
    return askedWriteText(ask);
}

std::string offlineEditReplacedText(const sAskedWrite& ask) {
    return filled("%1 was not written: it was made while no controller was connected, and the controller read since "
                  "keeps its own value.",
                  subjectOf(ask));
}

// ---- cWriteOutcomeLines ----

namespace {

// Compares node pointers, not names, and is false when either list is empty; about() therefore
// tests for empty lists before calling it.
bool shareALeaf(const std::vector<const cElement*>& a, const std::vector<const cElement*>& b) {
    return std::any_of(a.begin(), a.end(), [&b](const cElement* l) { return std::find(b.begin(), b.end(), l) != b.end(); });
}

}  // namespace

bool cWriteOutcomeLines::sLine::about(const std::string& otherSetting, const std::vector<const cElement*>& otherLeaves) const {
    if (setting != otherSetting) return false;
    // A line of the window's own names no node: its setting alone says.
    return leaves.empty() || otherLeaves.empty() || shareALeaf(leaves, otherLeaves);
}

cWriteOutcomeLines::eTaken cWriteOutcomeLines::takeSettled(const void* owner) {
    if (!gWriteLedger) return eTaken::nothing;
    std::vector<sAskedWrite> settled = gWriteLedger->takeSettled(owner);
    if (settled.empty()) return eTaken::nothing;
    bool controllersValues = false;
    for (sAskedWrite& a : settled) {
        // A newer outcome of the same setting of the same nodes says what
        // holds now; one of another setting never takes its place.
        std::erase_if(lines_, [&a](const sLine& line) { return line.about(a.setting, a.leaves); });
        if (a.outcome != eAskedOutcome::written) {
            // One such ask is enough to make the whole result controllersValues; edits made
            // without a controller do not, as no controller's value has replaced them yet.
            if (a.cause != eNotWrittenCause::noController) controllersValues = true;
            std::string text = askedWriteText(a);
            // An ask made with no controller is kept whole beside its text, because
            // controllerRead() needs it to word the line anew.
            lines_.push_back({a.setting, a.leaves, std::move(text), a.cause == eNotWrittenCause::noController ? std::optional<sAskedWrite>(a) : std::nullopt});
        }
    }
    keepNewest();
    return controllersValues ? eTaken::controllersValues : eTaken::lines;
}

bool cWriteOutcomeLines::controllerRead() {
    bool changed = false;
    for (sLine& line : lines_) {
        if (!line.offline) continue;
        line.text = offlineEditReplacedText(*line.offline);
        // Dropping the kept ask makes the rewording happen once: the next read leaves this line
        // alone and reports a change only if another offline line is waiting.
        line.offline.reset();
        changed = true;
    }
    return changed;
}

void cWriteOutcomeLines::say(const std::string& setting, const std::string& text) {
    // Removes every line of that setting, also those that came from the ledger, so the window's
    // own word stands alone. The new line names no leaves, which is how unsay() recognises it.
    std::erase_if(lines_, [&setting](const sLine& line) { return line.setting == setting; });
    lines_.push_back({setting, {}, text, std::nullopt});
    keepNewest();
}

void cWriteOutcomeLines::unsay(const std::string& setting) {
    // Lines that name leaves come from the ledger and stay, even under the same setting.
    std::erase_if(lines_, [&setting](const sLine& line) { return line.setting == setting && line.leaves.empty(); });
}

std::string cWriteOutcomeLines::text() const {
    std::string out;
    for (const sLine& line : lines_) {
        // The break goes between lines, so there is none at the end, and no lines give an empty
        // text.
        if (!out.empty()) out += '\n';
        out += line.text;
    }
    return out;
}

// New lines are added at the back, so the front holds the oldest. With room for 3 and 5 lines
// present, the first two go.
void cWriteOutcomeLines::keepNewest() {
    while (lines_.size() > most_) lines_.erase(lines_.begin());
}
