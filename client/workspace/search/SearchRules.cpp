/*
 * Decides which records match a text and how many are kept, holding no state. matchingChannels
 * compares the text as typed, while the two local searches compare folded forms. The channel
 * functions return pointers into the list they are given, which must therefore outlive their
 * result; message hits are copied out.
 */
#include "SearchRules.h"

#include "records/Message.h"

#include <algorithm>
#include <vector>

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
    // " a " trims to one character and stays local, "ab" goes to the server. The size counts
    // UTF-16 units, so a single emoji stored as a surrogate pair is enough.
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

QString fold(const QString &text)
{
    // Decomposed, an accented letter is its base letter followed by marks
    // that take no space of their own: dropping those leaves the base.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

QList<const Channel *> localChannels(const ChannelList &channels, const QString &query, int limit)
{
    QList<const Channel *> out;
    const QString wanted = fold(query.trimmed());
    // Every text contains the empty string, so going on would list channels for a blank query.
    if (wanted.isEmpty())
        return out;
    for (const Channel &c : channels) {
        if (fold(c.name).contains(wanted)) {
            out.append(&c);
            if (out.size() >= limit)
                break;
        }
    }
    return out;
}

QList<MessageSearchHit> localMessages(const ChannelList &channels,
                                      const std::function<MessageList(const QString &)> &messagesOf,
                                      const QString &query, int limit)
{
    QList<MessageSearchHit> out;
    if (!wantsServer(query))
        return out;
    const QString wanted = fold(query.trimmed());
    struct Found {
        const Message *message;
        const Channel *channel;
    };
    std::vector<Found> found;
    std::vector<MessageList> held; // keeps the records alive while they are sorted
    held.reserve(std::size_t(channels.size()));
    for (const Channel &c : channels) {
        held.push_back(messagesOf(c.id));
        // The conditions run left to right: null, deleted and empty messages are passed over
        // before the costlier folding.
        for (const auto &m : held.back())
            if (m && !m->isDeleted() && !m->content.isEmpty() && fold(m->content).contains(wanted))
                found.push_back({m.get(), &c});
    }
    // Times are ISO texts in one form: their order is the order of the texts.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &a, const Found &b) { return a.message->createdAt > b.message->createdAt; });
    // The limit applies only after sorting. Channels are gathered one after another, so stopping
    // earlier would favour the first channels over the newest messages. Equal times keep the
    // gathering order.
    for (const Found &f : found) {
        if (out.size() >= limit)
            break;
        MessageSearchHit hit;
        hit.id = f.message->id;
        hit.content = f.message->content;
        hit.senderName = f.message->senderName;
        hit.channelId = f.channel->id;
        hit.channelName = f.channel->name;
        out.append(hit);
    }
    return out;
}

QString channelIcon(const QString &channelType)
{
    if (channelType == "private"_L1)
        return u"lock"_s;
    if (channelType == "direct"_L1)
        return u"message-square"_s;
    // Any type not named above gets this icon too.
    return u"hash"_s;
}

QString documentAddress(const QString &baseUrl, const QString &documentId)
{
    QString base = baseUrl;
    // All trailing slashes go, so the path appended below never starts with a doubled one.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + "/documents/files/"_L1 + documentId;
}

} // namespace SearchRules
