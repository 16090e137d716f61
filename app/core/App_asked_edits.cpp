#include "app/core/App_asked_edits.h"

#include <utility>

#include "device/Dd_dev_daemon.h"
#include "device/Dev_setting_names.h"
#include "framework/Ds_container.h"
#include "framework/Ds_root.h"
#include "platform/base/Msw_translation.h"

cWriteLedger* gWriteLedger = nullptr;

namespace {

thread_local const cAskedEdit* outermostEdit = nullptr;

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
    if (!bytes.empty()) leaf->storeRaw(bytes.data());
    return bytes;
}

// A label's text as a name: no blanks around it and no colon after it.
std::string asName(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == ':'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    return text.substr(first);
}

std::string filled(const char* source, const std::string& with) {
    std::string text = i18n::gettext(source);
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, with);
    return text;
}

}  // namespace

// ---- cAskedEdit ----

cAskedEdit::cAskedEdit(const void* owner, std::string setting, std::string value, std::function<void()> leave)
    : owner_(owner),
      setting_(std::move(setting)),
      value_(std::move(value)),
      leave_(std::move(leave)),
      outermost_(outermostEdit == nullptr) {
    if (outermost_) outermostEdit = this;
}

cAskedEdit::~cAskedEdit() {
    if (!outermost_) return;
    outermostEdit = nullptr;
    if (leave_) leave_();
}

const cAskedEdit* cAskedEdit::current() { return outermostEdit; }

// ---- cAskedLeaves ----

cAskedLeaves::cAskedLeaves(cRoot& tree) : edit_(gWriteLedger ? cAskedEdit::current() : nullptr) {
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
        const bool asked = b.leaf->getWriteRequest() != 0 && b.writeRequest == 0;
        if (asked || rawValue(b.leaf) != b.value) changed.push_back(b.leaf);
    }
    before_.clear();
    if (changed.empty()) return;
    if (!edit_->setting().empty()) {
        gWriteLedger->ask(edit_->owner(), changed, edit_->setting(), edit_->value(), answers);
        return;
    }
    for (cElement* leaf : changed) gWriteLedger->ask(edit_->owner(), {leaf}, settingNameOf(leaf), edit_->value(), answers);
}

bool controllerAnswers() { return gDevDaemon && gDevDaemon->isControllerAnswering(); }

std::string settingNameOf(const cElement* node) {
    std::string name;
    for (const char* source : settingNameSources(node)) {
        if (!name.empty()) name += ", ";
        name += asName(i18n::gettext(source));
    }
    return name.empty() && node ? node->getPath() : name;
}

std::string askedWriteText(const sAskedWrite& ask) {
    std::string subject = "\"" + ask.setting + "\"";
    if (!ask.value.empty()) subject += " " + ask.value;
    switch (ask.outcome) {
    case eAskedOutcome::refused:
        return filled("The controller refused %1: it keeps its own value.", subject);
    case eAskedOutcome::notWritten:
        switch (ask.cause) {
        case eNotWrittenCause::noController:
            return filled("%1 was not written: no controller is connected. The program keeps it until a controller "
                          "is read.",
                          subject);
        case eNotWrittenCause::controllerRead:
            return filled("%1 was not written: the controller was being read, and its own value replaced it.",
                          subject);
        case eNotWrittenCause::changedAgain:
            return filled("%1 was not written: it was changed again before it could be written.", subject);
        case eNotWrittenCause::absent:
            return filled("%1 was not written: the connected controller has no such setting.", subject);
        default:
            return filled("%1 was not written: the connection was lost before it was written.", subject);
        }
    default:
        return {};
    }
}

// ---- cWriteOutcomeLines ----

cWriteOutcomeLines::eTaken cWriteOutcomeLines::takeSettled(const void* owner) {
    if (!gWriteLedger) return eTaken::nothing;
    const std::vector<sAskedWrite> settled = gWriteLedger->takeSettled(owner);
    if (settled.empty()) return eTaken::nothing;
    bool controllersValues = false;
    for (const sAskedWrite& a : settled) {
        std::erase_if(lines_, [&a](const auto& line) { return line.first == a.setting; });
        if (a.outcome == eAskedOutcome::written) continue;
        lines_.emplace_back(a.setting, askedWriteText(a));
        if (a.cause != eNotWrittenCause::noController) controllersValues = true;
    }
    keepNewest();
    return controllersValues ? eTaken::controllersValues : eTaken::lines;
}

void cWriteOutcomeLines::say(const std::string& setting, const std::string& text) {
    std::erase_if(lines_, [&setting](const auto& line) { return line.first == setting; });
    lines_.emplace_back(setting, text);
    keepNewest();
}

std::string cWriteOutcomeLines::text() const {
    std::string out;
    for (const auto& line : lines_) {
        if (!out.empty()) out += '\n';
        out += line.second;
    }
    return out;
}

void cWriteOutcomeLines::keepNewest() {
    while (lines_.size() > most_) lines_.erase(lines_.begin());
}
