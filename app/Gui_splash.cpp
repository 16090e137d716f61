/*
 * Builds a frameless white start-up window with a drawn logo and a progress bar of 16 steps. The
 * constructor sets texts, fonts and bar first and ends with FormCreate, which translates, rescales
 * and centres the window. After that, each progressStep call moves the bar by one and processes
 * messages, so the window can repaint while start-up keeps the thread busy.
 */
#include "app/Gui_splash.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "app/common/Gui_rescale.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"

TSplashForm* SplashForm = nullptr;

namespace {

// The logo picture: any picture of the designed size serves.
QPixmap logoPicture() {
    QPixmap picture(166, 400);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 0, 400);
    g.setColorAt(0, QColor(0, 51, 102));
    g.setColorAt(1, QColor(0, 102, 153));
    p.fillRect(picture.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QPoint(83, 200), 50, 50);
    return picture;
}

}  // namespace

TSplashForm::TSplashForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QFont title = Label2->font();
    title.setPixelSize(37);
    Label2->setFont(title);
    QFont extra = ExtraLL->font();
    extra.setPixelSize(64);
    ExtraLL->setFont(extra);
    ExtraLL->hide();
    VrBlotter2->hide();
    Bar->setMaxValue(16);
    Bar->setPosition(0);
    logoQuessa->setPixmap(logoPicture());
    FormCreate();
}

void TSplashForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    processMessages();
    // Centring follows the rescaling because it depends on the final size; done earlier, the
    // window would end up off centre.
    centreOnScreen();
    processMessages();
}

void TSplashForm::progressStep() {
    Bar->setPosition(Bar->position() + 1);
    processMessages();
}
