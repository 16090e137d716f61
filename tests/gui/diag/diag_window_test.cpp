// The diagnostics window as a whole: its controls and their arrays, creation,
// showing and closing, and the daemons' reports.

#include <QHeaderView>
#include <QTimer>

#include <set>

#include "diag_fixture.h"
#include "gui/diag/core/App_diag_layout.h"
#include "platform/Msw_translate.h"

using namespace diag_test;

TEST_F(DiagWindowTest, TheControlArraysHoldTheNamedControlsInPositionOrder) {
    std::set<QObject*> markers;
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(diag->InjImages[c]->objectName(), QStringLiteral("Inj%1IM").arg(c + 1));
        EXPECT_EQ(diag->CycleMarkers[c]->objectName(), QStringLiteral("CycleSH%1").arg(c));
        EXPECT_EQ(diag->PetInjLabels[c]->objectName(), QStringLiteral("PetInj%1LL").arg(c));
        EXPECT_EQ(diag->GasInjLabels[c]->objectName(), QStringLiteral("GasInj%1LL").arg(c));
        EXPECT_EQ(diag->CoeffCombos[c]->objectName(), QStringLiteral("Coeff%1CB").arg(c + 1));
        EXPECT_EQ(diag->CoeffLinks[c]->objectName(), QStringLiteral("CoeffLink%1CK").arg(c + 1));
        // The index is the box's Tag; a rail section button's Tag is its section.
        EXPECT_EQ(diag->CoeffCombos[c]->property("Tag").toInt(), c);
        EXPECT_EQ(diag->CoeffLinks[c]->property("Tag").toInt(), c);
        EXPECT_EQ(diag->railButton(c + 1)->property("Tag").toInt(), c + 1);
        EXPECT_EQ(diag->railButton(c + 1)->text(), QString::number(c + 1));
        EXPECT_EQ(diag->railButton(c + 1)->toolTip(), QStringLiteral("Test sekcji %1 szyny gazowej").arg(c + 1));
        for (int l = 0; l < 5; ++l) {
            ASSERT_NE(diag->InjMarkers[c][l], nullptr);
            EXPECT_EQ(diag->InjMarkers[c][l]->objectName(), QStringLiteral("Inj%1L%2SH").arg(c).arg(l));
            markers.insert(diag->InjMarkers[c][l]);
        }
    }
    EXPECT_EQ(markers.size(), 40u);
    EXPECT_EQ(diag->railButton(0), nullptr);
    EXPECT_EQ(diag->railButton(9), nullptr);
}

