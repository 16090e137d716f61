#include "gui/display/Gui_display.h"

#include "app/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TDisplayForm* DisplayForm = nullptr;

TDisplayForm::TDisplayForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    OpenDlg.DefaultExt = QStringLiteral("*.dat");
    OpenDlg.Filter = QStringLiteral("Data files *.dat|*.dat");
    VrNavigator1old->setVisibleButtons({cNavigator::btPlay, cNavigator::btStop, cNavigator::btRecord});
    VrNavigator1old->setEnabledButtons({cNavigator::btPlay, cNavigator::btPause, cNavigator::btStop,
                                        cNavigator::btBack, cNavigator::btNext, cNavigator::btRecord});
    VrNavigator1old->setCursor(Qt::PointingHandCursor);
    QObject::connect(VrNavigator1old, &cNavigator::buttonClick, this,
                     [this](cNavigator::ButtonType button) { VrNavigator1oldButtonClick(VrNavigator1old, button); });
    QObject::connect(btnStop, &QAbstractButton::clicked, this, [this] { btnStopClick(btnStop); });
    FormCreate();
}

void TDisplayForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}

void TDisplayForm::SetupMeters() { snapshotLiveTree(device_); }

void TDisplayForm::FormShow() { SetupMeters(); }

void TDisplayForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
