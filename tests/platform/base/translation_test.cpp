/*
 * Exercises the i18n functions that choose a language and look texts up in catalogues, some from
 * the test locale folder and some written to a temporary folder with moBytes. The chosen language,
 * the bound files and the carried catalogues are state shared by the whole process, so the fixture
 * resets them around each test. A text that no catalogue translates comes back as it went in,
 * which is how the tests recognise a missing translation.
 */
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "mo_bytes.h"
#include "platform/base/Msw_translation.h"
#include "scoped_env.h"

namespace {

class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the folder is set, so that nothing from an earlier test stays in
        // force.
        i18n::resetTranslations();
        i18n::setLocaleFolder(KARSOLIN_TEST_LOCALE_DIR);
    }
    void TearDown() override {
        i18n::resetTranslations();
        // With an error code given, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(tempFolder(), ignored);
    }

public:
    // Public and static so that writeTemp, which is outside the class, can use it.
    static std::filesystem::path tempFolder() {
        return std::filesystem::temp_directory_path() / ("kr_translation_" + std::to_string(getpid()));
    }
};

std::string writeTemp(const std::string& name, const std::string& bytes) {
    const auto dir = Translation::tempFolder();
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

}  // namespace

TEST_F(Translation, SwitchesBetweenLanguages) {
    i18n::UseLanguage("de");
    EXPECT_EQ(i18n::GetCurrentLanguage(), "de");
    EXPECT_EQ(i18n::gettext("Cancel"), "Abbrechen");
    // The domain "default" reads the same catalogue as plain gettext.
    EXPECT_EQ(i18n::dgettext("default", "language-name"), "Deutsch");
    EXPECT_EQ(i18n::gettext("Not in any catalogue"), "Not in any catalogue");

    i18n::UseLanguage("pl");
    EXPECT_EQ(i18n::gettext("Cancel"), "Anuluj");
    EXPECT_EQ(i18n::gettext("OK"), "OK");   // absent from the Polish catalogue

    i18n::UseLanguage("en");   // English needs no catalogue
    EXPECT_EQ(i18n::GetCurrentLanguage(), "en");
    EXPECT_EQ(i18n::gettext("Cancel"), "Cancel");
    EXPECT_EQ(i18n::gettext(""), "");
}

TEST_F(Translation, LanguageWithCountryFallsBackToTheLanguage) {
    i18n::UseLanguage("de_AT");
    // The full code is kept as the current language, although the texts come from the "de"
    // catalogue.
    EXPECT_EQ(i18n::GetCurrentLanguage(), "de_AT");
    EXPECT_EQ(i18n::gettext("Cancel"), "Abbrechen");
    i18n::UseLanguage("xx");
    // An unknown language is not rejected: its code is kept and the texts stay untranslated.
    EXPECT_EQ(i18n::GetCurrentLanguage(), "xx");
    EXPECT_EQ(i18n::gettext("Cancel"), "Cancel");
}

TEST_F(Translation, StartsInTheSystemLanguage) {
    // These three are cleared so that the settings of whoever runs the tests cannot override LANG.
    ScopedEnv language("LANGUAGE", nullptr);
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", "pl_PL.UTF-8");
    EXPECT_EQ(i18n::systemLanguage(), "pl_PL");
    // No UseLanguage call has been made since the reset, so the system's language is in force. The
    // encoding after the dot is dropped.
    EXPECT_EQ(i18n::GetCurrentLanguage(), "pl_PL");
    EXPECT_EQ(i18n::gettext("Cancel"), "Anuluj");
    {
        // LC_ALL goes before LANG, and the locale "C" means English.
        ScopedEnv c("LC_ALL", "C");
        EXPECT_EQ(i18n::systemLanguage(), "en");
    }
    {
        // LC_MESSAGES also goes before LANG, and the part from "@" on is dropped.
        ScopedEnv m("LC_MESSAGES", "de_DE@euro");
        EXPECT_EQ(i18n::systemLanguage(), "de_DE");
    }
    {
        ScopedEnv l("LANG", nullptr);
        EXPECT_EQ(i18n::systemLanguage(), "en");
    }
}

TEST_F(Translation, OtherDomainsAreBoundToOneFile) {
    const std::string names = writeTemp("names.mo", moBytes({{"de", "German"}, {"pl", "Polish"}}));
    i18n::bindtextdomainToFile("isotolanguagenames", names);
    i18n::UseLanguage("pl");
    // The bound file is used whatever the language is: with Polish chosen, "de" still gives the
    // file's "German".
    EXPECT_EQ(i18n::dgettext("isotolanguagenames", "de"), "German");
    EXPECT_EQ(i18n::dgettext("isotolanguagenames", "fr"), "fr");
    EXPECT_EQ(i18n::dgettext("unbound", "de"), "de");
}

TEST_F(Translation, TheEmptyDomainIsTheDefaultOne) {
    i18n::UseLanguage("de");
    EXPECT_EQ(i18n::dgettext("", "Cancel"), "Abbrechen");
    EXPECT_EQ(i18n::dgettext("", "Not in any catalogue"), "Not in any catalogue");
}

TEST_F(Translation, CarriedCataloguesAreListedAndPreferred) {
    // The locale folder holds German and Polish, yet the list is empty: only carried catalogues
    // are listed.
    EXPECT_TRUE(i18n::GetListOfLanguages("default").empty());
    const std::string carried = writeTemp("carried_de.mo", moBytes({{"Cancel", "Carried cancel"}}));
    i18n::addCarriedCatalogue("default", "de", carried);
    i18n::addCarriedCatalogue("default", "fr", writeTemp("carried_fr.mo", moBytes({{"Cancel", "Annuler"}})));
    EXPECT_EQ(i18n::GetListOfLanguages("default"), (std::vector<std::string>{"de", "fr"}));
    EXPECT_TRUE(i18n::GetListOfLanguages("other").empty());
    i18n::UseLanguage("de");
    // The carried text wins over "Abbrechen" from the locale folder.
    EXPECT_EQ(i18n::gettext("Cancel"), "Carried cancel");
    i18n::UseLanguage("pl");   // not carried: the locale folder's catalogue
    EXPECT_EQ(i18n::gettext("Cancel"), "Anuluj");
}

TEST_F(Translation, LooksUpWhileAnotherThreadSwitchesLanguages) {
    // The switcher begins once the first look-up is done, so that on a busy
    // machine its switches cannot all pass before this thread looks at all.
    std::atomic<bool> reading{false};
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        while (!reading) std::this_thread::yield();
        // Odd steps choose German, so the last one, 199, leaves German in force for the final
        // check.
        for (int i = 0; i < 200; ++i) i18n::UseLanguage(i % 2 ? "de" : "pl");
        stop = true;
    });
    int seen = 0;
    do {
        const std::string t = i18n::gettext("Cancel");
        // Which language is current at this moment is open, so either translation or the source
        // text will do.
        EXPECT_TRUE(t == "Abbrechen" || t == "Anuluj" || t == "Cancel") << t;
        const std::string code = i18n::GetCurrentLanguage();
        EXPECT_FALSE(code.empty());
        ++seen;
        // Lets the switcher start. It alone sets stop, so this loop runs until all 200 switches
        // are done.
        reading = true;
    } while (!stop);
    // The thread uses the local flags and must end before they do; a std::thread destroyed
    // unjoined would end the program.
    switcher.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(i18n::gettext("Cancel"), "Abbrechen");   // the last switch was to German
}
