/*
 * Checks what Pyrelle decides at its start: how arguments, stored settings and the machine's
 * ports, languages and folders turn into one start state. parseCommandLine reads the arguments,
 * and startStateFor combines them with the rest of an sStartInput. machine() supplies that input
 * as plain values and lambdas, so the start state tests need no real port or folder. Further tests
 * call the folder, settings, speed and version helpers directly. The data folder test changes the
 * environment of the whole process and has to put it back.
 */
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flasher/Fl_command_line.h"
#include "flasher/Fl_settings.h"
#include "flasher/Fl_version.h"
#include "platform/base/Msw_ini_file.h"

using namespace pyrelle;

namespace {

// Label and pattern alternate, and a filter index counts these pairs from 1, not 0: *.ep2 is 1,
// *.ep3 is 2 and *.ep4 is 3.
const std::string kFilter3 =
    "Ferrin ECU File (*.ep2)|*.ep2|Narvel ECU File (*.ep3)|*.ep3|Velmora ECU File (*.ep4)|*.ep4";
// The extra pair goes at the end, so indexes 1 to 3 mean the same with and without the driver;
// *.enc becomes 4.
const std::string kFilter4 = kFilter3 + "|Zentrix ECU File (*.enc)|*.enc";

// A machine: two serial ports, catalogues of four languages, the program
// in /opt/pyrelle/bin with a firmware folder beside it.
sStartInput machine(std::vector<std::string> args, bool driver = false) {
    // A baseline that starts without trouble; tests copy it and change the one or two fields they
    // are about.
    sStartInput in;
    in.args = std::move(args);
    in.settings.lang = "en";
    // Not in alphabetical order, while the expected indexes refer to the sorted list de, en, fr,
    // pl. So pl is first here but has index 3 in the start state.
    in.languages = {"pl", "en", "fr", "de"};
    in.currentLanguage = "en";
    in.ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
    in.moduleLoaded = driver;
    in.programFolder = "/opt/pyrelle/bin";
    // The one file that exists. Paths given after -s, such as /x/f.ep3, are not known here and
    // still have to reach the path text, so a -s file is taken without this check.
    in.fileExists = [](const std::string& p) { return p == "/home/u/fw.ep4"; };
    // The firmware folder is a sibling of the program's bin folder, not a child of it; the
    // expected initialDir depends on that.
    in.folderExists = [](const std::string& p) { return p == "/opt/pyrelle/firmware" || p == "/data/fw/"; };
    return in;
}

}  // namespace

