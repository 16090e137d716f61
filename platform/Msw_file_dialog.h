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
    // The filter entry shown, 1-based (0 or out of range: the first); after
    // Execute the one the user ended with.
    int FilterIndex = 1;
    QString InitialDir;   // the folder shown first when FileName names none
    // Called whenever the user switches the filter entry in the dialog
    // (FilterIndex already holds the new entry).
    std::function<void()> OnTypeChange;

    // Shows the dialog modally: true when the user chose a file.
    bool Execute();

private:
    QWidget* owner_;
};

// The framework's file-save dialog: the same filter notation, an optional
// default extension added to a name typed without one, the name last chosen
// offered again, and with OverwritePrompt a question before an existing file
// is chosen.
class TSaveDialog {
public:
    explicit TSaveDialog(QWidget* owner = nullptr) : owner_(owner) {}

    QString Filter;
    QString DefaultExt;   // empty: none added
    QString FileName;     // the chosen file after Execute
    bool OverwritePrompt = false;
    QString InitialDir;   // the folder shown first when FileName names none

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
    bool save = false;              // a save dialog
    bool overwritePrompt = false;   // it asks before an existing file is chosen
    // An open dialog's filter entry (1-based); the first folder of either.
    int filterIndex = 1;
    QString initialDir;
    // Does what the user's switch to another filter entry does.
    std::function<void(int filterIndex)> switchType;
};

// While set, the hook answers instead of the dialog: a file name, or nothing
// for a cancelled dialog. Returns the previous hook.
using FileDialogHook = std::function<std::optional<QString>(const sFileDialogRequest&)>;
FileDialogHook setFileDialogHook(FileDialogHook hook);

// The framework's filter in Qt's notation: "Data files *.dat (*.dat)".
QString qtNameFilters(const QString& filter);
