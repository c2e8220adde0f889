/*
 * Turns visited paths into a bounded list and that list into menu data. record() tries the path as
 * a known page first, then as a channel of the given list, and refuses the rest. Page labels stay
 * catalogue keys until menuEntries() looks them up, while a channel's name is copied at the visit,
 * so a later rename does not reach old entries.
 */
#include "PageHistory.h"

#include "ShellRules.h"
#include "TextCatalogue.h"

#include <QVariantMap>

bool PageHistory::record(const QString &path, const ChannelList &channels, qint64 nowMs)
{
    const QString url = ShellRules::barePath(path);
    Entry candidate;
    const QString page = ShellRules::pageLabel(url);
    if (!page.isEmpty()) {
        // An empty path is stored as "/", so both spellings share one entry.
        candidate = {url.isEmpty() ? QStringLiteral("/") : url, page, QStringLiteral("page"), nowMs};
    } else {
        const QString id = ShellRules::channelIdInPath(url);
        if (id.isEmpty())
            return false;
        const Channel *found = nullptr;
        for (const Channel &c : channels) {
            if (c.id == id) {
                found = &c;
                break;
            }
        }
        if (!found)
            return false;
        candidate = {url, found->name, found->channelType, nowMs};
    }
    // Removing the old entry first moves a revisited URL to the front: A, B, C with a visit to C
    // become C, A, B.
    m_entries.removeIf([&](const Entry &e) { return e.url == candidate.url; });
    m_entries.prepend(candidate);
    if (m_entries.size() > Limit)
        m_entries.resize(Limit);
    return true;
}

QVariantList PageHistory::menuEntries() const
{
    QVariantList out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        const bool page = e.type == u"page";
        out << QVariantMap{{QStringLiteral("url"), e.url},
                           {QStringLiteral("type"), e.type},
                           {QStringLiteral("icon"), ShellRules::typeIcon(e.type)},
                           {QStringLiteral("text"), page ? TextCatalogue::text(QStringLiteral("common.") + e.label)
                                                         : e.label}};
    }
    return out;
}