TEST(FlasherCommandLine, ArgumentTable) {
    // autoStart needs a mode above 0 and exactly four arguments. -m1 with three and -m2 with five
    // stay false, and so does -m0 with four; -m3 with four is true even though one of them is
    // --ecu and no port is named.
    const struct {
        const char* name;
        std::vector<std::string> args;
        // The family is the digit of pemra2 to pemra4, -1 for zentro, and 0 both for no --ecu and
        // for a name that is not known.
        int mode, family;
        const char* lang;   // nullptr: none
        const char* file;
        const char* port;
        bool autoStart;
    } cases[] = {
        {"none", {}, 0, 0, nullptr, nullptr, nullptr, false},
        {"Karsolin's", {"-m0", "--ecu=pemra4", "--port=/dev/ttyS2", "--lang=PL"}, 0, 4, "PL", nullptr, "/dev/ttyS2", false},
        {"auto start", {"-m1", "--port=/dev/ttyS2", "-s", "/x/f.ep4"}, 1, 0, nullptr, "/x/f.ep4", "/dev/ttyS2", true},
        {"three arguments", {"-m1", "-s", "/x/f.ep4"}, 1, 0, nullptr, "/x/f.ep4", nullptr, false},
        {"five arguments", {"-m2", "--ecu=pemra2", "--port=/p", "-s", "/f"}, 2, 2, nullptr, "/f", "/p", false},
        {"mode 3 with four", {"--ecu=pemra3", "-m3", "-s", "/f"}, 3, 3, nullptr, "/f", nullptr, true},
        {"later mode counts", {"-m2", "-m1"}, 1, 0, nullptr, nullptr, nullptr, false},
        {"case counts", {"-M1", "-S", "/f", "--ECU=pemra2"}, 0, 0, nullptr, nullptr, nullptr, false},
        {"long language ignored", {"--lang=de_DE"}, 0, 0, nullptr, nullptr, nullptr, false},
        {"short language ignored", {"--lang=d"}, 0, 0, nullptr, nullptr, nullptr, false},
        {"-s takes an option as the file", {"-s", "-m2"}, 0, 0, nullptr, "-m2", nullptr, false},
        {"-s last does nothing", {"-m1", "-s"}, 1, 0, nullptr, nullptr, nullptr, false},
        {"bare --port= does nothing", {"--port="}, 0, 0, nullptr, nullptr, nullptr, false},
        {"zentro", {"--ecu=zentro"}, 0, -1, nullptr, nullptr, nullptr, false},
        {"unknown family", {"--ecu=pemra5"}, 0, 0, nullptr, nullptr, nullptr, false},
        {"single existing file", {"/home/u/fw.ep4"}, 0, 0, nullptr, "/home/u/fw.ep4", nullptr, false},
        {"single missing file", {"/home/u/none.ep4"}, 0, 0, nullptr, nullptr, nullptr, false},
        {"port names kept as they are", {"--port=/dev/ttyusb0"}, 0, 0, nullptr, nullptr, "/dev/ttyusb0", false},
    };
    // Matters for a lone argument that is no option: it becomes the firmware file if this returns
    // true and is dropped otherwise.
    const auto exists = [](const std::string& p) { return p == "/home/u/fw.ep4"; };
    for (const auto& c : cases) {
        const sCommandLine l = parseCommandLine(c.args, exists);
        EXPECT_EQ(l.flasherMode, c.mode) << c.name;
        EXPECT_EQ(l.ecuFamily, c.family) << c.name;
        EXPECT_EQ(l.language.value_or("<none>"), c.lang ? c.lang : "<none>") << c.name;
        EXPECT_EQ(l.firmwareFile.value_or("<none>"), c.file ? c.file : "<none>") << c.name;
        EXPECT_EQ(l.port.value_or("<none>"), c.port ? c.port : "<none>") << c.name;
        EXPECT_EQ(l.autoStart, c.autoStart) << c.name;
    }
}

// --help and -h ask for the usage wherever they stand, but not as the file
// after -s, which takes whatever follows it.
TEST(FlasherCommandLine, HelpAsksForTheUsageUnlessItIsTheFileAfterDashS) {
    // Options are matched exactly, so --HELP and -help do not count. In {"-s", "-h"} the -s has
    // already consumed -h as its file, and no usage is asked for.
    const struct {
        std::vector<std::string> args;
        bool asked;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"-m1", "--port=/p", "-s", "/f", "--help"}, true},
        {{"-h", "-s", "/f"}, true},
        {{"-s", "-h"}, false},
        {{"-s", "--help"}, false},
        {{"--HELP"}, false},
        {{"-help"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string name;
        // These rows have no name, so the joined arguments identify a failing one.
        for (const std::string& a : c.args) name += a + " ";
        // No existence check is passed, though some rows hold a lone argument; the parser has to
        // cope with an empty one.
        EXPECT_EQ(parseCommandLine(c.args, {}).usageAsked, c.asked) << name;
    }
}

