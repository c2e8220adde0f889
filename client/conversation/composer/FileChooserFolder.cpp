/*
 * Keeps one local storage entry, written by remember() and read back by startFolder(); without
 * storage the first does nothing and the second gives the home folder.
 */
#include "FileChooserFolder.h"

#include "LocalStorage.h"

#include <QDir>
#include <QFileInfo>

QUrl FileChooserFolder::startFolder() const
{
    if (const LocalStorage *storage = LocalStorage::shared()) {
        // A path that is gone or is now a file fails isDir().
        if (const auto kept = storage->get(storageKey()); kept && QFileInfo(*kept).isDir())
            return QUrl::fromLocalFile(*kept);
    }
    return QUrl::fromLocalFile(QDir::homePath());
}

void FileChooserFolder::remember(const QList<QUrl> &files)
{
    LocalStorage *storage = LocalStorage::shared();
    if (!storage)
        return;
    for (const QUrl &file : files) {
        if (file.isLocalFile()) {
            storage->set(storageKey(), QFileInfo(file.toLocalFile()).absolutePath());
            return;
        }
    }
}
