// The main window's connection to the controller: the interface list, the
// attempts with their protocol versions and ports, the reaction to the
// device daemon's reports, the password request and the status line.

#include <QComboBox>

#include "app/Gui_main.h"
#include "app/common/Gui_passwd_wipe.h"
#include "app/Gui_main_texts.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_port_texts.h"
#include "app/common/App_device_daemon_stop.h"
#include "app/core/App_globals.h"
#include "app/core/App_line_allowance.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "framework/Ipc_window_handle.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"

using i18n::_;

namespace {

// The wrong-version message names the maker's web site.
const char* const wrongVersionText = "Wrong version. Please upgrade\nyour software from\nwww.halvern-system.example.";

}  // namespace

std::string TMainForm::fieldText(const unsigned char* field, int n) { return ::fieldText(field, n); }

void TMainForm::EcuIFaceCBDropDown(QObject*) {
    // "Auto" is item 0 whatever the language calls it, so a change of
    // language keeps it chosen; a port is found again by its path.
    const bool wasAuto = EcuIFaceCB->currentIndex() == 0;
    const QString rememberedPort = wasAuto ? QString() : EcuIFaceCB->currentData().toString();
    EcuIFaceCB->clear();
    comPorts = detectedPorts();
    EcuIFaceCB->addItem(_("Auto"));
    int selected = -1;   // a port no longer detected leaves no selection
    for (std::size_t i = 0; i < comPorts.size(); ++i) {
        const QString path = QString::fromStdString(comPorts[i]);
        const int item = static_cast<int>(i) + 1;
        EcuIFaceCB->addItem(portItemText(EcuIFaceCB, comPorts[i]), path);
        EcuIFaceCB->setItemData(item, path, Qt::ToolTipRole);
        if (!wasAuto && !rememberedPort.isEmpty() && path == rememberedPort) {
            selected = item;
            ifaceIndex = selected;
        }
    }
    if (wasAuto) {
        selected = 0;
        ifaceIndex = 0;
    }
    EcuIFaceCB->setCurrentIndex(selected);
}

QString TMainForm::chosenInterface() const {
    const int index = EcuIFaceCB->currentIndex();
    return index > 0 ? EcuIFaceCB->itemData(index).toString() : EcuIFaceCB->currentText();
}

void TMainForm::selectInterface(const QString& chosen) {
    int index = EcuIFaceCB->findData(chosen, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) index = EcuIFaceCB->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    EcuIFaceCB->setCurrentIndex(index);
}

void TMainForm::EcuIFaceCBChange(QObject*) {
    showPortStatus(0);
    useV0Next = false;
    portIndex = 0;
    if (flasherRunning != 0) return;
    ifaceIndex = EcuIFaceCB->currentIndex();
    connect(false);
}

void TMainForm::ConnectBtnClick(QObject*) {
    ConnectBtn->setVisible(false);
    EcuIFaceCBChange(EcuIFaceCB);
}

void TMainForm::connect(bool retry) {
    if (flasherRunning == 1) return;
    if (diagnosticsInTerminalMode()) return;
    // This attempt replaces one still pending from a failure before: left
    // running, that one would end this attempt before it had tried its port.
    ReconnectTM->stop();
    stopDeviceDaemon();
    speedChangeShown_ = false;
    if (!gDevice) return;

    // The live daemon may be marking nodes meanwhile: the tree changes
    // under its lock.
    gDevice->lock();
    gDevice->setByteOrder(false, false);
    gDevice->setVersion(0);
    gDevice->unlock();

    if (retry) {
        if (++refusalCount > 2) {
            MessageBox(nullptr, _(wrongVersionText), TMsgIcon::Information, TMsgButtons::Ok);
            ConnectBtn->setVisible(true);
            return;
        }
    } else {
        refusalCount = 0;
    }

    cTreeMap* map = nullptr;
    cMemAccessLayer* protocol = nullptr;
    openCommStack(map, protocol);
    if (!map || !protocol) {
        delete map;
        delete protocol;
        return;
    }
    gDevice->lock();
    map->build();
    map->storeAll();
    gDevice->unlock();

    gDevDaemon = new cDevDaemon(gDevice, map, protocol);
    gDevDaemon->setWriteLedger(gWriteLedger);
    gDevDaemon->setBaudRate(BaudrateCB->currentText().toInt());
    for (TForm* window : deviceDaemonWindows()) {
        if (window) gDevDaemon->addSlot(new cSimpleSignalSlot(window->Handle()));
    }
    gDevDaemon->setMessageId(devDaemonMessageId);
    gDevDaemon->resume();

    if (gIniFile) {
        gIniFile->writeString(settingsSection, "EcuInterface", chosenInterface().toStdString());
        flushSettings();
    }
}

