/*
 * Shows the way from the root to one folder, and that folder's subfolders, as a flat indented
 * list. setDirectory checks the folder and rebuilds every entry through addEntry, which stores the
 * full path beside the shown name; a double click reads that path back and calls setDirectory
 * again.
 */
#include "app/Gui_choose_folder_list.h"

#include <QDir>
#include <QFileInfo>

cFolderListBox::cFolderListBox(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // folderOf returns the path as a value of its own, which is needed because setDirectory
        // clears the list and so deletes the item.
        if (item) setDirectory(folderOf(item));
    });
}

QString cFolderListBox::folderOf(const QListWidgetItem* item) { return item->data(Qt::UserRole).toString(); }

void cFolderListBox::addEntry(const QString& name, const QString& path, int depth) {
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
    item->setData(Qt::UserRole, path);
    item->setSizeHint(QSize(0, itemHeight));
}

bool cFolderListBox::setDirectory(const QString& folder) {
    const QFileInfo info(folder.isEmpty() ? QDir::currentPath() : folder);
    // Tested before clear(), so that a refusal leaves the old entries standing.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) return false;
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    QDir dir(path);

    clear();
    // The way down from the root.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    addEntry(QStringLiteral("/"), QStringLiteral("/"), 0);
    QString walked;
    for (int i = 0; i < parts.size(); ++i) {
        walked += QLatin1Char('/') + parts[i];
        addEntry(parts[i], walked, i + 1);
    }
    const int depth = static_cast<int>(parts.size()) + 1;
    // With "/" as prefix, the root's subfolder "usr" would get the path "//usr".
    const QString prefix = path == QLatin1String("/") ? QString() : path;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        addEntry(sub, prefix + QLatin1Char('/') + sub, depth);
    }
    // "/home/a" has two parts, so rows 0 to 2 are "/", "home" and "a", and row 2 is the current
    // folder.
    setCurrentRow(static_cast<int>(parts.size()));
    directory_ = path;
    Q_EMIT directoryChanged(directory_);
    return true;
}
