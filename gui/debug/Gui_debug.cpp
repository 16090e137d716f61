// The debug window: its frame, the daemons' reports, the live read labels,
// the read timer and keys; loading and the writes of the edits and toggle
// buttons.

#include "gui/debug/Gui_debug.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <iterator>

#include "app/common/Gui_number_texts.h"
#include "app/common/Gui_rescale.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "device/Dd_debug_channels.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/display/Gui_display.h"
#include "platform/Msw_application.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_translate.h"
#include "widgets/Wg_bevel_panel.h"

TDebugForm* DebugForm = nullptr;

namespace {

const QColor btnFace(212, 208, 200);

}  // namespace

TDebugForm::TDebugForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setKeyPreview(true);

    QFont f = font();
    f.setFamily(QStringLiteral("Arial Unicode MS"));
    f.setPixelSize(15);
    f.setBold(true);
    setFont(f);
    QPalette face = palette();
    face.setColor(QPalette::Window, btnFace);
    setPalette(face);
    setAutoFillBackground(true);
    for (cBevelPanel* panel : {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6, Panel7}) {
        panel->setColor(btnFace);
        panel->setOuterBevel(cBevelPanel::Lowered, Qt::white);
        panel->setInnerBevel(cBevelPanel::Raised, Qt::white);
    }

    readLabels_ = {Label12, Label13, Label14, Label15, RdInt0LL, RdInt1LL, RdInt2LL, RdInt3LL,
                   Label20, Label21, Label22, KGlobalLL, KPsiLL,  KTgLL,    KPgLL,    KPrognosisLL,
                   K1LL,    K2LL,    K3LL,    K4LL,    K5LL,    K6LL,    K7LL,    K8LL};
    edits_ = {Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,  Edit10,
              Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18, Edit19, Edit20};
    const eDebugBits debugBits = eDebugBits::debugBits, emulation = eDebugBits::sensorEmulation;
    bitButtons_ = {{
        {SpeedButton1, debugBits, 0},  {SpeedButton2, debugBits, 1},  {SpeedButton3, debugBits, 2},
        {SpeedButton4, debugBits, 3},  {SpeedButton6, debugBits, 4},  {SpeedButton7, debugBits, 5},
        {SpeedButton8, debugBits, 6},  {SpeedButton9, debugBits, 7},  {SpeedButton5, emulation, 0},
        {SpeedButton10, emulation, 1}, {SpeedButton11, emulation, 2}, {SpeedButton12, emulation, 3},
        {SpeedButton16, emulation, 4}, {SpeedButton15, emulation, 5}, {SpeedButton14, emulation, 6},
        {SpeedButton13, emulation, 7},
    }};

    RefreshTM = new QTimer(this);
    RefreshTM->setInterval(100);
    connectControls();
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
    setPlaceholders();
}

TDebugForm::~TDebugForm() = default;

void TDebugForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    setFixedSize(size());
    // A bit button that is down is sunken and dark grey, told apart at a
    // glance from the light raised ones (the style's own pressed face is
    // barely darker); its text keeps the colour its channel gives it. Set
    // after the rescale: a style sheet keeps the buttons' font as it finds it.
    Panel7->setStyleSheet(QStringLiteral(
        "QToolButton:checked { background-color: rgb(128, 128, 128); border: 2px inset rgb(64, 64, 64); }"));
}

// Set after the translation, so that a change of language leaves the values
// shown (and the edits' numbers) as they are.
void TDebugForm::setPlaceholders() {
    for (int i = 0; i < debugReadLabelCount; ++i) {
        const bool coefficient = i >= 11;
        const bool wide = i >= 16;
        readLabels_[i]->setText(!coefficient ? QStringLiteral("000") : wide ? QStringLiteral("10000") : QStringLiteral("1000"));
    }
}

