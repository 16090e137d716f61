// The controller's identity in the main window, the passport shown from the
// tree, the gas level reminder and the service check.

#include <QDate>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

#include "app/Gui_service_alert.h"
#include "device_daemon_on_port.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

// Each test puts known values into a device tree, has the main window show them, and compares its
// labels, passport controls, message boxes or service alert. The values arrive in one of two ways:
// connectTo starts an emulated controller and waits until the window has read it, while
// setLiveTree writes straight into gDevice for tests that need no connection. Both take a
// callback, usually built by fillWith from an IdentityValues. The tree is written under its lock,
// and gVelmora has to be updated after it, since the type label depends on both. A test that
// connects repeatedly calls disconnect between its cases.
struct IdentityValues {
    unsigned char hardware = 2;
    unsigned char bootloader = 1;
    unsigned serial = 4711;
    unsigned char id = 0x04;
    std::string date = "2008-01-02";
};

// Both arguments are captured by value, so the returned function can run after the caller's
// temporaries are gone. The optional extra step runs last and can therefore override an identity
// value; an empty one is skipped.
std::function<void(cDevTarvos&)> fillWith(IdentityValues v, std::function<void(cDevTarvos&)> more = {}) {
    return [v, more](cDevTarvos& t) {
        *t.controller.hardwareVer.value() = v.hardware;
        *t.controller.bootloaderVer.value() = v.bootloader;
        *t.controller.serialNo.value() = v.serial;
        *t.controller.id.value() = v.id;
        // The whole field is cleared first, so a short date is followed by zero bytes:
        // "2008-01-02" takes 10 bytes and leaves 12 zeros.
        std::memset(t.controller.dateTime.value(), 0, 22);
        // The copy is capped at the field's 22 bytes. A date of exactly that length leaves no
        // terminating zero, which one of the tests relies on.
        std::memcpy(t.controller.dateTime.value(), v.date.data(), std::min<std::size_t>(22, v.date.size()));
        if (more) more(t);
    };
}

// The gas level reminder's conditions: tank setting 0, sensor emulation bit 3.
void needsGasLevelCalibration(cDevTarvos& t) {
    *t.config.gasLevelSensor.fuelTank.value() = 0;
    *t.config.engine.sensorEmulation.value() = 8;
}

// Compared as a whole, so the space before the 7 and the two spaces before the > sign count.
const QString reminderText = QStringLiteral(
    "Fill partly the tank:\n 7 litres if tank <= 80 litres\n10 litres if tank  > 80 litres\nCalibrate the gas level sensor");

class MainIdentity : public MainWindowFixture {
protected:
    // The settings name the emulator's port before the window is created, and formsCreated is set
    // before the handler runs, so the handler starts a connection to this one port. The returned
    // window belongs to the fixture and is gone after disconnect.
    TMainForm* connectTo(eMaVersion version, unsigned firmware, const std::function<void(cDevTarvos&)>& fill) {
        cControllerEmulator* emu = startEmulator(version, firmware, fill);
        offerPorts({emu->portName()});
        gIniFile->setText("[Config]\nEcuInterface=" + emu->portName() + "\n");
        TMainForm* w = createMainWindow();
        w->formsCreated = true;
        w->EcuIFaceCBChange(nullptr);
        // The type label is the sign of a finished read because it is shown for firmware 0 too,
        // where the other identity labels stay hidden. A timeout is only recorded as a failure;
        // the caller still gets the window.
        EXPECT_TRUE(pumpEventsUntil([&] { return !w->EcuTypeLL->isHidden(); }, 10000));
        return w;
    }

    // The daemon goes first, so nothing is still using an emulator's port when the emulators stop.
    // Clearing the list lets the next connectTo start with its own emulator alone.
    void disconnect() {
        stopAndDeleteDeviceDaemon();
        destroyMainWindow();
        for (auto& e : emulators) e->stop();
        emulators.clear();
    }

    // The live tree as a controller of that firmware would have it after the
    // initial read, for showing the identity without a connection.
    void setLiveTree(unsigned firmware, const std::function<void(cDevTarvos&)>& fill) {
        // The lock is held over the whole fill. The software version is written after the
        // callback, so the firmware argument wins over whatever the callback put there.
        gDevice->lock();
        gDevice->setVersion(firmware);
        fill(*gDevice);
        *gDevice->controller.softwareVer.value() = firmware;
        gDevice->unlock();
        // gVelmora keeps its own state, taken from the firmware, id, sensor emulation and hardware
        // version. Without this update the type label and isPlus would still reflect the previous
        // case.
        gVelmora->update(firmware, *gDevice->controller.id.value(), *gDevice->config.engine.sensorEmulation.value(),
                         *gDevice->controller.hardwareVer.value());
    }
};

}  // namespace

