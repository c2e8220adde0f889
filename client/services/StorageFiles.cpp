/*
 * Sets a damaged database file aside under a timestamped name and later deletes what was set
 * aside. No state is kept between calls: removeAside finds the files again by the ".damaged-"
 * marker that asideName writes, so both spellings must change together.
 */
#include "StorageFiles.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace StorageFiles {

QString asideName(const QString &path)
{
    return path + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmsszzz");
}

bool moveAside(const QString &path, const QString &aside, const char *tag)
{
    // std::rename for its errno: QFile::rename falls back to a copy that
    // hides why the rename failed.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        // Saved first, since the logging calls below may overwrite errno.
        const int error = errno;
        qWarning().noquote() << tag << "could not move" << path << "aside to" << aside << "-"
                             << QString::fromLocal8Bit(std::strerror(error)) << "- it stays in place";
        return false;
    }
    // Journal files belong to the old file; a fresh database must not replay them.
    for (const QString &suffix : companions()) {
        const QByteArray from = QFile::encodeName(path + suffix);
        // A companion that cannot be moved is deleted, and the result is still true because the
        // main file has already gone.
        if (QFileInfo::exists(path + suffix) && std::rename(from.constData(), QFile::encodeName(aside + suffix).constData()) != 0) {
            qWarning().noquote() << tag << "could not move" << path + suffix << "aside, removing it";
            QFile::remove(path + suffix);
        }
    }
    qWarning().noquote() << tag << "moved aside to" << aside;
    return true;
}

int removeAside(const QString &path)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    int removed = 0;
    // The trailing wildcard also matches moved companions, whose suffix follows the timestamp.
    const QStringList names =
        dir.entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (dir.remove(name))
            ++removed;
        else
            qWarning().noquote() << "[storage] could not remove" << dir.filePath(name);
    }
    return removed;
}

bool isDamage(const QString &nativeErrorCode)
{
    bool ok = false;
    // SQLite keeps the primary code in the low byte: 267 & 0xff gives 11, so it counts as damage.
    // Empty or non-numeric text leaves ok false.
    const int code = nativeErrorCode.toInt(&ok);
    // SQLITE_CORRUPT and SQLITE_NOTADB, with their extended codes.
    return ok && ((code & 0xff) == 11 || (code & 0xff) == 26);
}

} // namespace StorageFiles
