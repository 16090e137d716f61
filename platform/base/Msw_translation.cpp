/*
 * Looks texts up in the current language's catalogue or in one bound to a domain, with all state
 * in one object behind a shared mutex. Lookups take the shared lock; the first one that needs a
 * language takes the exclusive lock and loads the system's. The folder and the carried catalogues
 * are consulted only while a language is being loaded, so they have to be set before UseLanguage
 * or the first default-domain lookup to count for it.
 */
#include "platform/base/Msw_translation.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "platform/base/Msw_mo_catalogue.h"
#include "platform/base/Msw_user_folders.h"

namespace i18n {
namespace {

struct sState {
    std::shared_mutex lock;
    std::optional<std::string> folder;
    std::optional<std::string> language;   // unset until first used
    cMoCatalogue current;                  // default domain, current language
    std::map<std::string, cMoCatalogue> bound;
    // domain -> ordered (code, file) pairs
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> carried;
    std::function<void()> resetFollower;
};

sState& state() {
    static sState s;
    return s;
}

// The helpers ending in Locked take no lock, because std::shared_mutex is not recursive: the
// caller holds s.lock, exclusively where the state changes.
std::string folderLocked(const sState& s) { return s.folder ? *s.folder : programFolder() + "/locale"; }

void useLanguageLocked(sState& s, const std::string& requested) {
    const std::string code = requested.empty() ? systemLanguage() : requested;
    s.language = code;
    s.current.clear();

    std::vector<std::string> candidates{code};
    // "pt_BR" gives the candidates "pt_BR" and "pt"; a code that starts with the separator gets no
    // second, empty candidate.
    const std::size_t cut = code.find_first_of("_-");
    if (cut != std::string::npos && cut > 0) candidates.push_back(code.substr(0, cut));

    // The fuller code wins over the source: a "pt_BR" file in the folder is taken before a carried
    // "pt" catalogue.
    for (const std::string& c : candidates) {
        const auto domain = s.carried.find(defaultDomain);
        if (domain != s.carried.end()) {
            for (const auto& [carriedCode, file] : domain->second) {
                if (carriedCode == c && s.current.loadFile(file)) return;
            }
        }
        if (s.current.loadFile(folderLocked(s) + "/" + c + ".lc")) return;
    }
}

void ensureLanguageLocked(sState& s) {
    if (!s.language) useLanguageLocked(s, systemLanguage());
}

}  // namespace

void setLocaleFolder(const std::string& folder) {
    sState& s = state();
    std::unique_lock g(s.lock);
    s.folder = folder;
}

std::string localeFolder() {
    sState& s = state();
    std::shared_lock g(s.lock);
    return folderLocked(s);
}

void UseLanguage(const std::string& code) {
    sState& s = state();
    std::unique_lock g(s.lock);
    useLanguageLocked(s, code);
}

std::string GetCurrentLanguage() {
    sState& s = state();
    {
        std::shared_lock g(s.lock);
        if (s.language) return *s.language;
    }
    // Another thread may have set the language between the two locks, so ensureLanguageLocked
    // tests it again.
    std::unique_lock g(s.lock);
    ensureLanguageLocked(s);
    return *s.language;
}

std::vector<std::string> GetListOfLanguages(const std::string& domain) {
    sState& s = state();
    std::shared_lock g(s.lock);
    std::vector<std::string> codes;
    const auto it = s.carried.find(domain);
    if (it != s.carried.end()) {
        for (const auto& entry : it->second) codes.push_back(entry.first);
    }
    return codes;
}

void bindtextdomainToFile(const std::string& domain, const std::string& file) {
    sState& s = state();
    std::unique_lock g(s.lock);
    s.bound[domain].loadFile(file);
}

void addCarriedCatalogue(const std::string& domain, const std::string& code, const std::string& file) {
    sState& s = state();
    std::unique_lock g(s.lock);
    s.carried[domain].emplace_back(code, file);
}

std::string dgettext(const std::string& domain, const std::string& text) {
    // In an MO catalogue the empty source text is the key of the header entry, which must not come
    // out as a translation.
    if (text.empty()) return text;
    sState& s = state();
    {
        std::shared_lock g(s.lock);
        // An empty domain is the default one, as the translate-a-window call takes it.
        if (!domain.empty() && domain != defaultDomain) {
            const auto it = s.bound.find(domain);
            return it == s.bound.end() ? text : it->second.translate(text);
        }
        if (s.language) return s.current.translate(text);
    }
    std::unique_lock g(s.lock);
    ensureLanguageLocked(s);
    return s.current.translate(text);
}

std::string gettext(const std::string& text) { return dgettext(defaultDomain, text); }

// Replaces marks in the translated text, so a translation may put them in another order. With one
// mark "A", "%1 %1 %2" becomes "A %1 %2": a repeated mark, or one without a value, stays as
// written. Only one digit is read, so "%12" is mark 1 followed by "2".
std::string filled(const std::string& source, const std::vector<std::string>& marks) {
    const std::string text = gettext(source);
    std::string out;
    out.reserve(text.size());
    std::vector<bool> used(marks.size(), false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One pass: what a mark is replaced with is never looked at again.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < marks.size() && !used[n]) {
                used[n] = true;
                out += marks[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The first variable that is set and not empty decides alone. "pl_PL:en" is cut to "pl_PL",
// "de_DE.UTF-8" to "de_DE", and "C.UTF-8" to "C", which gives "en".
std::string systemLanguage() {
    std::string value;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    value = value.substr(0, value.find(':'));
    value = value.substr(0, value.find('.'));
    value = value.substr(0, value.find('@'));
    if (value.empty() || value == "C" || value == "POSIX") return "en";
    return value;
}

void resetTranslations() {
    sState& s = state();
    std::function<void()> follower;
    {
        std::unique_lock g(s.lock);
        s.folder.reset();
        s.language.reset();
        s.current.clear();
        s.bound.clear();
        s.carried.clear();
        follower = s.resetFollower;
    }
    // Called on a copy after the lock is released, so a follower that uses this library does not
    // deadlock. The registration itself survives the reset.
    if (follower) follower();
}

void setResetFollower(std::function<void()> follower) {
    sState& s = state();
    std::unique_lock g(s.lock);
    s.resetFollower = std::move(follower);
}

}  // namespace i18n