// The version label reads hardware/firmware/bootloader. Firmware 1101341 splits into 1, 10, 13 and
// 41 and gives 1.10.13rc41; 1220000 ends in 00 and gets no rc part; the shorter 10900 gives
// 1.09.00.
TEST_F(MainIdentity, TheIdentityOfEachFirmwareGeneration) {
    struct Case {
        unsigned firmware;
        IdentityValues values;
        QString version;
        QString type;
    } cases[] = {
        {10900, {2, 1, 4711, 0x04, "2008-01-02"}, QStringLiteral("2/1.09.00/1"), QStringLiteral("Morvane504S")},
        {1220000, {3, 2, 99, 0x6F, "2021-11-30"}, QStringLiteral("3/1.22.00/2"), QStringLiteral("Morvane604S")},
        {1101341, {5, 2, 123, 0x03, "2012-07-08"}, QStringLiteral("5/1.10.13rc41/2"),
         QStringLiteral("experimental Morvane603S")},
    };
    for (const Case& c : cases) {
        TMainForm* w = connectTo(eMaVersion::V1, c.firmware, fillWith(c.values));
        EXPECT_EQ(w->EcuVersionLL->text(), c.version) << c.firmware;
        // The Plus suffix is taken from gVelmora rather than fixed in the table, so this test
        // checks only that label and model agree. The suffix itself is pinned down by the test of
        // the experimental prefix.
        if (gVelmora->isPlus()) {
            EXPECT_EQ(w->EcuTypeLL->text(), c.type + QStringLiteral(" Plus")) << c.firmware;
        } else {
            EXPECT_EQ(w->EcuTypeLL->text(), c.type) << c.firmware;
        }
        EXPECT_EQ(w->EcuSerialNoLL->text(), QString::number(c.values.serial)) << c.firmware;
        EXPECT_EQ(w->EcuDateLL->text(), QString::fromStdString(c.values.date)) << c.firmware;
        for (QLabel* l : {w->EcuVersionDescLL, w->EcuVersionLL, w->EcuDateDescLL, w->EcuDateLL, w->EcuTypeDescLL,
                          w->EcuTypeLL, w->EcuSerialNoLL, w->EcuSerialNoDescLL, w->ConnStatusDescLL, w->ConnStatusLL}) {
            // isHidden looks at the label's own state, so the check works although the main window
            // itself was never shown.
            EXPECT_FALSE(l->isHidden()) << c.firmware << " " << l->objectName().toStdString();
        }
        EXPECT_EQ(w->EcuTypeLL->styleSheet(), QStringLiteral("color: white;"));
        // The passport group exists from firmware 1100000 on.
        EXPECT_EQ(w->CarInfoGB->isHidden(), c.firmware < 1100000) << c.firmware;
        // From here on w is dangling; the next round gets a new window from connectTo.
        disconnect();
    }
}

// fillWith({}) supplies the ordinary default identity, so the firmware number 0 alone makes the
// controller unrecognized. The connection still counts as made: the status is shown, the Connect
// button is hidden and the daemon's thresholds are set.
TEST_F(MainIdentity, AControllerReportingFirmware0IsNotRecognized) {
    TMainForm* w = connectTo(eMaVersion::V1, 0, fillWith({}));
    EXPECT_EQ(w->EcuTypeLL->text(), QStringLiteral("ECU not recognized!\nPlease reprogramme ECU!"));
    EXPECT_EQ(w->EcuTypeLL->styleSheet(), QStringLiteral("color: red;"));
    for (QLabel* l : {w->EcuVersionDescLL, w->EcuVersionLL, w->EcuDateDescLL, w->EcuDateLL, w->EcuSerialNoLL,
                      w->EcuSerialNoDescLL}) {
        EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();
    }
    EXPECT_FALSE(w->ConnStatusLL->isHidden());
    // The status shows the short display name of the port, while the tool tip carries the full
    // one, as with ttyS3 and /dev/ttyS3 in the next test.
    EXPECT_TRUE(w->ConnStatusLL->text().contains(QString::fromStdString(portDisplayName(w->portName()))));
    EXPECT_EQ(w->ConnStatusLL->toolTip(), QString::fromStdString(w->portName()));
    ASSERT_NE(gDevDaemon, nullptr);
    // Both thresholds are 1 even for an unrecognized controller, so setting them does not depend
    // on a valid identity.
    EXPECT_EQ(gDevDaemon->getWriteThreshold(), 1);
    EXPECT_EQ(gDevDaemon->getReadThreshold(), 1);
    EXPECT_TRUE(w->ConnectBtn->isHidden());
}

