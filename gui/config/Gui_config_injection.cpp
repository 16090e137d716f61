// The configuration window's injection system: fuel, rail and nozzle, and
// the injector characteristic that follows from them.

#include "app/core/App_globals.h"
#include "gui/config/Gui_config.h"
#include "gui/config/core/App_config_edits.h"
#include "gui/config/core/App_config_rail.h"
#include "gui/config/core/App_config_view.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

void TConfigForm::RailTypeCBChange(QObject* sender) {
    if (!gDevice) return;
    const sStoredRail stored = readStoredRail(*gDevice);
    // The list position is turned into a rail code through railCodes, which the load fills
    // together with the list. Both must keep the same order.
    const std::optional<unsigned> rail = railOfChange(railCodes, RailTypeCB->currentIndex(), stored.railCode);
    if (!rail) return;

    // Stays empty when the rail was changed. A null sender means the nozzle was changed, and then
    // 0 stands for "No nozzle", which is not the same as empty.
    std::optional<int> listNozzle;
    if (!sender) {
        const int position = InjRevCB->currentIndex();
        if (position < 0) return;
        listNozzle = position == 0 ? std::optional<int>(0)
                                   : nozzleOfText(InjRevCB->currentText().toStdString(), decimalSeparator().toStdString());
        if (!listNozzle) return;
    }
    const sRailChange change = planRailChange(stored, *rail, listNozzle);
    // The nozzle list is rebuilt from the plan before its text is read below, so the announced
    // value names the nozzle that is about to be stored.
    fillNozzleList(change.railCode, change.nozzleListShown, change.nozzle);
    QString value = RailTypeCB->currentText();
    if (InjRevCB->isVisible() && InjRevCB->currentIndex() >= 0) value += QStringLiteral(" ") + InjRevCB->currentText();
    // "Injection type" labels the engine's injection too.
    const cAskedEdit asked = askedChange(settingNameOf(&gDevice->config.injector.type), value);
    storeRailChange(*gDevice, change);
}

void TConfigForm::fillNozzleList(unsigned railCode, bool shownList, int nozzle) {
    InjRevCB->clear();
    InjRevCB->addItem(i18n::_("No nozzle"));
    // Nozzles are kept in tenths: 18 is listed as 1.8, with the local decimal separator.
    for (int diameter : railNozzles(railCode)) InjRevCB->addItem(FormatFloat("0.0", diameter * 0.1));
    InjRevCB->setVisible(shownList);
    if (shownList) {
        // The same format as in the filling loop is needed for findText to match. A nozzle the
        // rail lacks gives -1, so nothing is selected.
        InjRevCB->setCurrentIndex(nozzle == 0 ? 0 : InjRevCB->findText(FormatFloat("0.0", nozzle * 0.1)));
    } else {
        InjRevCB->setCurrentIndex(-1);
    }
    // A nozzle is chosen for the rail the list shows, never for one it lacks.
    InjRevCB->setEnabled(RailTypeCB->currentIndex() >= 0);
}

void TConfigForm::FuelTypeCBChange(QObject* sender) {
    const int position = positionOf(sender);
    if (position < 0 || !gDevice) return;
    const cAskedEdit asked = askedChange(Label3, FuelTypeCB->currentText());
    storeValue(*gDevice, gDevice->config.injector.fuelType, static_cast<unsigned char>(position));
    // Run after the fuel is stored, so the rail is planned from a fresh read of the tree. The
    // non-null sender keeps the nozzle list out of it.
    RailTypeCBChange(RailTypeCB);
}

void TConfigForm::InjRevCBChange(QObject*) { RailTypeCBChange(nullptr); }
