/*
 * Runs the dialog's setup and filters what is typed into its name field. The event filter turns
 * each key press in NameED into one character and passes it to NameEDKeyPress, which clears the
 * characters watchNameSwallows names; a cleared character ends the event there. Losing the focus
 * hides CompleteLB.
 */
#include "app/Gui_watch_edit.h"

#include <QKeyEvent>

#include "platform/Msw_translate.h"

TWatchEditForm* WatchEditForm = nullptr;

// Compares the whole text, so a longer string that merely contains a space is not matched.
bool watchNameSwallows(const QString& typed) {
    return typed == QLatin1String("\r") || typed == QLatin1String("\n") || typed == QLatin1String("\x1b") ||
           typed == QLatin1String(" ");
}

TWatchEditForm::TWatchEditForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setFixedSize(size());
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    GroupBox1->setTitle(QString());
    CompleteLB->hide();
    // Starts with no conversion chosen; activated, connected below, fires only for the user's
    // choices, not for this call.
    ConversionCB->setCurrentIndex(-1);
    NameED->installEventFilter(this);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(NameED, &QLineEdit::textChanged, this, [this] { NameEDChange(); });
    connect(ConversionCB, &QComboBox::activated, this, [this] { ConversionCBChange(); });
    FormCreate();
}

void TWatchEditForm::FormCreate() { TranslateComponent(this); }

void TWatchEditForm::FormShow() { NameED->setFocus(Qt::OtherFocusReason); }

void TWatchEditForm::NameEDExit() { CompleteLB->hide(); }

void TWatchEditForm::NameEDKeyPress(QChar& key) {
    if (watchNameSwallows(QString(key))) key = QChar();
}

bool TWatchEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NameED) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            QString typed = k->text();
            // A key event may carry no text, so Enter and Escape are recognised by key code and
            // given the character the check expects.
            if (typed.isEmpty() && isEnterKey(k->key())) typed = QStringLiteral("\r");
            if (typed.isEmpty() && k->key() == Qt::Key_Escape) typed = QStringLiteral("\x1b");
            // Events with no text, such as arrow keys, or with several characters go on to the
            // field unchecked.
            if (typed.size() == 1) {
                QChar c = typed.at(0);
                NameEDKeyPress(c);
                if (c.isNull()) return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            NameEDExit();
        }
    }
    return TForm::eventFilter(watched, event);
}
