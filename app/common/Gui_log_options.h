#pragma once

#include <QString>

#include "platform/Msw_form.h"
#include "ui_Gui_log_options.h"

// The interval as the dialog shows it: "0.0" with the user's separator.
QString logIntervalText(float seconds);
// The longest interval the dialog accepts: an hour.
inline constexpr double maxLogIntervalSeconds = 3600;
// The entry read back: true with the number rounded to single precision;
// false for anything that is not a number in the user's format, or lies
// outside 0 .. maxLogIntervalSeconds.
bool parseLogInterval(const QString& text, float& seconds);
// The message for a refused entry, before its fixed part is translated; for
// an empty entry, a word asking for a number.
QString invalidIntervalMessage(const QString& entry, const QString& translatedFixedPart);
// What the callers keep: the interval in whole milliseconds, cut toward zero
// (0.7 s gives 699 ms, the single-precision 0.7 lying just below it).
int intervalMilliseconds(float seconds);

// The modal dialog for the options of a new live-data capture: the interval
// between samples in seconds and a free comment for the file's header. It is
// reused for every capture, so the comment stays from one to the next.
class TLogOptionsForm : public TForm, public Ui::TLogOptionsForm {
    Q_OBJECT
public:
    explicit TLogOptionsForm(QWidget* owner = nullptr);

    void setInterval(float seconds) { interval = seconds; }
    void setShowWarning(bool show) { showWarning = show; }
    // Shows the dialog until it is cancelled (false) or accepted with a valid
    // number (true, the number stored in interval).
    bool execute();
    float getInterval() const { return interval; }
    // The comment, lines separated by CR LF, none after the last.
    QString getComments() const;

    void FormCreate();
    void OkBtnClick();
    void CancelBtnClick();

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    float interval = 0;
    bool showWarning = false;
};

extern TLogOptionsForm* LogOptionsForm;