TEST(FlasherCommandLine, AModeAboveZeroWithAnotherNumberOfArgumentsIsSaidInOneLine) {
    // Builds the expected text with the mode in two places and the closing newline. The count
    // includes the mode argument itself: -m3 with four others gives "(5 given)".
    const auto line = [](const char* mode, int given) {
        return std::string("pyrelle: ") + mode + " programs at once only with exactly four arguments: " + mode +
               " --port=<port> -s <firmware file> (" + std::to_string(given) + " given)\n";
    };
    // An empty text means there is nothing to refuse: no mode, mode 0 with whatever count, or a
    // mode above 0 with exactly four arguments.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {"none", {}, ""},
        {"an automatic start", {"-m3", "--port=/dev/pts/3", "-s", "/f.ep4"}, ""},
        {"Karsolin's, which waits for the user", {"-m0", "--ecu=pemra4", "--port=/dev/pts/3", "--lang=DE"}, ""},
        {"mode 0 with five", {"-m0", "--ecu=pemra4", "--port=/dev/pts/3", "-s", "/f.ep4"}, ""},
        {"one too many", {"-m3", "--ecu=pemra4", "--port=/dev/pts/3", "-s", "/f.ep4"}, line("-m3", 5)},
        {"one too few", {"-m1", "-s", "/f.ep4"}, line("-m1", 3)},
        {"the mode alone", {"-m2"}, line("-m2", 1)},
        {"the later mode is named", {"-m3", "-m1"}, line("-m1", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autoStartRefusedLine(c.args), c.said) << c.name;
        // The flag and the text come from separate functions and must agree: the flag is set
        // exactly when there is a line to print.
        EXPECT_EQ(parseCommandLine(c.args, {}).autoStartRefused, !c.said.empty()) << c.name;
    }
}

TEST(FlasherStartState, FromArgumentsSettingsAndMachine) {
    const struct {
        const char* name;
        sStartInput input;
        int languageIndex;   // in de, en, fr, pl
        int portIndex;
        // Counted from 1. Without --ecu the expected 3 is the DefExt default, since machine()
        // stores none; --ecu=pemra2 overrides it with 1.
        int filterIndex;
        const char* pathText;
        bool autoStart;
    } cases[] = {
        {"nothing at all", machine({}), 1, 0, 3, "", false},
        {"Karsolin's arguments", machine({"-m0", "--ecu=pemra4", "--port=/dev/ttyUSB0", "--lang=PL"}), 3, 1, 3, "", false},
        {"Karsolin's arguments, port not listed", machine({"-m0", "--ecu=pemra2", "--port=/dev/ttyS9", "--lang=FR"}), 2, 0,
         1, "", false},
        {"auto start", machine({"-m1", "--port=/dev/ttyUSB0", "-s", "/x/f.ep3"}), 1, 1, 3, "/x/f.ep3", true},
        {"unknown language code", machine({"--lang=XX"}), 1, 0, 3, "", false},
        {"pemra3", machine({"--ecu=pemra3"}), 1, 0, 2, "", false},
        {"zentro without the driver keeps DefExt", machine({"--ecu=zentro"}), 1, 0, 3, "", false},
        {"zentro with the driver", machine({"--ecu=zentro"}, true), 1, 0, 4, "", false},
    };
    for (const auto& c : cases) {
        const sStartState s = startStateFor(c.input);
        // Sorted, whatever order the catalogues were found in; languageIndex points into this
        // list.
        EXPECT_EQ(s.languages, (std::vector<std::string>{"de", "en", "fr", "pl"})) << c.name;
        EXPECT_EQ(s.languageIndex, c.languageIndex) << c.name;
        EXPECT_EQ(s.portIndex, c.portIndex) << c.name;
        EXPECT_EQ(s.filterIndex, c.filterIndex) << c.name;
        EXPECT_EQ(s.pathText, c.pathText) << c.name;
        EXPECT_EQ(s.commandLine.autoStart, c.autoStart) << c.name;
        EXPECT_EQ(s.filter, c.input.moduleLoaded ? kFilter4 : kFilter3) << c.name;
        // The loaded driver adds one item to the two serial ports.
        EXPECT_EQ(s.portItems.size(), c.input.moduleLoaded ? 3u : 2u) << c.name;
        EXPECT_EQ(s.speedItem, "N9600") << c.name;
        // Fails if either flag is set, as the stored settings here turn on neither.
        EXPECT_FALSE(s.exitAfterProgramming || s.metode) << c.name;
        EXPECT_EQ(s.initialDir, "/opt/pyrelle/firmware") << c.name;
    }
}

