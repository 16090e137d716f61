#pragma once

// What the calibration windows say of a run cut off by the line, as their
// instruction lines show it: each sentence alone (the idle window's line),
// and the loss with what became of the run below it, as both windows show
// it.

#include <QString>
#include <QStringList>

#include "calib/Calib_run_interruption.h"

inline QStringList cutOffTexts() {
    using namespace run_interruption_text;
    const QString lost = QString::fromLatin1(connectionLost);
    // The longest list a write-back's refusals give (one a pass, two passes):
    // the longest names of what a stop writes.
    const QString refused = QStringLiteral("injCharacteristic, typeOfAlgorithm");
    const QStringList outcomes = {
        QString::fromLatin1(waitingForController),
        QString::fromLatin1(writingBack),
        QString::fromLatin1(writtenBack),
        QString::fromLatin1(writingResult),
        QString::fromLatin1(resultWritten),
        QString::fromLatin1(writingControllerStop),
        QString::fromLatin1(controllerStopped),
        QString::fromLatin1(controllerStoppedWithResult),
        QString::fromLatin1(lostAgain),
        QString::fromLatin1(refusedWritingBack).arg(refused),
        QString::fromLatin1(refusedWrittenBack).arg(refused),
        QString::fromLatin1(refusedWritingResult).arg(refused),
        QString::fromLatin1(refusedResultWritten).arg(refused),
        QString::fromLatin1(refusedOneNotWritten).arg(refused),
        QString::fromLatin1(refusedSomeNotWritten).arg(refused, QStringLiteral("10")),
        QString::fromLatin1(otherController),
        QString::fromLatin1(startRefused),
    };
    QStringList texts = {lost};
    for (const QString& outcome : outcomes) texts << outcome << lost + QLatin1Char('\n') + outcome;
    return texts;
}

// A text on one line, for a window's name in the findings.
inline QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral(" / ")); }
