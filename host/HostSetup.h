#pragma once

#include <QString>
#include <optional>

// Prepares the per-user local-data directory at start.
struct HostSetupResult {
    QString dataDir;  // empty on failure
    QString saltPath; // dataDir + "/salt.txt"
    QString fatal;    // the fatal message, empty on success
};

namespace HostSetup {
// `baseDir` is the platform's per-user data root (empty when it cannot be
// resolved); the application directory is named by `identifier` below it.
HostSetupResult prepare(const QString &baseDir, const QString &identifier);
// The platform's per-user data root, or an empty text.
QString platformDataRoot();
// Removes group and other access from `dir` and everything below it (symbolic
// links are not followed); returns how many entries it changed.
int makePrivate(const QString &dir);
} // namespace HostSetup
