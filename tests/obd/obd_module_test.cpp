#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "framework/Mt_daemon.h"
#include "framework/Mt_event.h"
#include "obd/Obd_notify_target.h"
#include "obd/Obd_zentro_module.h"
#include "recording_window.h"
#include "zentrix_standin.h"

namespace fs = std::filesystem;

namespace {

const std::string programDir = KARSOLIN_PROGRAM_DIR;

// A daemon that is never started: it only passes reports on to its window.
class ReportingDaemon : public cDaemon {
public:
    // The message id decides which window message the reports arrive as; the tests below expect
    // WM_OBD_DAEMON.
    explicit ReportingDaemon(WindowHandle window) {
        addSlot(new cSimpleSignalSlot(window));
        setMessageId(obdDaemonMessageId);
    }
    ~ReportingDaemon() override { finish(); }
    int work() override { return 0; }
};

class ThrowingDaemon : public cDaemon {
public:
    ~ThrowingDaemon() override { finish(); }
    int work() override { return 0; }
    // Stands for a receiver that fails while the library is in the middle of its callback.
    void notify(const int&, const std::intptr_t&) override { throw std::runtime_error("report refused"); }
};

class ObdModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The event is published before any load because load() hands its descriptor to the
        // library.
        event = std::make_unique<cEvent>(true, false);
        gObdEvent = event.get();
        module.setProgramFolder(programDir);
        module.setLanguage("en");
    }
    void TearDown() override {
        // The module is unloaded first, while the target and the event it was given still exist.
        module.unload();
        gObdNotifyTarget.set(nullptr);
        gObdEvent = nullptr;
    }

    // Members are destroyed in reverse order, so the module goes before the event whose descriptor
    // the library received.
    std::unique_ptr<cEvent> event;
    cObdModule module;
};

}  // namespace

TEST_F(ObdModule, LoadsTheStandInAndInitialisesItWithTheLanguagesDataFolder) {
    StandinLibrary standin;
    event->set();   // the module resets the event before initialising

    ASSERT_TRUE(module.load());
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(module.getModuleHandle(), 1u);
    EXPECT_EQ(module.getDllVersion(), "1.0.0.0");

    auto calls = standin.calls();
    ASSERT_EQ(calls.size(), 1u);   // only the initialisation is called
    // The record holds the arguments as they were during the call, including the state of the
    // event at that moment.
    const ZentrixStandinCall& init = calls[0];
    EXPECT_STREQ(init.entry, "Zentrix_Init");
    EXPECT_EQ(init.text1, programDir + "/obd/en/");
    EXPECT_FALSE(init.text1Null);
    EXPECT_STREQ(init.text2, "NOTHREAD ONLYFIRSTFROZEFRAME");
    EXPECT_EQ(init.context, &module);
    EXPECT_EQ(init.callback, &cObdModule::onModuleMessage);
    EXPECT_EQ(init.eventFd, event->descriptor());
    // The event was set before load(), so false here proves that the reset came before the library
    // was called and not after it.
    EXPECT_FALSE(init.eventSignalled);
    EXPECT_FALSE(event->isSet());

    module.unload();
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getModuleHandle(), 0u);
    EXPECT_EQ(module.getDllVersion(), "unavailable");
    EXPECT_EQ(module.getModuleVersion(), "unavailable");
    EXPECT_EQ(standin.entries(), (std::vector<std::string>{"Zentrix_Init", "Zentrix_Free"}));
    // The module is freed with the handle that its initialisation returned.
    EXPECT_EQ(standin.calls()[1].handle, 1u);
}

TEST_F(ObdModule, WithoutAnEventTheLibraryGetsNone) {
    StandinLibrary standin;
    gObdEvent = nullptr;
    ASSERT_TRUE(module.load());
    // A descriptor of -1 tells the library that there is no event; the load succeeds all the same.
    EXPECT_EQ(standin.calls().at(0).eventFd, -1);
}

TEST_F(ObdModule, UnloadReleasesTheLibraryFromTheProcess) {
    // No StandinLibrary is created in this test, so the module's load is the only one the test
    // itself makes.
    ASSERT_TRUE(module.load());
    EXPECT_TRUE(StandinLibrary::isInProcess(programDir));
    module.unload();
    EXPECT_FALSE(StandinLibrary::isInProcess(programDir));
}

