/*
 * Runs Qt's file dialog for an open or a save request, unless a hook is set, which then gets the
 * request and supplies the answer. Both Execute methods change FileName only when a file was
 * chosen, so cancelling keeps the earlier name. Filters are rewritten for Qt with their order
 * kept, which lets a switched entry be mapped back to the 1-based FilterIndex.
 */
#include "platform/Msw_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <utility>

#include "platform/Msw_owned_dialog.h"

namespace {

// A local static is built on first use, so the hook can be set at any point of start-up.
FileDialogHook& hookStorage() {
    static FileDialogHook hook;
    return hook;
}

}  // namespace

// An empty hook brings the real dialogs back.
FileDialogHook setFileDialogHook(FileDialogHook hook) { return std::exchange(hookStorage(), std::move(hook)); }

QString qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // "Data|*.dat;*.bin" becomes "Data (*.dat *.bin)"; a last description without a pattern is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses at the end and shows
        // the whole text: a description that ends in them already has them.
        const QString bracketed = QLatin1Char('(') + patterns + QLatin1Char(')');
        filters << (parts[i].endsWith(bracketed) ? parts[i] : parts[i] + QLatin1Char(' ') + bracketed);
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

QString bareExtension(QString extension) {
    if (extension.startsWith(QLatin1String("*."))) extension.remove(0, 2);
    return extension;
}

}  // namespace

bool TOpenDialog::Execute() {
    const QString extension = bareExtension(DefaultExt);
    // Shared by the hook and Qt's signal, so a test's switch takes the same path as a user's.
    const auto switchType = [this](int index) {
        FilterIndex = index;
        if (OnTypeChange) OnTypeChange();
    };
    if (hookStorage()) {
        const std::optional<QString> answer = hookStorage()(
            {owner_, Filter, DefaultExt, FileName, false, false, FilterIndex, InitialDir, switchType});
        if (!answer) return false;
        FileName = *answer;
        return true;
    }
    tOwnedDialog<QFileDialog> dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(Filter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
    dialog.setDefaultSuffix(extension);
    if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    QObject::connect(&dialog, &QFileDialog::filterSelected, [&](const QString& filter) {
        // Qt reports the entry's text, not its position; of two identical entries the first is
        // found.
        const int index = static_cast<int>(filters.indexOf(filter));
        if (index >= 0) switchType(index + 1);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

bool TSaveDialog::Execute() {
    if (hookStorage()) {
        const std::optional<QString> answer =
            hookStorage()({owner_, Filter, DefaultExt, FileName, true, OverwritePrompt, 1, InitialDir, {}});
        if (!answer) return false;
        FileName = *answer;
        return true;
    }
    // Owned, not parented: an owner's style sheet would reach the dialog and
    // its overwrite question.
    tOwnedDialog<QFileDialog> dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option turns the question off, hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog.setNameFilters(qtNameFilters(Filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(bareExtension(DefaultExt));
    if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
