/*
 * Turns a cue number into a sound file's path and plays it, or beeps if there is no such file. The
 * player holds its outputs in shared ownership, and the outputs hold the effects the same way, so
 * copies of either share one set. A cue raised off the application's thread is queued to it.
 */
#include "flasher/windows/Gui_sound_player.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include <utility>

#include "flasher/windows/Pyr_platform.h"

namespace pyrelle {

namespace {

// The effects made so far, one per file: a QSoundEffect plays only while
// it lives, and loading the file again for every cue would cut it short.
struct sEffects {
    QHash<QString, QPointer<QSoundEffect>> byPath;
    ~sEffects() {
        // The effects have no parent to delete them; a QPointer whose effect is already gone gives
        // null, which delete ignores.
        for (const QPointer<QSoundEffect>& e : byPath) delete e.data();
    }
};

}  // namespace

sSoundOutput systemSoundOutput() {
    auto effects = std::make_shared<sEffects>();
    sSoundOutput out;
    out.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    out.play = [effects](const QString& path) {
        QPointer<QSoundEffect>& effect = effects->byPath[path];
        // True for a path's first cue, and again if its effect was deleted elsewhere, as the
        // QPointer is then null.
        if (!effect) {
            effect = new QSoundEffect();
            effect->setSource(QUrl::fromLocalFile(path));
        }
        effect->play();
    };
    out.beep = [] { QApplication::beep(); };
    return out;
}

SoundPlayer makeSoundPlayer(const QString& programFolder, sSoundOutput output) {
    auto out = std::make_shared<const sSoundOutput>(std::move(output));
    return [folder = programFolder, out](unsigned char cue) {
        const std::string file = soundFileOf(cue);
        if (file.empty()) return;
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(file);
        // Captures by value, so a queued call still has its path and outputs after the player
        // itself is gone.
        auto sound = [out, path] {
            if (out->exists && out->exists(path)) {
                if (out->play) out->play(path);
            } else if (out->beep) {
                out->beep();
            }
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || QThread::currentThread() == app->thread()) {
            sound();
        } else {
            QMetaObject::invokeMethod(app, sound, Qt::QueuedConnection);
        }
    };
}

bool soundsPlayOn(const QString& platformName) { return platformShowsWindows(platformName); }

}  // namespace pyrelle
