// The configuration window's frame: construction, showing and closing, the
// tool bar, the daemons' reports and the live preview.

#include "gui/config/Gui_config.h"

#include <QKeyEvent>

#include "app/common/Gui_i18n.h"
#include "app/common/Gui_rescale.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/config/core/App_config_view.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_translate.h"

TConfigForm* ConfigForm = nullptr;

namespace {

// The LED colours of the form's design: the two dark colours stand in
// swapped places until the first refresh or reset.
sConsoleLeds designConsoleLeds() {
    sConsoleLeds leds;
    leds.level = {console_led::darkRed,   console_led::darkGreen, console_led::darkGreen,
                  console_led::darkGreen, console_led::darkGreen, console_led::darkGreen};
    leds.gas = console_led::darkGreen;
    leds.petrol = console_led::darkRed;
    return leds;
}

}  // namespace

// The order matters: typedFields_ must exist before connectControls registers the displacement
// edit with it, and FormCreate works on the finished controls.
TConfigForm::TConfigForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    railCodes.clear();
    localiseDecimalItems(ReducerPressCB);
    shown = false;
    consoleLeds_ = designConsoleLeds();
    showConsoleLeds();
    // The first callback runs when a typed text is given up, the second supplies the name of the
    // setting a field stands for.
    typedFields_ = new cTypedFields(
        this,
        [this](QLineEdit* edit, const QString& typedText, bool withoutController) {
            typedTextDropped(edit, typedText, withoutController);
        },
        [this](const QLineEdit* edit) { return typedSettingName(edit); });
    connectControls();
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
}

// Edits are recorded under this window's address with a callback into it, so the record must let
// go of the window before it is destroyed. The ledger itself may not exist at this point.
TConfigForm::~TConfigForm() {
    if (gWriteLedger) gWriteLedger->forget(this);
}

void TConfigForm::connectControls() {
    // activated is emitted for a choice by the user, not for setCurrentIndex, so a load that
    // selects items starts no handler and writes nothing. The list is passed on as the sender,
    // from which positionOf reads the choice.
    const auto onChoice = [this](QComboBox* list, void (TConfigForm::*handler)(QObject*)) {
        QObject::connect(list, &QComboBox::activated, this, [this, list, handler] { (this->*handler)(list); });
    };
    onChoice(LambdaTypeCB, &TConfigForm::LambdaTypeCBChange);
    onChoice(RpmSignalTypeCB, &TConfigForm::RpmSignalTypeCBChange);
    onChoice(CylCountCB, &TConfigForm::CylCountCBChange);
    onChoice(CoilCountCB, &TConfigForm::CoilCountCBChange);
    onChoice(InjTypeCB, &TConfigForm::InjTypeCBChange);
    onChoice(RailTempSensorTypeCB, &TConfigForm::RailTempSensorTypeCBChange);
    onChoice(ReducerTempSensorTypeCB, &TConfigForm::ReducerTempSensorTypeCBChange);
    onChoice(ReducerPressCB, &TConfigForm::ReducerPressCBChange);
    onChoice(PressSensorTypeCB, &TConfigForm::PressSensorTypeCBChange);
    onChoice(PressSensorConnCB, &TConfigForm::PressSensorConnCBChange);
    onChoice(FuelTypeCB, &TConfigForm::FuelTypeCBChange);
    onChoice(RailTypeCB, &TConfigForm::RailTypeCBChange);
    QObject::connect(InjRevCB, &QComboBox::activated, this, [this] { InjRevCBChange(InjRevCB); });

    // clicked comes from the user only: a load that sets a box runs nothing.
    QObject::connect(TurbochargedCK, &QAbstractButton::clicked, this, [this] { TurbochargedCKClick(TurbochargedCK); });
    QObject::connect(InvertedPolarityCK, &QAbstractButton::clicked, this,
                     [this] { InvertedPolarityCKClick(InvertedPolarityCK); });

    // The commit is told whether the text was typed, so leaving an untouched field can be told
    // apart from an edit.
    typedFields_->watch(DisplacementED, [this](bool typed) { commitDisplacement(typed); });
    DisplacementED->installEventFilter(this);   // its keys

    connectLevelAndBuzzerControls();

    QObject::connect(VrHyperButton1, &QAbstractButton::clicked, this, [this] { VrHyperButton1Click(); });
    QObject::connect(CalibBtn, &QAbstractButton::clicked, this, [this] { CalibBtnClick(); });
    QObject::connect(DisplayBtn, &QAbstractButton::clicked, this, [this] { DisplayBtnClick(); });
    QObject::connect(DiagnBtn, &QAbstractButton::clicked, this, [this] { DiagnBtnClick(); });
    QObject::connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
}

void TConfigForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
    // Follows the rescaling because the bar is fitted to the window's size; FormResize repeats it
    // for later changes.
    fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this));
    // Filled after the translation: numbers, and texts the loads set.
    LitersCB->clear();
    for (unsigned liters : litersItems()) LitersCB->addItem(QString::fromStdString(IntToAnsiString(int(liters))));
    InjRevCB->clear();
    // The only entry until a load fills in the diameters of the rail.
    InjRevCB->addItem(QStringLiteral("No nozzle"));
    PreviewRpmLL->setText(QStringLiteral("0000"));
    labRawGasLevel->setText(QStringLiteral("0"));
}

// shown is set last: the threshold and sensor-type handlers act only while it is true, so filling
// the controls for a window not yet shown stores nothing through them.
void TConfigForm::FormShow() {
    LoadFromDevice();
    shown = true;
}

void TConfigForm::FormClose(TCloseAction&) {
    // A displacement still in the edit belongs to what the user set up.
    typedFields_->commitAll();
    // Cleared after the commit, so handlers that depend on the flag still act while pending text
    // is stored.
    shown = false;
}

void TConfigForm::FormResize() { fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this)); }

// Gives -1 for a null sender, for a sender that is no combo box and for a list with nothing
// selected. Callers have to rule that out before using the result as an index.
int TConfigForm::positionOf(QObject* sender) {
    const auto* list = qobject_cast<QComboBox*>(sender);
    return list ? list->currentIndex() : -1;
}

// ---- tool bar ----

void TConfigForm::VrHyperButton1Click() { leaveWorkspaceForMainWindow(*this); }

void TConfigForm::CalibBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Calib); }

void TConfigForm::DisplayBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Display); }

void TConfigForm::DiagnBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Diagn); }

void TConfigForm::ExitBtnClick() { askToQuitProgram(this); }

// ---- daemons and the live part ----

void TConfigForm::OnTreeSignal(int& code, std::intptr_t& value) {
    // The last values shown would otherwise look current after the connection has ended or while
    // another controller is being identified.
    if (code == dcFinished || code == dcIdentifying) clearLive();
    if (code == dcWriteOutcome) takeWriteOutcomes();
    // Only a report with value 0 counts as a read that replaces the values; with another value the
    // typed texts and the outcome lines stay.
    if (code == dcInitialReadDone && value == 0) {
        // Text typed for another controller never reaches this one.
        typedFields_->controllerRead();
        // Edits made while no controller answered gave way to its values.
        if (outcomeLines_.controllerRead()) showOutcomeLines();
    }
}

// ---- what became of the user's edits ----

std::string TConfigForm::labelledSetting(const QWidget* label) {
    // Reduces a caption to the bare name: " Displacement : " is trimmed, loses its colon and is
    // trimmed again to "Displacement". Several colons at the end all go. A widget that is neither
    // label nor button, or a null pointer, gives an empty name.
    QString name;
    if (const auto* l = qobject_cast<const QLabel*>(label)) name = l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(label)) name = b->text();
    name = name.trimmed();
    while (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name.trimmed().toStdString();
}

// The name is read from the label at the time of the change, so it is in the language the user
// sees.
cAskedEdit TConfigForm::askedChange(const QWidget* label, const QString& value) {
    return askedChange(labelledSetting(label), value);
}

cAskedEdit TConfigForm::askedChange(const std::string& setting, const QString& value) {
    // The window is the key under which the edit's outcome is kept; takeSettled and forget use the
    // same one. The callback brings the outcome to the display. A caller keeps the returned object
    // in a local variable while it changes the tree.
    return cAskedEdit(this, setting, value.toStdString(), [this] { takeWriteOutcomes(); });
}

QString TConfigForm::onOff(bool on) { return on ? i18n::_("on") : i18n::_("off"); }

void TConfigForm::showOutcomeLines() { WriteOutcomeLL->setText(QString::fromStdString(outcomeLines_.text())); }