// A waiting start may fall back to the first port, since the user can still choose another. An
// automatic one would program whatever is connected there, so a wanted port that is not listed has
// to be reported.
TEST(FlasherStartState, AnAutomaticStartTakesOnlyThePortItWasGiven) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* savedPort;
        int portIndex;
        // An empty text differs from nullptr: it means an automatic start for which neither the
        // arguments nor the settings named a port.
        const char* notOffered;   // nullptr: the start may program
    } cases[] = {
        {"named and listed", {"-m3", "--port=/dev/ttyUSB0", "-s", "/f.ep4"}, "", 1, nullptr},
        {"named, not listed", {"-m3", "--port=/dev/pts/9", "-s", "/f.ep4"}, "/dev/ttyUSB0", 0, "/dev/pts/9"},
        {"names compare exactly", {"-m1", "--port=/dev/TTYS0", "-s", "/f.ep4"}, "", 0, "/dev/TTYS0"},
        {"the saved port, listed", {"-m2", "--ecu=pemra4", "-s", "/f.ep4"}, "/dev/ttyUSB0", 1, nullptr},
        {"the saved port, not listed", {"-m2", "--ecu=pemra4", "-s", "/f.ep4"}, "/dev/ttyS7", 0, "/dev/ttyS7"},
        {"no port at all", {"-m3", "--ecu=pemra4", "-s", "/f.ep4"}, "", 0, ""},
        // Waiting for the user: the first port stays preselected.
        {"interactive, not listed", {"-m0", "--port=/dev/pts/9", "-s", "/f.ep4"}, "", 0, nullptr},
        {"mode 3 without four arguments", {"-m3", "--port=/dev/pts/9"}, "", 0, nullptr},
    };
    for (const auto& c : cases) {
        sStartInput in = machine(c.args);
        in.settings.port = c.savedPort;
        const sStartState s = startStateFor(in);
        // The index falls back to 0 even when the wanted port is missing, so it alone cannot tell
        // whether the start may program; portNotOffered does.
        EXPECT_EQ(s.portIndex, c.portIndex) << c.name;
        EXPECT_EQ(s.portNotOffered.value_or("<none>"), c.notOffered ? c.notOffered : "<none>") << c.name;
    }
    // No port on the machine.
    sStartInput bare = machine({"-m3", "--port=/dev/ttyS0", "-s", "/f.ep4"});
    // With no item to fall back to, the index becomes -1 and the wanted port is still reported.
    bare.ports.clear();
    const sStartState s = startStateFor(bare);
    EXPECT_EQ(s.portIndex, -1);
    EXPECT_EQ(s.portNotOffered.value_or("<none>"), "/dev/ttyS0");
}

