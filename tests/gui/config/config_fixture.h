#pragma once

// The configuration window over a live tree of its own: gDevice, gVelmora
// and a window made under the user's decimal separator, with message boxes
// recorded instead of shown.

#include <QComboBox>
#include <QLocale>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace config_test {

// The decimal separators the window is tried under.
inline QLocale localeWith(char separator) {
    return separator == ',' ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedStates);
}

inline QStringList itemsOf(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

inline QStringList texts(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& s : list) out << QString::fromStdString(s);
    return out;
}

// Every leaf's raw bytes, to tell whether anything changed.
inline std::vector<std::vector<unsigned char>> leafBytes(cDevTarvos& tree) {
    cElementList leaves;
    tree.getLeaves(leaves);
    std::vector<std::vector<unsigned char>> bytes;
    for (cElement* leaf : leaves) {
        std::vector<unsigned char> b(leaf->getSize());
        leaf->storeRaw(b.data());
        bytes.push_back(std::move(b));
    }
    return bytes;
}

// The paths of the nodes that wait to be written.
inline std::vector<std::string> pendingWrites(cDevTarvos& tree) {
    cElementList nodes;
    tree.collectWriteRequests(nodes);
    std::vector<std::string> paths;
    for (cElement* n : nodes) paths.push_back(n->getPath());
    return paths;
}

class ConfigWindowTest : public ::testing::Test {
protected:
    void SetUp() override { setUpWith('.'); }

    void setUpWith(char separator) {
        testApplication();
        locale_ = std::make_unique<ScopedLocale>(localeWith(separator));
        savedDevice_ = gDevice;
        savedVelmora_ = gVelmora;
        gDevice = live.get();
        gVelmora = velmora.get();
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& request) {
            boxes.push_back(request.text);
            return request.buttons == TMsgButtons::YesNo ? int(mrNo) : int(mrOk);
        });
        form = std::make_unique<TConfigForm>();
    }

    void TearDown() override {
        form.reset();
        setMessageBoxHook(previousHook_);
        gDevice = savedDevice_;
        gVelmora = savedVelmora_;
        locale_.reset();
    }

    // A controller's firmware in the tree and its capabilities as the device
    // daemon's update leaves them.
    void controller(unsigned firmware, unsigned char id = 0x88, unsigned char emulation = 0,
                    unsigned char hardware = 4) {
        *live->controller.softwareVer.value() = firmware;
        *live->controller.id.value() = id;
        *live->controller.hardwareVer.value() = hardware;
        *live->config.engine.sensorEmulation.value() = emulation;
        velmora->update(firmware, id, firmware < 1200000 ? 0 : emulation, hardware);
    }

    // The user picks an entry of a list.
    static void choose(QComboBox* list, int index) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, list->count()) << list->objectName().toStdString();
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }
    static void choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString() << " in " << list->objectName().toStdString();
        choose(list, index);
    }

    // Whether the tree's change event was set since the last look.
    bool woken() { return live->changeEvent()->isSet(); }

    // A controller-less start: nothing pending, no change event.
    void quiet() {
        live->setWriteRequest(0);
        woken();
    }

    std::unique_ptr<cDevTarvos> live = std::make_unique<cDevTarvos>();
    std::unique_ptr<cVelmora> velmora = std::make_unique<cVelmora>();
    std::unique_ptr<TConfigForm> form;
    std::vector<QString> boxes;

private:
    std::unique_ptr<ScopedLocale> locale_;
    cDevTarvos* savedDevice_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
    MessageBoxHook previousHook_;
};

// The same, once with each decimal separator.
class ConfigWindowSeparators : public ConfigWindowTest, public ::testing::WithParamInterface<char> {
protected:
    void SetUp() override { setUpWith(GetParam()); }
    QString sep() const { return QString(QLatin1Char(GetParam())); }
    // "1.8" written with the separator under test.
    QString number(const char* text) const { return QString::fromLatin1(text).replace(QLatin1Char('.'), sep()); }
};

}  // namespace config_test
