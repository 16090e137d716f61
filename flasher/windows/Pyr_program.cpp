#include "flasher/windows/Pyr_program.h"

#include <QDir>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "flasher/Fl_command_line.h"
#include "flasher/Fl_settings.h"
#include "flasher/Fl_status.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/windows/Gui_get_passwd.h"
#include "flasher/windows/Gui_main.h"
#include "framework/Mt_event.h"
#include "platform/Msw_application.h"
#include "platform/Msw_shutdown_watch.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_shutdown_signals.h"
#include "platform/base/Msw_translation.h"
#include "platform/base/Msw_user_folders.h"

namespace pyrelle {

namespace {

void writeToStandardError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// A script that started the program to program at once learns how it ended
// from the exit status and reads why from this line.
void writeFinalStatus(const QString& status) { writeToStandardError(finalStatusLine(status.toStdString())); }

}  // namespace

void useCarriedCatalogues(const std::string& programFolder) {
    const std::string folder = programFolder + "/locale/pyrelle";
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({QStringLiteral("*.mo")}, QDir::Files, QDir::Name)) {
        const std::string code = name.left(name.size() - 3).toStdString();
        i18n::addCarriedCatalogue(i18n::defaultDomain, code, folder + "/" + name.toStdString());
    }
    // Karsolin's catalogues beside ours are not Pyrelle's texts.
    i18n::setLocaleFolder(folder);
}

int runPyrelle(const sProgramSetup& setup) {
    const std::string refused = autoStartRefusedLine(setup.args);
    if (!refused.empty()) {
        writeToStandardError(refused);
        // Nobody could start the run by hand: the window would wait for ever.
        if (!setup.windowSeen) return 1;
    }
    setApplicationTitle(QStringLiteral("Pyrelle"));
    useCarriedCatalogues(setup.programFolder);

    // The constants of the Protocol section, read once.
    const cIniFile settings(setup.settingsPath);
    sMainFormSetup form;
    form.args = setup.args;
    form.programFolder = setup.programFolder;
    form.settingsPath = setup.settingsPath;
    form.dataFolder = setup.dataFolder;
    form.seeds = readCipherSeeds(settings);
    form.workers = setup.workers;
    form.moduleDriver = setup.moduleDriver;
    form.listPorts = setup.listPorts;

    int exitStatus = 0;
    try {
        auto mainForm = std::make_unique<TMainForm>(form);
        auto passwordForm = std::make_unique<TGetPasswdForm>();
        mainForm->setPasswordDialog(passwordForm.get());
        // The module's event, made as the module driver's programs make it;
        // nothing here signals it or waits on it.
        const cEvent obdEvent(true, false);
        if (obdEvent.descriptor() < 0) throw std::runtime_error("Initialization error");
        setApplicationMainForm(mainForm.get());
        // A signal to end (logout, kill, Ctrl+C) ends the program through
        // its shutdown: the run is stopped and waited for. Caught before
        // the first thing the program writes.
        cShutdownSignals signals;
        std::unique_ptr<QSocketNotifier> watch =
            watchShutdownSignals(signals, mainForm.get(), [form = mainForm.get()] { form->closeNow(); });
        mainForm->applyStartLanguage();

        QEventLoop loop;
        QObject::connect(mainForm.get(), &TMainForm::closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);

        mainForm->Show();
        if (setup.started) {
            QTimer::singleShot(0, mainForm.get(), [&] { setup.started(*mainForm, *passwordForm); });
        }
        if (mainForm->isVisible()) loop.exec();

        if (mainForm->startedAutomatically()) writeFinalStatus(mainForm->finalStatus());
        exitStatus = mainForm->exitStatus();
        setApplicationMainForm(nullptr);
        watch.reset();
        // The window joins its worker before anything it used goes.
        mainForm.reset();
        passwordForm.reset();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // After an automatic start nobody may be there to close a box.
        if (parseCommandLine(setup.args, {}).autoStart) {
            writeFinalStatus(text);
        } else {
            showException(text);
        }
        exitStatus = 1;
    }
    return exitStatus;
}

}  // namespace pyrelle