TEST(FlasherStartState, PortsAndLanguagesOfTheMachine) {
    sStartInput in = machine({}, true);
    // USB comes after the serial ports, so their indexes do not move when the driver is loaded.
    EXPECT_EQ(startStateFor(in).portItems, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "USB"}));
    in.settings.port = "USB";
    // The driver's item can be stored and found again like a serial port: third in the list, index
    // 2.
    EXPECT_EQ(startStateFor(in).portIndex, 2);
    // Names compare exactly.
    in.settings.port = "/DEV/TTYUSB0";
    EXPECT_EQ(startStateFor(in).portIndex, 0);
    // No ports, no driver: nothing to select.
    in.ports.clear();
    // The driver has to go too, because its USB item would otherwise remain in the list.
    in.moduleLoaded = false;
    EXPECT_EQ(startStateFor(in).portIndex, -1);
    EXPECT_TRUE(startStateFor(in).portItems.empty());

    // Without a stored language: the system's when it has a catalogue (a
    // five-character code is cut), else the first.
    sStartInput lang = machine({});
    // An empty stored language lets currentLanguage decide; while "en" was stored, it would win.
    lang.settings.lang = "";
    lang.currentLanguage = "fr_CA";
    // fr_CA is cut to fr, which is index 2 of de, en, fr, pl.
    EXPECT_EQ(startStateFor(lang).languageIndex, 2);
    lang.currentLanguage = "ru_RU";
    EXPECT_EQ(startStateFor(lang).languageIndex, 0);
    lang.settings.lang = "DE";
    EXPECT_EQ(startStateFor(lang).languageIndex, 0);
    lang.settings.lang = "Pl";
    // currentLanguage is still ru_RU, whose fallback is index 0, so 3 can come only from the
    // stored "Pl" being matched regardless of case.
    EXPECT_EQ(startStateFor(lang).languageIndex, 3);
}

TEST(FlasherStartState, FirmwareFolderAndFile) {
    // Accepts /data/fw with and without the final separator, so both spellings reach the joining
    // of folder and file.
    const auto exists = [](const std::string& p) {
        return p == "/opt/pyrelle/firmware" || p == "/data/fw/" || p == "/data/fw" || p == "/home/u/last";
    };
    // The check above does not know this folder, yet it is the expected fallback: it is returned
    // whether or not it exists.
    const std::string data = "/home/u/.local/share/pyrelle";
    // The two results follow different rules. initialDir skips folders that do not exist: last
    // used, then stored, then the one beside the program, then the data folder. pathText joins the
    // stored folder and file without checking, so /missing/a.ep4 stays, and it is empty when no
    // file is stored.
    const struct {
        const char* dir;
        const char* file;
        const char* lastDir;
        const char* initialDir;
        const char* pathText;
    } cases[] = {
        {"", "", "", "/opt/pyrelle/firmware", ""},
        {"", "a.ep4", "", "/opt/pyrelle/firmware", "/opt/pyrelle/firmware/a.ep4"},
        {"/data/fw/", "a.ep4", "", "/data/fw/", "/data/fw/a.ep4"},
        {"/data/fw", "a.ep4", "", "/data/fw", "/data/fw/a.ep4"},   // the separator is inserted
        // No firmware folder: the user's data folder, never the program's.
        {"/missing", "a.ep4", "", "/home/u/.local/share/pyrelle", "/missing/a.ep4"},
        // The folder last used comes first while it exists.
        {"/data/fw", "a.ep4", "/home/u/last", "/home/u/last", "/data/fw/a.ep4"},
        {"/missing", "", "/home/u/last", "/home/u/last", ""},
        {"/data/fw", "", "/home/u/gone", "/data/fw", ""},
        {"/missing", "", "/home/u/gone", "/home/u/.local/share/pyrelle", ""},
    };
    for (const auto& c : cases) {
        const sFirmwareFolders f = firmwareFolders(c.dir, c.file, c.lastDir, "/opt/pyrelle/bin", data, exists);
        EXPECT_EQ(f.initialDir, c.initialDir) << c.dir << " " << c.file << " " << c.lastDir;
        EXPECT_EQ(f.pathText, c.pathText) << c.dir << " " << c.file << " " << c.lastDir;
    }
    // Without a firmware folder beside the program: the user's data folder.
    EXPECT_EQ(firmwareFolders("", "", "", "/usr/bin", data, exists).initialDir, data);
}

