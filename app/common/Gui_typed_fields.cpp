#include "app/common/Gui_typed_fields.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "app/common/Gui_shown_values.h"
#include "app/core/App_globals.h"
#include "platform/Msw_translate.h"

namespace {

std::vector<cTypedFields*>& everyWindowsFields() {
    static std::vector<cTypedFields*> all;
    return all;
}

std::optional<sControllerIdentity> controllerNow() {
    return gDevice ? controllerIdentityOf(*gDevice) : std::nullopt;
}

// Typed for a controller other than the one the tree holds now. While none
// is read the commit goes ahead: an edit made then is said not written, and
// the controller read next replaces it.
bool typedForAnother(const std::optional<sControllerIdentity>& typedFor) {
    const std::optional<sControllerIdentity> now = controllerNow();
    return now && typedFor != now;
}

}  // namespace

cTypedFields::cTypedFields(QWidget* window, tDropped dropped, tName name)
    : QObject(window), window_(window), dropped_(std::move(dropped)), name_(std::move(name)) {
    // The window's own window exists once it is shown.
    window_->installEventFilter(this);
    followWindowFocus();
    everyWindowsFields().push_back(this);
}

cTypedFields::~cTypedFields() { std::erase(everyWindowsFields(), this); }

void cTypedFields::watch(QLineEdit* edit, tLeave leave) {
    sField field;
    field.leave = std::move(leave);
    fields_.insert(edit, std::move(field));
    edit->installEventFilter(this);
    QObject::connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        sField& field = fields_[edit];
        if (field.typed) return;
        field.typed = true;
        field.typedFor = controllerNow();
    });
    QObject::connect(edit, &QObject::destroyed, this, [this, edit] { fields_.remove(edit); });
}

bool cTypedFields::typed(const QLineEdit* edit) const {
    const auto it = fields_.constFind(const_cast<QLineEdit*>(edit));
    return it != fields_.constEnd() && it->typed;
}

void cTypedFields::show(QLineEdit* edit, const QString& text) const {
    if (!typed(edit)) showText(edit, text);
}

void cTypedFields::commit(QLineEdit* edit) { leave(edit); }

void cTypedFields::committed(const QLineEdit* edit) {
    const auto it = fields_.find(const_cast<QLineEdit*>(edit));
    if (it == fields_.end()) return;
    it->clearMark();
}

void cTypedFields::commitAll() {
    // A leave may change the marks of the others (one edit of a table commits all).
    for (QLineEdit* edit : fields_.keys()) {
        const auto it = fields_.constFind(edit);
        if (it != fields_.constEnd() && (it->typed || it->leavePending)) leave(edit);
    }
}

void cTypedFields::controllerRead() {
    for (QLineEdit* edit : fields_.keys()) {
        const auto it = fields_.constFind(edit);
        if (it != fields_.constEnd() && it->typed && typedForAnother(it->typedFor)) drop(edit);
    }
}

void cTypedFields::commitInEveryWindow() {
    const std::vector<cTypedFields*> all = everyWindowsFields();
    for (cTypedFields* fields : all) {
        if (std::find(everyWindowsFields().begin(), everyWindowsFields().end(), fields) != everyWindowsFields().end()) {
            fields->commitAll();
        }
    }
}

void cTypedFields::forgetInEveryWindow() {
    for (cTypedFields* fields : everyWindowsFields()) {
        for (sField& field : fields->fields_) field.clearMark();
    }
}

void cTypedFields::forgetInEveryWindow(const std::vector<sTypedText>& texts) {
    for (cTypedFields* fields : everyWindowsFields()) {
        for (const sTypedText& t : texts) {
            const auto it = fields->fields_.find(t.edit.data());
            if (t.edit && it != fields->fields_.end()) it->clearMark();
        }
    }
}

void cTypedFields::keepDropsForClose(bool keep) {
    for (cTypedFields* fields : everyWindowsFields()) {
        fields->keepDrops_ = keep;
        if (!keep) fields->keptDrops_.clear();
    }
}

std::vector<cTypedFields::sDroppedText> cTypedFields::takeDropsForClose() {
    std::vector<sDroppedText> out;
    for (cTypedFields* fields : everyWindowsFields()) {
        out.insert(out.end(), fields->keptDrops_.begin(), fields->keptDrops_.end());
        fields->keptDrops_.clear();
    }
    return out;
}

