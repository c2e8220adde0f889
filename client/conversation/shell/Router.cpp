/*
 * Keeps the visited paths in a list with an index on the current one, and derives the route and
 * its ids from that path on demand. The list starts with "/" and never gets empty, so path()
 * always has an entry.
 */
#include "Router.h"

#include "ShellRules.h"

Router::Router(QObject *parent) : QObject(parent) {}

QString Router::route() const
{
    return ShellRules::routeOf(path());
}

QString Router::routeChannelId() const
{
    if (route() != u"channel")
        return {};
    return ShellRules::barePath(path()).mid(int(qstrlen("/channels/")));
}

QString Router::routeMessageId() const
{
    return ShellRules::idInQuery(path(), u"message");
}

QString Router::routeThreadId() const
{
    return ShellRules::threadIdInPath(path());
}

// The catch-all route: an unknown path is replaced by "/".
bool Router::settle()
{
    if (!route().isEmpty())
        return false;
    m_stack[m_index] = QStringLiteral("/");
    return true;
}

void Router::navigate(const QString &path)
{
    // Asking for the current page adds no history entry, but listeners still hear of it.
    if (path == this->path()) {
        Q_EMIT opened(path);
        return;
    }
    // Entries ahead are dropped: with "/", A, B and the index on "/", going to C leaves "/", C.
    m_stack.resize(m_index + 1);
    m_stack.append(path);
    ++m_index;
    Q_EMIT visited(path);
    if (settle())
        Q_EMIT visited(this->path());
    Q_EMIT pathChanged();
    Q_EMIT opened(this->path());
}

void Router::replace(const QString &path)
{
    if (path == this->path())
        return;
    // Overwrites in place, so the entries for back and forward stay.
    m_stack[m_index] = path;
    Q_EMIT visited(path);
    if (settle())
        Q_EMIT visited(this->path());
    Q_EMIT pathChanged();
}

void Router::back()
{
    if (!canGoBack())
        return;
    --m_index;
    Q_EMIT visited(path());
    Q_EMIT pathChanged();
}

void Router::forward()
{
    if (!canGoForward())
        return;
    ++m_index;
    Q_EMIT visited(path());
    Q_EMIT pathChanged();
}
