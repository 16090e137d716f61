#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <vector>

#include "app/Gui_typed_fields.h"
#include "device/Dd_write_ledger.h"

class QWidget;
class cElement;

// The program's quit: the question, which names what it can foresee, and
// the close's record, which says after the fact what it could not.

// What the program's close says, after the fact, of the edits the user made
// that the controller was not seen to take. The windows say what became of
// an edit on their lines, and those lines go with the program: so from the
// quit question on, the outcomes the windows take and the typed texts they
// drop are kept. After Yes, once the device daemon has stopped and nothing
// is on its way any more, one box names them, with what was still waiting
// or on its way at the end. What the question named, and No, leave nothing
// to say; so does a close nobody was asked about (a signal). Window thread.
class cQuitRecord {
public:
    // What the controller goes on doing after the program, as a window
    // knows it once the device daemon has stopped (a test it still runs),
    // with the leaves whose writes it speaks for.
    struct sLeftRunning {
        QString text;
        std::vector<const cElement*> leaves;
    };

    // The quit question opens and names these typed texts: from now on the
    // outcomes are kept, and what becomes of these texts is not said again.
    void questionOpens(const std::vector<cTypedFields::sTypedText>& named);
    // Its answer. No forgets what was kept: the windows go on saying it.
    void answered(bool yes);
    // The device daemon is about to be stopped: the user's asks still open
    // now are cut short by the end.
    void deviceDaemonStops();
    // Once the daemon has stopped: the box's text, empty when there is
    // nothing to say. leftRunning is said too, in place of the user's asks
    // of its leaves. What it names is forgotten.
    QString notTakenText(const std::vector<sLeftRunning>& leftRunning = {});

private:
    bool answeredYes_ = false;
    std::vector<cWriteLedger::tTicket> cutByTheEnd_;
    std::vector<QPointer<QLineEdit>> named_;
    // Typed texts dropped while the question was open that it did not name.
    std::vector<cTypedFields::sDroppedText> droppedWhileAsked_;
};

// Asks the quit question in a box owned by `owner`: true for Yes. The text
// typed and not committed that it named as not written is dropped then; the
// close commits the rest, and the main window's quit record keeps what
// becomes of the user's edits from the question on, to say it at the end.
bool askQuitQuestion(QWidget* owner);
// The question both "X" and the main window's exit ask; it says when the
// controller keeps a cut-off calibration's settings because the line is down,
// what Yes does to a calibration that runs, and names typed text the
// program's end cannot write. typedTextWritten:
// whether the close's commit reaches the controller (the shutdown's flush
// can write); without it, as things stand now.
QString quitQuestion(bool typedTextWritten);
QString quitQuestion();
// The texts typed into fields and not committed that the program's end
// cannot write (none connected, one still being read, or typed for another
// controller), named for the quit question; empty when there are none.
QString unwritableTypedText(bool typedTextWritten);
