/*
 * Makes the program the desktop's handler for elvent links by writing one desktop entry and one
 * line of mimeapps.list. ensure does both, entry first: when the entry cannot be written,
 * mimeapps.list is left alone. Both files go through writeIfChanged, which skips identical
 * content. ensure does not consult installedEntry, so a caller must ask that first if a package's
 * entry is to win.
 */
#include "UrlSchemeRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace UrlSchemeRegistration {

QString desktopEntry(const QString &identifier, const QString &executable)
{
    Q_UNUSED(identifier)
    QString exec = executable;
    // Backslashes go first: done after the quotes, this step would double the backslash just added
    // before each quote. a"b becomes a\"b.
    exec.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    // A lone % starts a field code (%u, %f...) even inside quotes, so it is
    // doubled. Some launchers look the program up before expanding %%: with a
    // % in its path the program is then an argument of env, where they expand it.
    QString command = QStringLiteral("\"%1\"");
    if (exec.contains(u'%')) {
        exec.replace(u'%', QStringLiteral("%%"));
        command = QStringLiteral("/usr/bin/env \"%1\"");
    }
    // The inserted path is not scanned again, so a %1 inside it stays text, and %u is no numbered
    // marker, so it is left for the launcher. /opt/50%/elvent gives Exec=/usr/bin/env
    // "/opt/50%%/elvent" %u.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=elvent\n"
                          "Comment=Messagerie d'équipe\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "Categories=Network;Chat;InstantMessaging;\n"
                          "MimeType=x-scheme-handler/elvent;\n"
                          "StartupWMClass=elvent\n")
        .arg(command.arg(exec));
}

QString installedEntry(const QStringList &systemApplicationDirs, const QString &identifier)
{
    for (const QString &dir : systemApplicationDirs) {
        const QString entry = dir + u'/' + identifier + QStringLiteral(".desktop");
        // An empty directory is skipped because the path would then point at the filesystem root.
        // The first match in list order wins.
        if (!dir.isEmpty() && QFileInfo(entry).isFile())
            return entry;
    }
    return {};
}

namespace {
bool writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    // commit also fails after a failed write, so the result of write needs no check of its own;
    // until it succeeds the old file stays in place.
    return file.commit();
}
} // namespace

bool ensure(const QString &applicationsDir, const QString &configDir, const QString &identifier,
            const QString &executable)
{
    if (!QDir().mkpath(applicationsDir) || !QDir().mkpath(configDir))
        return false;
    const QString entryName = identifier + QStringLiteral(".desktop");
    if (!writeIfChanged(applicationsDir + u'/' + entryName, desktopEntry(identifier, executable).toUtf8()))
        return false;

    // Default handler for the scheme, added to [Default Applications] once.
    const QString mimeapps = configDir + QStringLiteral("/mimeapps.list");
    QString text;
    {
        QFile file(mimeapps);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    const QString key = QStringLiteral("x-scheme-handler/elvent=");
    QStringList lines = text.split(u'\n');
    // section is the index of the wanted header, or -1; end is the index of the next header after
    // it, or the line count.
    int section = -1;
    int end = lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            if (section >= 0) {
                end = i;
                break;
            }
            if (line == u"[Default Applications]")
                section = i;
        }
    }
    const QString wanted = key + entryName;
    if (section >= 0) {
        for (int i = section + 1; i < end; ++i) {
            if (lines[i].trimmed().startsWith(key)) {
                if (lines[i].trimmed() == wanted)
                    return true;
                lines[i] = wanted;
                return writeIfChanged(mimeapps, lines.join(u'\n').toUtf8());
            }
        }
        // Insert after the last non-empty line of the section.
        int at = end;
        // A final newline shows up as an empty last line. Stepping back over it puts the new entry
        // before it, so the file still ends with a newline.
        while (at > section + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, wanted);
    } else {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            lines.append(QString());
        // Whether the text was empty, ended with a newline or did not, no empty last line is left
        // here. The empty string added below gives the joined text its final newline.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        lines << QStringLiteral("[Default Applications]") << wanted << QString();
    }
    return writeIfChanged(mimeapps, lines.join(u'\n').toUtf8());
}

} // namespace UrlSchemeRegistration