TEST_F(MainIdentity, TheExperimentalPrefixGoesBeforeAPlusLabel) {
    TMainForm* w = createMainWindow();
    // Set by hand, because without a connection the status would have no port to name.
    w->comPortName = "/dev/ttyS3";
    // Type 4 on new hardware is a plus model; release 41 is experimental.
    setLiveTree(1220041, fillWith({5, 1, 1, 0x42, "x"}));
    // An assertion, since the label checks below mean nothing unless the model counts as a plus
    // one.
    ASSERT_TRUE(gVelmora->isPlus());
    w->showEcuIdentity();
    EXPECT_EQ(w->EcuTypeLL->text(), QStringLiteral("experimental Morvane402S Plus"));
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("5/1.22.00rc41/1"));
    EXPECT_EQ(w->ConnStatusLL->text(), QStringLiteral("connected (ttyS3)"));
    EXPECT_EQ(w->ConnStatusLL->toolTip(), QStringLiteral("/dev/ttyS3"));
    // Only the last two digits change, from 41 to 00: the prefix disappears and the Plus suffix
    // stays.
    setLiveTree(1220000, fillWith({5, 1, 1, 0x42, "x"}));
    w->showEcuIdentity();
    EXPECT_EQ(w->EcuTypeLL->text(), QStringLiteral("Morvane402S Plus"));
}

TEST_F(MainIdentity, ADateFillingAll22BytesIsShownWhole) {
    TMainForm* w = createMainWindow();
    const std::string date = "2019-03-04 05:06:07 UT";   // 22 characters, no zero byte
    // Guards the test's own data: one character less would leave a zero byte in the field, and the
    // unterminated case would no longer be tested.
    ASSERT_EQ(date.size(), 22u);
    setLiveTree(1220000, fillWith({3, 2, 7, 0x04, date}));
    w->showEcuIdentity();
    EXPECT_EQ(w->EcuDateLL->text(), QString::fromStdString(date));
    // A zero byte ends the text.
    setLiveTree(1220000, fillWith({3, 2, 7, 0x04, std::string("2019-03-04\0junk", 15)}));
    w->showEcuIdentity();
    EXPECT_EQ(w->EcuDateLL->text(), QStringLiteral("2019-03-04"));
}

TEST_F(MainIdentity, ARecognizedControllerAfterAnUnknownOneIsShownInTheLabelsColour) {
    TMainForm* w = createMainWindow();
    // Puts the label into the red state first; the white colour must then be set actively, because
    // a style sheet stays until it is replaced.
    setLiveTree(0, fillWith({}));
    w->showEcuIdentity();
    EXPECT_EQ(w->EcuTypeLL->styleSheet(), QStringLiteral("color: red;"));
    // No port named: the status keeps its text.
    w->ConnStatusLL->setText(QStringLiteral("before"));
    setLiveTree(1220000, fillWith({}));
    w->showEcuIdentity();
    EXPECT_EQ(w->EcuTypeLL->styleSheet(), QStringLiteral("color: white;"));
    EXPECT_EQ(w->ConnStatusLL->text(), QStringLiteral("before"));
    EXPECT_FALSE(w->ConnStatusLL->isHidden());
    // Without a daemon the thresholds are left alone and nothing fails.
    EXPECT_EQ(gDevDaemon, nullptr);
}

