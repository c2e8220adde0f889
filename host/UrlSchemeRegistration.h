#pragma once

#include <QString>
#include <QStringList>

// Registers the "elvent" URL scheme with the desktop: a desktop entry that
// handles x-scheme-handler/elvent, and the default handler in mimeapps.list.
namespace UrlSchemeRegistration {
// `applicationsDir` holds desktop entries, `configDir` holds mimeapps.list.
// Writes only what is missing or outdated. Returns false on a write failure.
bool ensure(const QString &applicationsDir, const QString &configDir, const QString &identifier,
            const QString &executable);
QString desktopEntry(const QString &identifier, const QString &executable);
// The desktop entry an installation put in one of `systemApplicationDirs`
// (a package's), or an empty text. Where one exists, registering at run time
// is left undone: the installed entry handles the scheme.
QString installedEntry(const QStringList &systemApplicationDirs, const QString &identifier);
} // namespace UrlSchemeRegistration
