#pragma once

// What the calibration windows say of a run that stopped without the user's
// stop, as their instruction lines show it: why it stopped alone (a run
// that owes nothing), and why with what became of its stop below it, for
// each reason (the line lost, a refusal) and each outcome. The settings
// named are the longest the windows' labels give: of a calibration's nodes
// for the run's refusal, and the ten longest of what a stop puts back for a
// write-back's refusals, all named (a drive run's stop puts back ten: the
// masks, k, kB, tau, bMax, the pressure table, the injector's
// characteristic, the algorithm and the map).

#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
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

// The names of the settings a calibration's stop may put back, longest first.
inline std::vector<std::string> longestWriteBackSettingNames() {
    cDevTarvos tree;
    tree.setVersion(1220000);
    auto& injector = tree.config.injector;
    auto& autoCalib = tree.calib.autoCalib;
    std::vector<std::string> names = settingNamesOf({
        &tree.controller.control, &injector.enableMaskOnPet, &injector.enableMaskOnGas, &autoCalib.k,
        &autoCalib.kB, &autoCalib.tau, &autoCalib.bMax, &tree.calib.changeOver.pressOffTab,
        &injector.injCharacteristic, &injector.type, &injector.typeOfAlgorithm, &tree.config.engine.nozzleDiameter,
        &tree.config.engine.pgNom, &tree.calib.userMap,
    });
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return names;
}

inline QStringList cutOffTexts() {
    using namespace run_interruption_text;
    // The run's refusal names one setting; a write-back's refusals up to
    // all of it.
    const QString one = QString::fromStdString(settingsListText({longestCalibrationSettingNames().front()}));
    std::vector<std::string> writeBack = longestWriteBackSettingNames();
    writeBack.resize(std::min<std::size_t>(writeBack.size(), 10));
    const QString all = QString::fromStdString(settingsListText(writeBack));
    // What either kind of stop can come to.
    const QStringList shared = {
        QString::fromLatin1(waitingForController),
        QString::fromLatin1(lostAgain),
        QString::fromLatin1(refusedWritingBack).arg(all),
        QString::fromLatin1(refusedWrittenBack).arg(all),
        QString::fromLatin1(refusedWritingResult).arg(all),
        QString::fromLatin1(refusedResultWritten).arg(all),
        QString::fromLatin1(refusedNothingBack).arg(all),
        QString::fromLatin1(refusedNothingOfResult).arg(all),
        QString::fromLatin1(otherController),
        // Two release candidates: the longest firmware names.
        QString::fromStdString(reflashedText(1101399, 1229998)),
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
