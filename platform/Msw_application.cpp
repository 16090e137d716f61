#include "platform/Msw_application.h"

#include <QColor>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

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

double relativeLuminance(const QColor& colour) {
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Selected text (list rows, chosen entries, an edit's selection) is drawn in
// the highlighted-text colour on the highlight. The style's highlight may be
// too light for it (white on the default blue reads at 3.7:1): it is made
// darker, or lighter under dark text, until the two read at 4.5:1 with a
// margin: the style tints the focused item's text with the highlight and
// shades the highlight itself.
void keepSelectionReadable() {
    QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        QColor highlight = palette.color(group, QPalette::Highlight);
        const bool darken = relativeLuminance(text) > relativeLuminance(highlight);
        for (int step = 0; step < 64 && contrastRatio(text, highlight) < 5.5; ++step) {
            highlight = darken ? highlight.darker(104) : highlight.lighter(104);
        }
        palette.setColor(group, QPalette::Highlight, highlight);
    }
    QApplication::setPalette(palette);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { keepSelectionReadable(); }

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
