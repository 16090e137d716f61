// The controller's error log in the diagnostics window.

#include <QTableWidget>

#include "app/core/App_globals.h"
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_translate.h"

void TDiagForm::RequestErrorCodes() {
    EcuErrorsLL->setText(i18n::_("checking for errors") + QStringLiteral("..."));
    if (!gDevice) return;
    gDevice->lock();
    gDevice->diagn.events.setReadRequest(1);
    gDevice->unlockAndNotify();
}

void TDiagForm::ShowErrorCodes() {}

void TDiagForm::GetErrorCodesBtnClick() {}

void TDiagForm::EraseErrorCodesBtnClick() {}

void TDiagForm::SaveEcuErrorsBtnClick() {}

void TDiagForm::LoadErrorDescriptions() {}

QString TDiagForm::ErrorGridCell(int column, int row) const {
    const QTableWidgetItem* item =
        row == 0 ? EcuErrorsSG->horizontalHeaderItem(column) : EcuErrorsSG->item(row - 1, column);
    return item ? item->text() : QString();
}

void TDiagForm::SetErrorGridCell(int column, int row, const QString& text) {
    if (column < 0 || column > 1 || row < 0 || row >= errorGridRows) return;
    if (row == 0) {
        EcuErrorsSG->horizontalHeaderItem(column)->setText(text);
        return;
    }
    QTableWidgetItem* item = EcuErrorsSG->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        EcuErrorsSG->setItem(row - 1, column, item);
    }
    item->setText(text);
}
