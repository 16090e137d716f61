#include "calib/Calib_run_interruption.h"

#include <utility>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree) {
    if (tree.lock() != errOk) return std::nullopt;
    const sControllerIdentity id{*tree.controller.serialNo.constValue(), *tree.controller.softwareVer.constValue()};
    tree.unlock();
    if (id.firmware == 0) return std::nullopt;
    return id;
}

void cPendingWriteBack::arm(const sControllerIdentity& controller, std::function<void()> writeBack) {
    controller_ = controller;
    writeBack_ = std::move(writeBack);
}

cPendingWriteBack::eOutcome cPendingWriteBack::onControllerRead(cDevTarvos& tree) {
    if (!writeBack_) return eOutcome::none;
    std::function<void()> writeBack = std::move(writeBack_);
    writeBack_ = nullptr;
    const std::optional<sControllerIdentity> now = controllerIdentityOf(tree);
    if (!now || !(*now == controller_)) return eOutcome::otherController;
    writeBack();
    return eOutcome::writtenBack;
}

void cPendingWriteBack::drop() { writeBack_ = nullptr; }
