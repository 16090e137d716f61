#pragma once

// What the calibration windows say of a run cut off by the line, as their
// instruction lines show it: each sentence alone (the idle window's line),
// and the loss with what became of the run below it, as both windows show
// it.

#include <QString>
#include <QStringList>

#include "calib/Calib_run_interruption.h"

inline QStringList cutOffTexts() {
    const QString lost = QString::fromLatin1(run_interruption_text::connectionLost);
    const QStringList outcomes = {
        QString::fromLatin1(run_interruption_text::waitingForController),
        QString::fromLatin1(run_interruption_text::writingBack),
        QString::fromLatin1(run_interruption_text::writtenBack),
        QString::fromLatin1(run_interruption_text::writingResult),
        QString::fromLatin1(run_interruption_text::resultWritten),
        QString::fromLatin1(run_interruption_text::lostAgain),
        QString::fromLatin1(run_interruption_text::otherController),
        QString::fromLatin1(run_interruption_text::startRefused),
    };
    QStringList texts = {lost};
    for (const QString& outcome : outcomes) texts << outcome << lost + QLatin1Char('\n') + outcome;
    return texts;
}

// A text on one line, for a window's name in the findings.
inline QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral(" / ")); }