TEST(FlasherSettings, TheUsersDataFolderFollowsXdgDataHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first setenv, because changing the environment may invalidate the pointers
    // getenv returned. Afterwards the pointers serve only to tell whether a variable was set.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", "/home/tester", 1);
    ::setenv("XDG_DATA_HOME", "/xdg/data/", 1);
    // The final separator of the variable must not lead to a double one.
    EXPECT_EQ(flasherDataFolder(), "/xdg/data/pyrelle");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    // A relative path is ignored, as the XDG base directory specification demands, and the folder
    // under HOME is used.
    EXPECT_EQ(flasherDataFolder(), "/home/tester/.local/share/pyrelle");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(flasherDataFolder(), "/home/tester/.local/share/pyrelle");
    // No else branch is needed: the variable is unset at this point, which is right if it was
    // unset before. HOME still holds the test's value and needs both branches.
    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

TEST(FlasherSettings, KeysAndDefaults) {
    cIniFile empty("");
    // The second argument is the language for a file that stores none; below, the stored fr wins
    // over the same pl.
    const sFlasherSettings d = readFlasherSettings(empty, "pl");
    EXPECT_EQ(d.lang, "pl");
    EXPECT_EQ(d.defExt, 3);
    EXPECT_TRUE(d.port.empty() && d.speed.empty() && d.dir.empty() && d.file.empty() && d.lastDir.empty());
    EXPECT_FALSE(d.exitAfterProgramming || d.metode);

    cIniFile ini("");
    ini.setText(
        "[Config]\nLang=fr\nPort=/dev/ttyS3\nDefExt=abc\nSpeed=N57600\nExitAfterProgramming=7\nMetode=1\nDir=/d/\nFile=f.ep2\n"
        "LastDir=/home/u/fw\n");
    const sFlasherSettings s = readFlasherSettings(ini, "pl");
    EXPECT_EQ(s.lang, "fr");
    EXPECT_EQ(s.port, "/dev/ttyS3");
    EXPECT_EQ(s.defExt, 3);   // no integer: the default
    EXPECT_EQ(s.speed, "N57600");
    // Stored as 7, so a number other than 1 also switches the option on.
    EXPECT_TRUE(s.exitAfterProgramming);
    EXPECT_TRUE(s.metode);
    EXPECT_EQ(s.dir, "/d/");
    EXPECT_EQ(s.file, "f.ep2");
    EXPECT_EQ(s.lastDir, "/home/u/fw");

    // The stored text must equal an item exactly. A different case, a missing N or an empty text
    // gives N9600.
    const struct {
        const char* stored;
        const char* item;
    } speeds[] = {{"N19200", "N19200"}, {"N38400", "N38400"}, {"N57600", "N57600"}, {"N115200", "N115200"},
                  {"N9600", "N9600"},   {"n19200", "N9600"},  {"", "N9600"},        {"19200", "N9600"}};
    for (const auto& c : speeds) EXPECT_EQ(speedItemFor(c.stored), c.item) << c.stored;
}

TEST(FlasherVersion, Texts) {
    const struct {
        const char* version;
        const char* v;
        const char* b;
    } cases[] = {
        {"1.3.0.0", "1.3", "1.3.0"},
        {"1.3.2.7", "1.3", "1.3.2 rc7"},
        {"10.20.30.0", "10.20", "10.20.30"},
        {"", "unknown", "unknown"},
        {"1.3.0", "unknown", "unknown"},
        {"1.3.0.0.1", "unknown", "unknown"},
        {"1.x.0.0", "unknown", "unknown"},
    };
    for (const auto& c : cases) {
        const sVersion v = parseVersion(c.version);
        EXPECT_EQ(versionText('v', v), c.v) << c.version;
        EXPECT_EQ(versionText('b', v), c.b) << c.version;
        // A letter that is neither v nor b is treated like v.
        EXPECT_EQ(versionText('x', v), c.v) << c.version;
    }
    // Tied to the program's own version number: raising it means changing these two texts as well.
    EXPECT_EQ(versionText('v', programVersion()), "1.3");
    EXPECT_EQ(versionText('b', programVersion()), "1.3.0");
}
