// The controller simulation window: its frame, loading, the settings, the
// mode boxes, the test commands and the read-back of the simulated values.

#include "gui/debug/Gui_simul.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTime>
#include <QTimer>

#include <string.h>   // explicit_bzero

#include <algorithm>

#include "app/common/App_program_files.h"
#include "app/common/Gui_passwd_set.h"
#include "app/common/Gui_rescale.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_passwd_store.h"
#include "app/core/App_tree_snapshot.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

TSimulForm* SimulForm = nullptr;

namespace {

const QColor navy(0, 0, 128);
const QColor yellow(255, 255, 0);

QString ms(unsigned value) { return QString::number(value) + QStringLiteral(" ms"); }

// Qt's pixelSize() returns -1 for a font sized in points, and fitModeCaptions counts down from
// that number, so the form's font is set in pixels here.
void setPixelFont(QWidget* w, const QString& family, int pixels, bool bold) {
    QFont f = w->font();
    f.setFamily(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

}  // namespace

// The order matters: setupUi creates the widgets, modeBoxes_ collects them, and the timers must
// exist before connectControls connects them. FormCreate comes last because it measures the mode
// boxes through modeBoxes_. The controls get their values from the tree later, in FormShow.
TSimulForm::TSimulForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);

    setPixelFont(this, QStringLiteral("MS Sans Serif"), 13, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, navy);
    p.setColor(QPalette::WindowText, yellow);
    setPalette(p);
    setAutoFillBackground(true);
    setPixelFont(VrLabel1, QStringLiteral("Arial"), 40, true);
    keepScrollArrowsVisible();
    Shape4->setBrushStyle(Qt::HorPattern);
    Shape4->setPenWidth(3);

    // A box's place in this array is its bit number: FormShow reads modeBits by it and ModeCKClick
    // passes it to storeSimulModeBit. Bit20CK at index 8 therefore stands for bit 8, and
    // reordering the list would make boxes show and write other bits.
    modeBoxes_ = {Mode1234CK, ModeKnobCK, RpmWaveCK, InjWaveCK, InjOffsCK, Bit5CK,  Bit6CK,  Bit7CK,
                  Bit20CK,    Bit21CK,    Bit22CK,   Bit23CK,   Bit24CK,   Bit25CK, Bit26CK, Bit27CK,
                  Bit30CK,    Bit31CK,    Bit32CK,   Bit33CK,   Bit34CK,   Bit35CK, Bit36CK, Bit37CK};

    Timer_Read = new QTimer(this);
    Timer_Read->setInterval(200);
    clockTM_ = new QTimer(this);
    clockTM_->setInterval(1000);
    connectControls();
    FormCreate();
}

TSimulForm::~TSimulForm() = default;

// The style draws a scroll bar's step arrows in the window's text colour, on
// the bar's own light face: the window's yellow would leave them unseen. The
// bars draw them in the application's text colour; the rest of their look
// is the window's.
void TSimulForm::keepScrollArrowsVisible() {
    const QPalette standard = QApplication::palette();
    for (QScrollBar* bar : findChildren<QScrollBar*>()) {
        QPalette p = bar->palette();
        // The three colour groups are set separately, so the arrows stay visible when the window
        // loses the focus or a bar is disabled, as RB_CyclesSetClick and RB_TestTimeClick do with
        // theirs.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::WindowText, standard.color(group, QPalette::WindowText));
        }
        bar->setPalette(p);
    }
}

// Translation changes the caption lengths and the rescale changes sizes, so fitModeCaptions has to
// measure after both.
void TSimulForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
    fitModeCaptions();
    HelpDescLL->setVisible(QFileInfo::exists(QString::fromStdString(programDataFolder() + "/Velmora.hlp")));
}

