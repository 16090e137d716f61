#pragma once

#include <cstdint>
#include <functional>

#include "device/Dev_tarvos.h"
#include "platform/Msw_form.h"
#include "ui_Gui_diag.h"

// Inert: the function keys call the main window (MainForm) themselves.
// Kept only for the main window's constructor and destructor, which still
// hand their handlers over; remove together with those two calls.
struct sMainNavigation {
    std::function<void()> ConfigBtnClick;
    std::function<void()> CalibBtnClick;
    std::function<void()> DisplayBtnClick;
    std::function<void()> DiagnBtnClick;
};
inline void setMainNavigation(const sMainNavigation&) {}

// The diagnostics workspace: a full-screen, maximised window created at
// start-up. The main window lays it out after every initial read, shows it
// from its tool bar and F6, and asks it before every connection attempt
// whether the controller has been switched to its terminal mode.
class TDiagForm : public TForm, public Ui::TDiagForm {
    Q_OBJECT
public:
    explicit TDiagForm(QWidget* owner = nullptr);

    void FormCreate();
    // Lays the window out for the connected controller from its own copy of
    // the live tree.
    void ConfigureForEcu();
    // True once the user has switched the controller to its terminal mode;
    // never false again in this run of the program.
    bool IsTerminalMode() const { return TerminalMode; }
    // Asks whether to enter the terminal mode; on Yes sets the flag and has
    // the device daemon write command 3.
    void TerminalBtnClick();
    // The copy of the live tree that the last lay-out read.
    const cDevTarvos& treeSnapshot() const { return device_; }

protected:
    void FormShow() override;
    // F2, F3, F4 and F6: the main window's navigation handlers; F4 is consumed.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live values, once per live tick while live data flow.
    virtual void RefreshLive() {}

    bool TerminalMode = false;

private:
    cDevTarvos device_;
};

extern TDiagForm* DiagForm;
