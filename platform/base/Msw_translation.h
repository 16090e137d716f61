#pragma once

#include <functional>
#include <string>
#include <vector>

// The translation library: English source texts are looked up in GNU MO
// catalogues of the current language. The text domain "default" reads the
// catalogue "<code>.lc" in the locale folder (by default "locale" in the
// program's folder); other domains are bound to one catalogue file each.
// A text without a translation comes back unchanged. Thread-safe.
namespace i18n {

inline constexpr const char* defaultDomain = "default";

// The folder of the "<code>.lc" catalogues.
void setLocaleFolder(const std::string& folder);
std::string localeFolder();

// Makes a language current and reads its catalogue of the default domain:
// "<code>.lc", else "<language>.lc" for a code with a country ("pt_BR").
// A language without a catalogue is current all the same; its texts stay
// English. An empty code means the system's language.
void UseLanguage(const std::string& code);
// The current language's code; before any UseLanguage, the system's language.
std::string GetCurrentLanguage();
// The languages whose catalogues of a domain the program carries with it
// (see addCarriedCatalogue), in the order they were added.
std::vector<std::string> GetListOfLanguages(const std::string& domain);

// Binds a text domain other than "default" to one catalogue file, read now.
void bindtextdomainToFile(const std::string& domain, const std::string& file);
// Registers a catalogue that the program carries for a domain and language;
// UseLanguage prefers it to the locale folder's file.
void addCarriedCatalogue(const std::string& domain, const std::string& code, const std::string& file);

// The translation of a text in a domain, or the text itself. An empty
// domain is the default one.
std::string dgettext(const std::string& domain, const std::string& text);
// The same in the default domain.
std::string gettext(const std::string& text);
// The translation of source in the default domain with its marks %1, %2 ...
// replaced by marks[0], marks[1] ..., each mark once; the one way texts with
// marks are filled, so that what a mark stands for is never read as a mark.
std::string filled(const std::string& source, const std::vector<std::string>& marks);

// The system's language from the environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) without encoding and modifier, such as "pl_PL";
// "en" for the C locale or when nothing is set.
std::string systemLanguage();

// Forgets every language, binding and carried catalogue (for tests), and
// runs what setResetFollower registered.
void resetTranslations();
// What resetTranslations forgets besides its own state (the window layer's
// catalogue of Qt's texts); runs on the caller's thread. Replaces the one
// registered before.
void setResetFollower(std::function<void()> follower);

}  // namespace i18n
