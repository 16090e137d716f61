#include "app/App_quit.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/App_shutdown_writes.h"
#include "app/Gui_main.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_firmware_version.h"
#include "app/core/App_globals.h"
#include "app/core/App_shutdown_flush.h"
#include "calib/Calib_run_interruption.h"
#include "device/Dd_dev_daemon.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

// ---- the close's record ----

namespace {

void keepForClose(bool keep) {
    if (gWriteLedger) gWriteLedger->keepTakenForClose(keep);
    cTypedFields::keepDropsForClose(keep);
}

QString droppedText(const cTypedFields::sDroppedText& d) {
    QString subject = QLatin1Char('"') + d.setting + QLatin1Char('"');
    if (!d.text.isEmpty()) subject += QLatin1Char(' ') + d.text;
    return (d.typedWithoutController ? i18n::_("%1 was not written: it was typed while no controller was connected.")
                                     : i18n::_("%1 was not written: it was typed for another controller."))
        .arg(subject);
}

}  // namespace

void cQuitRecord::questionOpens(const std::vector<cTypedFields::sTypedText>& named) {
    answeredYes_ = false;
    cutByTheEnd_.clear();
    droppedWhileAsked_.clear();
    named_.clear();
    for (const cTypedFields::sTypedText& n : named) named_.push_back(n.edit);
    keepForClose(true);
}

void cQuitRecord::answered(bool yes) {
    answeredYes_ = yes;
    if (yes) {
        // A text the question named and a window dropped while it was open
        // (another controller read meanwhile): the question said it. What
        // it named is forgotten at Yes, so nothing of it comes later.
        for (cTypedFields::sDroppedText& d : cTypedFields::takeDropsForClose()) {
            const bool named = d.edit && std::find(named_.begin(), named_.end(), d.edit) != named_.end();
            if (!named) droppedWhileAsked_.push_back(std::move(d));
        }
    } else {
        keepForClose(false);
    }
    named_.clear();
}

void cQuitRecord::deviceDaemonStops() {
    if (answeredYes_ && gWriteLedger) cutByTheEnd_ = gWriteLedger->openTickets();
}

QString cQuitRecord::notTakenText(const std::vector<sLeftRunning>& leftRunning) {
    if (!answeredYes_) return {};
    answeredYes_ = false;
    const auto spokenFor = [&leftRunning](const sAskedWrite& a) {
        return std::any_of(leftRunning.begin(), leftRunning.end(), [&a](const sLeftRunning& r) {
            return !a.leaves.empty() && std::all_of(a.leaves.begin(), a.leaves.end(), [&r](const cElement* leaf) {
                return std::find(r.leaves.begin(), r.leaves.end(), leaf) != r.leaves.end();
            });
        });
    };
    QStringList lines;
    if (gWriteLedger) {
        for (const sAskedWrite& a : gWriteLedger->notTakenForClose()) {
            if (spokenFor(a)) continue;
            const bool cut = std::find(cutByTheEnd_.begin(), cutByTheEnd_.end(), a.ticket) != cutByTheEnd_.end();
            lines << QString::fromStdString(notTakenAtCloseText(a, cut));
        }
    }
    std::vector<cTypedFields::sDroppedText> dropped = std::move(droppedWhileAsked_);
    droppedWhileAsked_.clear();
    for (cTypedFields::sDroppedText& d : cTypedFields::takeDropsForClose()) dropped.push_back(std::move(d));
    for (const cTypedFields::sDroppedText& d : dropped) {
        if (!d.setting.isEmpty()) lines << droppedText(d);
    }
    for (const sLeftRunning& r : leftRunning) lines << r.text;
    keepForClose(false);
    cutByTheEnd_.clear();
    if (lines.isEmpty()) return {};
    return i18n::_("Not every change was taken by the controller:") + QStringLiteral("\n\n") +
           lines.join(QLatin1Char('\n'));
}

// ---- the question ----

QString quitQuestion() { return quitQuestion(shutdownFlushCanWrite()); }