void TDebugForm::connectControls() {
    connect(RefreshTM, &QTimer::timeout, this, [this] { RefreshTMTimer(); });
    for (QLineEdit* edit : edits_) edit->installEventFilter(this);
    for (const sBitButton& b : bitButtons_) {
        QToolButton* button = b.button;
        if (b.bits == eDebugBits::debugBits) {
            connect(button, &QAbstractButton::clicked, this, [this, button] { SpeedButton1Click(button); });
        } else {
            connect(button, &QAbstractButton::clicked, this, [this, button] { SpeedButton5Click(button); });
        }
    }
}

// ---- showing and closing ----

void TDebugForm::FormShow() {
    LoadFromDevice();
    isShown = true;
}

void TDebugForm::FormClose(TCloseAction&) {
    RefreshTM->stop();
    isShown = false;
}

void TDebugForm::LoadFromDevice() {
    RefreshTM->start();
    if (!snapshotLiveTree(snapshot_)) return;
    const unsigned char* bytes = snapshot_.debug.wrByte.constValue();
    const unsigned short* words = snapshot_.debug.wrInt.constValue();
    for (int i = 0; i < 10; ++i) {
        edits_[i]->setText(QString::number(bytes[i]));
        edits_[10 + i]->setText(QString::number(words[i]));
    }
    loadBitButtons(snapshot_);
    applyChannelDescriptions();
}

void TDebugForm::loadBitButtons(const cDevTarvos& snapshot) {
    for (const sBitButton& b : bitButtons_) b.button->setChecked((debugBitsOf(snapshot, b.bits) >> b.bit) & 1);
}

// A channel with a description of its own shows it in its colour (the
// background of a label or check box, the text of a "bit" button); the
// others keep the window's captions and colours.
void TDebugForm::applyChannelDescriptions() {
    QWidget* const described[] = {
        RdByte0DescLL, RdByte1DescLL, RdByte2DescLL, RdByte3DescLL, RdInt0DescCB,  RdInt1DescCB,  RdInt2DescCB,
        RdInt3DescCB,  RdLong0DescLL, RdLong1DescLL, RdLong2DescLL, WrByte0DescLL, WrByte1DescLL, WrByte2DescLL,
        WrByte3DescLL, WrByte4DescLL, WrByte5DescLL, WrByte6DescLL, WrByte7DescLL, WrByte8DescLL, WrByte9DescLL,
        WrInt0DescLL,  WrInt1DescLL,  WrInt2DescLL,  WrInt3DescLL,  WrInt4DescLL,  WrInt5DescLL,  WrInt6DescLL,
        WrInt7DescLL,  WrInt8DescLL,  WrInt9DescLL,  SpeedButton1,  SpeedButton2,  SpeedButton3,  SpeedButton4,
        SpeedButton6,  SpeedButton7,  SpeedButton8,  SpeedButton9,
    };
    for (int k = 0; k < static_cast<int>(std::size(described)); ++k) {
        const std::string& caption = debugChannelCaptions[k];
        if (caption.empty()) continue;
        QWidget* control = described[k];
        const QColor colour = colorFromWindowColor(static_cast<int>(debugChannelColours[k]));
        if (colour.isValid()) {
            QPalette p = control->palette();
            if (qobject_cast<QToolButton*>(control)) {
                p.setColor(QPalette::ButtonText, colour);
            } else {
                p.setColor(QPalette::Window, colour);
                control->setAutoFillBackground(true);
            }
            control->setPalette(p);
        }
        control->setProperty("text", QString::fromStdString(caption));
    }
}

// ---- daemons ----

void TDebugForm::OnTreeSignal(int& code, std::intptr_t& value) {
    switch (code) {
    case dcFinished:
    case dcIdentifying:
        ClearLive();
        break;
    case dcIdentified:
        OnIdentified();
        break;
    case dcInitialReadDone:
    case dcSettingsRead:
        // Another controller may be on the line, or its settings changed
        // behind the tree: the toggle buttons show its bits, so that a click
        // changes only the bit it shows.
        if (isShown && value == errOk && snapshotLiveTree(snapshot_)) loadBitButtons(snapshot_);
        break;
    default:
        break;
    }
}

void TDebugForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

