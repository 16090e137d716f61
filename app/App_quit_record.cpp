#include "app/App_quit_record.h"

#include <QStringList>

#include <algorithm>

#include "app/Gui_shown_values.h"
#include "app/core/App_asked_edits.h"
#include "platform/Msw_translate.h"

namespace {

void keepForClose(bool keep) {
    if (gWriteLedger) gWriteLedger->keepTakenForClose(keep);
    cTypedFields::keepDropsForClose(keep);
}

QString droppedText(const cTypedFields::sDroppedText& d) {
    QString subject = QLatin1Char('"') + d.setting + QLatin1Char('"');
    if (!d.text.isEmpty()) subject += QLatin1Char(' ') + d.text;
    return (d.typedWithoutController ? i18n::_("%1 was not written: it was typed while no controller was connected.")
                                     : i18n::_("%1 was not written: it was typed for another controller."))
        .arg(subject);
}

}  // namespace

void cQuitRecord::questionOpens() {
    answeredYes_ = false;
    cutByTheEnd_.clear();
    keepForClose(true);
}

void cQuitRecord::answered(bool yes) {
    answeredYes_ = yes;
    if (!yes) keepForClose(false);
}

void cQuitRecord::deviceDaemonStops() {
    if (answeredYes_ && gWriteLedger) cutByTheEnd_ = gWriteLedger->openTickets();
}

QString cQuitRecord::notTakenText() {
    if (!answeredYes_) return {};
    answeredYes_ = false;
    QStringList lines;
    if (gWriteLedger) {
        for (const sAskedWrite& a : gWriteLedger->notTakenForClose()) {
            const bool cut = std::find(cutByTheEnd_.begin(), cutByTheEnd_.end(), a.ticket) != cutByTheEnd_.end();
            lines << QString::fromStdString(notTakenAtCloseText(a, cut));
        }
    }
    for (const cTypedFields::sDroppedText& d : cTypedFields::takeDropsForClose()) {
        if (!d.setting.isEmpty()) lines << droppedText(d);
    }
    keepForClose(false);
    cutByTheEnd_.clear();
    if (lines.isEmpty()) return {};
    return i18n::_("Not every change was taken by the controller:") + QStringLiteral("\n\n") +
           lines.join(QLatin1Char('\n'));
}
