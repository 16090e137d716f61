/*
 * Builds a dark tool window as wide as the screen and keeps its one input field filtered while the
 * user types. An event filter on that field catches Enter and loss of focus, and both end in
 * selecting the whole text. Closing the window makes the calibration window load again. Daemon
 * reports are sorted into three overridable hooks that are empty in this class, and live data are
 * passed on only while the live daemon counts as live.
 */
#include "gui/calib/Gui_calib_precalib.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include "app/common/Gui_rescale.h"
#include "app/core/App_live_gate.h"
#include "calib/Calib_vpow_filter.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_translate.h"
#include "widgets/Wg_bevel.h"

TPrecalibForm* PrecalibForm = nullptr;

namespace {

// A label normally leaves its background to its parent; without the auto-fill the black set in the
// palette would not be painted.
void setLabelLook(QLabel* l, int pixels, const QColor& colour) {
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setBold(true);
    l->setFont(f);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
}

}  // namespace

TPrecalibForm::TPrecalibForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    setAutoFillBackground(true);
    QPalette navy = palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(navy);
    setLabelLook(Label1, 53, QColor(255, 160, 66));
    setLabelLook(Label2, 32, QColor(0, 255, 0));
    Shape1->setBrushColor(QColor(0, 255, 0));
    Shape6->setKind(cShape::RoundRect);
    Shape6->setBrushColor(Qt::black);
    for (cBevel* b : {Bevel1, Bevel2, Bevel3}) b->setShape(cBevel::LeftLine);
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox { color: yellow; font-weight: bold; }"));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    Memo1->setFont(courier);

    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    connect(CalcBtn, &QAbstractButton::clicked, this, [this] { CalcBtnClick(); });
    connect(VpowED, &QLineEdit::textChanged, this, [this] { VpowEDChange(); });
    // The field's focus and key events go to the field itself, so the form sees them only through
    // this filter.
    VpowED->installEventFilter(this);
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    // Comes last because translating and rescaling need the controls that setupUi has made.
    FormCreate();
}

void TPrecalibForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    // Across the whole screen from its left edge.
    resize(screenMetrics().width, height());
    // Lets the new size take effect before the window is centred by it.
    QCoreApplication::processEvents();
    centreOnScreen();
    QCoreApplication::processEvents();
    // Only the vertical part of the centring is kept: x becomes 0, while y() is read after the
    // events of the centring have run.
    move(0, y());
}

void TPrecalibForm::ExitBtnClick() { Close(); }

void TPrecalibForm::FormClose(TCloseAction&) {
    if (CalibForm) CalibForm->FormShow();
}

void TPrecalibForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) {
        ExitBtnClick();
    } else if (key == Qt::Key_F6) {
        CalcBtnClick();
    }
}

void TPrecalibForm::VpowEDChange() {
    // With a selection its start counts as the caret, whichever end the cursor is at.
    const int caret = VpowED->hasSelectedText() ? VpowED->selectionStart() : VpowED->cursorPosition();
    const sVpowFiltered f = filterVpowText(VpowED->text().toStdU16String(), caret);
    // A text that changes raises this handler once more, which then finds
    // nothing to remove.
    VpowED->setText(QString::fromStdU16String(f.text));
    // setText moves the cursor to the end, so typing in the middle would jump there without this
    // line. The filter returns the caret to use with the filtered text.
    VpowED->setCursorPosition(f.caret);
}

void TPrecalibForm::VpowEDExit() {
    VpowED->setSelection(0, static_cast<int>(VpowED->text().size()));
    CalcBtnClick();
}

void TPrecalibForm::VpowEDKeyDown(int& key) {
    if (isEnterKey(key)) VpowEDExit();
}

bool TPrecalibForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VpowED) {
        if (event->type() == QEvent::FocusOut) {
            VpowEDExit();
        } else if (event->type() == QEvent::KeyPress) {
            // The handler works on a copy of the key, so whatever it does to it does not change
            // the event.
            int key = static_cast<QKeyEvent*>(event)->key();
            VpowEDKeyDown(key);
        }
    }
    // The field still receives each event watched here, unless the base class stops it.
    return TForm::eventFilter(watched, event);
}

// A finished connection and a new identification both make the displayed live values out of date;
// only a completed identification calls OnIdentified.
void TPrecalibForm::OnTreeSignal(int& code, std::intptr_t&) {
    if (code == dcFinished || code == dcIdentifying) {
        ClearLive();
    } else if (code == dcIdentified) {
        OnIdentified();
    }
}

void TPrecalibForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}
