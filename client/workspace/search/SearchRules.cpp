#include "SearchRules.h"

using namespace Qt::Literals::StringLiterals;

namespace SearchRules {

bool isBlank(const QString &query)
{
    for (const QChar c : query)
        if (!c.isSpace())
            return false;
    return true;
}

bool wantsServer(const QString &query)
{
    return query.trimmed().size() >= MinServerQuery;
}

QList<const Channel *> matchingChannels(const ChannelList &channels, const QString &query, int limit)
{
    QList<const Channel *> out;
    if (isBlank(query))
        return out;
    // Case folding per channel would allocate at every keystroke; contains()
    // with CaseInsensitive compares in place.
    for (const Channel &c : channels) {
        if (c.name.contains(query, Qt::CaseInsensitive)) {
            out.append(&c);
            if (out.size() >= limit)
                break;
        }
    }
    return out;
}

QString channelIcon(const QString &channelType)
{
    if (channelType == "private"_L1)
        return u"lock"_s;
    if (channelType == "direct"_L1)
        return u"message-square"_s;
    return u"hash"_s;
}

QString documentAddress(const QString &baseUrl, const QString &documentId)
{
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + "/documents/files/"_L1 + documentId;
}

} // namespace SearchRules