void TMainForm::openCommStack(cTreeMap*& map, cMemAccessLayer*& protocol) {
    map = nullptr;
    protocol = nullptr;
    auto* port = new cComPort;
    port->setBaudRate(9600);
    // A reply's allowance is constant + multiplier: the program's 200 ms are
    // 100 + 100. The port asks the allowance at each wait, so that a test
    // may lengthen or shorten it on the connection that is open.
    const int allowance = lineAllowanceMs();
    port->setTimeouts(100, allowance - allowance / 2, allowance / 2);
    port->setAllowanceSource(lineAllowanceMs);

    bool movedOn = false;   // "Auto" has already moved past this attempt's port
    if (ifaceIndex != 0) {
        if (ifaceIndex > 0 && ifaceIndex < EcuIFaceCB->count()) {
            comPortName = EcuIFaceCB->itemData(ifaceIndex).toString().toStdString();
            port->setName(comPortName);
        } else {
            // The chosen item is gone: the attempt fails as an unnamed port.
            showPortStatus(0);
            ++portIndex;
            ReconnectTM->start();
        }
    } else {
        if (portIndex >= comPorts.size()) {
            comPorts = detectedPorts();
            portIndex = 0;
            comPortName.clear();
        }
        if (portIndex < comPorts.size()) {
            comPortName = comPorts[portIndex];
            port->setName(comPortName);
            if (useV0Next) {
                ++portIndex;
                movedOn = true;
            }
        }
    }

    const int opened = port->open();
    if (opened != errOk) {
        delete port;
        showPortStatus(opened);
        if (ifaceIndex == 0) {
            // "Auto" goes on with the next port, once, and tries it with V1
            // first: a port that cannot be opened must not make the rotation
            // pass over the port after it.
            if (!movedOn) ++portIndex;
            useV0Next = false;
        } else {
            ++portIndex;
        }
        ReconnectTM->start();
        return;
    }

    auto* hdlc = new cHdlc;
    hdlc->setLower(port);
    cVelmoraMibRsV0* velmora = nullptr;
    if (useV0Next) {
        velmora = new cVelmoraMibRsV0;
        useV0Next = false;
    } else {
        velmora = new cVelmoraMibRsV1;
        useV0Next = true;
    }
    velmora->setLower(hdlc);
    protocol = velmora;
    map = new cTreeMap(gDevice);
}

void TMainForm::OnTreeSignal(int& code, std::intptr_t& value) {
    switch (code) {
    case dcFinished:
        if (!ReconnectTM->isActive()) {
            const int result = static_cast<int>(value);
            // The daemon that changed the controller's speed ends with 0
            // after its report, which stays on show.
            if (result != 0 || !speedChangeShown_) showPortStatus(result);
            if (result != 0 && result != 3) ReconnectTM->start();
        }
        break;
    case dcIdentifying:
        showConnecting();
        break;
    case dcConnectFailed:
        if (value == errRefused) {
            connect(true);
        } else {
            ReconnectTM->start();
        }
        break;
    case dcIdentified:
        if (value == errPasswordRequired) passwordRequest();
        break;
    case dcBaudRateChanged:
        showSpeedChanged();
        break;
    case dcInitialReadStarted:
        loadProgress = 0;
        CheatTM->start();
        break;
    case dcInitialReadDone:
        if (value == 0) {
            // The tree holds what this controller has, whatever a factory
            // restore changed before.
            settingsReadAgainPending_ = false;
            CheatTM->stop();
            showEcuIdentity();
            passportControllerRead();
        }
        break;
    case dcSettingsRead:
        settingsReadAgain();
        break;
    case dcWriteOutcome:
        takeWriteOutcomes();
        break;
    default:
        break;
    }
}

void TMainForm::showSpeedChanged() {
    // The controller listens at the new speed from now on; no attempt starts
    // by itself, so the user is shown the way on.
    hideIdentityLabels();
    CheatTM->stop();
    StatusLL->setText(_("ECU serial speed changed"));
    StatusLL->setToolTip(QString());
    StatusLL->setVisible(true);
    ConnectBtn->setVisible(true);
    speedChangeShown_ = true;
}

void TMainForm::passwordRequest() {
    // A request that comes while the dialog is open (the controller was
    // asked again after a failed key request) is answered by that dialog:
    // its answer goes to the current daemon.
    if (controllerPasswordDialogOpen()) return;
    Show();
    std::string password;
    if (askControllerPassword(password)) {
        ConnectBtn->setVisible(false);
        if (gDevDaemon) gDevDaemon->submitPassword(password);
    } else {
        StatusLL->setText(_("Press 'Connect' and enter password"));
        ConnectBtn->setVisible(true);
        stopDeviceDaemon();
    }
    wipePasswordText(password);
}

void TMainForm::hideIdentityLabels() {
    for (QLabel* label : {EcuVersionDescLL, EcuVersionLL, EcuDateDescLL, EcuDateLL, EcuTypeDescLL, EcuTypeLL,
                          EcuSerialNoLL, EcuSerialNoDescLL, ConnStatusDescLL, ConnStatusLL}) {
        label->setVisible(false);
    }
}

void TMainForm::showPortStatus(const int& result) {
    hideIdentityLabels();
    CheatTM->stop();
    StatusLL->setToolTip(QString());
    if (result >= -4 && result <= -1) {
        StatusLL->setText(_("COM port error"));
        StatusLL->setVisible(true);
    } else {
        StatusLL->clear();
    }
}

void TMainForm::showConnecting() {
    hideIdentityLabels();
    CheatTM->stop();
    dotCount = (dotCount + 1) % 9;
    const QString dots(dotCount, QLatin1Char('.'));
    if (portName().empty()) {
        showPortText(StatusLL, _("Connecting to ECU") + dots, {}, {});
    } else {
        showPortText(StatusLL, _("Connecting to ECU") + QStringLiteral(" ("), portName(), QStringLiteral(")") + dots);
    }
    StatusLL->setVisible(true);
}

void TMainForm::CheatTMTimer() {
    if (!CheatTM->isActive()) return;
    if (loadProgress >= 100) {
        CheatTM->stop();
        return;
    }
    loadProgress += 10;
    StatusLL->setText(_("Loading data...") + QStringLiteral(" ") + QString::number(loadProgress) + QStringLiteral("%"));
}

void TMainForm::ReconnectTMTimer() {
    ReconnectTM->stop();
    connect(false);
}

void TMainForm::BringToFrontTMTimer() {
    if (wakeUpPoll && wakeUpPoll()) Show();
}

void TMainForm::ObdReconnectTMTimer() {
    ObdReconnectTM->stop();
    ObdIFaceCBChange();
}