// The first two rows meet all conditions, and each later row breaks exactly one. The emulation
// values are bit patterns: 8 is 1000, 9 is 1001 and 7 is 0111, so 7 has every lower bit set but
// not bit 3. Firmware 1210009 is the first that asks, 1210008 the last that does not.
TEST_F(MainIdentity, TheGasLevelReminder) {
    struct Case {
        const char* name;
        unsigned firmware;
        unsigned char tank;
        unsigned char emulation;
        bool shown;
    } cases[] = {
        {"1210009, tank 0, bit 3", 1210009, 0, 8, true},
        {"1220000, tank 0, bits 3 and 0", 1220000, 0, 9, true},
        {"bit 3 clear", 1220000, 0, 7, false},
        {"a tank setting", 1220000, 40, 8, false},
        {"1210008", 1210008, 0, 8, false},
    };
    TMainForm* w = createMainWindow();
    for (const Case& c : cases) {
        // The boxes add up over the whole test, so they are cleared to let each case count only
        // its own.
        boxes.clear();
        setLiveTree(c.firmware, fillWith({}, [&](cDevTarvos& t) {
                        *t.config.gasLevelSensor.fuelTank.value() = c.tank;
                        *t.config.engine.sensorEmulation.value() = c.emulation;
                    }));
        w->showEcuIdentity();
        EXPECT_EQ(boxes.size(), c.shown ? 1u : 0u) << c.name;
        // The count above is only an expectation, so the list may still be empty here and must be
        // checked before its first element is read.
        if (c.shown && !boxes.empty()) {
            EXPECT_EQ(boxes[0].text, reminderText);
            EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
            EXPECT_EQ(boxes[0].owner, nullptr);
        }
    }
}

TEST_F(MainIdentity, AChangeOfLanguageWhileConnectedShowsTheIdentityAgain) {
    // The catalogue must exist before the window is created, or the language list would have no
    // German entry to choose.
    makeCatalogue("de", {{"language-name", "Deutsch"}, {"connected", "verbunden"}});
    TMainForm* w = connectTo(eMaVersion::V1, 1220000, fillWith({}, needsGasLevelCalibration));
    // This box comes from the connection itself. The language change has to add a second one,
    // hence the count of 2 further down.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, reminderText);
    ASSERT_TRUE(pumpEventsUntil([] { return gDevDaemon && gDevDaemon->isReady(); }));
    // A marker that is not in the tree: if the passport is read again, the tree's empty make
    // replaces it.
    w->MakeED->setText(QStringLiteral("edited"));

    w->LangCB->setCurrentIndex(w->LangCB->findText(QStringLiteral("Deutsch")));
    w->LangCBChange(w->LangCB);
    EXPECT_EQ(w->ConnStatusLL->text(),
              QStringLiteral("verbunden (") + QString::fromStdString(portDisplayName(w->portName())) + ")");
    EXPECT_EQ(w->EcuVersionLL->text(), QStringLiteral("2/1.22.00/1"));
    // The reminder again, and the passport from the tree again.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(w->MakeED->text(), QString());
}