namespace {

// The texts typed into fields and not committed that the program's end
// cannot write: every one while the shutdown's flush cannot write, else
// those typed for another controller.
std::vector<cTypedFields::sTypedText> unwritableTyped(bool typedTextWritten) {
    std::vector<cTypedFields::sTypedText> out;
    for (cTypedFields::sTypedText& t : cTypedFields::typedInEveryWindow()) {
        if (!typedTextWritten || t.forAnotherController) out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

QString quitQuestion(bool typedTextWritten) {
    QString question = i18n::_("Do you really want to\nquit program?");
    // The controller on the line now: the same serial number with other
    // firmware is the run's controller reflashed, not one that is away.
    std::optional<sControllerIdentity> now;
    if (gDevice && controllerAnswers()) now = controllerIdentityOf(*gDevice);
    const bool known = now.has_value();
    const sControllerIdentity connected = now.value_or(sControllerIdentity{});
    // Each firmware as the main window shows it: a reflash that changes only
    // the release part names two versions.
    const auto version = [](unsigned firmware) { return QString::fromStdString(firmwareVersionName(firmware)); };
    QStringList kept;
    for (const sControllerIdentity& c : controllersKeepingCalibrationSettings()) {
        if (known && connected.serialNo == c.serialNo && connected.firmware != c.firmware) {
            kept << i18n::_(run_interruption_text::quitReflashed)
                        .arg(c.serialNo)
                        .arg(version(c.firmware), version(connected.firmware));
            continue;
        }
        kept << i18n::_(run_interruption_text::quitLeavesSettings).arg(c.serialNo).arg(version(c.firmware));
    }
    const QString running = runningCalibrationsText();
    if (!running.isEmpty()) question = running + QStringLiteral("\n\n") + question;
    if (!kept.isEmpty()) question = kept.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + question;
    const QString typed = unwritableTypedText(typedTextWritten);
    if (!typed.isEmpty()) question = typed + QStringLiteral("\n\n") + question;
    return question;
}

QString unwritableTypedText(bool typedTextWritten) {
    // With a controller read the close commits what was typed for it and the
    // shutdown's flush writes it; the rest ends with the program. While one
    // is being read nothing committed reaches it: the read replaces it.
    const bool beingRead = !typedTextWritten && controllerAnswers();
    QStringList names;
    for (const cTypedFields::sTypedText& t : unwritableTyped(typedTextWritten)) {
        QString name = QLatin1Char('"') + t.setting + QLatin1Char('"');
        if (!t.text.isEmpty()) name += QLatin1Char(' ') + t.text;
        names << name;
    }
    if (names.isEmpty()) return {};
    const QString text =
        typedTextWritten ? i18n::_("Typed for another controller and not written: %1.")
        : beingRead      ? i18n::_("Typed and not written, as the controller's settings are still being read: %1.")
                         : i18n::_("Typed and not written, as no controller is connected: %1.");
    return text.arg(names.join(QStringLiteral(", ")));
}

bool askQuitQuestion(QWidget* owner) {
    // The question names what it can foresee: typed text the close cannot
    // write. What it names as not written is dropped, even should the read
    // end before Yes. A field left by the click that asked (on "X") is not
    // committed while the question is open either: a read that ends
    // meanwhile would have it written, or keep it from being written,
    // behind the question's back. What it could not foresee (a line lost
    // meanwhile, another controller read, a write whose answer never comes)
    // the close says after the fact (cQuitRecord).
    std::vector<cTypedFields::sTypedText> named;
    bool typedTextWritten = false;
    bool yes = false;
    {
        const cTypedFields::cLeaveHold heldLeaves;
        typedTextWritten = shutdownFlushCanWrite();
        named = unwritableTyped(typedTextWritten);
        cQuitRecord* record = MainForm ? &MainForm->quitRecord : nullptr;
        if (record) record->questionOpens(named);
        yes = MessageBox(owner, quitQuestion(typedTextWritten), TMsgIcon::Warning, TMsgButtons::YesNo) == mrYes;
        if (record) record->answered(yes);
    }
    // After the hold has queued its leaves again: a named field's goes too.
    // Where nothing committed can be written, no field is committed, not
    // even one only passed through (some windows commit those too).
    if (yes && typedTextWritten) cTypedFields::forgetInEveryWindow(named);
    if (yes && !typedTextWritten) cTypedFields::forgetInEveryWindow();
    return yes;
}

