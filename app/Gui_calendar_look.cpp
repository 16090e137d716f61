#include "app/Gui_calendar_look.h"

#include <QBrush>
#include <QCalendarWidget>
#include <QColor>
#include <QTextCharFormat>

namespace {

// 6.5:1 on white, 6:1 on the header row's light grey.
const QColor weekendRed(192, 0, 0);

}  // namespace

void giveCalendarReadableWeekends(QCalendarWidget* calendar) {
    if (!calendar) return;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        const auto weekday = static_cast<Qt::DayOfWeek>(day);
        QTextCharFormat format = calendar->weekdayTextFormat(weekday);
        // Only the days the calendar colours (the locale's weekend).
        if (!format.hasProperty(QTextFormat::ForegroundBrush)) continue;
        format.setForeground(weekendRed);
        calendar->setWeekdayTextFormat(weekday, format);
    }
}