cTypedFields::cLeaveHold::cLeaveHold() {
    for (cTypedFields* fields : everyWindowsFields()) {
        for (auto it = fields->fields_.begin(); it != fields->fields_.end(); ++it) {
            if (!it->leavePending) continue;
            it->leavePending = false;
            held_.emplace_back(fields, it.key());
        }
    }
}

cTypedFields::cLeaveHold::~cLeaveHold() {
    // A field committed or dropped meanwhile has nothing left to leave; the
    // queued leave looks at the field again when it runs.
    for (const auto& [fields, edit] : held_) {
        if (fields && edit) fields->queueLeave(edit);
    }
}

std::vector<cTypedFields::sTypedText> cTypedFields::typedInEveryWindow() {
    std::vector<sTypedText> out;
    for (const cTypedFields* fields : everyWindowsFields()) {
        std::vector<sTypedText> window;
        for (auto it = fields->fields_.constBegin(); it != fields->fields_.constEnd(); ++it) {
            if (!it->typed) continue;
            const QString setting = fields->name_ ? fields->name_(it.key()) : QString();
            if (setting.isEmpty()) continue;
            window.push_back({setting, it.key()->text(), typedForAnother(it->typedFor), it.key()});
        }
        // The same order at every look, whatever the hash's.
        std::sort(window.begin(), window.end(),
                  [](const sTypedText& a, const sTypedText& b) { return a.setting < b.setting; });
        out.insert(out.end(), window.begin(), window.end());
    }
    return out;
}

bool cTypedFields::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show) followWindowFocus();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: another window coming to the
        // front, a popup among them, keeps the field as it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) queueLeave(edit);
    }
    return false;
}

void cTypedFields::followWindowFocus() {
    QWindow* handle = window_->windowHandle();
    if (!handle || handle == followed_) return;
    if (followed_) QObject::disconnect(followed_, nullptr, this, nullptr);
    followed_ = handle;
    focus_ = window_->focusWidget();
    // Qt tells of every move of the window's focus widget here, the window
    // active or not; a window that becomes active or inactive keeps it.
    QObject::connect(handle, &QWindow::focusObjectChanged, this, [this](QObject* now) { focusMoved(now); });
}

void cTypedFields::focusMoved(QObject* now) {
    QObject* const before = focus_;
    focus_ = now;
    if (before == now) return;
    if (auto* edit = qobject_cast<QLineEdit*>(before)) queueLeave(edit);
}

void cTypedFields::queueLeave(QLineEdit* edit) {
    const auto it = fields_.find(edit);
    if (it == fields_.end() || it->leavePending) return;
    it->leavePending = true;
    QMetaObject::invokeMethod(
        this,
        [this, left = QPointer<QLineEdit>(edit)] {
            const auto pending = fields_.constFind(left.data());
            if (left && pending != fields_.constEnd() && pending->leavePending) leave(left);
        },
        Qt::QueuedConnection);
}

void cTypedFields::leave(QLineEdit* edit) {
    const auto it = fields_.find(edit);
    if (it == fields_.end()) return;
    it->leavePending = false;
    const bool wasTyped = it->typed;
    // A controller read before the window heard of it: the text is no
    // value of that controller's.
    if (wasTyped && typedForAnother(it->typedFor)) {
        drop(edit);
        return;
    }
    it->typed = false;
    it->typedFor.reset();
    const tLeave run = it->leave;   // the commit may change the fields
    run(wasTyped);
}

void cTypedFields::drop(QLineEdit* edit) {
    const auto it = fields_.find(edit);
    if (it == fields_.end()) return;
    const bool withoutController = !it->typedFor;
    it->clearMark();
    if (keepDrops_) keptDrops_.push_back({name_ ? name_(edit) : QString(), edit->text(), withoutController, edit});
    if (dropped_) dropped_(edit, edit->text(), withoutController);
}

QString typedTextDroppedText(const QString& setting, const QString& typedText, bool typedWithoutController) {
    QString subject = QLatin1Char('"') + setting + QLatin1Char('"');
    if (!typedText.isEmpty()) subject += QLatin1Char(' ') + typedText;
    return (typedWithoutController
                ? i18n::_("%1 was not written: it was typed while no controller was connected, and the field shows "
                          "the value of the controller read since.")
                : i18n::_("%1 was not written: it was typed for another controller, and the field shows the value "
                          "of the controller read since."))
        .arg(subject);
}
