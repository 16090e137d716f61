#pragma once

// What the calibration windows say of a run that stopped without the user's
// stop, as their instruction lines show it: why it stopped alone (a run
// that owes nothing), and why with what became of its stop below it, for
// each reason (the line lost, a refusal) and each outcome. The settings
// named are the longest the windows' labels give a calibration's nodes.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include "calib/Calib_run_interruption.h"
#include "device/Dev_tarvos.h"

// The names of the settings a calibration writes, longest first.
inline std::vector<std::string> longestCalibrationSettingNames() {
    cDevTarvos tree;
    tree.setVersion(1220000);
    std::vector<const cElement*> leaves;
    for (cElement* node : calibrationNodes(tree)) {
        cElementList below;
        node->getLeaves(below);
        leaves.insert(leaves.end(), below.begin(), below.end());
    }
    std::vector<std::string> names = settingNamesOf(leaves);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return names;
}

inline QStringList cutOffTexts() {
    using namespace run_interruption_text;
    const std::vector<std::string> names = longestCalibrationSettingNames();
    // The run's refusal names one setting; a write-back's refusals any
    // number of them.
    const QString one = QString::fromStdString(settingsListText({names.front()}));
    const QString all = QString::fromStdString(settingsListText(names));
    // What either kind of stop can come to.
    const QStringList shared = {
        QString::fromLatin1(waitingForController),
        QString::fromLatin1(lostAgain),
        QString::fromLatin1(refusedWritingBack).arg(all),
        QString::fromLatin1(refusedWrittenBack).arg(all),
        QString::fromLatin1(refusedWritingResult).arg(all),
        QString::fromLatin1(refusedResultWritten).arg(all),
        QString::fromLatin1(otherController),
        QString::fromLatin1(reflashed),
        QString::fromLatin1(startRefused),
    };
    const struct {
        QString cause;
        QStringList outcomes;
    } stops[] = {
        {QString::fromLatin1(connectionLost),
         shared + QStringList{QString::fromLatin1(writingBack), QString::fromLatin1(writtenBack),
                              QString::fromLatin1(writingResult), QString::fromLatin1(resultWritten),
                              QString::fromLatin1(writingControllerStop), QString::fromLatin1(controllerStopped),
                              QString::fromLatin1(controllerStoppedWithResult)}},
        {QString::fromLatin1(runRefused).arg(one),
         shared + QStringList{QString::fromLatin1(stopWritingBack), QString::fromLatin1(stopWrittenBack),
                              QString::fromLatin1(stopWritingResult), QString::fromLatin1(stopResultWritten),
                              QString::fromLatin1(stopWritingControllerStop), QString::fromLatin1(stopControllerStopped),
                              QString::fromLatin1(stopControllerStoppedWithResult)}},
    };
    QStringList texts;
    for (const auto& stop : stops) {
        texts << stop.cause;
        for (const QString& outcome : stop.outcomes) texts << stop.cause + QLatin1Char('\n') + outcome;
    }
    return texts;
}

// Whether a text names settings (in quotes): its length follows the
// windows' labels, so the line may draw it smaller, down to its floor.
inline bool namesSettings(const QString& text) { return text.contains(QLatin1Char('"')); }

// A text on one line, for a window's name in the findings.
inline QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral(" / ")); }
