#include "platform/Msw_application.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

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

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