TEST_F(ObdModule, DestructionFreesTheModuleAndReleasesTheLibrary) {
    StandinLibrary standin;
    // An unusual handle shows that the one passed to Zentrix_Free is the one returned, not a fixed
    // number.
    standin.setInitHandle(42);
    {
        // The inner block ends without an unload(), so the destructor has to do the work.
        cObdModule other;
        other.setProgramFolder(programDir);
        other.setLanguage("en");
        ASSERT_TRUE(other.load());
    }
    auto calls = standin.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_STREQ(calls[1].entry, "Zentrix_Free");
    EXPECT_EQ(calls[1].handle, 42u);
}

TEST_F(ObdModule, ALibraryLackingAnEntryPointIsReleasedAndNeverInitialised) {
    // The library in this folder opens but has no Zentrix_Reset, and one missing name is enough to
    // refuse it.
    module.setProgramFolder(ZENTRIX_WITHOUT_RESET_DIR);
    EXPECT_FALSE(module.load());
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getDllVersion(), "unavailable");
    EXPECT_FALSE(StandinLibrary::isInProcess(ZENTRIX_WITHOUT_RESET_DIR));

    StandinLibrary variant(ZENTRIX_WITHOUT_RESET_DIR);
    // With a handle other than zero an initialisation would succeed, so the second failure can
    // only come from the missing entry point. The call count of 0 confirms that it was never
    // reached.
    variant.setInitHandle(5);
    EXPECT_FALSE(module.load());
    EXPECT_EQ(variant.callCount(), 0);
}

