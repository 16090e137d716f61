#include "app/App_program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <exception>
#include <memory>

#include "app/App_combo_boxes.h"
#include "app/App_forms.h"
#include "app/App_later_instance.h"
#include "app/App_quit.h"
#include "app/App_unreadable_settings.h"
#include "app/Gui_main.h"
#include "app/Gui_splash.h"
#include "app/common/App_vis_windows.h"
#include "app/core/App_tarvos.h"
#include "app/core/App_vis_daemon.h"
#include "framework/Bs_log.h"
#include "framework/Bs_result.h"
#include "framework/Mt_event.h"
#include "obd/Obd_zentro_module.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_shutdown_watch.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_program_usage.h"
#include "platform/base/Msw_shutdown_signals.h"

using i18n::_;

namespace {

const char kUsage[] =
    "usage: karsolin\n"
    "  The workshop program of the gas injection controller: it connects to the controller over a\n"
    "  serial port and shows, edits and calibrates its settings. It takes no arguments of its own\n"
    "  (Qt's, such as -platform offscreen, are taken). A second start brings the running one to\n"
    "  the front.\n"
    "  KARSOLIN_EXTRA_PORTS  ports searched besides the machine's serial ports, separated by \":\"\n";

eStartup startUp(const std::function<void()>& beforeFirstWindow) {
    cLog::instance()->setFileName("log/internal.log");

    gObdEvent = new cEvent(true, false);
    if (gObdEvent->descriptor() < 0) {
        delete gObdEvent;
        gObdEvent = nullptr;
        if (beforeFirstWindow) beforeFirstWindow();
        showException(_("Initialization error"));
        return eStartup::failed;
    }

    gApp = new cTarvosApp;
    if (!gApp->checkFirstInstance(cTarvosApp::instanceName)) {
        tellWhyLaterInstanceEnds(gApp->wakeFirstInstance(), beforeFirstWindow);
        return eStartup::laterInstance;
    }

    if (beforeFirstWindow) beforeFirstWindow();
    // From the settings file on, an unreadable one is kept aside and reported.
    reportUnreadableSettingsFiles(true);
    TSplashForm* splash = createSplashForm();
    if (gApp->init() != errOk) return eStartup::failed;

    setApplicationTitle(QStringLiteral("Karsolin"));
    // The main window shows it as its build.
    QCoreApplication::setApplicationVersion(QString::fromStdString(cApp::versionString(true)));

    createMainForms(splash);
    MainForm->wakeUpPoll = [] { return gApp && gApp->wasWoken(); };
    createRemainingForms(splash);

    MainForm->EcuIFaceCBChange(nullptr);
    MainForm->LangCBChange(nullptr);
    startVisDaemon(gVisDaemon, liveVisDaemonWindows());
    comboBoxesToDropDownLists();
    return eStartup::running;
}

}  // namespace

eStartup startProgram(const std::function<void()>& beforeFirstWindow) {
    try {
        return startUp(beforeFirstWindow);
    } catch (const std::exception& e) {
        if (beforeFirstWindow && !QApplication::instance()) beforeFirstWindow();
        showException(QString::fromLocal8Bit(e.what()));
        return eStartup::failed;
    }
}

int runMessageLoop() {
    if (!MainForm) return 0;
    MainForm->Show();
    // A signal that asks the program to end closes the main window, as the
    // quit button does, so the normal shutdown follows; one that came during
    // start-up is waiting in the pipe and ends the loop at once.
    std::unique_ptr<QSocketNotifier> watcher;
    if (cShutdownSignals* caught = cShutdownSignals::active()) {
        watcher = watchShutdownSignals(*caught, nullptr, [] {
            if (MainForm) MainForm->closeWithoutAsking();
            QCoreApplication::quit();
        });
    }
    // The main window's close ends the loop itself. Qt's own quit on the
    // last window's close would post a second quit request that outlives the
    // loop and ends the next modal loop (the shutdown's message box) at once.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

int endProgram() {
    endWrites(MainForm ? &MainForm->quitRecord : nullptr, [] {
        if (gApp) gApp->stopThreads();
    });
    delete gObdEvent;
    gObdEvent = nullptr;
    int result = errOk;
    if (gApp) {
        result = gApp->shutdown();
        delete gApp;
        gApp = nullptr;
    }
    // The last word on the settings: the user learns that the changes of
    // this session were not kept.
    if (result != errOk) {
        MessageBox(nullptr, _("The settings could not be saved to") + QStringLiteral("\n") +
                                QString::fromStdString(cTarvosApp::settingsFileName()),
                   TMsgIcon::Warning, TMsgButtons::Ok);
    }
    reportUnreadableSettingsFiles(false);
    return result;
}

int KarsolinMain(int argc, char** argv) {
    // Before the single-instance check: a running Karsolin is not woken.
    if (answerUsage(argc, argv, kUsage)) return 0;
    // Caught until the windows are gone: a signal during the shutdown must
    // not cut off the writing of the workshop texts.
    const cShutdownSignals shutdownSignals;
    std::unique_ptr<TApplication> application;
    auto needWindows = [&] {
        if (!QApplication::instance()) application = std::make_unique<TApplication>(argc, argv);
    };
    if (startProgram(needWindows) == eStartup::running) {
        try {
            runMessageLoop();
        } catch (const std::exception& e) {
            showException(QString::fromLocal8Bit(e.what()));
        }
    }
    const int result = endProgram();
    destroyForms();
    return result != errOk ? result : 0;
}