// The mode boxes' captions are long, and a translation may be longer still:
// the three mode groups grow to the left, into the room beside the test
// settings, as far as the widest caption needs. Where that room is not
// enough (a narrow screen, a long translation) the boxes' text gets smaller,
// so that every caption shows whole.
void TSimulForm::fitModeCaptions() {
    const auto widestBox = [this] {
        int widest = 0;
        for (const QCheckBox* box : modeBoxes_) widest = std::max(widest, box->sizeHint().width());
        return widest;
    };
    // Mode1234CK stands for the other boxes and GroupBox4 for the three groups: the margins and
    // the right edge are taken from them and applied to the rest.
    const int boxLeft = Mode1234CK->x();
    const int rightMargin = GroupBox4->width() - (boxLeft + Mode1234CK->width());
    const int right = GroupBox4->x() + GroupBox4->width();
    // The settings' own margin again between them and the groups.
    const int leftmost = GroupBox1->x() + GroupBox1->width() + GroupBox1->x();
    // Taking at least the present width keeps the upper bound of the clamp below from falling
    // under its lower one, which std::clamp does not allow. With a right edge of 800, leftmost 500
    // and a present width of 250, the groups may grow to 300. Captions that need 340 then get 300,
    // and the font loop has to make up the rest.
    const int widest = std::max(GroupBox4->width(), right - leftmost);
    const int width = std::clamp(boxLeft + widestBox() + rightMargin, GroupBox4->width(), widest);
    for (QGroupBox* group : {GroupBox4, GroupBox5, GroupBox6}) {
        // The right edge stays where it is, so the extra width appears on the left.
        group->setGeometry(right - width, group->y(), width, group->height());
    }
    for (QCheckBox* box : modeBoxes_) box->resize(width - boxLeft - rightMargin, box->height());

    QFont font = Mode1234CK->font();
    int pixels = font.pixelSize();
    // The floor is two thirds of the starting size in whole pixels, for example 8 for 13. A size
    // of -1, from a font set in points, gives a floor of 1, so the loop does not run and the font
    // stays.
    const int smallest = std::max(pixels * 2 / 3, 1);
    // The size hints depend on the font, so the widest box is measured again after each step of
    // one pixel. The loop ends at the first size that fits or at the floor.
    while (pixels > smallest && widestBox() > Mode1234CK->width()) {
        font.setPixelSize(--pixels);
        for (QCheckBox* box : modeBoxes_) box->setFont(font);
    }
}

void TSimulForm::connectControls() {
    // A bar reports valueChanged for moves by the program too. The loading_ test keeps values
    // loaded from the tree from being written straight back to it as if the user had set them.
    const auto onUserMove = [this](QScrollBar* bar, void (TSimulForm::*handler)()) {
        connect(bar, &QScrollBar::valueChanged, this, [this, handler] {
            if (!loading_) (this->*handler)();
        });
    };
    onUserMove(SB_RPM, &TSimulForm::SB_RPMChange);
    onUserMove(SB_InjTime, &TSimulForm::SB_InjTimeChange);
    onUserMove(OnTimeSB, &TSimulForm::OnTimeSBChange);
    onUserMove(OffTimeSB, &TSimulForm::OffTimeSBChange);
    onUserMove(SB_CycleSet, &TSimulForm::SB_CycleSetChange);
    // This bar needs no loading_ test, as its handler changes a label and stores nothing.
    connect(SB_TestTime, &QScrollBar::valueChanged, this, [this] { SB_TestTimeChange(); });
    // The filter sees Up and Down before the scroll bar does, which would otherwise move by its
    // own step.
    SB_CycleSet->installEventFilter(this);

    // Qt emits activated for a choice by the user and not for setCurrentIndex, so FormShow can
    // fill the lists without running these handlers. The same holds for clicked and setChecked on
    // the mode boxes.
    connect(CB_TestType, &QComboBox::activated, this, [this] { CB_TestTypeChange(); });
    connect(CB_Cyl_No, &QComboBox::activated, this, [this] { CB_Cyl_NoChange(); });
    connect(CoilCntCB, &QComboBox::activated, this, [this] { CoilCntCBChange(); });
    connect(RB_CyclesSet, &QAbstractButton::clicked, this, [this] { RB_CyclesSetClick(); });
    connect(RB_TestTime, &QAbstractButton::clicked, this, [this] { RB_TestTimeClick(); });

    connect(Button_Start, &QAbstractButton::clicked, this, [this] { Button_StartClick(); });
    connect(Button_Stop, &QAbstractButton::clicked, this, [this] { Button_StopClick(); });
    connect(Button_Strore, &QAbstractButton::clicked, this, [this] { Button_StroreClick(); });
    for (QCheckBox* box : modeBoxes_) {
        connect(box, &QAbstractButton::clicked, this, [this, box] { ModeCKClick(box); });
    }
    for (QLineEdit* edit : {PwmED, MaxCurrentTimeED}) edit->installEventFilter(this);
    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    connect(Timer_Read, &QTimer::timeout, this, [this] { Timer_ReadTimer(); });
    connect(clockTM_, &QTimer::timeout, this, [this] { showClock(); });
}

