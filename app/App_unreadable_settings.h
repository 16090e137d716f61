#pragma once

#include <QString>

struct sUnreadableSettingsFile;

// What the user is told of a settings file that could not be read: which
// file, where its contents were kept (or that it was left alone), and that
// the program goes on with default settings.
QString unreadableSettingsMessage(const sUnreadableSettingsFile& file);

// While on, every settings file found unreadable is reported in a warning
// box once per file, shown as soon as the window thread is free (so no
// start-up step waits for the answer). Window thread.
void reportUnreadableSettingsFiles(bool on);
