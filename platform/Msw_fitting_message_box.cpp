#include "platform/Msw_fitting_message_box.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

void cFittingMessageBox::showEvent(QShowEvent* event) {
    // Sized for its text and placed over its owner first.
    tOwnedDialog<QMessageBox>::showEvent(event);
    if (event->spontaneous()) return;
    placedAt_ = geometry().topLeft();
    fitToScreen();
}

bool cFittingMessageBox::event(QEvent* event) {
    // The message box makes itself as tall as its text again at every layout
    // request: a body that scrolls keeps the height it was given.
    if (scrolls_ && event->type() == QEvent::LayoutRequest) return QDialog::event(event);
    const bool handled = tOwnedDialog<QMessageBox>::event(event);
    // A window manager's frame is known from its reports once it has taken
    // the window, after the box was shown: the box fits again when the frame
    // changes (a box the user moves stays where it is put). A report of a
    // size asked before, handled after the manager took the window, tells
    // nothing of the frame: the size it shows is not the box's any more.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && event->spontaneous() && isVisible() &&
        size() == minimumSize() && windowFrame() != fittedFrame_) {
        fitToScreen();
    }
    return handled;
}

QMargins cFittingMessageBox::windowFrame() const {
    const QRect frame = frameGeometry();
    const QRect inside = geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

void cFittingMessageBox::fitToScreen() {
    const QMargins frame = windowFrame();
    // The size the box was given (message boxes have a fixed one): a report
    // may still tell of a size asked before.
    QSize size = minimumSize();
    // Fitted where the box put itself, not where the last report has it: a
    // window manager that takes the window over puts it into its frame at
    // the screen's origin before it places the frame, and a report made
    // meanwhile has the box there. A move from such a place would reach the
    // manager after its placement and take the box away from its owner.
    const QPoint at = placedAt_ - QPoint(frame.left(), frame.top());
    QScreen* screen = QGuiApplication::screenAt(QRect(at, size.grownBy(frame)).center());
    if (!screen) screen = this->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    fittedFrame_ = frame;
    const int tallest = room.height() - frame.top() - frame.bottom();
    const int widest = room.width() - frame.left() - frame.right();
    if (size.height() > tallest) {
        if (!scrolls_) {
            showTextScrolling();
            // The scroll bar comes beside the text, which keeps its lines.
            if (auto* body = findChild<QScrollArea*>()) size.rwidth() += body->verticalScrollBar()->sizeHint().width();
        }
        size = {std::min(size.width(), widest), tallest};
        setFixedSize(size);
    }
    // On the screen, its top left corner first: where the text starts.
    QRect placed(at, size.grownBy(frame));
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    if (placed.topLeft() == at) return;
    move(placed.topLeft());
    placedAt_ = placed.topLeft() + QPoint(frame.left(), frame.top());
}

void cFittingMessageBox::showTextScrolling() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !text) return;
    auto* body = new QScrollArea;
    body->setObjectName(QStringLiteral("messageBoxBody"));
    body->setFrameShape(QFrame::NoFrame);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setWidgetResizable(true);
    // The body takes the text's place; the text keeps its look and its
    // selection, and the box keeps it as its own.
    delete grid->replaceWidget(text, body);
    body->setWidget(text);
    body->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    body->show();
    scrolls_ = true;
}
