/*
 * Shows one JPEG in a scroll area and turns keys and mouse drags into scroll bar positions. The
 * constructor builds the widgets and the menu, then FormCreate sets the captions, rescales the
 * form and loads the picture. Mouse events on the picture label come in through eventFilter, which
 * hands them to the SchIM handlers with screen positions. A key press and the start of a drag both
 * call UpdateScrollRanges first, so they work with the window's current size. Escape and the exit
 * item both end the window through its modal result.
 */
#include "gui/config/Gui_sch.h"

#include <filesystem>

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

#include "app/common/App_program_files.h"
#include "app/common/Gui_rescale.h"
#include "platform/Msw_application.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_jpeg.h"

TSchForm* SchForm = nullptr;

const char* const TSchForm::schFileName = "schTARVO.jpg";

namespace {

constexpr int scrollStepDivisor = 50;

}  // namespace

TSchForm::TSchForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    setStyleSheet(QStringLiteral("TSchForm, QScrollArea, QScrollArea > QWidget > QWidget { background-color: white; }"));
    // The window's key handler scrolls; the scroll area must not step as well.
    SchSB->setFocusPolicy(Qt::NoFocus);
    SchSB->setCursor(Qt::PointingHandCursor);
    // The label receives the mouse events over the picture, so the form has to watch it to see a
    // drag.
    SchIM->installEventFilter(this);
    // Must come before FormCreate, which sets the captions through the menu pointers created here.
    buildMenu();
    FormCreate();
}

void TSchForm::buildMenu() {
    MainMN = new QMenuBar(this);
    MainMN->setObjectName(QStringLiteral("MainMN"));
    Schemat1 = MainMN->addMenu(QStringLiteral("Schemat"));
    Schemat1->setObjectName(QStringLiteral("Schemat1"));
    PrintMN = Schemat1->addAction(QStringLiteral("Drukuj..."));
    PrintMN->setObjectName(QStringLiteral("PrintMN"));
    PrintMN->setEnabled(false);
    N1 = Schemat1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    ExitMN = Schemat1->addAction(QStringLiteral("Wyjście"));
    ExitMN->setObjectName(QStringLiteral("ExitMN"));
    SchLayout->setMenuBar(MainMN);
    QObject::connect(PrintMN, &QAction::triggered, this, [this] { PrintMNClick(PrintMN); });
    QObject::connect(ExitMN, &QAction::triggered, this, [this] { ExitMNClick(ExitMN); });
}

// The picture is loaded after the rescale, so the label ends at the picture's own pixel size
// whatever the rescale did to it.
void TSchForm::FormCreate() {
    TranslateComponent(this);
    Schemat1->setTitle(i18n::_("Schemat"));
    PrintMN->setText(i18n::_("Drukuj..."));
    ExitMN->setText(i18n::_("Wyjście"));
    rescaleForm(this);
    loadPicture();
}

void TSchForm::loadPicture() {
    const std::string path = programDataFolder() + "/" + schFileName;
    std::error_code ignored;
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // missing and gives no message.
    if (!std::filesystem::exists(path, ignored)) return;
    const sJpegPicture picture = decodeJpegFile(path);
    if (!picture.ok()) {
        showException(i18n::_("The picture %1 cannot be shown: %2")
                          .arg(QString::fromStdString(path), QString::fromStdString(picture.error)));
        return;
    }
    // QImage wraps the decoded bytes without copying them, so picture must outlive the conversion
    // to a pixmap below. The stride is passed because the rows are packed: at a width of 101 a row
    // takes 303 bytes, where QImage would otherwise assume rows aligned to 304.
    const QImage image(picture.rgb.data(), int(picture.width), int(picture.height), int(picture.width) * 3,
                       QImage::Format_RGB888);
    SchIM->setPixmap(QPixmap::fromImage(image));
    // UpdateScrollRanges measures the label, not the pixmap, so the label must take the picture's
    // size.
    SchIM->resize(int(picture.width), int(picture.height));
}

// Compares the label with the viewport, one axis at a time. A 2000 x 700 picture in a 1280 x 720
// viewport gives a horizontal range of 2000 and leaves the vertical axis unable to scroll.
void TSchForm::UpdateScrollRanges() {
    canScrollHorz_ = false;
    canScrollVert_ = false;
    const QSize visible = SchSB->viewport()->size();
    if (visible.width() < SchIM->width()) {
        horzRange_ = SchIM->width();
        canScrollHorz_ = true;
    }
    if (visible.height() < SchIM->height()) {
        vertRange_ = SchIM->height();
        canScrollVert_ = true;
    }
}

// The step is an integer division of the range: 2000 pixels give 40 per key press, and a range
// below 50 gives no movement. The can-scroll flags are not tested here, because an axis that fits
// has a scroll bar with nowhere to go.
void TSchForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    UpdateScrollRanges();
    QScrollBar* horz = SchSB->horizontalScrollBar();
    QScrollBar* vert = SchSB->verticalScrollBar();
    // Scroll bars clamp a position to 0 .. picture less the visible size.
    switch (key) {
    case Qt::Key_Escape:
        setModalResult(mrCancel);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        vert->setValue(vert->value() - vertRange_ / scrollStepDivisor);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        vert->setValue(vert->value() + vertRange_ / scrollStepDivisor);
        break;
    case Qt::Key_Left:
        horz->setValue(horz->value() - horzRange_ / scrollStepDivisor);
        break;
    case Qt::Key_Right:
        horz->setValue(horz->value() + horzRange_ / scrollStepDivisor);
        break;
    default:
        break;
    }
}

// Records the mouse and both scroll positions as the fixed origin for SchIMMouseMove. The
// can-scroll flags found here hold for the whole drag unless a key press updates them.
void TSchForm::SchIMMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint screen) {
    if (button != Qt::LeftButton) return;
    UpdateScrollRanges();
    dragging_ = true;
    dragStart_ = screen;
    dragStartHorzPos_ = SchSB->horizontalScrollBar()->value();
    dragStartVertPos_ = SchSB->verticalScrollBar()->value();
}

void TSchForm::SchIMMouseMove(QObject*, Qt::KeyboardModifiers, QPoint screen) {
    if (!dragging_) return;
    // Always from the drag's start: past an edge the view waits there until
    // the mouse comes back past the point where the edge was reached.
    if (canScrollHorz_) SchSB->horizontalScrollBar()->setValue(dragStartHorzPos_ + dragStart_.x() - screen.x());
    // The picture follows the mouse, so the position moves the opposite way: a drag begun at y 500
    // with the bar at 300 puts the bar at 350 when the mouse is at y 450.
    if (canScrollVert_) SchSB->verticalScrollBar()->setValue(dragStartVertPos_ + dragStart_.y() - screen.y());
}

void TSchForm::SchIMMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { dragging_ = false; }

void TSchForm::PrintMNClick(QObject*) {}

void TSchForm::ExitMNClick(QObject*) { setModalResult(mrCancel); }

// The handlers just observe: the event goes on to the base class afterwards. Global positions are
// used because scrolling moves the label under the mouse, which would shift label coordinates in
// the middle of a drag.
bool TSchForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SchIM) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            SchIMMouseDown(SchIM, e->button(), e->modifiers(), e->globalPosition().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            SchIMMouseMove(SchIM, e->modifiers(), e->globalPosition().toPoint());
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            SchIMMouseUp(SchIM, e->button(), e->modifiers(), e->globalPosition().toPoint());
            break;
        }
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}
