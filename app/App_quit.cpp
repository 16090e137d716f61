// The program's quit and end: the question (what it names and what it holds
// while it is open), the last writes, and the close's record and box.

#include "app/App_quit.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "app/Gui_main.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_firmware_version.h"
#include "app/core/App_globals.h"
#include "app/core/App_shutdown_flush.h"
#include "calib/Calib_run_end_texts.h"
#include "calib/Calib_run_line_texts.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/Msw_window_messages.h"
#include "platform/base/Msw_translation.h"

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

// The question's words for a controller a cut-off run's write-back waits for.
QString keptSettingsText(const sControllerIdentity& c, const std::optional<sControllerIdentity>& connected) {
    // The controller on the line with the same serial number and other
    // firmware is the run's controller reflashed, not one that is away.
    const std::string serialNo = std::to_string(c.serialNo);
    if (connected && connected->serialNo == c.serialNo && connected->firmware != c.firmware) {
        return QString::fromStdString(i18n::filled(run_interruption_text::quitReflashed,
                                                   {serialNo, firmwareVersionName(c.firmware),
                                                    firmwareVersionName(connected->firmware)}));
    }
    return QString::fromStdString(
        i18n::filled(run_interruption_text::quitLeavesSettings, {serialNo, firmwareVersionName(c.firmware)}));
}

}  // namespace

std::vector<iCalibrationAtQuit*> calibrationWindows() {
    std::vector<iCalibrationAtQuit*> windows;
    if (AutoDriveForm) windows.push_back(AutoDriveForm);
    if (AutoIdleForm) windows.push_back(AutoIdleForm);
    return windows;
}

cCalibrationsHeld::cCalibrationsHeld() {
    for (iCalibrationAtQuit* w : calibrationWindows()) {
        held_.emplace_back(dynamic_cast<QObject*>(w), w);
        w->holdForQuit();
    }
}

cCalibrationsHeld::~cCalibrationsHeld() {
    for (const auto& [window, w] : held_) {
        if (window) w->letGoAfterQuit();
    }
}

QString runningCalibrationsText() {
    QStringList runs;
    for (const iCalibrationAtQuit* w : calibrationWindows()) runs << QString::fromStdString(w->runAtQuitText());
    runs.removeAll(QString());
    return runs.join(QStringLiteral("\n\n"));
}

std::vector<sControllerIdentity> controllersKeepingCalibrationSettings() {
    std::vector<sControllerIdentity> once;
    for (const iCalibrationAtQuit* w : calibrationWindows()) {
        for (const sControllerIdentity& c : w->controllersWaiting()) {
            if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
        }
    }
    return once;
}

