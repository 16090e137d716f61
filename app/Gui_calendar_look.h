#pragma once

class QCalendarWidget;

// The calendar a date field opens marks the weekend's days and their column
// headers in a colour of their own: Qt's pure red reads at 4:1 on the
// calendar's white and below that on its header row. Each day the calendar
// colours is given a darker red that reads on both.
void giveCalendarReadableWeekends(QCalendarWidget* calendar);
