#include "app/App_unreadable_settings.h"

#include <QCoreApplication>
#include <QTimer>

#include <set>
#include <string>

#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"

using i18n::_;

namespace {

std::set<std::string>& reported() {
    static std::set<std::string> files;
    return files;
}

}  // namespace

QString unreadableSettingsMessage(const sUnreadableSettingsFile& file) {
    QString text = _("The settings file could not be read:") + QStringLiteral("\n") +
                   QString::fromStdString(file.fileName) + QStringLiteral("\n");
    if (file.keptAs.empty()) {
        text += _("It is left as it is, and nothing is saved over it.");
    } else {
        text += _("Its contents were kept in:") + QStringLiteral("\n") + QString::fromStdString(file.keptAs);
    }
    return text + QStringLiteral("\n") + _("Default settings are used.");
}

void reportUnreadableSettingsFiles(bool on) {
    reported().clear();
    if (!on) {
        setUnreadableSettingsObserver({});
        return;
    }
    setUnreadableSettingsObserver([](const sUnreadableSettingsFile& file) {
        // A file left in place is found again by every later reading.
        if (!reported().insert(file.fileName).second) return;
        if (!QCoreApplication::instance()) return;
        const QString text = unreadableSettingsMessage(file);
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [text] { MessageBox(nullptr, text, TMsgIcon::Warning, TMsgButtons::Ok); });
    });
}