QString quitQuestion(bool typedTextWritten) {
    QString question = i18n::_("Do you really want to\nquit program?");
    std::optional<sControllerIdentity> connected;
    if (gDevice && controllerAnswers()) connected = controllerIdentityOf(*gDevice);
    QStringList kept;
    for (const sControllerIdentity& c : controllersKeepingCalibrationSettings()) kept << keptSettingsText(c, connected);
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

namespace {

// Enter answers Yes to the plain question; to one that names what Yes loses
// (typed text, a running calibration, a controller left with a stopped run's
// settings) it answers No.
TMsgDefault quitQuestionDefault(const QString& question) {
    return question == i18n::_("Do you really want to\nquit program?") ? TMsgDefault::First : TMsgDefault::No;
}

}  // namespace

bool askQuitQuestion(QWidget* owner) {
    // The question names what it can foresee: typed text the close cannot
    // write, the runs and what Yes does to them, the controllers that keep a
    // cut-off run's settings. What it names as not written is dropped, even
    // should the read end before Yes. A field left by the click that asked
    // (on "X") is not committed while the question is open either: a read
    // that ends meanwhile would have it written, or keep it from being
    // written, behind the question's back. The runs hold still, so that Yes
    // finds them as it describes them. What it could not foresee or hold (a
    // line lost meanwhile, another controller read, a write whose answer
    // never comes) the close says after the fact (cQuitRecord).
    std::vector<cTypedFields::sTypedText> named;
    bool typedTextWritten = false;
    bool yes = false;
    {
        const cTypedFields::cLeaveHold heldLeaves;
        // Let go when the question closes: after Yes the record holds them
        // on until the end; after No the runs go on as runs never held.
        const cCalibrationsHeld heldRuns;
        typedTextWritten = shutdownFlushCanWrite();
        named = unwritableTyped(typedTextWritten);
        cQuitRecord* record = MainForm ? &MainForm->quitRecord : nullptr;
        if (record) record->questionOpens(named, controllersKeepingCalibrationSettings());
        const QString question = quitQuestion(typedTextWritten);
        yes = MessageBox(owner, question, TMsgIcon::Warning, TMsgButtons::YesNo, quitQuestionDefault(question)) ==
              mrYes;
        if (record) record->answered(yes);
    }
    // After the hold has queued its leaves again: a named field's goes too.
    // Where nothing committed can be written, no field is committed, not
    // even one only passed through (some windows commit those too).
    if (yes && typedTextWritten) cTypedFields::forgetInEveryWindow(named);
    if (yes && !typedTextWritten) cTypedFields::forgetInEveryWindow();
    return yes;
}

// ---- the last writes ----

namespace {

// Every report the daemons made to a window, handled now, those still
// waiting in the mailbox for a hand-out included (no message loop hands them
// out any more): the end judges the window's runs by what the daemon told it
// (a line lost, a write-back's leaves written) rather than by what it had
// handled when the message loop ended. The runs are held, so none is stepped
// by them.
void takeReportsMade(QObject* window) {
    cWindowMessageTarget::postWaitingReports();
    if (window) QCoreApplication::sendPostedEvents(window, cDaemonMessageEvent::eventType());
}

}  // namespace

sRunsAtExit finishWritesBeforeShutdown() {
    // No run steps or asks from here on, whether a question was asked or not
    // (a signal's close asks none).
    const cCalibrationsHeld heldRuns;
    sRunsAtExit runs;
    for (iCalibrationAtQuit* w : calibrationWindows()) {
        takeReportsMade(dynamic_cast<QObject*>(w));
        sRunsAtExit ended = w->endAtExit();
        runs.writes.insert(runs.writes.end(), ended.writes.begin(), ended.writes.end());
        runs.left.insert(runs.left.end(), ended.left.begin(), ended.left.end());
    }
    flushPendingWrites();
    return runs;
}

void endWrites(cQuitRecord* record, const std::function<void()>& stopThreads) {
    const sRunsAtExit runs = finishWritesBeforeShutdown();
    if (record) record->deviceDaemonStops();
    if (stopThreads) stopThreads();
    if (!record) return;
    std::optional<sTestAtEnd> test;
    if (DiagForm) test = DiagForm->testAtClose();
    const QString notTaken = record->notTakenText(runs, test);
    if (!notTaken.isEmpty()) MessageBox(nullptr, notTaken, TMsgIcon::Warning, TMsgButtons::Ok);
}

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

// What the controller goes on testing after the program; empty for none.
QString testAtEndText(const sTestAtEnd& test) {
    const int section = sectionOfTest(test.code);
    if (section != 0) {
        return (test.known ? i18n::_("The controller still runs the test of gas injector %1.")
                           : i18n::_("It is not known whether the controller still runs the test of gas injector %1: "
                                     "its answer to the test's end never came."))
            .arg(section);
    }
    if (test.code != lambdaTest) return {};
    return test.known ? i18n::_("The controller still runs the lambda test.")
                      : i18n::_("It is not known whether the controller still runs the lambda test: its answer to "
                                "the test's end never came.");
}

}  // namespace

cQuitRecord::cQuitRecord() = default;

cQuitRecord::~cQuitRecord() = default;