void TDebugForm::RefreshLive() {
    if (!isShown) return;
    if (!snapshotLiveTree(snapshot_)) return;
    const auto texts = debugReadTexts(snapshot_);
    for (int i = 0; i < debugReadLabelCount; ++i) readLabels_[i]->setText(QString::fromStdString(texts[i]));
}

void TDebugForm::RefreshTMTimer() {
    if (gDevice) markDebugReads(*gDevice);
}

// ---- keys ----

void TDebugForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Escape) {
        Close();
    } else if (key == Qt::Key_F12 && !(shift & Qt::ControlModifier)) {
        requestFuelSwitch();
    }
}

bool TDebugForm::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && Tag(edit) >= 0) {
        if (event->type() == QEvent::KeyPress) {
            Edit1KeyDown(edit, static_cast<QKeyEvent*>(event)->key());
        } else if (event->type() == QEvent::FocusOut) {
            // Only a move to another control by the user counts, and only
            // after an edit: not the window losing the focus, a message box,
            // a menu or the window being hidden.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool moved = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                               reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason;
            if (moved && isShown && isVisible() && edit->isModified()) {
                // After the move, since it may show a message.
                QPointer<QLineEdit> guarded(edit);
                QTimer::singleShot(0, this, [this, guarded] {
                    if (guarded) runExit(guarded);
                });
            }
        }
    }
    return TForm::eventFilter(watched, event);
}

// ---- writes ----

int TDebugForm::Tag(const QLineEdit* edit) const {
    for (int i = 0; i < static_cast<int>(edits_.size()); ++i) {
        if (edits_[i] == edit) return i % 10;
    }
    return -1;
}

void TDebugForm::Edit1Exit(QLineEdit* sender) { acceptEntry(sender, eDebugCells::bytes); }

void TDebugForm::Edit11Exit(QLineEdit* sender) { acceptEntry(sender, eDebugCells::words); }

void TDebugForm::Edit1KeyDown(QLineEdit* sender, int key) {
    if (isEnterKey(key)) runExit(sender);
}

// The exit handler of the edit's row kind: the bytes' or the words'.
void TDebugForm::runExit(QLineEdit* edit) {
    const auto at = std::find(edits_.begin(), edits_.end(), edit);
    if (at == edits_.end()) return;
    if (at < edits_.begin() + 10) {
        Edit1Exit(edit);
    } else {
        Edit11Exit(edit);
    }
}

void TDebugForm::acceptEntry(QLineEdit* edit, eDebugCells cells) {
    const int tag = Tag(edit);
    if (tag < 0 || !gDevice) return;
    const QString text = edit->text();
    switch (storeDebugEntry(*gDevice, cells, tag, text.toStdString())) {
    case eDebugEntry::stored:
        edit->setModified(false);
        return;
    case eDebugEntry::notANumber:
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        showException(notANumberText(text, false));
        return;
    case eDebugEntry::outOfRange:
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        // Shown as the controller's developers wrote it, untranslated.
        showException(QString::fromLatin1(debugRangeMessage(cells)));
        return;
    }
}

const TDebugForm::sBitButton* TDebugForm::bitButtonOf(const QToolButton* button) const {
    for (const sBitButton& b : bitButtons_) {
        if (b.button == button) return &b;
    }
    return nullptr;
}

void TDebugForm::toggleBit(QToolButton* sender, eDebugBits bits) {
    const sBitButton* b = bitButtonOf(sender);
    if (!b || b->bits != bits || !gDevice) return;
    storeDebugBit(*gDevice, bits, b->bit, sender->isChecked());
}

void TDebugForm::SpeedButton1Click(QToolButton* sender) { toggleBit(sender, eDebugBits::debugBits); }

void TDebugForm::SpeedButton5Click(QToolButton* sender) {
    toggleBit(sender, eDebugBits::sensorEmulation);
    // Only the meters' set-up from the tree: the controller's capabilities
    // learn of the changed byte at the next connection.
    if (DisplayForm) DisplayForm->SetupMeters();
}
