// What became of the writes the main window asked for: the passport's
// fields, a vehicle data file's values, "Store in ECU " and "Factory
// settings". The device daemon settles each in the record of asked writes;
// the window says what the controller did not take.

#include <algorithm>

#include "app/Gui_main.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_passwd_progress.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

using i18n::_;

namespace {

bool asksFor(const sAskedWrite& a, const cElement& node) {
    return std::find(a.leaves.begin(), a.leaves.end(), &node) != a.leaves.end();
}

// The names of the asks with this outcome (and cause), each once, in order,
// each in quotes as the windows' lines name settings (a node several labels
// name, each label in its own): names of several words must not run together.
QString namesOf(const std::vector<sAskedWrite>& asks, const std::function<bool(const sAskedWrite&)>& which) {
    QStringList names;
    for (const sAskedWrite& a : asks) {
        const QString name = QString::fromStdString(quotedSetting(a.setting));
        if (which(a) && !names.contains(name)) names << name;
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

cAskedEdit TMainForm::passportChange(const QLabel* label, const QString& value) {
    return cAskedEdit(&passportAsker_, passportSettingName(label).toStdString(), value.toStdString(),
                      [this] { takeWriteOutcomes(); });
}

void TMainForm::takeWriteOutcomes() {
    if (!gWriteLedger) return;
    takePassportOutcomes();
    takeVehicleFileOutcomes();
    takeStoreOutcomes();
    takeFactoryOutcomes();
}

QString TMainForm::passportSettingName(const QLabel* label) {
    QString name = label->text().trimmed();
    while (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name.trimmed();
}

void TMainForm::showPassportLine(const QLabel* label, const QString& text) {
    passportLines_.say(passportSettingName(label).toStdString(), text.toStdString());
    showPassportLines();
}

void TMainForm::dropPassportLine(const QLabel* label) {
    passportLines_.unsay(passportSettingName(label).toStdString());
    showPassportLines();
}

void TMainForm::showPassportLines() { WriteOutcomeLL->setText(QString::fromStdString(passportLines_.text())); }

void TMainForm::takePassportOutcomes() {
    const cWriteOutcomeLines::eTaken taken = passportLines_.takeSettled(&passportAsker_);
    if (taken == cWriteOutcomeLines::eTaken::nothing) return;
    showPassportLines();
    // Changes only what differs from the tree, and no field being typed into.
    if (taken == cWriteOutcomeLines::eTaken::controllersValues) showPassport();
}

void TMainForm::passportControllerRead() {
    // The controller's values have replaced those of a file loaded before.
    passportLines_.unsay(offlineLoadLine);
    passportLines_.controllerRead();
    showPassportLines();
}

void TMainForm::takeVehicleFileOutcomes() {
    // Asked before taking: an ask the daemon settles in between is taken
    // with the rest, or by the call its report brings, never left behind.
    const bool unsettled = gWriteLedger->hasUnsettled(&vehicleFileAsker_);
    for (sAskedWrite& a : gWriteLedger->takeSettled(&vehicleFileAsker_)) vehicleFileOutcomes_.push_back(std::move(a));
    if (vehicleFileOutcomes_.empty() || unsettled) return;
    const std::vector<sAskedWrite> outcomes = std::move(vehicleFileOutcomes_);
    vehicleFileOutcomes_.clear();

    const auto is = [](eAskedOutcome o) { return [o](const sAskedWrite& a) { return a.outcome == o; }; };
    const QString refused = namesOf(outcomes, is(eAskedOutcome::refused));
    const QString lost = namesOf(outcomes, [](const sAskedWrite& a) {
        return a.outcome == eAskedOutcome::notWritten && a.cause == eNotWrittenCause::lineLost;
    });
    const QString unknown = namesOf(outcomes, [](const sAskedWrite& a) {
        return a.outcome == eAskedOutcome::notWritten && a.cause == eNotWrittenCause::answerLost;
    });
    const QString otherwise = namesOf(outcomes, [](const sAskedWrite& a) {
        return a.outcome == eAskedOutcome::notWritten && a.cause != eNotWrittenCause::lineLost &&
               a.cause != eNotWrittenCause::answerLost;
    });
    if (refused.isEmpty() && lost.isEmpty() && unknown.isEmpty() && otherwise.isEmpty()) {
        MessageBox(this, _("The vehicle data file was written to the controller."), TMsgIcon::Information,
                   TMsgButtons::Ok);
        return;
    }
    // The windows show what the controller holds, not what the file asked.
    if (ConfigForm) ConfigForm->LoadFromDevice();
    if (CalibForm) CalibForm->LoadFromDevice();
    showPassport();

    QString text = _("The vehicle data file was not written whole to the controller.");
    if (!refused.isEmpty()) text += QStringLiteral("\n\n") + _("The controller refused: %1.").arg(refused);
    if (!lost.isEmpty()) {
        text += QStringLiteral("\n\n") + _("Not written, because the connection was lost: %1.").arg(lost);
    }
    if (!unknown.isEmpty()) {
        text += QStringLiteral("\n\n") +
                _("Not known whether the controller took these, as the connection was lost before it answered: %1.")
                    .arg(unknown);
    }
    if (!otherwise.isEmpty()) text += QStringLiteral("\n\n") + _("Not written: %1.").arg(otherwise);
    const bool someWritten = std::any_of(outcomes.begin(), outcomes.end(), is(eAskedOutcome::written));
    if (someWritten) text += QStringLiteral("\n\n") + _("Everything else of the file was written.");
    if ((!lost.isEmpty() || !unknown.isEmpty()) && someWritten) {
        text += QStringLiteral("\n") +
                _("The controller may now hold some values of the file and some of its own: load the file again "
                  "once it is connected.");
    }
    MessageBox(this, text, TMsgIcon::Warning, TMsgButtons::Ok);
}

void TMainForm::takeStoreOutcomes() {
    const bool unsettled = gWriteLedger->hasUnsettled(&storeAsker_);   // before taking, as above
    for (sAskedWrite& a : gWriteLedger->takeSettled(&storeAsker_)) storeOutcomes_.push_back(std::move(a));
    if (storeOutcomes_.empty() || unsettled || !gDevice) return;
    const std::vector<sAskedWrite> outcomes = std::move(storeOutcomes_);
    storeOutcomes_.clear();

    const sAskedWrite* command = nullptr;
    const sAskedWrite* password = nullptr;
    for (const sAskedWrite& a : outcomes) {
        if (asksFor(a, gDevice->controller.eepromMemSet)) command = &a;
        if (asksFor(a, gDevice->controller.passwdCmp)) password = &a;
    }
    // The command the controller took: the progress window goes on to the end.
    if (!command || command->outcome == eAskedOutcome::written) return;

    QString text;
    if (command->outcome == eAskedOutcome::refused) {
        text = _("The controller refused to store its settings: they were not stored.");
    } else if (command->cause == eNotWrittenCause::answerLost) {
        text = _("It is not known whether the settings were stored: the connection was lost before the controller "
                 "answered.");
    } else {
        text = _("The settings were not stored: the connection was lost before the controller took the command.");
    }
    if (password) {
        text += QStringLiteral("\n");
        switch (password->outcome) {
        case eAskedOutcome::written:
            // Stored with the settings or not: as much is known of it as of them.
            text += command->outcome == eAskedOutcome::notWritten && command->cause == eNotWrittenCause::answerLost
                        ? _("The new password was written to the controller; it is not known whether it was stored.")
                        : _("The new password was written to the controller, but it was not stored.");
            break;
        case eAskedOutcome::refused:
            text += _("The controller refused the new password.");
            break;
        default:
            text += password->cause == eNotWrittenCause::answerLost
                        ? _("It is not known whether the new password was written.")
                        : _("The new password was not written.");
            break;
        }
    }
    if (storeProgressShown_ && SetPasswdProgressForm && SetPasswdProgressForm->isVisible()) {
        // Said once the progress window has closed (StoreBtnClick).
        storeFailure_ = text;
        SetPasswdProgressForm->CheatTM->stop();
        SetPasswdProgressForm->Close();
        return;
    }
    MessageBox(this, text, TMsgIcon::Warning, TMsgButtons::Ok);
}

void TMainForm::takeFactoryOutcomes() {
    const std::vector<sAskedWrite> settled = gWriteLedger->takeSettled(&factoryAsker_);
    if (settled.empty()) return;
    const sAskedWrite& last = settled.back();
    switch (last.outcome) {
    case eAskedOutcome::written:
        // The controller's settings changed behind the tree: read before the
        // box, so that the windows follow while it is open.
        settingsReadAgainPending_ = true;
        settingsReadAsked_ = gDevDaemon && gDevDaemon->readSettingsAgain() == errOk;
        MessageBox(this,
                   _("The controller took the command to restore its factory settings.") + QStringLiteral("\n") +
                       _("Its settings are being read again: the windows show them once they are read."),
                   TMsgIcon::Information, TMsgButtons::Ok);
        break;
    case eAskedOutcome::refused:
        MessageBox(this, _("The controller refused to restore its factory settings: it keeps its settings."),
                   TMsgIcon::Warning, TMsgButtons::Ok);
        break;
    default:
        if (last.cause == eNotWrittenCause::answerLost) {
            // The controller may have restored them: the next connection's
            // read shows what it holds.
            settingsReadAgainPending_ = true;
            settingsReadAsked_ = false;
            MessageBox(this,
                       _("It is not known whether the factory settings were restored: the connection was lost "
                         "before the controller answered.") +
                           QStringLiteral("\n") + _("Its settings are read again once it is connected."),
                       TMsgIcon::Warning, TMsgButtons::Ok);
            break;
        }
        MessageBox(this,
                   _("The factory settings were not restored: the connection was lost before the controller took "
                     "the command."),
                   TMsgIcon::Warning, TMsgButtons::Ok);
        break;
    }
}

void TMainForm::settingsReadAgain() {
    settingsReadAgainPending_ = false;
    // Every window shows what was read; a field being typed into keeps its text.
    showPassport();
    layOutWorkspacesForEcu();
}

void TMainForm::sayWaitForSettingsReadAgain(QWidget* owner) {
    const QString command = QLatin1Char('"') + RestoreBtn->text().trimmed() + QLatin1Char('"');
    // Being read only where the read was asked and its pass goes on: after
    // a lost answer nothing is read until the controller is connected again.
    MessageBox(owner,
               settingsReadAsked_ && gDevDaemon && gDevDaemon->isReady()
                   ? _("The controller's settings are being read again after %1. Try again once they are read.")
                         .arg(command)
                   : _("The controller's settings have not been read since %1. Try again once it is connected "
                       "and read.")
                         .arg(command),
               TMsgIcon::Information, TMsgButtons::Ok);
}