TEST_F(DiagWindowTest, TheFormAsDesigned) {
    EXPECT_EQ(diag->windowTitle(), QStringLiteral("Diagnostics"));
    EXPECT_TRUE(diag->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(diag->KeyPreview());
    EXPECT_TRUE(diag->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(diag->DiagnBtn->font().bold());

    // Never shown: the hidden panel with the terminal button, corrections and
    // recorder.
    EXPECT_TRUE(diag->Panel3->isHidden());
    EXPECT_TRUE(diag->TerminalBtn->isHidden());
    EXPECT_TRUE(diag->RegGB->isHidden());
    // The recorder controls: disabled in the form and by ClearLive; every
    // tick of the stopped recorder enables them (a loaded machine may have
    // run one already).
    diag->ClearLive();
    EXPECT_FALSE(diag->RegGetDataBtn->isEnabled());
    EXPECT_FALSE(diag->RegSaveBtn->isEnabled());
    EXPECT_FALSE(diag->RegMaskED->isEnabled());
    diag->RegTMTimer();
    EXPECT_TRUE(diag->RegGetDataBtn->isEnabled());
    EXPECT_TRUE(diag->RegSaveBtn->isEnabled());
    EXPECT_TRUE(diag->RegMaskED->isEnabled());
    EXPECT_EQ(diag->RegMaskED->text(), QStringLiteral("ff"));
    EXPECT_FALSE(diag->RegAutoGetCB->isChecked());
    EXPECT_TRUE(diag->RegAutoSaveCB->isChecked());
    EXPECT_TRUE(diag->RegConvertCB->isChecked());
    EXPECT_TRUE(diag->ReducerTempED->isReadOnly());
    for (QComboBox* box : diag->CoeffCombos) {
        ASSERT_EQ(box->count(), 21);
        EXPECT_EQ(box->itemText(0), QStringLiteral("10"));
        EXPECT_EQ(box->itemText(20), QStringLiteral("-10"));
        EXPECT_EQ(box->currentText(), QStringLiteral("0"));
    }
    // Hidden until the live values and the timing display want them.
    for (QWidget* w : std::initializer_list<QWidget*>{diag->shPetrol, diag->shGas, diag->InjBgndSH, diag->BInj1IM,
                                                      diag->BInj8IM, diag->CycleSH0, diag->Inj7L4SH}) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
    for (QLabel* l : {diag->BatteryVoltageMinLL, diag->BatteryVoltageMaxLL, diag->EcuTempMinLL, diag->EcuTempMaxLL}) {
        EXPECT_EQ(l->text(), QStringLiteral("--"));
    }
    // Texts from the controller are shown as they are.
    for (QLabel* l : diag->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // The injector pictures are drawn, not read from files.
    EXPECT_FALSE(diag->Inj1IM->pixmap().isNull());
    EXPECT_FALSE(diag->BInj1IM->pixmap().isNull());
    EXPECT_NE(diag->Inj1IM->pixmap().toImage(), diag->BInj1IM->pixmap().toImage());

    // The error grid: a fixed header row and 200 rows of 20 pixels, whole
    // rows selected, never edited.
    EXPECT_EQ(diag->EcuErrorsSG->columnCount(), 2);
    EXPECT_EQ(diag->EcuErrorsSG->rowCount() + 1, TDiagForm::errorGridRows);
    EXPECT_EQ(diag->EcuErrorsSG->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(diag->EcuErrorsSG->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(diag->EcuErrorsSG->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The save dialogs of the error list and the event recorder.
    EXPECT_EQ(diag->SaveDlg.FileName, QStringLiteral("Errors.txt"));
    EXPECT_EQ(diag->SaveDlg.Filter, QStringLiteral("Text file (*.txt)|*.txt"));
    EXPECT_TRUE(diag->SaveDlg.OverwritePrompt);
    EXPECT_EQ(diag->SaveRegDlg.FileName, QStringLiteral("control.dat"));
    EXPECT_EQ(diag->SaveRegDlg.Filter, QStringLiteral("Data file|*.dat"));
    EXPECT_TRUE(diag->SaveRegDlg.OverwritePrompt);
}

TEST_F(DiagWindowTest, MembersStartAsTheConstructorSetsThem) {
    EXPECT_FALSE(diag->FormShown);
    EXPECT_FALSE(diag->TerminalMode);
    EXPECT_EQ(diag->SelectedTest, 255);
    EXPECT_EQ(diag->BlinkTarget, nullptr);
    EXPECT_EQ(diag->RpmThreshold, 200u);
    EXPECT_EQ(diag->CurrentRpm, 0u);
    EXPECT_EQ(diag->EngineRunning, 0);
    EXPECT_EQ(diag->CurrentFuel, 0u);
    EXPECT_EQ(diag->InjectorMasks.onGas, 0);
    EXPECT_EQ(diag->InjectorMasks.onPet, 0);
    EXPECT_EQ(diag->EventRecorderState, 0);
    EXPECT_EQ(diag->EventRecorderRequest, 0);
}

TEST_F(DiagWindowTest, TimersRunAsTheirTableSays) {
    struct Case {
        QTimer* timer;
        int interval;
        bool runsFromCreation;
    } cases[] = {
        {diag->TestTM, 500, true},     {diag->GetInjTM, 1000, false}, {diag->CaptInjTM, 1000, false},
        {diag->AnimTM, 700, false},    {diag->InjCtrlTM, 300, false}, {diag->RegTM, 100, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.timer->interval(), c.interval);
        // The capture timer is off in the form, but every tick of the stopped
        // recorder switches it on, and a loaded machine may run one already.
        if (c.timer != diag->CaptInjTM) {
            EXPECT_EQ(c.timer->isActive(), c.runsFromCreation) << c.interval;
        }
    }
    diag->CaptInjTM->stop();
    diag->RegTMTimer();
    EXPECT_TRUE(diag->CaptInjTM->isActive());
    // Showing switches the capture timer on; closing stops no timer.
    diag->CaptInjTM->stop();
    diag->Show();
    EXPECT_TRUE(diag->CaptInjTM->isActive());
    diag->Close();
    EXPECT_TRUE(diag->CaptInjTM->isActive());
    EXPECT_TRUE(diag->TestTM->isActive());
    EXPECT_TRUE(diag->RegTM->isActive());
}

TEST_F(DiagWindowTest, CreationPlacesTheMarkersOverTheirPicturesAndTheToolBarAcrossTheWindow) {
    // At the size the window was rescaled to.
    const int size = markerSize(diag->InjBgndSH->height());
    for (int c = 0; c < 8; ++c) {
        const QLabel* p = diag->InjImages[c];
        for (const cShape* m : diag->InjMarkers[c]) {
            EXPECT_EQ(m->width(), size);
            EXPECT_EQ(m->height(), size);
            EXPECT_EQ(m->x(), p->x() + p->width() / 2 - size / 2);
            EXPECT_TRUE(m->isHidden());
        }
    }
    EXPECT_FLOAT_EQ(diag->InjBgndHeight, float(diag->InjBgndSH->height()));
    EXPECT_FLOAT_EQ(diag->InjBgndTop, float(diag->InjBgndSH->y()));

    EXPECT_EQ(diag->VrHyperButton1->x(), 0);
    QWidget* const order[] = {diag->VrHyperButton1, diag->ConfigBtn, diag->CalibBtn, diag->DisplayBtn,
                              diag->DiagnBtn, diag->ToolButton1, diag->ExitBtn};
    for (int i = 1; i < 7; ++i) EXPECT_EQ(order[i]->x(), order[i - 1]->x() + order[i - 1]->width()) << i;
    EXPECT_EQ(diag->ExitBtn->x() + diag->ExitBtn->width(), diag->ToolBar1->width() - 4);
}

TEST_F(DiagWindowTest, ShowingLaysOutAsksForTheErrorListAndCountsAsShownUntilClosed) {
    setFirmware(1220000, [](cDevTarvos& t) { *t.config.engine.cylCount.value() = 4; });
    // A controller being read: its list can be checked.
    deviceReport(dcInitialReadStarted);
    live.changeEvent()->reset();
    diag->Show();
    EXPECT_TRUE(diag->FormShown);
    // Laid out for the tree as it is now.
    EXPECT_TRUE(diag->Inj5IM->isHidden());
    EXPECT_EQ(diag->EcuErrorsLL->text(), QStringLiteral("checking for errors..."));
    EXPECT_EQ(live.diagn.events.getReadRequest(), 1);
    EXPECT_TRUE(live.changeEvent()->isSet());
    EXPECT_EQ(diag->SelectedTest, 255);

    diag->Close();
    EXPECT_FALSE(diag->FormShown);
    EXPECT_TRUE(diag->isHidden());

    // Each showing does it all again.
    live.diagn.events.setReadRequest(0);
    diag->EcuErrorsLL->setText(QStringLiteral("no errors"));
    change([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 8; });
    diag->Show();
    EXPECT_FALSE(diag->Inj5IM->isHidden());
    EXPECT_EQ(live.diagn.events.getReadRequest(), 1);
    EXPECT_EQ(diag->EcuErrorsLL->text(), QStringLiteral("checking for errors..."));
    // Shown again while on screen: the show handling does not run again.
    live.diagn.events.setReadRequest(0);
    diag->Show();
    EXPECT_EQ(live.diagn.events.getReadRequest(), 0);
}

TEST_F(DiagWindowTest, OnlyTheLiveTickOfALiveDaemonRefreshesAndOnlyWhileShown) {
    setFirmware(1220000, [](cDevTarvos& t) { *t.display.rpm.value() = 900; });
    auto rpmShown = [&] { return diag->PreviewRpmLL->text(); };
    const QString designed = rpmShown();

    liveTick();   // hidden
    EXPECT_EQ(rpmShown(), designed);
    diag->Show();
    visDaemon.live = false;
    liveTick();
    gVisDaemon = nullptr;
    liveTick();
    gVisDaemon = &visDaemon;
    visDaemon.live = true;
    for (int code : {dcStarted, dcFinished}) report(*diag, WM_VIS_DAEMON, code);
    EXPECT_EQ(rpmShown(), designed);
    // Other messages get the standard handling only.
    report(*diag, WM_OBD_DAEMON, dcLiveData);
    report(*diag, WM_USER + 3, dcLiveData);
    EXPECT_EQ(rpmShown(), designed);
    EXPECT_EQ(diag->RpmHistory[0] + diag->RpmHistory[1] + diag->RpmHistory[2], 0);

    liveTick();
    EXPECT_EQ(rpmShown(), QStringLiteral("300"));
}

TEST_F(DiagWindowTest, ReportsOfTheDeviceDaemonReachTheirOperations) {
    setFirmware(1220000, [](cDevTarvos& t) {
        *t.diagn2.minBatteryVoltage.value() = 118;
        *t.diagn2.maxEcuTemp.value() = 85;
    });
    // A connection ends or a new identification begins: back to zero texts.
    for (int code : {dcFinished, dcIdentifying}) {
        diag->PreviewRpmLL->setText(QStringLiteral("1234"));
        diag->RegGB->show();
        deviceReport(code);
        EXPECT_EQ(diag->PreviewRpmLL->text(), QStringLiteral("000")) << code;
        EXPECT_TRUE(diag->RegGB->isHidden()) << code;
    }
    // Other codes do not clear.
    diag->PreviewRpmLL->setText(QStringLiteral("1234"));
    for (int code : {dcStarted, dcConnectFailed, dcInitialReadDone}) deviceReport(code);
    EXPECT_EQ(diag->PreviewRpmLL->text(), QStringLiteral("1234"));

    // Identified: the recorder's controls are enabled.
    deviceReport(dcIdentified, 0);
    EXPECT_TRUE(diag->RegGetDataBtn->isEnabled());

    // Statistics follow the reads of diagn2, of its injection stack and of
    // each statistics node, shown or not.
    const cElement* const statisticsReads[] = {&live.diagn2, &live.diagn2.injStack, &live.diagn2.minBatteryVoltage,
                                               &live.diagn2.maxBatteryVoltage, &live.diagn2.minEcuTemp,
                                               &live.diagn2.maxEcuTemp};
    for (const cElement* node : statisticsReads) {
        diag->BatteryVoltageMinLL->setText(QStringLiteral("--"));
        deviceReport(dcElementRead, nodeValue(*node));
        EXPECT_EQ(diag->BatteryVoltageMinLL->text(), QStringLiteral("11.8V")) << node->getPath();
        EXPECT_EQ(diag->EcuTempMaxLL->text(), QStringLiteral("85°C"));
    }
    // Not for other nodes, nor for the statistics nodes written.
    diag->BatteryVoltageMinLL->setText(QStringLiteral("--"));
    const cElement* const others[] = {&live.diagn2.cycle, &live.diagn2.petInjTime, &live.display, &live.diagn.events};
    for (const cElement* node : others) deviceReport(dcElementRead, nodeValue(*node));
    deviceReport(dcElementWritten, nodeValue(live.diagn2.minBatteryVoltage));
    deviceReport(dcElementRead, 0);
    EXPECT_EQ(diag->BatteryVoltageMinLL->text(), QStringLiteral("--"));
}

TEST_F(DiagWindowTest, AReadOfDisplayWhileShownAsksForDiagn2WithoutTheEventRecorder) {
    struct Case {
        unsigned firmware;
        std::vector<const cElement*> requested;
    } cases[] = {
        {10900, {}},
        {10901, {&live.diagn2.injStack, &live.diagn2.cycle, &live.diagn2.dummy}},
        {1100035,
         {&live.diagn2.petInjTime, &live.diagn2.gasInjTime, &live.diagn2.injStack, &live.diagn2.cycle,
          &live.diagn2.dummy}},
        {1101346,
         {&live.diagn2.petInjTime, &live.diagn2.gasInjTime, &live.diagn2.injStack, &live.diagn2.cycle,
          &live.diagn2.minBatteryVoltage, &live.diagn2.maxBatteryVoltage, &live.diagn2.minEcuTemp,
          &live.diagn2.maxEcuTemp}},
    };
    diag->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware);
        live.setReadRequest(0);
        // The recorder's own request on one of its nodes stays as it was.
        live.diagn2.events.index.setReadRequest(3);
        live.changeEvent()->reset();
        deviceReport(dcElementRead, nodeValue(live.display));
        EXPECT_TRUE(live.changeEvent()->isSet());
        cElementList leaves;
        live.diagn2.getLeaves(leaves);
        for (cElement* leaf : leaves) {
            const bool wanted = std::find(c.requested.begin(), c.requested.end(), leaf) != c.requested.end();
            if (leaf == &live.diagn2.events.index) {
                EXPECT_EQ(leaf->getReadRequest(), 3);
            } else {
                EXPECT_EQ(leaf->getReadRequest(), wanted ? 1 : 0) << leaf->getPath();
            }
        }
    }
    // Not while the window is hidden, and not for other nodes.
    diag->Close();
    live.setReadRequest(0);
    deviceReport(dcElementRead, nodeValue(live.display));
    diag->Show();
    deviceReport(dcElementRead, nodeValue(live.controller));
    deviceReport(dcElementRead, nodeValue(live.display.rpm));
    cElementList leaves;
    live.diagn2.getLeaves(leaves);
    for (cElement* leaf : leaves) EXPECT_EQ(leaf->getReadRequest(), 0) << leaf->getPath();
}

TEST_F(DiagWindowTest, TheFixedFirstRowOfTheErrorGridIsItsHeader) {
    diag->SetErrorGridCell(0, 0, QStringLiteral("code"));
    diag->SetErrorGridCell(1, 200, QStringLiteral("last"));
    diag->SetErrorGridCell(1, 201, QStringLiteral("beyond"));
    diag->SetErrorGridCell(2, 1, QStringLiteral("beyond"));
    EXPECT_EQ(diag->EcuErrorsSG->horizontalHeaderItem(0)->text(), QStringLiteral("code"));
    EXPECT_EQ(diag->ErrorGridCell(0, 0), QStringLiteral("code"));
    EXPECT_EQ(diag->ErrorGridCell(1, 200), QStringLiteral("last"));
    EXPECT_EQ(diag->EcuErrorsSG->item(199, 1)->text(), QStringLiteral("last"));
    EXPECT_EQ(diag->ErrorGridCell(0, 1), QString());
    EXPECT_FALSE(diag->EcuErrorsSG->item(199, 1)->flags() & Qt::ItemIsEditable);
}
