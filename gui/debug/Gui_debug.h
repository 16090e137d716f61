#pragma once

#include <cstdint>

#include "platform/Msw_form.h"
#include "ui_Gui_debug.h"

// The debug window, created at start-up. Every device daemon, the live
// daemon and the replay daemon report to it.
class TDebugForm : public TForm, public Ui::TDebugForm {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* owner = nullptr);

    void FormCreate();

protected:
    void OnVisSignal(int& code, std::intptr_t& value) override;
    // The live display, once per live tick while live data flow.
    virtual void RefreshLive() {}
};

extern TDebugForm* DebugForm;
