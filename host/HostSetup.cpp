#include "HostSetup.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace HostSetup {

QString platformDataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

HostSetupResult prepare(const QString &baseDir, const QString &identifier)
{
    HostSetupResult result;
    if (baseDir.isEmpty() || identifier.isEmpty()) {
        result.fatal = QStringLiteral("could not resolve app local data path");
        return result;
    }
    const QString dir = QDir::cleanPath(baseDir + u'/' + identifier);
    // Missing parents too, 0777 before the umask.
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
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) {
            result.fatal = QStringLiteral("could not create app local data directory");
            return result;
        }
    }
    result.dataDir = dir;
    result.saltPath = dir + QStringLiteral("/salt.txt");
    return result;
}

} // namespace HostSetup