// ---- loading ----

void TSimulForm::FormShow() {
    // If no copy of the tree can be had, the controls keep what they showed before.
    if (!snapshotLiveTree(snapshot_)) return;
    const sSimulView v = simulView(snapshot_);
    // While this is set the bars' handlers do not run, so the labels beside the bars are written
    // here explicitly.
    loading_ = true;
    PwmED->setText(QString::number(v.pwm));
    MaxCurrentTimeED->setText(QString::number(v.maxCurrentTime));
    CB_TestType->setCurrentIndex(v.testType);
    CB_Cyl_No->setCurrentIndex(v.cylinderItem);
    CoilCntCB->setCurrentIndex(v.coilItem);
    setBarPosition(SB_RPM, v.rpm);
    // The label gets the value from the tree, not the bar's position, so it shows the real speed
    // even where setBarPosition had to clamp it.
    showRpm(v.rpm);
    setBarPosition(SB_InjTime, v.gasInjTime);
    showInjTime(v.gasInjTime);
    setBarPosition(SB_CycleSet, v.cycleSet);
    Label_CycleSet->setText(QString::number(v.cycleSet));
    setBarPosition(OnTimeSB, v.timer1);
    OnTimeLL->setText(ms(v.timer1));
    setBarPosition(OffTimeSB, v.timer2);
    OffTimeLL->setText(ms(v.timer2));
    for (int i = 0; i < simulModeBoxCount; ++i) modeBoxes_[i]->setChecked(v.modeBits[i]);
    loading_ = false;
}

// The clamp is done on unsigned numbers before the cast to int. With a range of 0 to 10000, a
// value of 4294967295 becomes 10000; cast first, it would be -1 and land at the lower end. A
// negative bar limit counts as 0.
void TSimulForm::setBarPosition(QScrollBar* bar, unsigned position) {
    // The former state is put back rather than false, because FormShow calls this in the middle of
    // its own loading and must stay guarded until its end.
    const bool wasLoading = loading_;
    loading_ = true;
    const unsigned lowest = static_cast<unsigned>(std::max(bar->minimum(), 0));
    const unsigned highest = static_cast<unsigned>(std::max(bar->maximum(), 0));
    bar->setValue(static_cast<int>(std::clamp(position, lowest, highest)));
    loading_ = wasLoading;
}

void TSimulForm::showRpm(unsigned rpm) { Label_RPM->setText(QString::fromStdString(simulRpmText(rpm))); }

// The tree holds microseconds and the label shows milliseconds: 2500 appears as 2.50 ms.
void TSimulForm::showInjTime(unsigned microseconds) {
    Label_InjTime->setText(FormatFloat("0.00", microseconds * 0.001) + QStringLiteral(" ms"));
}

// The time is written once at once, since the timer's first tick comes a full second after the
// start and the clock would show an old time until then.
void TSimulForm::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    showClock();
    clockTM_->start();
}

// The clock timer runs only while the window is visible; showEvent starts it again.
void TSimulForm::hideEvent(QHideEvent* event) {
    clockTM_->stop();
    TForm::hideEvent(event);
}

void TSimulForm::showClock() { VrClock1->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); }

// ---- daemons ----

void TSimulForm::OnTreeSignal(int& code, std::intptr_t& value) {
    switch (code) {
    case dcFinished:
    case dcIdentifying:
        ClearLive();
        break;
    case dcIdentified:
        OnIdentified();
        break;
    // For this code the value carries the address of the element that was read, which readBack
    // compares with the nodes it knows.
    case dcElementRead:
        readBack(value);
        break;
    default:
        break;
    }
}

// Live data from a daemon other than the live one is ignored. RefreshLive is empty in this class
// and serves as a hook for derived ones.
void TSimulForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

