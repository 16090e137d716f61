#include "app/Gui_passwd_get.h"

#include <QEvent>
#include <QMouseEvent>

#include <string>

#include "app/common/Gui_passwd_wipe.h"
#include "device/Dd_dev_daemon.h"
#include "framework/Ipc_daemon_messages.h"
#include "platform/Msw_translate.h"

TGetPasswdForm* GetPasswdForm = nullptr;

TGetPasswdForm::TGetPasswdForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    Bevel1->setStyle(cBevel::Raised);
    PasswdED->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));   // '*'
    // The key field stays disabled, its grey face saying it is only to be
    // read; its text is the window's text colour, not the faint grey of a
    // disabled entry, so that the key can be read off and copied by hand.
    QPalette keyPalette = RndPasswdED->palette();
    keyPalette.setColor(QPalette::Disabled, QPalette::Text, keyPalette.color(QPalette::Active, QPalette::WindowText));
    RndPasswdED->setPalette(keyPalette);
    ForgottenLL->setCursor(Qt::PointingHandCursor);
    setLinkStyle(false, true);
    for (QWidget* w : {static_cast<QWidget*>(ForgottenLL), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(PasswdED), static_cast<QWidget*>(RndPasswdED)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(GenKeyBtn, &QPushButton::clicked, this, [this] { GenKeyBtnClick(); });
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
}

void TGetPasswdForm::FormCreate() { TranslateComponent(this); }

bool TGetPasswdForm::execute() {
    // Open already: its key and entry stay, and its own caller gets the answer.
    if (isShowingModal()) return false;
    resize(width(), shortHeight);
    PasswdED->clear();
    RndPasswdED->clear();
    return ShowModal() == mrOk;
}

void TGetPasswdForm::OkBtnClick() { setModalResult(mrOk); }

void TGetPasswdForm::ForgottenLLClick() {
    const int newHeight = height() == tallHeight ? shortHeight : tallHeight;
    // Grows and shrinks about its centre, position and size in one request:
    // a window manager told only the new size may place the dialog anew.
    setGeometry(x(), y() + (height() - newHeight) / 2, width(), newHeight);
}

void TGetPasswdForm::GenKeyBtnClick() {
    if (gDevDaemon) gDevDaemon->requestRandomPassword();
}

void TGetPasswdForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) {
        key = 0;
        setModalResult(mrOk);
    } else if (key == Qt::Key_Escape) {
        key = 0;
        setModalResult(mrNo);
    }
}

void TGetPasswdForm::FormResize() { Bevel1->setGeometry(rect()); }

void TGetPasswdForm::OnTreeSignal(int& code, std::intptr_t& value) {
    if (code != dcRandomPasswordDone || value != 0) return;
    std::string key;
    if (gDevDaemon) gDevDaemon->getRandomPassword(key);
    RndPasswdED->setText(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
    wipePasswordText(key);
}

void TGetPasswdForm::setLinkStyle(bool bold, bool underline) {
    QFont f = ForgottenLL->font();
    f.setBold(bold);
    f.setUnderline(underline);
    ForgottenLL->setFont(f);
}

bool TGetPasswdForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::Enter) {
        if (watched == ForgottenLL) {
            setLinkStyle(true, true);
        } else {
            setLinkStyle(false, false);
        }
    } else if (watched == ForgottenLL && type == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
               ForgottenLL->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        ForgottenLLClick();
    }
    return TForm::eventFilter(watched, event);
}
