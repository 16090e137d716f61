// The injection-timing display of the diagnostics window: the capture
// request to the controller and the markers of the injector positions.

#include <QTimer>

#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_timing.h"

void TDiagForm::RequestInjCapture() {
    // Only the shown window reads the stack; nothing waits in the tree for
    // a later connection.
    if (!FormShown || !gDevice || !deviceIsConnected()) return;
    bool written = false;
    gDevice->lock();
    cVariable<unsigned char>& control = gDevice->controller.control;
    // Once refused, the capture waits for the window to be shown again; and
    // a fuel switch on its way is neither replaced nor taken over.
    if (*gDevice->controller.softwareVer.value() >= firstCaptureFirmware && tickMayWrite(control) &&
        captureMayReplace(*control.value(), control.getWriteRequest())) {
        *control.value() = captureControlValue(*control.value());
        control.setWriteRequest(1);
        askForTick(control);
        written = true;
    }
    gDevice->unlockAndNotify();
    if (written) GetInjTM->start();
}

void TDiagForm::CaptInjTMTimer() { RequestInjCapture(); }

// Marks the second after a capture request; nothing else waits for it.
void TDiagForm::GetInjTMTimer() { GetInjTM->stop(); }

void TDiagForm::ShowInjectionTiming() {
    if (!snapshotLiveTree(device_)) return;
    const unsigned firmware = *device_.controller.softwareVer.constValue();
    const unsigned short(*entries)[5] = device_.diagn2.injStack.constValue();
    tInjStack stack;
    std::array<bool, 8> shown;
    for (int c = 0; c < 8; ++c) {
        shown[c] = !InjImages[c]->isHidden();
        for (int l = 0; l < 5; ++l) stack[c][l] = entries[c][l];
    }
    if (!hasData(stack, shown)) {
        for (auto& position : InjMarkers) {
            for (cShape* marker : position) marker->hide();
        }
        return;
    }
    const float cycle = cycleLength(*device_.diagn2.cycle.constValue());
    for (int c = 0; c < 8; ++c) {
        for (int l = 0; l < 5; ++l) {
            cShape* marker = InjMarkers[c][l];
            const unsigned short value = stackValue(stack[c][l], firmware);
            marker->setVisible(shown[c] && value != noInjection);
            if (!shown[c]) continue;
            marker->move(marker->x(), markerTop(value, cycle, InjBgndHeight, InjBgndTop, marker->height()));
        }
    }
}

void TDiagForm::AnimTMTimer() {
    if (BlinkTarget) {
        BlinkTarget->setVisible(BlinkTarget->isHidden());
    } else {
        AnimTM->stop();
    }
}
