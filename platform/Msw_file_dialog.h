#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The framework's file-open dialog: a filter in the framework's notation
// ("Data files *.dat|*.dat", description and pattern pairs separated by
// "|"), a default extension added to a name typed without one, and the name
// last chosen, which the next Execute offers again.
class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner = nullptr) : owner_(owner) {}

    QString Filter;
    QString DefaultExt;   // "*.dat" and "dat" alike
    QString FileName;     // the chosen file after Execute

    // Shows the dialog modally: true when the user chose a file.
    bool Execute();

private:
    QWidget* owner_;
};

// What a file dialog was asked; handed to the test hook.
struct sFileDialogRequest {
    QWidget* owner = nullptr;
    QString filter;
    QString defaultExt;
    QString fileName;
};

// While set, the hook answers instead of the dialog: a file name, or nothing
// for a cancelled dialog. Returns the previous hook.
using FileDialogHook = std::function<std::optional<QString>(const sFileDialogRequest&)>;
FileDialogHook setFileDialogHook(FileDialogHook hook);

// The framework's filter in Qt's notation: "Data files *.dat (*.dat)".
QString qtNameFilters(const QString& filter);
