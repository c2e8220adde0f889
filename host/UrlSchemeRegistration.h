#pragma once

#include <QString>

// Registers the "elvent" URL scheme with the desktop: a desktop entry that
// handles x-scheme-handler/elvent, and the default handler in mimeapps.list.
namespace UrlSchemeRegistration {
// `applicationsDir` holds desktop entries, `configDir` holds mimeapps.list.
// Writes only what is missing or outdated. Returns false on a write failure.
bool ensure(const QString &applicationsDir, const QString &configDir, const QString &identifier,
            const QString &executable);
QString desktopEntry(const QString &identifier, const QString &executable);
} // namespace UrlSchemeRegistration
