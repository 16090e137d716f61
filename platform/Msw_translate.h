#pragma once

#include <QString>

#include <string>

class QObject;

namespace i18n {

// The translate function for texts shown to the user: the translation of an
// English source text in the current language (default text domain), or the
// text itself.
QString _(const char* source);
QString _(const QString& source);
QString dgettext(const QString& domain, const QString& source);

// Qt's own texts (standard buttons, file dialogs and their questions) in a
// language: reads Qt's catalogue "qtbase_<code>.qm" from qtTranslationsFolder()
// (for a code with a country, "pt_br", also the language's alone) and puts it
// in place of the one used before. English, or a language Qt has no
// catalogue for, leaves Qt's texts English. An empty code means the system's
// language. True when a catalogue of Qt's is in use afterwards. Needs the
// application object.
bool UseQtLanguage(const std::string& code);
// The folder of Qt's catalogues: Qt's own translations path, as the
// distribution's translation package fills it.
QString qtTranslationsFolder();

}  // namespace i18n

// Translates every text of a window and its controls in the current language:
// captions and window titles, texts, hints (tool tips), group titles, the
// items of lists and combo boxes, memo lines, tab and action texts, and the
// string properties a class names in its class information
// "translatedProperties" (blank-separated, such as a chart's axis titles),
// less those it names in "untranslatedProperties" (a spin edit's number),
// all in the text domain given (empty: the default one). Each text
// that is not empty is remembered as its English source. Controls inside
// another form are left to that form. Translating a window again translates
// only what was not translated before.
void TranslateComponent(QObject* root, const QString& domain = QStringLiteral("default"));

// After a change of language: sets every remembered text again, to the
// translation of its source in the current language. Texts that were empty
// at the first translation (and everything the program filled in later on
// such controls) are left alone; a remembered text that the program replaced
// shows its translated source again. A list keeps its selected position when
// its number of items did not change. False when the window was never
// translated.
bool RetranslateComponent(QObject* root, const QString& domain = QStringLiteral("default"));
