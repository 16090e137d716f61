// Pyrelle readable in each of its languages: the waiting window, every
// status of a run with its gauge and estimate, every result, the password
// dialog, and its questions in real message boxes.

#include <QMessageBox>

#include <string>
#include <vector>

#include "flasher/Fl_status.h"
#include "flasher/Mt_worker_messages.h"
#include "platform/Msw_translate.h"
#include "pyrelle_fixture.h"
#include "readability_guard.h"

using namespace pyrelle;
using namespace readability_guard;

namespace {

class PyrelleReadability : public PyrelleTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString label(const QString& state) const {
        return QStringLiteral("Pyrelle [%1] %2").arg(QString::fromLatin1(GetParam()), state);
    }

    void TearDown() override {
        PyrelleTest::TearDown();
        std::error_code ignored;
        fs::remove_all(firmwareFolder_, ignored);
    }

    // Starts a run that waits on its port until it is stopped, with a
    // firmware file where a workshop keeps one (the test's own folder has a
    // long name).
    void startHeldRunForGuard() {
        sWorkerScript s;
        s.waitOnPort = true;
        workers.queue(s);
        fs::create_directories(firmwareFolder_);
        const std::string path = (firmwareFolder_ / "tarvo_1220000.ep4").string();
        fs::copy_file(firmware("held.ep4"), path, fs::copy_options::overwrite_existing);
        form->PathED->setText(QString::fromStdString(path));
        form->ProgramBtnClick(nullptr);
        ASSERT_TRUE(form->isRunning());
    }

    void reportToForm(int code, int percent) {
        postWindowMessage(form->Handle(), {WM_WORKER_STATUS, code, percent, 0});
        QCoreApplication::processEvents();
    }

    cGuardFindings findings;

private:
    fs::path firmwareFolder_ = fs::temp_directory_path() / ("pyrelle-fw-" + std::to_string(::getpid()));
};

}  // namespace

TEST_P(PyrelleReadability, TheWindowWaitingRunningAndWithEveryResult) {
    TMainForm& f = open({std::string("--lang=") + GetParam()});
    findings.judge(&f, label(QStringLiteral("waiting")));

    // A run: each status in turn, the gauge and the estimate with it.
    startHeldRunForGuard();
    if (HasFatalFailure()) return;
    const struct {
        int code;
        int percent;
        double after;   // seconds since the last report
    } reports[] = {
        {wsIgnition, 0, 0},   {wsResetting, 0, 0},  {wsCheckingType, 0, 0}, {wsErasing, 0, 0},
        {wsProgramming, 0, 0}, {wsProgramming, 40, 30}, {wsVerifying, 10, 30}, {wsDone, 0, 0},
    };
    for (const auto& r : reports) {
        clock += r.after * kSecond;
        reportToForm(r.code, r.percent);
        findings.judge(&f, label(QStringLiteral("running, status %1 at %2%").arg(r.code).arg(r.percent)));
    }
    f.runningWorker()->requestStop();
    waitForEnd();

    // Every result as the window shows it.
    for (int result : {int(wrRequestLimit), int(wrInvalidFile), int(wrPortError), int(wrCommunication),
                       int(wrUnsupportedBootloader), int(wrVerification), int(wrFirmwareMismatch),
                       int(wrErrorStatus), int(wrProgrammingError), int(wrOk)}) {
        const sResultAction a = resultActionFor(result, wmProgram, 0, false);
        if (a.status) f.showStatus(i18n::_(QString::fromStdString(*a.status)), -1);
        if (a.error) f.showError(i18n::_(QString::fromStdString(*a.error)));
        findings.judge(&f, label(QStringLiteral("result %1").arg(result)));
    }
    // The window's own errors.
    for (const char* text : {texts::fileNotFound, texts::invalidFileFormat, texts::unsupportedFileFormat,
                             texts::cannotOpenPort, texts::portNotFound, texts::accessDenied,
                             texts::programmingError, texts::settingsNotSaved}) {
        f.showError(i18n::_(QString::fromLatin1(text)));
        findings.judge(&f, label(QStringLiteral("error \"%1\"").arg(QString::fromLatin1(text))));
    }
}

TEST_P(PyrelleReadability, ThePasswordDialog) {
    open({std::string("--lang=") + GetParam()});
    passwd->show();
    findings.judge(passwd.get(), label(QStringLiteral("password dialog")));
    passwd->hide();
}

TEST_P(PyrelleReadability, ItsQuestionsInRealMessageBoxes) {
    TMainForm& f = open({std::string("--lang=") + GetParam()});
    setMessageBoxHook({});
    for (const char* question : {texts::programQuestion, texts::closeQuestion}) {
        bool seen = false;
        whenModal([&] {
            pumpEventsUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            findings.judge(box, label(QStringLiteral("question \"%1\"").arg(QString::fromLatin1(question).left(24))));
            box->reject();
        });
        MessageBox(&f, i18n::_(QString::fromLatin1(question)), TMsgIcon::Question, TMsgButtons::YesNo);
        EXPECT_TRUE(seen);
    }
}

// Each case named by its language ("Languages/PyrelleReadability.ThePasswordDialog/pl").
INSTANTIATE_TEST_SUITE_P(Languages, PyrelleReadability, ::testing::Values("de", "fr", "pl", "en"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
