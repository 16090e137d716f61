// The controller commands of the diagnostics window: reset, terminal mode
// and the fuel switch. Each stores a value and a write request in the live
// tree for the device daemon, and only while a controller is connected; each
// is asked through the write ledger, so the window says when the controller
// refused it or never got it.

#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

namespace {

// Codes of controller.command.
constexpr unsigned char resetCommand = 1;
constexpr unsigned char terminalModeCommand = 3;

}  // namespace

void TDiagForm::sendControllerCommand(unsigned char code, const sDiagCommand& command) {
    gDevice->lock();
    *gDevice->controller.command.value() = code;
    gDevice->controller.command.setWriteRequest(1);
    askForUser(gDevice->controller.command, command);
    gDevice->unlockAndNotify();
    takeWriteOutcomes();
}

void TDiagForm::ResetEcuBtnClick() {
    if (!deviceIsConnected()) return;
    sendControllerCommand(resetCommand, {eDiagCommand::reset});
}

void TDiagForm::TerminalBtnClick() {
    // Without a controller the flag would stop every later connection for a
    // command that never reached one.
    if (!deviceIsConnected()) return;
    if (MessageBox(this, i18n::_("Do you really want to\nenter terminal mode?"), TMsgIcon::Warning,
                   TMsgButtons::YesNo) != mrYes) {
        return;
    }
    if (!deviceIsConnected()) return;   // the connection ended while the question was open
    // Set before the tree is touched: no connection attempt may start from
    // here on. A refusal sets it back (takeWriteOutcomes).
    TerminalMode = true;
    sendControllerCommand(terminalModeCommand, {eDiagCommand::terminalMode});
}

void TDiagForm::OnTerminalCommandWritten() {}

void TDiagForm::ConsoleBtnClick(QObject*) {
    const sDiagCommand command{eDiagCommand::fuelSwitch};
    const std::optional<cWriteLedger::tTicket> ticket = requestFuelSwitch(this, diagCommandName(command));
    if (!ticket) return;
    // Its node is the capture request's too: the capture waits for its outcome.
    outcomes_.asked(*ticket, command, &gDevice->controller.control);
    takeWriteOutcomes();
}
