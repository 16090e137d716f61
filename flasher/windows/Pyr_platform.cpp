/*
 * Filters Qt's message stream, dropping one kind of platform warning and passing the rest to the
 * handler installed before.
 */
#include "flasher/windows/Pyr_platform.h"

#include <QtGlobal>

namespace pyrelle {

namespace {

QtMessageHandler gHandlerBefore = nullptr;

bool isPlatformNotice(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support "));
}

void passOnAllButPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (isPlatformNotice(type, text)) return;
    if (gHandlerBefore) gHandlerBefore(type, context, text);
}

}  // namespace

bool platformShowsWindows(const QString& platformName) {
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

void leaveOutPlatformNotices() {
    // Qt hands back its default handler when none was installed.
    const QtMessageHandler before = qInstallMessageHandler(passOnAllButPlatformNotices);
    // On a second call Qt hands back our own handler; storing it would make
    // passOnAllButPlatformNotices() call itself without end, so the first one found is kept.
    if (before != passOnAllButPlatformNotices) gHandlerBefore = before;
}

}  // namespace pyrelle
