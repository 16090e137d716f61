// The controller's error log in the diagnostics window: the descriptions of
// the codes, the list read from the controller, its erasure and its file.

#include <QFileInfo>
#include <QTableWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/App_program_files.h"
#include "app/common/Gui_choose_data_folder.h"
#include "app/core/App_error_texts.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "files/Misc_atomic_file.h"
#include "framework/Bs_data_file.h"
#include "framework/Bs_result.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_files.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

namespace {

std::string translated(const std::string& id) { return i18n::_(QString::fromStdString(id)).toStdString(); }

QString checkingText() { return i18n::_("checking for errors") + QStringLiteral("..."); }

}  // namespace

void TDiagForm::LoadErrorDescriptions() {
    addBuiltInErrorTexts(EcuErrorMap);
    // Beside the program, whatever folder it was started in; a missing or
    // unreadable file leaves the built-in texts.
    std::string bytes;
    if (readDataFile(programDataFolder() + "/obd/velmora.obd", maxErrorTextFileBytes, bytes) ==
        eDataFileRead::ok) {
        readErrorTextOverrides(bytes, EcuErrorMap);
    }
}

QString TDiagForm::ErrorCodeText(int code) const {
    return QString::fromStdString(errorCodeText(code, EcuErrorMap, translated));
}

bool TDiagForm::controllerOnLine() const { return deviceIsConnected() || InitialReadUnderway; }

void TDiagForm::RequestErrorCodes() {
    // Without a controller no check can run: the status would claim one
    // with no end, and the rows could only be of a controller gone.
    if (controllerOnLine()) {
        ShowCheckingForErrors();
    } else {
        ClearErrorList();
    }
    if (!gDevice) return;
    gDevice->lock();
    gDevice->diagn.events.setReadRequest(1);
    // Older firmware keeps its list in the longer array alone.
    if (gDevice->diagn.obsEvents.isPresent()) gDevice->diagn.obsEvents.setReadRequest(1);
    gDevice->unlockAndNotify();
}

void TDiagForm::clearErrorRows() {
    for (int row = 1; row < errorGridRows; ++row) {
        for (int column = 0; column < 2; ++column) SetErrorGridCell(column, row, QString());
    }
}

void TDiagForm::ShowErrorCodes() {
    auto copy = std::make_unique<cDevTarvos>();
    if (!snapshotLiveTree(*copy)) return;
    clearErrorRows();
    const std::vector<unsigned char> codes = errorCodesOf(*copy);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SetErrorGridCell(0, row, QString::number(codes[i]));
        SetErrorGridCell(1, row, ErrorCodeText(codes[i]));
    }
    EcuErrorsLL->setText(codes.empty() ? i18n::_("no errors") : i18n::_("errors loaded"));
}

void TDiagForm::ClearErrorList() {
    clearErrorRows();
    // Nothing is being checked and nothing was found: the status says nothing.
    EcuErrorsLL->setText(QString());
}

void TDiagForm::ShowCheckingForErrors() { EcuErrorsLL->setText(checkingText()); }

void TDiagForm::GetErrorCodesBtnClick() { RequestErrorCodes(); }

void TDiagForm::EraseErrorCodesBtnClick() {
    // An erase stored without a controller would never reach one, and the
    // list would look cleared when it is not.
    if (!deviceIsConnected()) return;
    if (MessageBox(this, i18n::_("Do you really want to\ndelete errors from ECU?"), TMsgIcon::Warning,
                   TMsgButtons::YesNo) != mrYes) {
        return;
    }
    if (!deviceIsConnected()) return;
    gDevice->lock();
    *gDevice->diagn.logEraseRequest.value() = 1;
    // Explicitly: the byte may still hold 1 from an earlier erase.
    gDevice->diagn.logEraseRequest.setWriteRequest(1);
    askForUser(gDevice->diagn.logEraseRequest, {eDiagCommand::deleteErrors});
    gDevice->unlockAndNotify();
    // The check ends with the erase's outcome: once the controller has taken
    // it, with its list read again; else with the list it keeps, and a line.
    ShowCheckingForErrors();
    takeWriteOutcomes();
}

void TDiagForm::ErrorEraseWritten() { RequestErrorCodes(); }

void TDiagForm::SaveEcuErrorsBtnClick() {
    // The list as the tree holds it at the click, whatever the dialog's time.
    auto copy = std::make_unique<cDevTarvos>();
    if (!snapshotLiveTree(*copy)) return;
    std::vector<std::pair<int, std::string>> entries;
    for (unsigned char code : errorCodesOf(*copy)) entries.emplace_back(code, ErrorCodeText(code).toStdString());
    copy.reset();
    if (entries.empty()) return;
    // The first list goes to the user's data folder; later ones to the
    // folder of the last, which the dialog's file name then holds.
    SaveDlg.InitialDir = QString::fromStdString(readDataFolder());
    if (!SaveDlg.Execute()) return;
    const std::string text = errorListFileText(entries);
    const std::string name = SaveDlg.FileName.toStdString();
    if (saveFileAtomically(name, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}) != errOk) {
        MessageBox(this, i18n::_("The error list could not be saved to") + QStringLiteral("\n") + SaveDlg.FileName,
                   TMsgIcon::Warning, TMsgButtons::Ok);
    }
}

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
        if (text.isEmpty()) return;   // an empty cell stays without an item
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        EcuErrorsSG->setItem(row - 1, column, item);
    }
    item->setText(text);
}