void cQuitRecord::questionOpens(const std::vector<cTypedFields::sTypedText>& named,
                                std::vector<sControllerIdentity> keptNamed) {
    answeredYes_ = false;
    cutByTheEnd_.clear();
    droppedWhileAsked_.clear();
    named_.clear();
    for (const cTypedFields::sTypedText& n : named) named_.push_back(n.edit);
    keptNamed_ = std::move(keptNamed);
    keepForClose(true);
}

void cQuitRecord::answered(bool yes) {
    answeredYes_ = yes;
    if (yes) {
        runsHeld_ = std::make_unique<cCalibrationsHeld>();
        // A text the question named and a window dropped while it was open
        // (another controller read meanwhile): the question said it. What
        // it named is forgotten at Yes, so nothing of it comes later.
        for (cTypedFields::sDroppedText& d : cTypedFields::takeDropsForClose()) {
            const bool named = d.edit && std::find(named_.begin(), named_.end(), d.edit) != named_.end();
            if (!named) droppedWhileAsked_.push_back(std::move(d));
        }
    } else {
        keepForClose(false);
        keptNamed_.clear();
    }
    named_.clear();
}

void cQuitRecord::deviceDaemonStops() {
    if (answeredYes_ && gWriteLedger) cutByTheEnd_ = gWriteLedger->openTickets();
}

QString cQuitRecord::notTakenText(const sRunsAtExit& runs, const std::optional<sTestAtEnd>& test) {
    // The end's own: nothing steps any more, so letting go does nothing.
    runsHeld_.reset();
    if (!answeredYes_) return {};
    answeredYes_ = false;
    // The diagnostics window speaks for the test code, whatever became of
    // the user's asks of it: the controller runs a test at the end or not.
    const cElement* testCode = test && gDevice ? &gDevice->diagn.tests : nullptr;
    const auto spokenFor = [testCode](const sAskedWrite& a) {
        return testCode && !a.leaves.empty() &&
               std::all_of(a.leaves.begin(), a.leaves.end(), [testCode](const cElement* l) { return l == testCode; });
    };
    // The end's writes for the runs are the runs' lines, not the user's.
    const auto endsRun = [&runs](const sAskedWrite& a) {
        return std::any_of(runs.writes.begin(), runs.writes.end(),
                           [&a](const sRunsAtExit::sWrites& w) { return w.asker == a.owner; });
    };
    QStringList changes;
    if (gWriteLedger) {
        for (const sAskedWrite& a : gWriteLedger->notTakenForClose()) {
            if (spokenFor(a) || endsRun(a)) continue;
            const bool cut = std::find(cutByTheEnd_.begin(), cutByTheEnd_.end(), a.ticket) != cutByTheEnd_.end();
            changes << QString::fromStdString(notTakenAtCloseText(a, cut));
        }
    }
    std::vector<cTypedFields::sDroppedText> dropped = std::move(droppedWhileAsked_);
    droppedWhileAsked_.clear();
    for (cTypedFields::sDroppedText& d : cTypedFields::takeDropsForClose()) dropped.push_back(std::move(d));
    for (const cTypedFields::sDroppedText& d : dropped) {
        if (!d.setting.isEmpty()) changes << droppedText(d);
    }
    // What the end did to the runs and what the controller goes on testing
    // are no changes of the user's: they stand below, in their own words.
    QStringList facts;
    const auto asksOf = [](const void* asker) {
        return gWriteLedger ? gWriteLedger->asksOf(asker) : std::vector<sAskedWrite>{};
    };
    for (const std::string& line : runEndLines(runs, asksOf, keptNamed_, cutByTheEnd_, gWriteLedger)) {
        facts << QString::fromStdString(line);
    }
    if (test) {
        const QString running = testAtEndText(*test);
        if (!running.isEmpty()) facts << running;
    }
    keepForClose(false);
    cutByTheEnd_.clear();
    keptNamed_.clear();
    QStringList parts;
    if (!changes.isEmpty()) {
        parts << i18n::_("Not every change was taken by the controller:") + QStringLiteral("\n\n") +
                     changes.join(QLatin1Char('\n'));
    }
    if (!facts.isEmpty()) parts << facts.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}