// The read-back takes two passes. A read of the display node makes this method request the
// simulated values; when one of those has been read, the method runs again with that node and
// moves its bar.
void TSimulForm::readBack(std::intptr_t node) {
    if (!gDevice || !node) return;
    // The node is recognised by its address alone and is not dereferenced, so an address that
    // belongs to no node tested here simply matches nothing.
    const auto is = [node](cElement& e) { return node == reinterpret_cast<std::intptr_t>(&e); };
    if (is(gDevice->display)) {
        // A live sample: the simulated values follow it while the
        // controller varies them itself.
        const bool knobs = ModeKnobCK->isChecked();
        // The flag tells the request whether the potentiometers are in use, in which case the
        // injection time is wanted along with the speed.
        if (knobs || RpmWaveCK->isChecked()) requestSimulReadBack(*gDevice, knobs);
    } else if (is(gDevice->simul.rpm) || is(gDevice->simul.gasInjTime)) {
        // The copy is made only for these two nodes, so reads of other elements do not cost a
        // snapshot of the whole tree.
        if (!snapshotLiveTree(snapshot_)) return;
        if (is(gDevice->simul.rpm)) {
            const unsigned rpm = *snapshot_.simul.rpm.constValue();
            // Moving the bar through setBarPosition keeps SB_RPMChange from running, which would
            // send the value just read back to the controller as a new setting.
            setBarPosition(SB_RPM, rpm);
            showRpm(rpm);
        } else {
            const unsigned injTime = *snapshot_.simul.gasInjTime.constValue();
            setBarPosition(SB_InjTime, injTime);
            showInjTime(injTime);
        }
    }
}

// ---- settings ----

void TSimulForm::SB_RPMChange() {
    // Runs for the user's moves alone, through the guard in connectControls. The label follows the
    // bar even when there is no device to store to; the other bar handlers work the same way.
    const auto position = static_cast<unsigned>(SB_RPM->value());
    if (gDevice) storeSimulSetting(*gDevice, eSimulSetting::rpm, position);
    showRpm(position);
}

void TSimulForm::SB_InjTimeChange() {
    const auto position = static_cast<unsigned>(SB_InjTime->value());
    if (gDevice) storeSimulSetting(*gDevice, eSimulSetting::gasInjTime, position);
    showInjTime(position);
}

void TSimulForm::OnTimeSBChange() {
    const auto position = static_cast<unsigned>(OnTimeSB->value());
    if (gDevice) storeSimulSetting(*gDevice, eSimulSetting::timer1, position);
    OnTimeLL->setText(ms(position));
}

void TSimulForm::OffTimeSBChange() {
    const auto position = static_cast<unsigned>(OffTimeSB->value());
    if (gDevice) storeSimulSetting(*gDevice, eSimulSetting::timer2, position);
    OffTimeLL->setText(ms(position));
}

void TSimulForm::SB_CycleSetChange() {
    const auto position = static_cast<unsigned>(SB_CycleSet->value());
    Label_CycleSet->setText(QString::number(position));
    if (gDevice) storeSimulSetting(*gDevice, eSimulSetting::cycleSet, position);
}

void TSimulForm::SB_TestTimeChange() { Label_TimeSet->setText(QString::number(SB_TestTime->value()) + QStringLiteral(" s")); }

// Setting the bar's value triggers SB_CycleSetChange, which updates the label and stores the
// count, so nothing is stored here. The zeroed key tells eventFilter to stop the event; otherwise
// the bar would add its own step to this one.
void TSimulForm::SB_CycleSetKeyDown(int& key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down) return;
    const auto position = static_cast<unsigned>(SB_CycleSet->value());
    SB_CycleSet->setValue(static_cast<int>(steppedCycleCount(position, key == Qt::Key_Up)));
    key = 0;
}

void TSimulForm::CB_TestTypeChange() {
    const int index = CB_TestType->currentIndex();
    // The index is -1 while no item is selected, and the cast would turn that into a huge number.
    if (index >= 0 && gDevice) storeSimulSetting(*gDevice, eSimulSetting::testType, static_cast<unsigned>(index));
}

