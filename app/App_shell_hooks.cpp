#include "app/App_shell_hooks.h"

#include "app/App_quit.h"
#include "app/Gui_main.h"
#include "app/Gui_main_windows.h"
#include "app/common/App_shell_hooks_registry.h"
#include "app/common/Gui_main_window_link.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"

namespace {

// The main window as the workspaces see it; only handed out while MainForm
// exists.
class cMainFormLink final : public iMainWindow {
public:
    QString vehicleMake() const override { return MainForm->MakeED->text(); }

    sWorkshopTexts workshopTexts() const override {
        return {MainForm->CompanyMM->toPlainText(), MainForm->MechanicED->text(), MainForm->ContactED->text()};
    }

    bool holdsSaveForSettingsRead(QWidget* owner) override { return MainForm->holdsSaveForSettingsRead(owner); }
    std::vector<unsigned char> writeVehicleData() override { return MainForm->writeVehicleData(); }

    void showWithOptionsActive() override {
        MainForm->Show();
        MainForm->setActiveControl(MainForm->VrHyperButton1);
    }
    void closeWithoutAsking() override { MainForm->closeWithoutAsking(); }

    void ConfigBtnClick() override { MainForm->ConfigBtnClick(nullptr); }
    void CalibBtnClick() override { MainForm->CalibBtnClick(nullptr); }
    void DisplayBtnClick() override { MainForm->DisplayBtnClick(nullptr); }
    void DiagnBtnClick() override { MainForm->DiagnBtnClick(nullptr); }

    void stopReconnecting() override { MainForm->ReconnectTM->stop(); }
    void EcuIFaceCBDropDown() override { MainForm->EcuIFaceCBDropDown(MainForm->EcuIFaceCB); }
    void EcuIFaceCBChange() override { MainForm->EcuIFaceCBChange(nullptr); }
};

iMainWindow* mainFormLink() {
    static cMainFormLink link;
    return MainForm ? &link : nullptr;
}

bool driveWindowCalibrates() { return AutoDriveForm && AutoDriveForm->IsCalibrating(); }

bool idleWindowCalibrates() { return AutoIdleForm && AutoIdleForm->IsCalibrating(); }

}  // namespace

void registerShellHooks() {
    setShellHooks({
        .mainWindow = mainFormLink,
        .showWorkspace = showWorkspace,
        .askQuitQuestion = askQuitQuestion,
        .deviceDaemonWindows = deviceDaemonWindows,
        .visDaemonWindows = visDaemonWindows,
        .driveCalibrates = driveWindowCalibrates,
        .idleCalibrates = idleWindowCalibrates,
    });
}
