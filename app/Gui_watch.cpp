/*
 * Sets up a small tool window around a three-column grid and routes the input of two of its
 * controls through one event filter. Key presses in the grid go to WatchSGKeyDown, and a mouse
 * release on the check box leads to AlwaysOnTopCBMouseUp, which changes the window's flags.
 * Resizing gives the spare width to the middle column.
 */
#include "app/Gui_watch.h"

#include <QHeaderView>
#include <QKeyEvent>

TWatchForm* WatchForm = nullptr;

// A grid 400 wide with outer columns of 64 each leaves 400 - 64 - 64 - 6 = 266 for the middle one.
int watchMiddleColumnWidth(int gridWidth, int column0, int column2) { return gridWidth - column0 - column2 - 6; }

TWatchForm::TWatchForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    QFont font = this->font();
    font.setFamily(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    // The header is the grid's fixed row; it has no texts.
    WatchSG->setHorizontalHeaderLabels({QString(), QString(), QString()});
    WatchSG->verticalHeader()->hide();
    WatchSG->verticalHeader()->setDefaultSectionSize(18);
    WatchSG->verticalHeader()->setSectionsMovable(true);
    WatchSG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    WatchSG->horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c) WatchSG->setColumnWidth(c, 64);
    WatchSG->installEventFilter(this);
    AlwaysOnTopCB->installEventFilter(this);

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(WatchSG, &QTableWidget::cellDoubleClicked, this, [this] { WatchSGDblClick(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
}

// The outer columns keep whatever widths they have now, including ones the user dragged; only
// column 1 is recomputed.
void TWatchForm::FormResize() {
    WatchSG->setColumnWidth(1, watchMiddleColumnWidth(WatchSG->width(), WatchSG->columnWidth(0), WatchSG->columnWidth(2)));
}

void TWatchForm::WatchSGKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) WatchSGDblClick();
}

// Reached through a queued call, so isChecked already gives the state after the click. Visibility
// is read before the flag changes, so a hidden window stays hidden.
void TWatchForm::AlwaysOnTopCBMouseUp() {
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, AlwaysOnTopCB->isChecked());
    if (wasVisible) show();   // a change of window flags hides the window
}

bool TWatchForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == WatchSG && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        int key = k->key();
        WatchSGKeyDown(key, k->modifiers());
        // A handler swallows a key by setting it to 0; WatchSGKeyDown leaves it alone, so Enter
        // still reaches the grid as well.
        if (key == 0) return true;
    } else if (watched == AlwaysOnTopCB && event->type() == QEvent::MouseButtonRelease) {
        // After the box has taken the click; a change by keyboard does not count.
        QMetaObject::invokeMethod(this, [this] { AlwaysOnTopCBMouseUp(); }, Qt::QueuedConnection);
    }
    return TForm::eventFilter(watched, event);
}
