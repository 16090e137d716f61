// The status line shows every status whole in each language Pyrelle
// carries: a long one (a translation, a port's name) goes on over more lines
// inside the window, and none runs under the estimate of a run.

#include <QFontMetrics>

#include "flasher/Mt_worker_messages.h"
#include "platform/Msw_translate.h"
#include "pyrelle_fixture.h"

using namespace pyrelle;

namespace {

const char* const statusLineLanguages[] = {"en", "de", "fr", "pl"};

// A port name as udev gives it, longer than the status line is wide.
const std::string longPortName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// The label's text, wrapped at the label's width with its font, fits inside
// it, and the label lies inside its window.
::testing::AssertionResult showsWhole(const QLabel* label) {
    const QFontMetrics metrics(label->font());
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text());
    if (needed.width() > label->width() || needed.height() > label->height()) {
        return ::testing::AssertionFailure() << '"' << label->text().toStdString() << "\" needs " << needed.width()
                                             << " x " << needed.height() << ", the label is " << label->width()
                                             << " x " << label->height();
    }
    if (!label->parentWidget()->rect().contains(label->geometry())) {
        return ::testing::AssertionFailure() << "the label runs out of the window";
    }
    return ::testing::AssertionSuccess();
}

// A worker's report, as its thread posts it.
void postWorkerStatus(TMainForm& f, int code, int percent) {
    postWindowMessage(f.Handle(), {WM_WORKER_STATUS, code, percent, 0});
    QCoreApplication::processEvents();
}

}  // namespace

TEST_F(PyrelleTest, TheLongestStatusesShowWholeInEveryLanguage) {
    ports = {peer.path(), longPortName};
    for (const char* language : statusLineLanguages) {
        SCOPED_TRACE(language);
        TMainForm& f = open({"--lang=" + std::string(language)});
        ASSERT_EQ(i18n::GetCurrentLanguage(), language);
        f.ExitAfterProgrammingMN->setChecked(false);
        const std::string path = firmware("status.ep4");

        for (int result : {wrFirmwareMismatch, wrUnsupportedBootloader, wrOk}) {
            sWorkerScript s;
            s.result = result;
            workers.queue(s);
            programAndWait(path);
            const sResultAction shown = resultActionFor(result, wmProgram, 0, false);
            EXPECT_EQ(status(), i18n::_(QString::fromStdString(shown.error.value_or(shown.status.value_or("")))));
            EXPECT_TRUE(showsWhole(f.StatusLL)) << result;
        }

        // A port that cannot be opened, named after the message.
        const int longPort = f.PortCB->findText(QString::fromStdString(longPortName));
        ASSERT_GE(longPort, 0);
        f.PortCB->setCurrentIndex(longPort);
        f.PathED->setText(QString::fromStdString(path));
        f.ProgramBtnClick(nullptr);
        EXPECT_EQ(status(), i18n::_(texts::cannotOpenPort) + ' ' + QString::fromStdString(longPortName));
        EXPECT_TRUE(showsWhole(f.StatusLL)) << "the port";
        f.PortCB->setCurrentIndex(0);

        f.showError(i18n::_(texts::settingsNotSaved));
        EXPECT_TRUE(showsWhole(f.StatusLL)) << "the settings";

        // A short status takes the one line of the design again.
        f.showError(i18n::_(texts::accessDenied));
        EXPECT_TRUE(showsWhole(f.StatusLL));
        EXPECT_EQ(f.StatusLL->height(), 24);
    }
}

TEST_F(PyrelleTest, DuringARunTheStatusEndsBeforeTheEstimate) {
    for (const char* language : statusLineLanguages) {
        SCOPED_TRACE(language);
        TMainForm& f = open({"--lang=" + std::string(language)});
        sWorkerScript s;
        s.waitOnPort = true;
        workers.queue(s);
        f.PathED->setText(QString::fromStdString(firmware("held.ep4")));
        f.ProgramBtnClick(nullptr);
        ASSERT_TRUE(f.isRunning());
        postWorkerStatus(f, wsProgramming, 0);
        clock += 90 * kSecond;
        postWorkerStatus(f, wsVerifying, 0);
        ASSERT_TRUE(f.EtaLL->isVisible());
        EXPECT_TRUE(showsWhole(f.StatusLL));
        EXPECT_LE(f.StatusLL->geometry().right(), f.EtaLL->x()) << "the status runs under the estimate";

        // The result takes the whole line again.
        f.runningWorker()->requestStop();
        waitForEnd();
        EXPECT_FALSE(f.EtaLL->isVisible());
        EXPECT_TRUE(showsWhole(f.StatusLL));
    }
}