// Both programs bind by these names: the stand-in must offer every one, and
// its variant must lack exactly one.
TEST(StandinDriver, ExportsTheNineEntryPointsAndTheVariantLacksOnlyReset) {
    const char* const names[] = {"Zentrix_Init",       "Zentrix_Free", "Zentrix_Connect",
                                 "Zentrix_Disconnect", "Zentrix_Powertrain", "Zentrix_FrozeFrame",
                                 "Zentrix_DTC",        "Zentrix_Reset", "Zentrix_Update"};
    // Looks the names up in the order of the table, so the result can be compared as a whole list.
    // A library that cannot be opened gives an empty list, which fails the comparison.
    auto exported = [&](const std::string& folder) {
        std::vector<std::string> found;
        void* library = ::dlopen((folder + "/" + ZENTRIX_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return found;
        for (const char* name : names)
            if (::dlsym(library, name)) found.emplace_back(name);
        ::dlclose(library);
        return found;
    };
    EXPECT_EQ(exported(programDir), std::vector<std::string>(std::begin(names), std::end(names)));
    EXPECT_EQ(exported(ZENTRIX_WITHOUT_RESET_DIR),
              (std::vector<std::string>{"Zentrix_Init", "Zentrix_Free", "Zentrix_Connect", "Zentrix_Disconnect",
                                        "Zentrix_Powertrain", "Zentrix_FrozeFrame", "Zentrix_DTC",
                                        "Zentrix_Update"}));
}

TEST_F(ObdModule, AMissingLibraryFailsQuietly) {
    // The folder exists but holds no library, so it is the opening of the library that fails.
    const fs::path empty = fs::temp_directory_path() / ("obd-empty-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    module.setProgramFolder(empty.string());
    EXPECT_FALSE(module.load());
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getDllVersion(), "unavailable");
    EXPECT_EQ(module.getModuleVersion(), "unavailable");
    fs::remove_all(empty);
}

TEST_F(ObdModule, AZeroHandleKeepsTheLibraryLoadedAndIsNeverFreed) {
    StandinLibrary standin;
    // A zero handle means that the initialisation failed. Unlike a library with a missing entry
    // point, this one stays loaded, so isLoaded() is true and the file version can still be read
    // although load() returned false.
    standin.setInitHandle(0);
    EXPECT_FALSE(module.load());
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(module.getModuleHandle(), 0u);
    EXPECT_EQ(module.getDllVersion(), "1.0.0.0");

    module.unload();
    EXPECT_FALSE(module.isLoaded());
    // There is no module to free behind a zero handle, so unload() releases the library without
    // calling Zentrix_Free.
    EXPECT_EQ(standin.entries(), (std::vector<std::string>{"Zentrix_Init"}));
}

TEST_F(ObdModule, EveryLoadFreesThePreviousModuleFirst) {
    StandinLibrary standin;
    ASSERT_TRUE(module.load());
    // Setting the language calls nothing in the library; the new data folder is used by the next
    // load().
    module.setLanguage("pl");
    ASSERT_TRUE(module.load());

    auto calls = standin.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_STREQ(calls[0].entry, "Zentrix_Init");
    EXPECT_STREQ(calls[1].entry, "Zentrix_Free");
    // The old module is freed with its own handle before the second initialisation, so two modules
    // never exist side by side.
    EXPECT_EQ(calls[1].handle, calls[0].handle);
    EXPECT_STREQ(calls[2].entry, "Zentrix_Init");
    EXPECT_EQ(calls[2].text1, programDir + "/obd/pl/");
    EXPECT_EQ(module.getModuleHandle(), calls[2].handle);
}

TEST_F(ObdModule, ALanguageWithoutModuleDataFailsSoTheCallerFallsBack) {
    StandinLibrary standin;
    // The code has the right form, so this is a different failure from the malformed codes tested
    // below.
    module.setLanguage("de");   // no obd/de beside the program
    EXPECT_FALSE(module.load());
    module.setLanguage("en");
    // The failed attempt leaves the module usable: another language and another load() are all the
    // caller needs.
    EXPECT_TRUE(module.load());
    EXPECT_EQ(module.getLanguageFolder(), "en");
}

TEST_F(ObdModule, OnlyTwoLowerCaseLettersNameADataFolder) {
    StandinLibrary standin;
    standin.setInitHandle(9);
    // The list covers wrong lengths, capitals, a digit, path characters, a trailing line end and a
    // byte outside ASCII. The code becomes part of a path, so setLanguage() may store any text but
    // load() refuses these before the library is initialised.
    for (const char* code : {"", "e", "EN", "En", "eng", "..", "e/", "/e", "p1", "en\n", "e\xe9"}) {
        module.setLanguage(code);
        EXPECT_FALSE(module.load()) << code;
        EXPECT_FALSE(module.isLoaded()) << code;
    }
    EXPECT_EQ(standin.callCount(), 0);
}

TEST_F(ObdModule, UnloadOfANeverLoadedModuleOnlyResetsTheVersionTexts) {
    cObdModule fresh;
    EXPECT_EQ(fresh.getDllVersion(), "unavailable");
    EXPECT_EQ(fresh.getModuleVersion(), "unavailable");
    EXPECT_EQ(fresh.getLanguageFolder(), "");
    fresh.setLanguage("pl");
    fresh.unload();
    EXPECT_FALSE(fresh.isLoaded());
    EXPECT_EQ(fresh.getDllVersion(), "unavailable");
    EXPECT_EQ(fresh.getModuleVersion(), "unavailable");
    // Unloading keeps the language, so a later load() would still use it.
    EXPECT_EQ(fresh.getLanguageFolder(), "pl");
    EXPECT_EQ(fresh.getProtocolReportCount(), 0);
    // -1 means that no known protocol has been reported, since 0 is already the first index of the
    // table.
    EXPECT_EQ(fresh.getProtocolIndex(), -1);
    EXPECT_EQ(fresh.getModuleVersionNumber(), 0);
}

// A version text of exactly three characters gets a dot between each two of them, whatever they
// are: "123" becomes "1.2.3" and "2.1" becomes "2...1". Other lengths are shown unchanged. The
// number comes from a text of its own, which must be a whole integer with an optional sign; a
// blank in front, trailing letters, a lone sign or a value too large all give 0.
TEST_F(ObdModule, VersionReportsAreShownWithDotsAndTheirNumbersRead) {
    StandinLibrary standin;
    ASSERT_TRUE(module.load());
    struct Case {
        const char* version;
        const char* number;
        const char* shown;
        int value;
    };
    const Case cases[] = {
        {"123", "123", "1.2.3", 123},   {"1.23", "123", "1.23", 123}, {"1234", "1234", "1234", 1234},
        {"abc", "abc", "a.b.c", 0},     {"12", "-5", "12", -5},       {"", "", "", 0},
        {"2.10", "+7", "2.10", 7},      {"3.00", "12x", "3.00", 0},   {"4.00", "99999999999", "4.00", 0},
        {"5.00", " 12", "5.00", 0},     {"2.1", "21", "2...1", 21},   {"1.0.0", "+", "1.0.0", 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, "ignored", c.version, c.number), 0);
        EXPECT_EQ(module.getModuleVersion(), c.shown) << c.version;
        EXPECT_EQ(module.getModuleVersionNumber(), c.value) << c.number;
    }
    // Version reports do not raise the protocol count.
    EXPECT_EQ(module.getProtocolReportCount(), 0);
}

// Names must match exactly: other capitals or one trailing blank give -1. An unknown name is still
// counted and replaces the index of the protocol before it, so a caller can tell that a report
// came even when its protocol is not known.
TEST_F(ObdModule, ProtocolReportsGiveTheTableIndexAndAreCounted) {
    StandinLibrary standin;
    ASSERT_TRUE(module.load());
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"CAN ISO/DIS 15765-4 [11/250]", 0},
        {"CAN ISO/DIS 15765-4 [11/500]", 1},
        {"CAN ISO/DIS 15765-4 [29/250]", 2},
        {"CAN ISO/DIS 15765-4 [29/500]", 3},
        {"ISO 9141-2", 4},
        {"KW2 ISO/DIS 14230-4 [FAST]", 5},
        {"VPW ISO/DIS 11519-4", 6},
        {"PWM ISO/DIS 11519-4", 7},
        {"iso 9141-2", -1},
        {"can iso/dis 15765-4 [11/250]", -1},
        {"ISO 9141-2 ", -1},
        {"", -1},
    };
    int count = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, c.name, nullptr, nullptr), 0);
        EXPECT_EQ(module.getProtocolIndex(), c.index) << c.name;
        EXPECT_EQ(module.getProtocolReportCount(), ++count);
    }
    EXPECT_EQ(module.getModuleVersion(), "unavailable");
}

