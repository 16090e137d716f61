#pragma once

#include <QApplication>
#include <QString>

class QWidget;

// The program's application object: a QApplication that lets forms with key
// preview see keys before their focused control, and shows an exception that
// leaves an event handler in a message box (the window thread goes on with
// the next event). Programs and window tests create one of these.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application title: the caption of every message box (may be empty).
QString applicationTitle();
void setApplicationTitle(const QString& title);

// The program's main window (shown, for instance, by the service alert).
QWidget* applicationMainForm();
void setApplicationMainForm(QWidget* form);

// Lets the window thread handle the events that are waiting.
void processMessages();

// The standard exception display: the text in an error message box.
void showException(const QString& text);
