#pragma once

#include <cmath>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

// The widget tests share one application object (offscreen platform).
inline QApplication& widgetTestApp() {
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Renders a widget at its present size into an image of the same size.
inline QImage renderWidget(QWidget& widget) {
    widgetTestApp();
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    // Only what the widget paints: the window background of a top-level
    // widget would hide what shows through it.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline QColor pixelAt(const QImage& image, const QPoint& at) {
    return image.pixelColor(at);
}

// The pixel that contains a point.
inline QColor pixelAt(const QImage& image, const QPointF& at) {
    return image.pixelColor(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
}

#include <QCoreApplication>
#include <QMouseEvent>

// Delivers a mouse event straight to a widget (no window needs to be shown).
inline void sendMouse(QWidget& widget, QEvent::Type type, const QPoint& pos,
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton which = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), which, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void clickAt(QWidget& widget, const QPoint& pos) {
    sendMouse(widget, QEvent::MouseButtonPress, pos);
    sendMouse(widget, QEvent::MouseButtonRelease, pos);
}