TEST_F(ObdModule, OtherReportsAndNullTextsChangeNothing) {
    StandinLibrary standin;
    ASSERT_TRUE(module.load());
    // These two reports give the members values that differ from their defaults, so that any
    // change by the reports below would show.
    ASSERT_EQ(standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "ISO 9141-2", nullptr, nullptr), 0);
    ASSERT_EQ(standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "321", "321"), 0);

    standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, nullptr, "x", "x");
    // A version report needs both its version text and its number text. If either is null the
    // whole report is dropped, so the shown version and the number cannot come from different
    // reports.
    standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, "x", nullptr, "5");
    standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, "x", "555", nullptr);
    standin.sendNumberReport(ZENTRIX_REPORT_PROGRESS, 50, 100, 0);
    // Neither 5 nor -1 is a report type the module handles, although the texts would be valid for
    // one.
    standin.sendTextReport(5, "ISO 9141-2", "999", "999");
    standin.sendTextReport(-1, "ISO 9141-2", "999", "999");

    EXPECT_EQ(module.getProtocolIndex(), 4);
    EXPECT_EQ(module.getProtocolReportCount(), 1);
    EXPECT_EQ(module.getModuleVersion(), "3.2.1");
    EXPECT_EQ(module.getModuleVersionNumber(), 321);
}

TEST_F(ObdModule, AReportWithoutContextOrMessageIsIgnored) {
    ObdModuleMessage message{};
    message.type = ZENTRIX_REPORT_PROTOCOL;
    message.field1.text = "ISO 9141-2";
    // The callback is called directly here, as the library would call it. Without a context there
    // is no module to change, and without a message there is nothing to read.
    cObdModule::onModuleMessage(0, &message, nullptr);
    cObdModule::onModuleMessage(0, nullptr, &module);
    EXPECT_EQ(module.getProtocolReportCount(), 0);
    EXPECT_EQ(module.getProtocolIndex(), -1);

    // The same message with its context is accepted, so the first call above was ignored only for
    // its null context.
    cObdModule::onModuleMessage(0, &message, &module);
    EXPECT_EQ(module.getProtocolReportCount(), 1);
    EXPECT_EQ(module.getProtocolIndex(), 4);
}

TEST_F(ObdModule, ReportsSentDuringInitialisationReachTheModule) {
    StandinLibrary standin;
    // Queued reports are sent from inside Zentrix_Init, before load() has a handle. The module
    // must take them already then, and load() must not reset its members afterwards.
    standin.queueTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "207", "207");
    standin.queueTextReport(ZENTRIX_REPORT_PROTOCOL, "VPW ISO/DIS 11519-4", nullptr, nullptr);
    ASSERT_TRUE(module.load());
    EXPECT_EQ(module.getModuleVersion(), "2.0.7");
    EXPECT_EQ(module.getModuleVersionNumber(), 207);
    EXPECT_EQ(module.getProtocolIndex(), 6);
}

