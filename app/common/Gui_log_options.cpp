/*
 * Runs the capture options dialog and converts its interval between text, seconds and
 * milliseconds. execute fills the field from interval, shows the dialog modally and checks the
 * entry after each OK; only a valid entry is stored back. The buttons and keys merely set the
 * modal result, so the checking stays in execute.
 */
#include "app/common/Gui_log_options.h"

#include <cfloat>
#include <cmath>

#include "app/common/Gui_number_texts.h"
#include "app/common/Gui_rescale.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

using i18n::_;

TLogOptionsForm* LogOptionsForm = nullptr;

QString logIntervalText(float seconds) { return FormatFloat("0.0", seconds); }

// Leaves seconds untouched when it returns false. Both limits are accepted, so 0 and 3600 pass
// while 3600.5 is refused.
bool parseLogInterval(const QString& text, float& seconds) {
    double value = 0;
    if (!TextToFloat(text, value)) return false;
    if (std::fabs(value) > FLT_MAX) return false;
    // Beyond these no interval makes sense, and the milliseconds would not
    // fit the callers' integer.
    if (value < 0 || value > maxLogIntervalSeconds) return false;
    seconds = static_cast<float>(value);
    return true;
}

QString invalidIntervalMessage(const QString& entry, const QString& translatedFixedPart) {
    // An empty entry would leave the message without its subject.
    if (entry.trimmed().isEmpty()) return notANumberText(entry, true);
    return entry + QLatin1Char(' ') + translatedFixedPart;
}

// The cut can only be as exact as the float: 0.5 gives 500, and 0.1 gives 100 because its
// single-precision value lies just above 0.1. The accepted maximum of 3600 gives 3,600,000, well
// within an int.
int intervalMilliseconds(float seconds) { return static_cast<int>(static_cast<double>(seconds) * 1000.0); }

TLogOptionsForm::TLogOptionsForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial Unicode MS"));
    font.setPixelSize(16);
    setFont(font);
    // The labels fit their texts: each starts at its designed left edge.
    for (QLabel* label : {TextLL, Label1, Label3, Label2, Label4, WarningLL}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

void TLogOptionsForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

// A refused entry brings a message and then the same dialog again with the text still in the
// field, as it is filled only once before the loop. Cancelling returns false and leaves interval
// as it was.
bool TLogOptionsForm::execute() {
    LogIntED->setText(logIntervalText(interval));
    WarningLL->setVisible(showWarning);
    for (;;) {
        if (ShowModal() != mrOk) return false;
        float value = 0;
        if (parseLogInterval(LogIntED->text(), value)) {
            interval = value;
            return true;
        }
        MessageBox(nullptr, invalidIntervalMessage(LogIntED->text(), _("is not a valid floating point value")),
                   TMsgIcon::Information, TMsgButtons::Ok);
    }
}

QString TLogOptionsForm::getComments() const {
    // toPlainText separates lines with a bare line feed; each one becomes CR LF here.
    return CommentsMM->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Setting key to 0 marks it as handled. In the comment field Enter keeps its value and so reaches
// the text, while Escape cancels from there too.
void TLogOptionsForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) {
        if (ActiveControl() == CommentsMM) return;   // a new line of the comment
        key = 0;
        OkBtnClick();
    } else if (key == Qt::Key_Escape) {
        key = 0;
        CancelBtnClick();
    }
}

void TLogOptionsForm::OkBtnClick() { setModalResult(mrOk); }

void TLogOptionsForm::CancelBtnClick() { setModalResult(mrCancel); }
