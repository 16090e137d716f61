#include "platform/Msw_application.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/Msw_colors.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"

namespace {

QString& titleStorage() {
    static QString title;
    return title;
}

QPointer<QWidget>& mainFormStorage() {
    static QPointer<QWidget> form;
    return form;
}

// A colour moved away from a fixed one, darker below it and lighter above,
// until the two read at least at ratio.
QColor apartFrom(QColor moving, const QColor& fixed, double ratio) {
    const bool darken = relativeLuminance(moving) <= relativeLuminance(fixed);
    for (int step = 0; step < 64 && contrastRatio(moving, fixed) < ratio; ++step) {
        moving = darken ? moving.darker(104) : moving.lighter(104);
    }
    return moving;
}

// The style's colours for text that is selected or disabled may be too faint
// for their grounds: white on the default selection blue reads at 3.7:1,
// disabled grey on the window's grey at 1.6:1, and a disabled edit is how a
// window shows a value that may not be typed. The highlight is moved away
// from the highlighted text, the disabled texts from their grounds, until
// they read at 4.5:1 with a margin: the strokes of small glyphs never reach
// their full colour, and the style tints the focused item's text with the
// highlight and shades highlights and button faces.
void keepTextReadable() {
    QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         apartFrom(palette.color(group, QPalette::Highlight),
                                   palette.color(group, QPalette::HighlightedText), 5.5));
    }
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> disabled[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},
    };
    for (const auto& [text, ground] : disabled) {
        palette.setColor(QPalette::Disabled, text,
                         apartFrom(palette.color(QPalette::Disabled, text), palette.color(QPalette::Disabled, ground), 7.0));
    }
    QApplication::setPalette(palette);
}

// The windows name the fonts they were laid out with. Left to the system's
// font matching, those names fall to whatever sans font a machine happens
// to have (often a much wider one), and texts laid out for them are cut.
// The metric-compatible stand-ins give every machine the designed widths.
void useDesignedFontMetrics() {
    const QString sans = QStringLiteral("Liberation Sans");
    for (const char* family : {"Arial", "Arial Unicode MS", "MS Sans Serif"}) {
        QFont::insertSubstitution(QString::fromLatin1(family), sans);
    }
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    useDesignedFontMetrics();
    keepTextReadable();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && receiver->isWidgetType()) {
            // Once per key, for the widget that gets it first: propagation to
            // the parents runs inside QApplication::notify.
            auto* form = qobject_cast<TForm*>(static_cast<QWidget*>(receiver)->window());
            if (form && form->KeyPreview() && form->previewKey(static_cast<QKeyEvent*>(event))) return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown exception"));
    }
    return false;
}

QString applicationTitle() { return titleStorage(); }

void setApplicationTitle(const QString& title) { titleStorage() = title; }

QWidget* applicationMainForm() { return mainFormStorage(); }

void setApplicationMainForm(QWidget* form) { mainFormStorage() = form; }

void processMessages() { QCoreApplication::processEvents(); }

void showException(const QString& text) {
    MessageBox(nullptr, text, TMsgIcon::Error, TMsgButtons::Ok);
}
