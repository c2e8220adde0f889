#include "HostSetup.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HostSetup {

namespace {

// Clears group and other bits of `name` inside the open directory `dirFd`,
// and of everything below it when it is a directory. Symbolic links inside
// are left alone (their target is not ours to change); the top directory may
// be one. Counts what it tightened.
void tighten(int dirFd, const char *name, int depth, int *tightened)
{
    const bool top = depth == 0;
    struct stat st {};
    if (::fstatat(dirFd, name, &st, top ? 0 : AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
        return;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return;
    if ((st.st_mode & 077) != 0) {
        if (::fchmodat(dirFd, name, st.st_mode & 0700, 0) == 0)
            ++*tightened;
        else
            qWarning("[init] could not make %s private: %s", name, std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || depth > 8)
        return;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            tighten(fd, entry->d_name, depth + 1, tightened);
    }
    ::closedir(dir);
}

} // namespace

QString platformDataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

int makePrivate(const QString &dir)
{
    int tightened = 0;
    tighten(AT_FDCWD, QFile::encodeName(dir).constData(), 0, &tightened);
    return tightened;
}

HostSetupResult prepare(const QString &baseDir, const QString &identifier)
{
    HostSetupResult result;
    if (baseDir.isEmpty() || identifier.isEmpty()) {
        result.fatal = QStringLiteral("could not resolve app local data path");
        return result;
    }
    const QString dir = QDir::cleanPath(baseDir + u'/' + identifier);
    // Missing parents too. Everything created here is private to this
    // account: the vault's salt and the vault itself live inside.
    const QStringList parts = dir.split(u'/', Qt::SkipEmptyParts);
    QString path = dir.startsWith(u'/') ? QStringLiteral("") : QString();
    for (const QString &part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            result.fatal = QStringLiteral("could not create app local data directory");
            return result;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            result.fatal = QStringLiteral("could not create app local data directory");
            return result;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) == 0 && st.st_uid != ::geteuid())
        qWarning().noquote() << "[init] the data directory belongs to another account:" << dir;
    // Earlier versions left the directory and its files readable by others.
    if (const int tightened = makePrivate(dir))
        qInfo("[init] made %d entries of the data directory private", tightened);
    result.dataDir = dir;
    result.saltPath = dir + QStringLiteral("/salt.txt");
    return result;
}

} // namespace HostSetup