void TConfigForm::takeWriteOutcomes() {
    // Three cases follow: nothing settled leaves the window as it is, a settled edit renews the
    // lines, and only controllersValues loads the controls again as well.
    const cWriteOutcomeLines::eTaken taken = outcomeLines_.takeSettled(this);
    if (taken == cWriteOutcomeLines::eTaken::nothing) return;
    showOutcomeLines();
    // Changes only what differs from the tree, and no field being typed into.
    if (taken == cWriteOutcomeLines::eTaken::controllersValues) LoadFromDevice();
}

void TConfigForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

void TConfigForm::RefreshLive() {
    // The flag is tested first, so a hidden window does not copy the tree at every tick. When no
    // copy can be made, the last values stay on display.
    if (!shown || !snapshotLiveTree(live_)) return;
    // The rpm ring, the LED colours and the blink counter are members because they carry over from
    // one tick to the next. The colours are shown from consoleLeds_, not from the returned texts.
    const sConfigLive live = configurationLive(live_, rpmPreview_, consoleLeds_, gasLedBlinkCount_);
    PreviewRpmLL->setText(QString::fromStdString(live.rpmText));
    labRawGasLevel->setText(QString::fromStdString(live.rawGasLevelText));
    showConsoleLeds();
    showDisplayFilterCaption(live.displayFilterOn);
}

void TConfigForm::clearLive() {
    // The rpm ring and the blink counter go on; only what is shown resets.
    PreviewRpmLL->setText(QStringLiteral("000"));
    labRawGasLevel->setText(QString::fromLatin1(noRawGasLevelText));
    // The colours are replaced in the stored state, not just on the shapes, so the next refresh
    // starts from dark LEDs.
    consoleLeds_ = darkConsoleLeds();
    showConsoleLeds();
}

void TConfigForm::showConsoleLeds() {
    cShape* const level[] = {ConsGasLev1SH, ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH};
    // Shape and colour are paired by index, so the widgets above must stand in the order of
    // consoleLeds_.level. The stored values are Windows colours and have to be converted for Qt.
    for (std::size_t i = 0; i < std::size(level); ++i) level[i]->setBrushColor(colorFromWindowColor(consoleLeds_.level[i]));
    ConsGasLedSH->setBrushColor(colorFromWindowColor(consoleLeds_.gas));
    ConsPetLedSH->setBrushColor(colorFromWindowColor(consoleLeds_.petrol));
}

// The caption names what a click would do, not the present state: with the filter on it reads
// "Disable".
void TConfigForm::showDisplayFilterCaption(bool filterOn) {
    DisableFilterBtn->setText(filterOn ? i18n::_("Disable") : i18n::_("Enable"));
}

bool TConfigForm::eventFilter(QObject* watched, QEvent* event) {
    // The buzzer labels come first, and a release on one of them ends here.
    if (buzzerLabelReleased(watched, event)) return true;
    if (watched == DisplacementED && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        int key = press->key();
        DisplacementEDKeyDown(DisplacementED, key, press->modifiers());
        // The key handler cancels a key by setting it to 0. Returning true then keeps the event
        // from the edit, so the character is never inserted; other keys go on to the edit as
        // usual.
        if (key == 0) return true;
    }
    return TForm::eventFilter(watched, event);
}

QString TConfigForm::typedSettingName(const QLineEdit* edit) const {
    if (edit == DisplacementED) return QString::fromStdString(labelledSetting(Label5));
    // The level thresholds, each a setting of its own named by its number.
    return i18n::_("Gas level LED threshold %1").arg((edit->property("Tag").toInt() & 0xFF) + 1);
}

void TConfigForm::typedTextDropped(QLineEdit* edit, const QString& typedText, bool typedWithoutController) {
    if (edit == DisplacementED) {
        const std::string setting = labelledSetting(Label5);
        // The line is kept under the setting's name, not the edit, so it can be matched with a
        // later write of that setting.
        outcomeLines_.say(setting, typedTextDroppedText(QString::fromStdString(setting), typedText,
                                                        typedWithoutController)
                                       .toStdString());
        showOutcomeLines();
    }
    // Runs for the thresholds too, so the field from which the text was dropped shows the tree's
    // value again.
    LoadFromDevice();
}
