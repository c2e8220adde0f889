#pragma once

#include <QString>
#include <QStringList>

// The files of a private SQLite database beside the local storage: moved
// aside when they cannot be trusted, removed on sign-out with every copy
// moved aside before.
namespace StorageFiles {

// The endings of a database's companion files.
inline QStringList companions() { return {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}; }

// Renames `path` (and its companions) to `aside`. False, logged as such with
// `tag`, when the database file could not be renamed; it then stays in place.
bool moveAside(const QString &path, const QString &aside, const char *tag);

// `path` + ".damaged-<time>" with the current time (UTC, milliseconds).
QString asideName(const QString &path);

// Removes every copy of `path` moved aside (".damaged-*", companions included).
// Returns how many files went.
int removeAside(const QString &path);

// True when SQLite said the file is not a database or is damaged (the only
// errors that make a file worth moving aside); a full or read-only disk is not.
bool isDamage(const QString &nativeErrorCode);

} // namespace StorageFiles
