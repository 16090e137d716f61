#pragma once

// What the calibration windows say of a run cut off by the line, as their
// instruction lines show it: each sentence alone (the idle window's line),
// the loss with what became of the run below it (the drive window's lines),
// and sentences of the same kind that run longer, so that the lines are
// judged for what they will be given, not only for today's words.

#include <QString>
#include <QStringList>

#include "calib/Calib_run_interruption.h"

inline QStringList cutOffTexts() {
    const QString lost = QString::fromLatin1(run_interruption_text::connectionLost);
    const QStringList outcomes = {
        QString::fromLatin1(run_interruption_text::writtenBack),
        QString::fromLatin1(run_interruption_text::otherController),
        QStringLiteral("The connection was lost again before the write-back ended: it is repeated once the same "
                       "controller is connected again."),
        QStringLiteral("A calibration can start once the settings of the stopped one are written back."),
    };
    QStringList texts = {lost};
    for (const QString& outcome : outcomes) texts << outcome << lost + QLatin1Char('\n') + outcome;
    return texts;
}

// A text on one line, for a window's name in the findings.
inline QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral(" / ")); }
