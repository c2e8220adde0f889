#pragma once

#include "records/Channel.h"

#include <QString>
#include <Qt>

// The frame's small rules: avatar initials, window title, paths and the
// search shortcut.
namespace ShellRules {

// First letters of first and last name, else of the display name, else "?".
QString avatarInitials(const QString &firstName, const QString &lastName, const QString &displayName);

// The run of lower-case hex digits and hyphens after "/channels/" (empty: none).
QString channelIdInPath(const QString &path);
// The path without its query and fragment.
QString barePath(const QString &path);

// A channel opened with a message's thread beside it: "/channels/<c>?thread=<p>".
QString threadPath(const QString &channelId, const QString &parentId);
// The `key` of a channel path's query when it is an id (empty: none, or not an id).
QString idInQuery(const QString &path, QStringView key);
// The "thread" of a channel path's query when it is an id (empty: none).
QString threadIdInPath(const QString &path);

// "home", "channel", "drafts", or empty for a path no route takes.
QString routeOf(const QString &path);

// The label of a recorded page ("home", "unreadPage.title", ...) or empty.
QString pageLabel(const QString &path);

// "# général — Elvent", "Ana — Elvent", or "Elvent" without an active channel.
QString windowTitle(const Channel *active);

// Control+K, or Command+K on macOS; the key must be the lower-case k.
bool isSearchShortcut(int key, Qt::KeyboardModifiers modifiers);

// Line icon of a channel or page type in menus and rows.
QString typeIcon(const QString &type);

} // namespace ShellRules
