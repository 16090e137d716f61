// The controller's identity and version in the main window, the vehicle
// passport shown from the tree, and the firmware service check.

#include <QDate>
#include <QSignalBlocker>

#include <memory>

#include "app/Gui_main.h"
#include "app/Gui_main_texts.h"
#include "app/Gui_main_windows.h"
#include "app/Gui_port_texts.h"
#include "app/common/Gui_passport_texts.h"
#include "app/core/App_firmware_version.h"
#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

using i18n::_;

namespace {

// A copy of the live tree, taken under its lock.
std::unique_ptr<cDevTarvos> treeSnapshot() {
    auto copy = std::make_unique<cDevTarvos>();
    if (gDevice) {
        gDevice->lock();
        copy->assign(*gDevice);
        gDevice->unlock();
    }
    return copy;
}

const char* const gasLevelReminder =
    "Fill partly the tank:\n 7 litres if tank <= 80 litres\n10 litres if tank  > 80 litres\nCalibrate the gas level sensor";

}  // namespace

void TMainForm::showEcuIdentity() {
    // Before the passport shows the controller read: text typed for another
    // one never reaches it.
    passportTyped_->controllerRead();
    const auto copy = treeSnapshot();
    const cController& c = copy->controller;
    const unsigned version = *c.softwareVer.constValue();
    const QString hardware = QString::number(*c.hardwareVer.constValue());
    const QString bootloader = QString::number(*c.bootloaderVer.constValue());

    if (version == 0) {
        EcuTypeLL->setStyleSheet(QStringLiteral("color: red;"));
        EcuTypeLL->setText(_("ECU not recognized!\nPlease reprogramme ECU!"));
    } else {
        // A recognized controller after an unrecognized one is shown in the
        // label's own colour again.
        EcuTypeLL->setStyleSheet(QStringLiteral("color: white;"));
        const cVelmora::sState model = gVelmora ? gVelmora->snapshot() : cVelmora::sState{};
        QString type = QString::fromStdString(ecuTypeLabel(model.modelSeries(), model.getVariant(), model.isPlus()));
        if (isReleaseCandidate(version)) type = _("experimental") + QStringLiteral(" ") + type;
        const QString versionText = QString::fromStdString(firmwareVersionName(version));
        EcuTypeLL->setText(type);
        EcuVersionLL->setText(hardware + QStringLiteral("/") + versionText + QStringLiteral("/") + bootloader);
        // The serial number is a count: shown unsigned.
        EcuSerialNoLL->setText(QString::number(*c.serialNo.constValue()));
        const unsigned char* date = c.dateTime.constValue();
        std::string dateText;
        for (unsigned i = 0; i < 22 && date[i] != 0; ++i) dateText.push_back(static_cast<char>(date[i]));
        EcuDateLL->setText(controllerText(dateText));
        for (QLabel* label : {EcuVersionDescLL, EcuVersionLL, EcuDateDescLL, EcuDateLL, EcuSerialNoLL, EcuSerialNoDescLL}) {
            label->setVisible(true);
        }
    }

    EcuTypeDescLL->setVisible(true);
    EcuTypeLL->setVisible(true);
    StatusLL->setVisible(false);
    ConnStatusDescLL->setVisible(true);
    if (!portName().empty()) {
        showPortText(ConnStatusLL, _("connected") + QStringLiteral(" ("), portName(), QStringLiteral(")"));
    }
    ConnStatusLL->setVisible(true);

    showPassport();
    layOutWorkspacesForEcu();

    if (gDevDaemon) {
        gDevDaemon->setWriteThreshold(1);
        gDevDaemon->setReadThreshold(1);
    }

    if (version >= 1210009 && *copy->config.gasLevelSensor.fuelTank.constValue() == 0 &&
        (*copy->config.engine.sensorEmulation.constValue() & 8) != 0) {
        MessageBox(nullptr, _(gasLevelReminder), TMsgIcon::Information, TMsgButtons::Ok);
    }
    ConnectBtn->setVisible(false);
}

void TMainForm::showPassport() {
    const auto copy = treeSnapshot();
    const unsigned version = *copy->controller.softwareVer.constValue();
    CarInfoGB->setVisible(version >= 1100000);
    if (version < 1100000) return;
    const cPassport& p = copy->passport;
    // Only what differs from the tree, and no field the user is typing into:
    // this runs after a write's outcome too.
    passportTyped_->show(MakeED, controllerText(fieldText(p.make.constValue(), 10)));
    passportTyped_->show(ModelED, controllerText(fieldText(p.model.constValue(), 20)));
    passportTyped_->show(VinED, controllerText(fieldText(p.vin.constValue(), 17)));
    passportTyped_->show(CommentsED, controllerText(fieldText(p.others.constValue(), 20)));
    {
        // The program's dates are no change of the user's: nothing is written.
        const QSignalBlocker initDate(InitDateDP), gasInitDate(GasInitDateDP);
        for (const auto& [picker, date] : {std::pair{InitDateDP, passportDate(p.initDate.constValue())},
                                           std::pair{GasInitDateDP, passportDate(p.initGasDate.constValue())}}) {
            if (picker->date() != date) picker->setDate(date);
        }
    }
    passportTyped_->show(MileageED, QString::number(*p.mileage.constValue()));
}

void TMainForm::CheckVersion() {
    const unsigned version = *treeSnapshot()->controller.softwareVer.constValue();
    if (version < 1101336 || version >= 1400000) return;
    Show();
    runServiceAlert();
}
