/*
 * Pure functions over strings and a Channel: they turn names into avatar initials, paths into
 * routes, ids and page labels, and channel types into titles and icons. The path functions build
 * on barePath(), which cuts query and fragment: routeOf() classifies what remains, and idInQuery()
 * asks routeOf() first, so a query is read on channel paths only. Nothing here keeps state between
 * calls, and an empty string is the usual answer for "no match".
 */
#include "ShellRules.h"

#include <algorithm>

namespace ShellRules {

namespace {

// Upper-case hex digits are refused, so "A1" is not an id while "a1" is.
bool isIdChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
}

// The first character as a person reads it (a surrogate pair stays whole).
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

} // namespace

QString avatarInitials(const QString &firstName, const QString &lastName, const QString &displayName)
{
    // "ana" and "silva" give "AS"; with one of the two names empty the other's letter stands
    // alone. The display name counts only when both are empty.
    const QString initials = (firstCharacter(firstName) + firstCharacter(lastName)).toUpper();
    if (!initials.isEmpty())
        return initials;
    const QString first = firstCharacter(displayName).toUpper();
    return first.isEmpty() ? QStringLiteral("?") : first;
}

QString barePath(const QString &path)
{
    QString p = path;
    const qsizetype q = p.indexOf(u'?');
    if (q >= 0)
        p.truncate(q);
    const qsizetype h = p.indexOf(u'#');
    if (h >= 0)
        p.truncate(h);
    return p;
}

QString channelIdInPath(const QString &path)
{
    static const QLatin1String marker("/channels/");
    const qsizetype at = path.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    qsizetype end = start;
    // Stops at the first character that is not part of an id: "/channels/12ab-3?thread=9" gives
    // "12ab-3".
    while (end < path.size() && isIdChar(path.at(end)))
        ++end;
    return path.mid(start, end - start);
}

QString threadPath(const QString &channelId, const QString &parentId)
{
    return QStringLiteral("/channels/") + channelId + QStringLiteral("?thread=") + parentId;
}

QString idInQuery(const QString &path, QStringView key)
{
    if (routeOf(path) != u"channel")
        return {};
    const qsizetype q = path.indexOf(u'?');
    if (q < 0)
        return {};
    // The query ends at the fragment. In "/channels/a1?thread=b2#x" q is 12 and end is 22, so the
    // 9 characters "thread=b2" are examined.
    qsizetype end = path.indexOf(u'#', q);
    if (end < 0)
        end = path.size();
    const QStringView query = QStringView(path).sliced(q + 1, end - q - 1);
    for (const QStringView pair : query.split(u'&')) {
        // The "=" must follow the key directly: for the key "thread", "threads=b2" and a bare
        // "thread" are both passed over. The size check keeps at() within the pair.
        if (!pair.startsWith(key) || pair.size() <= key.size() || pair.at(key.size()) != u'=')
            continue;
        const QStringView id = pair.sliced(key.size() + 1);
        if (!id.isEmpty() && std::all_of(id.cbegin(), id.cend(), isIdChar))
            return id.toString();
        // The first pair with this key decides: when its value is empty or not an id, later pairs
        // are not tried.
        return {};
    }
    return {};
}

QString threadIdInPath(const QString &path)
{
    return idInQuery(path, u"thread");
}

QString routeOf(const QString &path)
{
    const QString p = barePath(path);
    if (p.isEmpty() || p == u"/")
        return QStringLiteral("home");
    if (p == u"/drafts")
        return QStringLiteral("drafts");
    if (p == u"/unread")
        return QStringLiteral("unread");
    static const QLatin1String channels("/channels/");
    if (p.startsWith(channels)) {
        const QString id = p.mid(channels.size());
        // "/channels/a1" is a channel; "/channels/" and "/channels/a1/x" match no route.
        if (!id.isEmpty() && !id.contains(u'/'))
            return QStringLiteral("channel");
    }
    return {};
}

QString pageLabel(const QString &path)
{
    // Compares the path as given, so a caller has to strip the query first: "/unread?x=1" gets no
    // label.
    if (path.isEmpty() || path == u"/")
        return QStringLiteral("home");
    if (path == u"/unread")
        return QStringLiteral("unreadPage.title");
    if (path == u"/browse")
        return QStringLiteral("browseChannels");
    if (path == u"/profile")
        return QStringLiteral("profilePage.title");
    if (path == u"/settings")
        return QStringLiteral("settingsPage.title");
    return {};
}

QString windowTitle(const Channel *active)
{
    static const QString suffix = QStringLiteral(" — Elvent");
    if (!active)
        return QStringLiteral("Elvent");
    // Direct and project channels go by their plain name; every other type gets the "# " prefix.
    if (active->channelType == u"direct" || active->channelType == u"project")
        return active->name + suffix;
    return QStringLiteral("# ") + active->name + suffix;
}

bool isSearchShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_K || (modifiers & Qt::ShiftModifier))
        return false;
    // Qt names Command "Control" on macOS and the Control key "Meta".
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

QString typeIcon(const QString &type)
{
    if (type == u"private")
        return QStringLiteral("lock");
    if (type == u"direct")
        return QStringLiteral("message-square");
    if (type == u"project")
        return QStringLiteral("folder-kanban");
    if (type == u"mission")
        return QStringLiteral("bot");
    if (type == u"page")
        return QStringLiteral("sticky-note");
    return QStringLiteral("hash");
}

} // namespace ShellRules