TEST_F(ObdModule, ReportsReachTheNotifyTargetsWindowsAndStopWhenItIsCleared) {
    StandinLibrary standin;
    RecordingWindow window;
    // Created after the window and therefore destroyed before it, so the daemon does not outlive
    // the window it posts to.
    ReportingDaemon daemon(window.handle());
    ASSERT_TRUE(module.load());

    // Without a target nothing is sent, the members change all the same.
    standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "ISO 9141-2", nullptr, nullptr);
    EXPECT_EQ(module.getProtocolIndex(), 4);

    gObdNotifyTarget.set(&daemon);
    standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "123", "123");
    standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "PWM ISO/DIS 11519-4", nullptr, nullptr);
    // An unknown protocol is passed on as well, with -1 as its value.
    standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "unknown bus", nullptr, nullptr);
    standin.sendNumberReport(ZENTRIX_REPORT_PROGRESS, 1, 2, 0);
    gObdNotifyTarget.set(nullptr);
    standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "ISO 9141-2", nullptr, nullptr);

    // Of the six reports sent, three count: the first came before there was a target, progress is
    // not passed on, and the last came after the target was cleared.
    ASSERT_TRUE(window.waitFor(3));
    auto messages = window.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, WM_OBD_DAEMON);
    EXPECT_EQ(messages[0].code, dcObdModuleVersion);
    EXPECT_EQ(messages[0].value, 1);
    EXPECT_EQ(messages[1].message, WM_OBD_DAEMON);
    EXPECT_EQ(messages[1].code, dcObdProtocol);
    // The value of a protocol report is its table index, here 7 for PWM.
    EXPECT_EQ(messages[1].value, 7);
    EXPECT_EQ(messages[2].code, dcObdProtocol);
    EXPECT_EQ(messages[2].value, -1);   // sign-extended
}

TEST_F(ObdModule, ATargetThatThrowsDoesNotDisturbTheLibrary) {
    StandinLibrary standin;
    ThrowingDaemon daemon;
    ASSERT_TRUE(module.load());
    gObdNotifyTarget.set(&daemon);
    EXPECT_EQ(standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "ISO 9141-2", nullptr, nullptr), 0);
    EXPECT_EQ(standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "456", "456"), 0);
    EXPECT_EQ(module.getProtocolIndex(), 4);
    EXPECT_EQ(module.getModuleVersion(), "4.5.6");
}

TEST_F(ObdModule, ReportsFromTheLibrarysThreadAreGuarded) {
    StandinLibrary standin;
    RecordingWindow window;
    ReportingDaemon daemon(window.handle());
    ASSERT_TRUE(module.load());
    gObdNotifyTarget.set(&daemon);

    constexpr int rounds = 200;
    std::atomic<bool> done{false};
    std::thread library([&] {
        for (int i = 0; i < rounds; ++i) {
            // Odd rounds report index 4 and version "1.2.3", even rounds index 5 and "4.56", which
            // has four characters and stays as it is. The last round is 199, an odd one, and this
            // fixes the values expected after the join.
            standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, i % 2 ? "ISO 9141-2" : "KW2 ISO/DIS 14230-4 [FAST]",
                                   nullptr, nullptr);
            standin.sendTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, i % 2 ? "123" : "4.56", "7");
        }
        done = true;
    });
    // The window thread reads while the library writes.
    while (!done) {
        const std::string version = module.getModuleVersion();
        // Only the value from before the first report and the two complete texts are allowed; a
        // text read while it was being written would match none of them.
        EXPECT_TRUE(version == "unavailable" || version == "1.2.3" || version == "4.56") << version;
        const int index = module.getProtocolIndex();
        EXPECT_TRUE(index == -1 || index == 4 || index == 5) << index;
    }
    library.join();
    gObdNotifyTarget.set(nullptr);

    EXPECT_EQ(module.getProtocolReportCount(), rounds);
    EXPECT_EQ(module.getProtocolIndex(), 4);
    EXPECT_EQ(module.getModuleVersion(), "1.2.3");
    // Each of the 200 rounds sends one protocol and one version report, so 400 messages must reach
    // the window.
    EXPECT_TRUE(window.waitFor(2 * rounds));
}

TEST_F(ObdModule, NoReportArrivesAfterTheModuleIsFreed) {
    StandinLibrary standin;
    ASSERT_TRUE(module.load());
    module.unload();
    EXPECT_EQ(standin.sendTextReport(ZENTRIX_REPORT_PROTOCOL, "ISO 9141-2", nullptr, nullptr), -1);
    EXPECT_EQ(module.getProtocolReportCount(), 0);
}