TEST_F(MainIdentity, ThePassportFromTheTree) {
    TMainForm* w = createMainWindow();
    // Writes version and passport under one lock, like setLiveTree, but leaves gVelmora alone
    // because only showPassport is called afterwards.
    auto setPassport = [&](unsigned firmware, const std::function<void(cPassport&)>& fill) {
        gDevice->lock();
        gDevice->setVersion(firmware);
        *gDevice->controller.softwareVer.value() = firmware;
        fill(gDevice->passport);
        gDevice->unlock();
    };
    // Writes the given bytes from the start and pads the rest of the node with one value; an empty
    // list fills the whole node with it. The list must fit into the node, as only the padding is
    // bounded by the size.
    auto fillBytes = [](auto& node, std::initializer_list<unsigned char> bytes, unsigned char rest) {
        unsigned char* p = node.value();
        const unsigned n = node.getSize() ? node.getSize() : 0;
        unsigned i = 0;
        for (unsigned char b : bytes) p[i++] = b;
        for (; i < n; ++i) p[i] = rest;
    };

    setPassport(1100000, [&](cPassport& p) {
        fillBytes(p.make, {0x41, 0x42, 0x43}, 0xFF);
        // The text stops at the first 0xFF, so the C and D behind it must not appear. The comments
        // field below does the same with 0x00.
        fillBytes(p.model, {0x41, 0x42, 0xFF, 0x43, 0x44}, 0x00);
        fillBytes(p.vin, {'W', 'V', 'W', 'Z', 'Z', 'Z', '1', 'K', 'Z', '8', 'W', '0', '0', '0', '0', '0', '1'}, 0);
        fillBytes(p.others, {0x41, 0x42, 0x00, 0x43, 0x44}, 0x00);
        // A date is a day count with the high byte first, starting from 1899-12-30. 0x00009849 is
        // 38985 days, which is 2006-09-25; the count of 1 below is 1899-12-31.
        fillBytes(p.initDate, {0x00, 0x00, 0x98, 0x49}, 0);
        fillBytes(p.initGasDate, {0x00, 0x00, 0x00, 0x01}, 0);
        *p.mileage.value() = 0x0078;
    });
    w->showPassport();
    EXPECT_FALSE(w->CarInfoGB->isHidden());
    EXPECT_EQ(w->MakeED->text(), QStringLiteral("ABC"));
    EXPECT_EQ(w->ModelED->text(), QStringLiteral("AB"));
    EXPECT_EQ(w->VinED->text(), QStringLiteral("WVWZZZ1KZ8W000001"));
    EXPECT_EQ(w->CommentsED->text(), QStringLiteral("AB"));
    EXPECT_EQ(w->InitDateDP->date(), QDate(2006, 9, 25));
    EXPECT_EQ(w->GasInitDateDP->date(), QDate(1899, 12, 31));
    EXPECT_EQ(w->MileageED->text(), QStringLiteral("120"));

    // Older firmware hides the group and leaves its controls as they were.
    setPassport(1099999, [&](cPassport& p) { fillBytes(p.make, {0x5A}, 0); });
    w->showPassport();
    EXPECT_TRUE(w->CarInfoGB->isHidden());
    // The tree now holds 0x5A, the letter Z, but the field still shows the text from the previous
    // firmware.
    EXPECT_EQ(w->MakeED->text(), QStringLiteral("ABC"));

    // All 0xFF, then all 0x00: empty texts, today's date; nothing written.
    for (unsigned char all : {0xFF, 0x00}) {
        setPassport(1220000, [&](cPassport& p) {
            fillBytes(p.make, {}, all);
            fillBytes(p.model, {}, all);
            fillBytes(p.vin, {}, all);
            fillBytes(p.others, {}, all);
            fillBytes(p.initDate, {}, all);
            fillBytes(p.initGasDate, {}, all);
            *p.mileage.value() = all == 0xFF ? 65535 : 0;
        });
        w->showPassport();
        EXPECT_FALSE(w->CarInfoGB->isHidden());
        EXPECT_TRUE(w->MakeED->text().isEmpty());
        EXPECT_TRUE(w->VinED->text().isEmpty());
        // Neither filler is taken as a day count; both mean that no date is set.
        EXPECT_EQ(w->InitDateDP->date(), QDate::currentDate());
        EXPECT_EQ(w->GasInitDateDP->date(), QDate::currentDate());
        // Mileage has no empty value: 65535 and 0 are shown as plain numbers.
        EXPECT_EQ(w->MileageED->text(), all == 0xFF ? QStringLiteral("65535") : QStringLiteral("0"));
        gDevice->lock();
        // The shown defaults stay in the controls: the tree keeps its filler bytes and no write to
        // the controller is requested.
        EXPECT_EQ(gDevice->passport.make.value()[0], all);
        EXPECT_EQ(gDevice->passport.getWriteRequest(), 0);
        gDevice->unlock();
    }

    // The controller's texts are in the Central European code page.
    setPassport(1220000, [&](cPassport& p) { fillBytes(p.make, {0x8A, 0xB9, 0x9C}, 0); });
    w->showPassport();
    EXPECT_EQ(w->MakeED->text(), QString::fromUtf8("Šąś"));
}

TEST_F(MainIdentity, TheServiceCheckOpensTheAlertForTheMiddleGenerations) {
    TMainForm* w = createMainWindow();
    // CheckVersion works with this global form, so it has to exist before the first case.
    ServiceAlertForm = new TServiceAlertForm;
    struct Case {
        unsigned firmware;
        // The cases sit on both sides of each limit: the alert opens from 1101336 up to and
        // including 1399999.
        bool alert;
    } cases[] = {{1101335, false}, {1101336, true}, {1399999, true}, {1400000, false}};
    for (const Case& c : cases) {
        gDevice->lock();
        *gDevice->controller.softwareVer.value() = c.firmware;
        gDevice->unlock();
        bool shown = false;
        if (c.alert) {
            // Registered before the check, because shown is compared as soon as CheckVersion
            // returns. The Escape key dismisses the alert from within, so that the call can come
            // back.
            whenShown(ServiceAlertForm, [&] {
                shown = ServiceAlertForm->isVisible();
                QTest::keyClick(ServiceAlertForm, Qt::Key_Escape);
            });
        }
        w->CheckVersion();
        EXPECT_EQ(shown, c.alert) << c.firmware;
        EXPECT_EQ(w->isVisible(), c.alert) << c.firmware;
        // The main window becomes visible together with the alert; hiding it gives the next case a
        // clean start.
        w->hide();
    }
    delete ServiceAlertForm;
    // The pointer is global, so it is reset to keep later tests from meeting a deleted form.
    ServiceAlertForm = nullptr;
}
