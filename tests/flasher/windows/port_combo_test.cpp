// Pyrelle's port list: a path longer than the box keeps its start and, above
// all, its end, where the device's own name is; a short one shows whole.

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include "flasher/windows/Gui_port_combo.h"
#include "readability_check.h"
#include "test_application.h"

using namespace pyrelle;

TEST(PortList, ALongPathLosesItsMiddleNotTheDevicesName) {
    testApplication();
    QWidget window;
    window.resize(400, 100);
    auto* box = new cPortComboBox(&window);
    box->setObjectName(QStringLiteral("PortCB"));
    box->setGeometry(10, 10, 200, 28);
    const QString longPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    box->addItem(QStringLiteral("/dev/ttyS0"));
    box->addItem(longPath);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        int index;
        bool shortened;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        box->setCurrentIndex(c.index);
        const QString shown = box->shownText();
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.shortened) << shown.toStdString();
        if (c.shortened) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("/dev/"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("port0"))) << shown.toStdString();
            EXPECT_LT(box->fontMetrics().horizontalAdvance(shown), box->width());
        } else {
            EXPECT_EQ(shown, box->currentText());
        }
        // The list itself still holds the whole path, and a look at the
        // window finds the shortening intended.
        QCoreApplication::processEvents();
        const auto findings = readability::checkWindow(&window, QStringLiteral("port list"));
        EXPECT_TRUE(findings.empty()) << readability::describeAll(findings);
    }
    EXPECT_EQ(box->currentText(), longPath);
}