TEST(ObdFileVersion, ComesFromTheVersionedNameTheLibraryFileLeadsTo) {
    const fs::path dir = fs::temp_directory_path() / ("obd-version-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto touch = [&](const std::string& name) {
        std::FILE* f = std::fopen((dir / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    };
    touch("libA.so.1.2.3.4");
    fs::create_symlink("libA.so.1.2.3.4", dir / "libA.so.1");
    fs::create_symlink("libA.so.1", dir / "libA.so");
    touch("libB.so.2.5");
    touch("libC.so");
    touch("libD.so.1.2.3.4.5");
    touch("libE.so.70000");
    touch("libF.so.1.a");
    touch("libG.so.1..2");
    touch("libH.so.65535.0.0.7");

    struct Case {
        const char* file;
        const char* version;
    };
    const Case cases[] = {
        {"libA.so", "1.2.3.4"},         {"libA.so.1.2.3.4", "1.2.3.4"}, {"libB.so.2.5", "2.5.0.0"},
        {"libC.so", "unavailable"},     {"libD.so.1.2.3.4.5", "unavailable"},
        {"libE.so.70000", "unavailable"}, {"libF.so.1.a", "unavailable"}, {"libG.so.1..2", "unavailable"},
        {"libH.so.65535.0.0.7", "65535.0.0.7"}, {"missing.so.1", "unavailable"},
    };
    for (const auto& c : cases) EXPECT_EQ(cObdModule::fileVersion((dir / c.file).string()), c.version) << c.file;
    fs::remove_all(dir);
}

namespace {

// Report texts live only during the callback: the version is copied.
struct ReceivedReports {
    // Copying a message copies its text pointers, not the texts, so after the callback only the
    // number fields of these copies may be read.
    std::vector<ObdModuleMessage> messages;
    // Holds an entry for version reports only, so its positions do not match those in messages.
    std::vector<std::string> versions;
    // The library takes a plain function, so this is static and finds its object through the
    // context pointer.
    static void callback(std::int32_t, const ObdModuleMessage* message, void* context) {
        auto* self = static_cast<ReceivedReports*>(context);
        self->messages.push_back(*message);
        if (message->type == ZENTRIX_REPORT_MODULE_VERSION) self->versions.emplace_back(message->field2.text);
    }
};

}  // namespace

// The flashing program's entry point, as it will call it.
TEST(StandinDriver, UpdateSendsItsReportsAndReturnsTheCodeItIsTold) {
    StandinLibrary standin;
    // dlopen() counts its users, so this handle is the test's own and is given back by dlclose()
    // at the end.
    void* library = ::dlopen((programDir + "/" + ZENTRIX_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto update = reinterpret_cast<ZentrixUpdateFn>(::dlsym(library, "Zentrix_Update"));
    ASSERT_NE(update, nullptr);

    standin.setUpdateCode(-1104);
    // Queued reports go out while Zentrix_Update runs, so both have been received when it returns
    // and can be checked without waiting.
    standin.queueNumberReport(ZENTRIX_REPORT_PROGRESS, 49, 100, 0);
    standin.queueTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "123", "123");
    ReceivedReports received;
    // The set code comes back unchanged, and a negative result does not keep the reports from
    // being sent.
    EXPECT_EQ(update("USB", "/tmp/module.enc", &ReceivedReports::callback, "", &received), -1104);

    ASSERT_EQ(received.messages.size(), 2u);
    EXPECT_EQ(received.messages[0].type, ZENTRIX_REPORT_PROGRESS);
    EXPECT_EQ(received.messages[0].field1.number, 49);
    EXPECT_EQ(received.messages[0].field2.number, 100);
    EXPECT_EQ(received.versions, std::vector<std::string>{"123"});
    auto calls = standin.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(calls[0].entry, "Zentrix_Update");
    EXPECT_STREQ(calls[0].text1, "USB");
    EXPECT_STREQ(calls[0].text2, "/tmp/module.enc");
    EXPECT_STREQ(calls[0].text3, "");
    // The record tells an empty text from a null one, and this call passed an empty one.
    EXPECT_FALSE(calls[0].text3Null);
    EXPECT_EQ(calls[0].context, &received);
    ::dlclose(library);
}
