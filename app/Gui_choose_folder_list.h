#pragma once

#include <QListWidget>
#include <QString>

// A folder tree list: the folders from the root down to its current folder,
// then the subfolders of the current folder (hidden ones left out), each
// indented by its depth. A double click opens the folder under the mouse;
// highlighting an entry does not change the current folder.
class cFolderListBox : public QListWidget {
    Q_OBJECT
public:
    explicit cFolderListBox(QWidget* parent = nullptr);

    // The current folder: an absolute path without a trailing separator
    // (except the root).
    QString directory() const { return directory_; }
    // False, leaving the list as it was, when the folder cannot be listed.
    bool setDirectory(const QString& folder);

    // The folder an entry stands for.
    static QString folderOf(const QListWidgetItem* item);

    static constexpr int itemHeight = 18;

Q_SIGNALS:
    void directoryChanged(const QString& folder);

private:
    void addEntry(const QString& name, const QString& path, int depth);

    QString directory_;
};
