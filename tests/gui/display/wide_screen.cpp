// The visualisation window's tests run on a screen wider than the 1024
// pixels the window is designed for, so that its tool bar has to stretch.

#include <QByteArray>
#include <QtGlobal>

namespace {

const bool wideScreen = [] {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + KARSOLIN_SOURCE_DIR "/tests/gui/display/wide_screen.json");
    }
    return true;
}();

}  // namespace
