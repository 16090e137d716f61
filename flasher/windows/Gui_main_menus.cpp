// Pyrelle's main window: the port list, the menus and the settings they
// write, and the language.

#include <algorithm>

#include "flasher/windows/Gui_get_passwd.h"
#include "flasher/windows/Gui_main.h"
#include "framework/Bs_result.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"

namespace pyrelle {

using i18n::_;

// Links the port box and the menus to the settings file and to the next run. The checked menu
// items are themselves the state: a run asks Set_Speed for the rate when it is set up, and
// GetSpeedFromFile checks the item whose object name SpeedClick stored. The handlers save through
// writeSettings, which reports a failed write in the status line. A language change also saves its
// choice, after retranslating the forms.
int TMainForm::Set_Speed() const {
    if (N19200->isChecked()) return 19200;
    if (N38400->isChecked()) return 38400;
    if (N57600->isChecked()) return 57600;
    if (N115200->isChecked()) return 115200;
    return 9600;
}

// The name of N9600 is not in the loop: it takes the same fallback as an empty or unknown name.
void TMainForm::GetSpeedFromFile(const std::string& name) {
    for (QAction* item : {N19200, N38400, N57600, N115200}) {
        if (item->objectName().toStdString() == name) {
            item->setChecked(true);
            return;
        }
    }
    N9600->setChecked(true);
}

void TMainForm::PortCBDropDown() {
    const std::string remembered = PortCB->currentText().toStdString();
    fillPortBox(remembered);
}

void TMainForm::fillPortBox(const std::string& select) {
    const bool moduleLoaded = setup_.moduleDriver && setup_.moduleDriver->isLoaded();
    const std::vector<std::string> items = portItemsFor(setup_.listPorts(), moduleLoaded);
    // Refilling moves the current index; blocked until the function returns, the signals do not
    // pass that off as a user's choice.
    const QSignalBlocker block(PortCB);
    PortCB->clear();
    for (const std::string& item : items) PortCB->addItem(QString::fromStdString(item));
    const auto match = std::find(items.begin(), items.end(), select);
    if (match != items.end()) {
        PortCB->setCurrentIndex(static_cast<int>(match - items.begin()));
    } else {
        // With no ports the index is -1, which selectedPortName turns into an empty name.
        PortCB->setCurrentIndex(items.empty() ? -1 : 0);
    }
}

void TMainForm::writeSettings(const std::vector<std::pair<std::string, std::string>>& values) {
    // The choice holds for this run even when it cannot be kept.
    if (writeFlasherSettings(setup_.settingsPath, values) == errOk) return;
    showError(_(texts::settingsNotSaved));
    // showError sets text and colour only, and ChooseFileBtnClick has hidden both labels before it
    // saves the folder.
    Label1->show();
    StatusLL->show();
}

void TMainForm::PortCBChange() { writeSettings({{settingsKeys::port, PortCB->currentText().toStdString()}}); }

void TMainForm::OpenDlgTypeChange() { writeSettings({{settingsKeys::defExt, std::to_string(OpenDlg.FilterIndex)}}); }

void TMainForm::SpeedClick(QAction* sender) {
    if (!sender) return;
    writeSettings({{settingsKeys::speed, sender->objectName().toStdString()}});
}

void TMainForm::OptionsMNClick() {
    writeSettings({{settingsKeys::exitAfterProgramming, ExitAfterProgrammingMN->isChecked() ? "1" : "0"},
                   {settingsKeys::metode, SimpleMetodeMN->isChecked() ? "1" : "0"}});
}

void TMainForm::DefaultLangMNClick(QAction* sender) {
    if (sender) switchLanguage(sender->data().toInt());
}

void TMainForm::applyStartLanguage() { switchLanguage(languageIndex); }

void TMainForm::switchLanguage(int index) {
    const std::vector<std::string> list = sortedLanguages(i18n::GetListOfLanguages(i18n::defaultDomain));
    // An index outside the sorted list, such as 0 when it is empty, keeps the current language and
    // saves nothing.
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    const std::string& code = list[static_cast<std::size_t>(index)];
    i18n::UseLanguage(code);
    // Qt's standard buttons and file dialogs speak the same language.
    i18n::UseQtLanguage(code);
    RetranslateComponent(this);
    if (passwordDialog_) RetranslateComponent(passwordDialog_);
    // The title keeps the last status, not the design's caption.
    setWindowTitle(applicationTitle());
    // The code is saved, not the index, which shifts when the list of languages changes.
    writeSettings({{settingsKeys::lang, code}});
    writeVersionTexts();
}

}  // namespace pyrelle
