#include "app/common/Gui_rescale.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::optional<sScreenMetrics>& screenOverride() {
    static std::optional<sScreenMetrics> screen;
    return screen;
}

}  // namespace

void overrideScreenMetrics(std::optional<sScreenMetrics> screen) { screenOverride() = screen; }

sScreenMetrics screenMetrics() {
    if (screenOverride()) return *screenOverride();
    sScreenMetrics m;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        m.width = s->geometry().width();
        m.height = s->geometry().height();
        m.pixelsPerInch = qRound(s->logicalDotsPerInch());
    }
    return m;
}

sScreenFactors screenFactors(const sScreenMetrics& screen) {
    sScreenFactors f;
    // Products in extended precision, stored in single precision.
    f.a = static_cast<float>(static_cast<long double>(screen.height) * (1.0L / 768.0L));
    f.b = static_cast<float>(static_cast<long double>(screen.width) * (1.0L / 1024.0L));
    f.taller = f.a > f.b;
    return f;
}

int MulDiv(int n, int m, int d) {
    if (d == 0) return -1;
    const std::int64_t p = static_cast<std::int64_t>(n) * m;
    const bool negative = (p < 0) != (d < 0);
    const std::int64_t ap = p < 0 ? -p : p;
    const std::int64_t ad = d < 0 ? -static_cast<std::int64_t>(d) : d;
    const std::int64_t q = (ap + ad / 2) / ad;
    return static_cast<int>(negative ? -q : q);
}

namespace {

// The controls placed on a window, in order, parents before their children.
// Inner parts of Qt's composite controls and other windows are not among them.
void collectControls(QWidget* parent, std::vector<QWidget*>& out) {
    for (QObject* child : parent->children()) {
        if (!child->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(child);
        if (w->isWindow()) continue;
        const bool internal = w->objectName().startsWith(QLatin1String("qt_"));
        if (!internal) out.push_back(w);
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) continue;
        collectControls(w, out);
    }
}

std::vector<QWidget*> controlsOf(QWidget* control) {
    std::vector<QWidget*> out;
    collectControls(control, out);
    return out;
}

QFont scaledFont(QFont font, int m, int d) {
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, MulDiv(font.pixelSize(), m, d)));
    } else if (font.pointSizeF() > 0) {
        font.setPointSize(std::max(1, MulDiv(qRound(font.pointSizeF()), m, d)));
    }
    return font;
}

// Cut toward zero, with c widened from single precision.
int stretched(int value, float c) { return static_cast<int>(static_cast<long double>(value) * c); }

void stretch(QWidget* w, bool taller, float c) {
    QRect g = w->geometry();
    if (taller) {
        const int height = stretched(g.height(), c);
        const int top = stretched(g.y(), c);
        w->setGeometry(g.x(), top, g.width(), height);
    } else {
        const int width = stretched(g.width(), c);
        const int left = stretched(g.x(), c);
        w->setGeometry(left, g.y(), width, g.height());
    }
}

// Uniform scaling, then the stretch of every control; the form itself last
// only when stretchSelf.
void rescale(QWidget* control, const sScreenMetrics& screen, bool stretchSelf) {
    const sScreenFactors f = screenFactors(screen);
    float c = 1;
    if (f.taller) {
        scaleBy(control, screen.width * 96, screen.pixelsPerInch * 1024);
        c = f.a / f.b;
    } else {
        scaleBy(control, screen.height * 96, screen.pixelsPerInch * 768);
        c = f.b / f.a;
    }
    for (QWidget* w : controlsOf(control)) stretch(w, f.taller, c);
    if (stretchSelf) stretch(control, f.taller, c);
}

}  // namespace

void scaleBy(QWidget* control, int m, int d) {
    if (!control || m == d) return;
    const std::vector<QWidget*> controls = controlsOf(control);

    // Fonts first, each from its size before any change, parents first, so
    // that controls that take their parent's font follow it.
    std::vector<std::pair<QWidget*, QFont>> fonts;
    fonts.emplace_back(control, scaledFont(control->font(), m, d));
    for (QWidget* w : controls) {
        if (w->testAttribute(Qt::WA_SetFont)) fonts.emplace_back(w, scaledFont(w->font(), m, d));
    }
    for (auto& [w, font] : fonts) w->setFont(font);

    for (QWidget* w : controls) {
        const QRect g = w->geometry();
        const int left = MulDiv(g.x(), m, d);
        const int top = MulDiv(g.y(), m, d);
        const int right = MulDiv(g.x() + g.width(), m, d);
        const int bottom = MulDiv(g.y() + g.height(), m, d);
        w->setGeometry(left, top, right - left, bottom - top);
    }
    const QRect g = control->geometry();
    control->setGeometry(g.x(), g.y(), MulDiv(g.width(), m, d), MulDiv(g.height(), m, d));
}

namespace {

// The original framework enlarged every window by PixelsPerInch / 96 when it
// loaded it, and the ratios above undo that; Qt does not, so it is done here.
sScreenMetrics loadedForScreen(QWidget* window) {
    const sScreenMetrics screen = screenMetrics();
    scaleBy(window, screen.pixelsPerInch, 96);
    return screen;
}

}  // namespace

void rescaleControls(QWidget* control) {
    if (control) rescaleControls(control, loadedForScreen(control));
}

void rescaleControls(QWidget* control, const sScreenMetrics& screen) {
    if (!control) return;
    rescale(control, screen, true);
    QCoreApplication::processEvents();
}

void rescaleForm(QWidget* form) {
    if (form) rescaleForm(form, loadedForScreen(form));
}

void rescaleForm(QWidget* form, const sScreenMetrics& screen) {
    if (!form) return;
    rescale(form, screen, false);
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    QCoreApplication::processEvents();
    form->setGeometry(0, 0, screen.width, screen.height);
    // Qt drops the maximised state when the bounds are set; the form keeps it.
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
}
