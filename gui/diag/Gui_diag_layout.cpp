// The diagnostics window laid out for the connected controller: the
// injector positions of its cylinder count and the controls its firmware
// and model allow.

#include <QHeaderView>

#include <algorithm>

#include "app/core/App_globals.h"
#include "app/core/App_tree_snapshot.h"
#include "device/Dev_velmora.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_layout.h"
#include "gui/diag/core/App_diag_values.h"
#include "platform/Msw_translate.h"

using i18n::_;

namespace {

// Fits the diagnostics window to one controller. ConfigureForEcu takes a snapshot of the live tree
// into device_, reads firmware and cylinder count from it, shows or hides the dependent controls,
// and moves the rail shapes to the injector positions in use. It ends with showCorrections, which
// goes back to the live tree under its lock to fill the correction boxes. showCorrections also
// stands alone, so the boxes can be put back without a new layout.
constexpr unsigned firstCorrectionFirmware = 1100000;
constexpr unsigned lastFirmwareWithoutStatistics = 1100699;
constexpr unsigned firstRecorderFirmware = 1220000;

sSpan spanOf(const QWidget* w) { return {w->x(), w->width()}; }

void setSpan(QWidget* w, const sSpan& s) { w->setGeometry(s.left, w->y(), s.width, w->height()); }

}  // namespace

void TDiagForm::ConfigureForEcu() {
    snapshotLiveTree(device_);
    const unsigned firmware = *device_.controller.softwareVer.constValue();

    const bool gasTemperature = gVelmora && gVelmora->feature(VELMORA_FEATURE_GAS_TEMP_SENSOR);
    RailTemp1ED->setVisible(gasTemperature);
    RailTemp2ED->setVisible(gasTemperature);
    RegGB->setVisible(firmware >= firstRecorderFirmware);
    // Strictly above the limit: 1100699 hides the statistics, 1100700 shows them.
    StatsGB->setVisible(firmware > lastFirmwareWithoutStatistics);

    SetErrorGridCell(0, 0, _("Error code"));
    SetErrorGridCell(1, 0, _("Description"));
    EcuErrorsSG->setColumnWidth(1, EcuErrorsSG->width() - EcuErrorsSG->columnWidth(0));

    const sCylinderLayout layout = positionsInUse(*device_.config.engine.cylCount.constValue());
    std::array<sSpan, 8> pictures;
    for (int k = 0; k < 8; ++k) pictures[k] = spanOf(InjImages[k]);
    // All spans are taken before either bar is moved, so the result rests on one consistent
    // picture of the window.
    const sRailGeometry rail = railGeometry(pictures, {spanOf(PetRailSH), spanOf(InjBgndSH)}, layout);
    setSpan(PetRailSH, rail.petrolBar);
    setSpan(InjBgndSH, rail.band);
    // Needs the band's new place, so it follows setSpan. With the band at 100, 300 wide, and this
    // shape at 40, the width is 300 + 60 + 15 = 375: it ends at 415, 15 pixels past the band.
    GasInjCorrectionSH->resize(InjBgndSH->width() + (InjBgndSH->x() - GasInjCorrectionSH->x()) + 15,
                               GasInjCorrectionSH->height());

    for (int k = 0; k < 8; ++k) {
        InjImages[k]->setVisible(layout.inUse[k]);
        railButton(k + 1)->setVisible(layout.inUse[k]);
    }
    for (int k = 0; k < 8; ++k) {
        for (cShape* marker : InjMarkers[k]) marker->hide();
        const bool times = layout.inUse[k] && firmware >= firstPositionTimesFirmware;
        GasInjLabels[k]->setVisible(times);
        PetInjLabels[k]->setVisible(times);
        const bool corrections = layout.inUse[k] && firmware >= firstCorrectionFirmware;
        CoeffCombos[k]->setVisible(corrections);
        CoeffLinks[k]->setVisible(corrections);
    }
    Label13->setVisible(firmware >= firstCorrectionFirmware);
    GasInjCorrectionSH->setVisible(firmware >= firstCorrectionFirmware);

    if (layout.stripes > 0) {
        const std::vector<sStripe> s = stripes(InjBgndSH->y(), InjBgndSH->height(), layout.stripes);
        for (std::size_t i = 0; i < s.size(); ++i) {
            CycleMarkers[i]->setGeometry(InjBgndSH->x(), s[i].top, InjBgndSH->width(), s[i].height);
            CycleMarkers[i]->show();
        }
    }
    // Takes up where the loop above ends: with 2 stripes, markers 2 to 7 are hidden; with none,
    // all eight.
    for (int i = layout.stripes; i < 8; ++i) CycleMarkers[i]->hide();

    showCorrections();
}

void TDiagForm::showCorrections() {
    if (!gDevice) return;
    signed char corrections[8];
    gDevice->lock();
    std::copy_n(gDevice->config.injector.timeCompensation.value(), 8, corrections);
    gDevice->unlock();
    // A value no box offers leaves its box empty.
    for (int k = 0; k < 8; ++k) {
        // Filling a box must not pass for a choice by the user, so its signals are held back until
        // the end of this pass.
        const QSignalBlocker quiet(CoeffCombos[k]);
        CoeffCombos[k]->setCurrentIndex(CoeffCombos[k]->findText(QString::number(corrections[k])));
    }
}
