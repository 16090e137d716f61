// Pyrelle's program entry: the module driver, the application object, the
// program with its own workers, the driver's release.

#include <QApplication>
#include <QGuiApplication>

#include <string>
#include <vector>

#include "flasher/Fl_command_line.h"
#include "flasher/Fl_settings.h"
#include "flasher/Fl_worker_factories.h"
#include "flasher/windows/Pyr_platform.h"
#include "flasher/windows/Pyr_program.h"
#include "flasher/windows/Gui_sound_player.h"
#include "platform/Msw_application.h"
#include "platform/base/Msw_leak_check.h"
#include "platform/base/Msw_program_usage.h"
#include "platform/base/Msw_user_folders.h"

namespace pyrelle {

int PyrelleMain(int argc, char** argv) {
    // Before the driver, the application and any window.
    if (parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), {}).usageAsked) {
        writeUsage(commandLineUsage());
        return 0;
    }
    cModuleDriver& driver = pyrelleModuleDriver();
    driver.load();
    leaveOutPlatformNotices();
    int result = 0;
    {
        TApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        sProgramSetup setup;
        for (int i = 1; i < argc; ++i) setup.args.emplace_back(argv[i]);
        setup.programFolder = programFolder();
        setup.settingsPath = flasherSettingsPath();
        setup.dataFolder = flasherDataFolder();
        setup.workers = pyrelleWorkerFactories();
        setup.moduleDriver = &driver;
        setup.windowSeen = platformShowsWindows(QGuiApplication::platformName());
        // A headless run (CI) has no one to hear it and may have no sound
        // device: it plays nothing.
        const QString folder = QString::fromStdString(setup.programFolder);
        if (soundsPlayOn(QGuiApplication::platformName())) {
            setSoundPlayer(makeSoundPlayer(folder, systemSoundOutput()));
        }
        result = runPyrelle(setup);
        // The effects go while the application object still exists.
        setSoundPlayer({});
    }
    try {
        driver.unload();
    } catch (...) {
    }
    return result;
}

}  // namespace pyrelle

int main(int argc, char** argv) {
    const int result = pyrelle::PyrelleMain(argc, argv);
    checkLeaksBeforeLibrariesEnd();
    return result;
}