void TSimulForm::CB_Cyl_NoChange() {
    bool ok = false;
    // The cylinder count is the number in the item's text, not the item's index as in the other
    // two lists. A text that is no number stores nothing, and only the low eight bits are passed
    // on.
    const int count = CB_Cyl_No->currentText().toInt(&ok);
    if (ok && gDevice) storeSimulSetting(*gDevice, eSimulSetting::cylCount, static_cast<unsigned>(count) & 0xFF);
}

void TSimulForm::CoilCntCBChange() {
    const int index = CoilCntCB->currentIndex();
    if (index >= 0 && gDevice) storeSimulSetting(*gDevice, eSimulSetting::coilCount, static_cast<unsigned>(index));
}

// Exactly one of the two bars is enabled after a click here or on RB_TestTime. Both handlers set
// the four controls from their own button's state, so neither depends on what the other did
// before.
void TSimulForm::RB_CyclesSetClick() {
    const bool byCycles = RB_CyclesSet->isChecked();
    SB_TestTime->setEnabled(!byCycles);
    Label_TimeSet->setEnabled(!byCycles);
    SB_CycleSet->setEnabled(byCycles);
    Label_CycleSet->setEnabled(byCycles);
}

void TSimulForm::RB_TestTimeClick() {
    const bool byTime = RB_TestTime->isChecked();
    SB_TestTime->setEnabled(byTime);
    Label_TimeSet->setEnabled(byTime);
    SB_CycleSet->setEnabled(!byTime);
    Label_CycleSet->setEnabled(!byTime);
}

// ---- commands ----

void TSimulForm::Button_StartClick() {
    const int type = CB_TestType->currentIndex();
    // No test type chosen: nothing to start.
    if (type < 0 || !gDevice) return;
    // The count on the bar is passed only when the test is to end by cycles; otherwise 0 goes to
    // startSimulTest.
    const unsigned cycles = RB_CyclesSet->isChecked() ? static_cast<unsigned>(SB_CycleSet->value()) : 0;
    startSimulTest(*gDevice, static_cast<unsigned>(type), cycles);
}

void TSimulForm::Button_StopClick() {
    if (gDevice) stopSimulTest(*gDevice);
}

void TSimulForm::Button_StroreClick() {
    tControllerPassword password{};
    if (!askNewControllerPassword(password)) return;
    if (gDevice) storeControllerPassword(*gDevice, password);
    // A plain memset on a local that is about to go out of scope may be optimised away;
    // explicit_bzero is not. It also runs when there was no device to store to.
    explicit_bzero(password.data(), password.size());
}

void TSimulForm::ModeCKClick(QCheckBox* sender) {
    const auto at = std::find(modeBoxes_.begin(), modeBoxes_.end(), sender);
    // A box outside the array has no bit number, so the end iterator must be caught before the
    // subtraction below.
    if (at == modeBoxes_.end() || !gDevice) return;
    storeSimulModeBit(*gDevice, static_cast<int>(at - modeBoxes_.begin()), sender->isChecked());
}

void TSimulForm::ExitBtnClick() { Close(); }

// ---- keys ----

void TSimulForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) {
        Close();
    } else if (key == Qt::Key_F4) {
        key = 0;
    }
}

// Works by exclusion: a key that is neither listed nor a digit of the main row becomes 0, and
// eventFilter then drops it. Qt marks keypad digits with KeypadModifier, so those are dropped too,
// as is Return.
void TSimulForm::PwmEDKeyDown(int& key, Qt::KeyboardModifiers shift) {
    const bool mainDigit = key >= Qt::Key_0 && key <= Qt::Key_9 && !(shift & Qt::KeypadModifier);
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    // Moving on to the next control is no typing.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return;
    default:
        if (!mainDigit) key = 0;
    }
}

// Bridges Qt's events to the handlers that take the key by reference: a key they set to 0 ends the
// event here with true. Other keys and other events go on to TForm.
bool TSimulForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyEvent->key();
        if (watched == SB_CycleSet) {
            SB_CycleSetKeyDown(key);
            if (key == 0) return true;
        } else if (watched == PwmED || watched == MaxCurrentTimeED) {
            PwmEDKeyDown(key, keyEvent->modifiers());
            if (key == 0) return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
