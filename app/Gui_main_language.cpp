// The main window's language list and the change of language of every
// window.

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>

#include "app/Gui_main.h"
#include "app/Gui_main_texts.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_service_alert.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_map_editor.h"
#include "app/core/App_globals.h"
#include "app/core/App_tarvos.h"
#include "device/Dd_dev_daemon.h"
#include "obd/Obd_daemon.h"
#include "obd/Obd_elm_dtcdb.h"
#include "obd/Obd_zentro_module.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_translation.h"

using i18n::_;

namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char. Both sources
// of language codes pass through here, because hasCode compares exactly and "PL" beside "pl" would
// be listed twice.
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool hasCode(const std::vector<TMainForm::sLanguage>& languages, const std::string& code) {
    return std::any_of(languages.begin(), languages.end(), [&](const auto& l) { return l.code == code; });
}

// LangCB keeps its items in alphabetical order, as a sorted list does.
void addSorted(QComboBox* list, const QString& text) {
    // Relies on the items already being in order. Text equal but for case goes behind what is
    // there: with "Deutsch" and "Polski" listed, "English" passes the first and is inserted at 1.
    int at = 0;
    while (at < list->count() && QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
    list->insertItem(at, text);
}

}  // namespace

// Has to run before completeLanguageList, which counts on English being entry 0. An empty display
// name marks a language whose own name is still to be read from its catalogue.
void TMainForm::startLanguageList() {
    languages.push_back({"en", "English"});
    for (const std::string& carried : i18n::GetListOfLanguages(i18n::defaultDomain)) {
        languages.push_back({lowerCase(carried), ""});
    }
}

void TMainForm::completeLanguageList() {
    // The catalogues are listed from the folder they are loaded from, so
    // every listed language can be loaded.
    const QDir folder(QString::fromStdString(i18n::localeFolder()));
    QStringList names = folder.entryList({QStringLiteral("*.lc")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!QFileInfo(folder.filePath(name)).isFile()) continue;
        // Cuts the three characters of ".lc", so "PL.lc" gives "pl". A code that startLanguageList
        // already entered is not added again.
        const std::string code = lowerCase(name.left(name.size() - 3).toStdString());
        if (!hasCode(languages, code)) languages.push_back({code, ""});
    }

    LangCB->clear();
    // Read before the loop below, which switches the language in use. It is also the default when
    // no language is saved, cut to the short form: "pl_PL" gives "pl".
    const std::string current = shortLanguageCode(i18n::GetCurrentLanguage());
    const std::string saved = gIniFile ? gIniFile->readString(settingsSection, "Language", current) : current;
    for (sLanguage& language : languages) {
        if (language.displayName.empty()) {
            // A language's name for itself is a text of its own catalogue, so that catalogue has
            // to be in use for the lookup. The name is kept in the entry, so a later call does not
            // switch for it again.
            i18n::UseLanguage(language.code);
            language.displayName = _("language-name").toStdString();
        }
        addSorted(LangCB, QString::fromStdString(language.displayName));
    }

    if (saved == "en") {
        selectItemByText(LangCB, QStringLiteral("English"));
    } else {
        // Entry 0 is English, handled above, so the search starts behind it. Stepping past begin()
        // needs a list that is not empty, which startLanguageList provides.
        const auto match = std::find_if(languages.begin() + 1, languages.end(),
                                        [&](const sLanguage& l) { return l.code == saved; });
        if (match != languages.end()) selectItemByText(LangCB, QString::fromStdString(match->displayName));
    }
    if (LangCB->currentIndex() < 0) {
        selectItemByText(LangCB, QStringLiteral("English"));
        if (LangCB->currentIndex() < 0 && LangCB->count() > 0) LangCB->setCurrentIndex(0);
    }
}

// Ignored until formsCreated is set, since the change reaches other windows too. The entry is
// found by the shown name, so of two languages with the same name the first in the list is taken.
void TMainForm::LangCBChange(QObject*) {
    if (languages.empty() || !formsCreated) return;
    const std::string shown = LangCB->currentText().toStdString();
    const auto entry = std::find_if(languages.begin(), languages.end(),
                                    [&](const sLanguage& l) { return l.displayName == shown; });
    if (entry == languages.end()) return;
    const std::string code = entry->code;
    // Outside the try block: the windows already speak the new language when a step below throws.
    // The setting is written last, so after such an exception the saved language is still the old
    // one.
    applyLanguage(code);
    try {
        stopObdDaemon();
        if (gObdModule) {
            // Tries the chosen language, then English, then Polish, naming the language before
            // each load. The result of the last attempt is not looked at. The trouble code texts
            // below fall back to English only, and the setting stores the chosen code even when a
            // fallback was loaded.
            gObdModule->setLanguage(code);
            if (!gObdModule->load()) {
                gObdModule->setLanguage("en");
                if (!gObdModule->load()) {
                    gObdModule->setLanguage("pl");
                    gObdModule->load();
                }
            }
        }
        if (!DtcDatabase::instance().load(code, dataFolder())) DtcDatabase::instance().load("en", dataFolder());
        if (gIniFile) {
            gIniFile->writeString(settingsSection, "Language", code);
            flushSettings();
        }
    } catch (...) {
        // A module or text file that cannot be had leaves the rest as it was.
    }
}

// The catalogues are switched first, because the retranslation that follows takes its texts from
// them.
void TMainForm::applyLanguage(const std::string& code) {
    i18n::UseLanguage(code);
    // Qt's standard buttons and file dialogs speak the same language.
    i18n::UseQtLanguage(code);
    RetranslateComponent(this);
    for (QWidget* window : retranslatedWindows()) {
        if (window) RetranslateComponent(window);
    }
    // Keeps the chosen port, or "Auto" under its new name.
    EcuIFaceCBDropDown(nullptr);
    // The identity labels are put together at run time from translated pieces such as "connected"
    // and the port name, so they are built anew, and only while a ready daemon has a controller to
    // show.
    if (gDevDaemon && gDevDaemon->isReady()) showEcuIdentity();
}
