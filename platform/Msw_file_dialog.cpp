#include "platform/Msw_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <utility>

#include "platform/Msw_owned_dialog.h"

namespace {

FileDialogHook& hookStorage() {
    static FileDialogHook hook;
    return hook;
}

}  // namespace

FileDialogHook setFileDialogHook(FileDialogHook hook) { return std::exchange(hookStorage(), std::move(hook)); }

QString qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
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
    if (hookStorage()) {
        const std::optional<QString> answer = hookStorage()({owner_, Filter, DefaultExt, FileName, false, false});
        if (!answer) return false;
        FileName = *answer;
        return true;
    }
    tOwnedDialog<QFileDialog> dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(qtNameFilters(Filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(extension);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

bool TSaveDialog::Execute() {
    if (hookStorage()) {
        const std::optional<QString> answer =
            hookStorage()({owner_, Filter, DefaultExt, FileName, true, OverwritePrompt});
        if (!answer) return false;
        FileName = *answer;
        return true;
    }
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog.setNameFilters(qtNameFilters(Filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(bareExtension(DefaultExt));
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
