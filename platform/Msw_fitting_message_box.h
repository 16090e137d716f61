#pragma once

#include <QMargins>
#include <QMessageBox>
#include <QPoint>

#include "platform/Msw_owned_dialog.h"

class QEvent;
class QShowEvent;

// A message box that fits the screen it is shown on. Qt makes a message box
// as tall as its text, however tall that is: a text taller than the screen's
// room (a load that names every setting it could not write) would push
// the box's first line and its buttons off the screen. Such a text is shown
// in a body that scrolls, between the icon and the buttons, in a box as tall
// as the room: the first line and the buttons stay on the screen and every
// line can be read. The box's frame is kept on the screen too, fitted again
// once a window manager has put its frame round the box, at the place the
// box was given. A box whose text fits is left as Qt makes it.
class cFittingMessageBox : public tOwnedDialog<QMessageBox> {
public:
    using tOwnedDialog<QMessageBox>::tOwnedDialog;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Fits the box, at the place it was given, to the screen there, with the
    // frame known now.
    void fitToScreen();
    void showTextScrolling();
    QMargins windowFrame() const;

    bool scrolls_ = false;
    QMargins fittedFrame_;   // the window frame the last fit knew of
    QPoint placedAt_;        // the window's top left corner, where the box put it
};
