/*
 * Holds the chat state that views read: channels, messages, threads, counts, read cursors and
 * drafts. Each change updates the data first, with its index and total, and then signals, so a
 * listener reads a consistent state. Message rows are shared and constant: an edit puts a new row
 * in place of the old one, and copies held by readers stay as they were. Drafts and the threads
 * taken part in are also stored per account, so the storage should be set before the account for
 * stored values to be read with it.
 */
#include "ChatStore.h"

#include "IsoTime.h"
#include "LocalStorage.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

ChatStore::ChatStore(QObject *parent) : QObject(parent), m_nowText(&IsoTime::nowText) {}

ChatStore::~ChatStore() = default;

// Only keeps the pointer and reads nothing; stored values come in through setAccount or
// loadDraftsFromStorage.
void ChatStore::setStorage(LocalStorage *storage)
{
    m_storage = storage;
}

// ---- channels ----------------------------------------------------------------

const Channel *ChatStore::channel(const QString &channelId) const
{
    // The result points into m_channels and is good only until the list next changes, so it must
    // not be kept.
    for (const Channel &c : m_channels)
        if (c.id == channelId)
            return &c;
    return nullptr;
}

// Takes a new list while keeping the counts. The total can still change, since it covers only
// listed channels.
void ChatStore::setChannels(const ChannelList &channels)
{
    replaceChannels(channels);
    const bool totalChanged = recountTotal();
    Q_EMIT channelsChanged();
    if (totalChanged)
        Q_EMIT totalUnreadCountChanged();
}

namespace {

// Merges instead of replacing: a channel missing from `given` keeps its count. Held {a:2, b:1}
// with given {a:3} becomes {a:3, b:1} and returns true; giving {a:3} again returns false.
bool setAll(QHash<QString, int> &held, const QHash<QString, int> &given)
{
    bool changed = false;
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        auto at = held.find(it.key());
        if (at != held.end() && *at == it.value())
            continue;
        held.insert(it.key(), it.value());
        changed = true;
    }
    return changed;
}

// Where a message of time `at` goes in a list held in time order: after every
// row no newer than it (an unreadable time goes last, and stops the search).
qsizetype placeByTime(const MessageList &list, qint64 at)
{
    // With rows at 10, 20 and 30, a message at 20 steps back over 30 and stops at 20, giving place
    // 2. Rows of equal time thus keep their order of arrival.
    qsizetype place = list.size();
    if (at == IsoTime::Invalid)
        return place;
    while (place > 0) {
        const qint64 before = list.at(place - 1)->createdAt.ms();
        if (before == IsoTime::Invalid || before <= at)
            break;
        --place;
    }
    return place;
}

} // namespace

// The list, both count maps and the total are all updated before the first signal, so no listener
// sees the new list with old counts.
void ChatStore::setChannels(const ChannelList &channels, const QHash<QString, int> &unread,
                            const QHash<QString, int> &mentions)
{
    replaceChannels(channels);
    const bool unreadChanged = setAll(m_unread, unread);
    const bool mentionsChanged = setAll(m_mentions, mentions);
    const bool totalChanged = recountTotal();
    Q_EMIT channelsChanged();
    if (unreadChanged)
        Q_EMIT unreadCountsChanged();
    if (mentionsChanged)
        Q_EMIT mentionCountsChanged();
    if (totalChanged)
        Q_EMIT totalUnreadCountChanged();
}

void ChatStore::setCounts(const QHash<QString, int> &unread, const QHash<QString, int> &mentions)
{
    const bool unreadChanged = setAll(m_unread, unread);
    const bool mentionsChanged = setAll(m_mentions, mentions);
    // Mentions play no part in the total, so it is recounted only when an unread count changed.
    const bool totalChanged = unreadChanged && recountTotal();
    if (unreadChanged)
        Q_EMIT unreadCountsChanged();
    if (mentionsChanged)
        Q_EMIT mentionCountsChanged();
    if (totalChanged)
        Q_EMIT totalUnreadCountChanged();
}

// Replaces the list without signalling; the callers recount the total and signal. A channel held
// before passes its last message on through keepLastMessageFrom.
void ChatStore::replaceChannels(const ChannelList &channels)
{
    // These pointers lead into m_channels, which therefore must stay untouched until the loop over
    // `next` is done.
    QHash<QString, const Channel *> held;
    held.reserve(m_channels.size());
    for (const Channel &c : m_channels)
        held.insert(c.id, &c);
    ChannelList next = channels;
    for (Channel &c : next)
        if (const Channel *previous = held.value(c.id))
            c.keepLastMessageFrom(*previous);
    m_channels = std::move(next);
    // Set for an empty list too, so "loaded, no channels" differs from "not loaded yet".
    m_channelsLoaded = true;
}

// Merges into a copy and signals only if the result differs. An unknown channel is ignored. The
// total needs no recount, as neither the set of channels nor a count changes.
void ChatStore::updateChannel(const QString &channelId, const Channel &partial)
{
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i).id != channelId)
            continue;
        Channel merged = m_channels.at(i);
        merged.merge(partial);
        merged.id = channelId; // a partial copy never renames the channel
        if (merged == m_channels.at(i))
            return;
        m_channels[i] = std::move(merged);
        Q_EMIT channelsChanged();
        return;
    }
}

// New channels go to the front, and a known id is ignored. A count that arrived before its channel
// starts to show in the total here.
void ChatStore::addChannel(const Channel &channel)
{
    if (this->channel(channel.id))
        return;
    m_channels.prepend(channel);
    const bool totalChanged = recountTotal();
    Q_EMIT channelsChanged();
    if (totalChanged)
        Q_EMIT totalUnreadCountChanged();
}

// With a total of 5 and 2 unread in this channel, the first recount gives 3, and the one in
// clearUnreadCount finds 3 again, so the total is signalled once. Messages and drafts of the
// channel are left alone.
void ChatStore::removeChannel(const QString &channelId)
{
    if (m_channels.removeIf([&](const Channel &c) { return c.id == channelId; }) == 0)
        return;
    const bool totalChanged = recountTotal();
    Q_EMIT channelsChanged();
    if (totalChanged)
        Q_EMIT totalUnreadCountChanged();
    // Its counts go with it: nothing could mark them read any more.
    clearUnreadCount(channelId);
}

// ---- messages ----------------------------------------------------------------

void ChatStore::Index::add(const Message &m)
{
    // Message ids are a plain set, while client ids are counted, because several rows may carry
    // the same one.
    ids.insert(m.id, 1);
    if (!m.clientId.isEmpty())
        clientIds[m.clientId] += 1;
}

// Takes out one row's share: a client id goes only when the last row carrying it does. It must be
// given the row as it was added, before an edit.
void ChatStore::Index::remove(const Message &m)
{
    ids.remove(m.id);
    if (!m.clientId.isEmpty()) {
        auto it = clientIds.find(m.clientId);
        if (it != clientIds.end() && --it.value() <= 0)
            clientIds.erase(it);
    }
}

// For when a whole list is replaced; smaller changes use add and remove to avoid this full pass.
void ChatStore::Index::rebuild(const MessageList &list)
{
    ids.clear();
    clientIds.clear();
    ids.reserve(list.size());
    for (const MessagePtr &m : list)
        add(*m);
}

int ChatStore::indexOf(const MessageList &list, const QString &messageId) const
{
    // Recent messages change most: look from the end.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list.at(i)->id == messageId)
            return int(i);
    return -1;
}

// Returns null for an unknown channel or message. The row stays valid and unchanged for its holder
// even after the store replaces it.
MessagePtr ChatStore::message(const QString &channelId, const QString &messageId) const
{
    auto it = m_messages.constFind(channelId);
    if (it == m_messages.constEnd())
        return nullptr;
    const int i = indexOf(*it, messageId);
    return i < 0 ? nullptr : it->at(i);
}

void ChatStore::setMessages(const QString &channelId, const QList<Message> &messages)
{
    MessageList list;
    list.reserve(messages.size());
    for (const Message &m : messages)
        list.append(std::make_shared<const Message>(m));
    setMessageList(channelId, std::move(list));
}

void ChatStore::setMessageList(const QString &channelId, MessageList messages)
{
    // The index is built before the list is moved away, and both are in place before the signal.
    // The default change names no rows, as the whole list is new.
    m_index[channelId].rebuild(messages);
    m_messages.insert(channelId, std::move(messages));
    Q_EMIT messagesChanged(channelId, MessagesChange{});
}

void ChatStore::addMessage(const QString &channelId, const Message &message)
{
    addMessage(channelId, std::make_shared<const Message>(message));
}

// Adds a message in time order, ignoring an id already held. A row with the same client id is the
// local copy of this message and is replaced: a pending row with client id c1 goes when the
// server's message with c1 arrives under its own id.
void ChatStore::addMessage(const QString &channelId, MessagePtr m)
{
    Index &index = m_index[channelId];
    if (index.ids.contains(m->id))
        return;
    // The containers are implicitly shared: editing the store's own copy
    // leaves every copy a reader holds as it was.
    MessageList &list = m_messages[channelId];
    bool replacedPending = false;
    if (!m->clientId.isEmpty() && index.clientIds.contains(m->clientId)) {
        replacedPending = true;
        // Each row leaves the index as it leaves the list, otherwise its old id would still count
        // as held.
        list.removeIf([&](const MessagePtr &held) {
            if (held->clientId != m->clientId)
                return false;
            index.remove(*held);
            return true;
        });
    }
    // Looked up after the removal, since removed rows would shift the place.
    const qsizetype place = placeByTime(list, m->createdAt.ms());
    // Must come before the insert, which moves the pointer out of `m`.
    index.add(*m);
    list.insert(place, std::move(m));
    // When rows were removed as well, a single insert would not describe the change, so the
    // default change is sent instead.
    Q_EMIT messagesChanged(channelId,
                           replacedPending ? MessagesChange{} : MessagesChange{MessagesChange::Insert, int(place), 1});
}

// Runs `edit` on a copy and swaps the copy in. Returns true when the message was found, even if
// the edit changed nothing, in which case no signal is sent; false means it is not held.
bool ChatStore::editMessage(const QString &channelId, const QString &messageId,
                            const std::function<void(Message &)> &edit)
{
    auto it = m_messages.find(channelId);
    if (it == m_messages.end())
        return false;
    const int i = indexOf(*it, messageId);
    if (i < 0)
        return false;
    Message copy = *it->at(i);
    edit(copy);
    if (copy == *it->at(i))
        return true;
    Index &index = m_index[channelId];
    // The edit may have changed the client id, so the old row is taken out and the new one added.
    index.remove(*it->at(i));
    index.add(copy);
    (*it)[i] = std::make_shared<const Message>(std::move(copy));
    Q_EMIT messagesChanged(channelId, MessagesChange{MessagesChange::Replace, i, 1});
    return true;
}

void ChatStore::updateMessage(const QString &channelId, const QString &messageId, const MessagePatch &patch)
{
    // The result is dropped: a patch for a message not held has no effect.
    editMessage(channelId, messageId, [&](Message &m) { patch.applyTo(m); });
}

// The row stays in its place with substitute content and a deletion time, so other rows do not
// move and listeners get a replace.
void ChatStore::removeMessage(const QString &channelId, const QString &messageId)
{
    editMessage(channelId, messageId, [&](Message &m) {
        m.content = DeletedContent;
        m.deletedAt = m_nowText();
    });
}

// Puts older messages before the held ones in the order given; nothing is sorted here, so the
// caller passes them in time order. Held [m3, m4] with given [m1, m2, m3] becomes [m1, m2, m3,
// m4], signalled as 2 rows inserted at 0.
void ChatStore::prependMessages(const QString &channelId, const QList<Message> &messages)
{
    Index &index = m_index[channelId];
    MessageList front;
    QSet<QString> seen;
    for (const Message &m : messages) {
        if (index.ids.contains(m.id) || seen.contains(m.id))
            continue;
        seen.insert(m.id);
        front.append(std::make_shared<const Message>(m));
    }
    // With nothing new, a channel not held yet still gets an empty list and a signal, so that it
    // counts as held.
    if (front.isEmpty() && m_messages.contains(channelId))
        return;
    for (const MessagePtr &m : front)
        index.add(*m);
    MessageList &list = m_messages[channelId];
    list = front + list;
    Q_EMIT messagesChanged(channelId, MessagesChange{MessagesChange::Insert, 0, int(front.size())});
}

// ---- counts and cursors ------------------------------------------------------

void ChatStore::setUnreadCount(const QString &channelId, int count)
{
    // A count of zero is stored and signalled if the channel had no entry, though the total stays
    // the same.
    auto it = m_unread.constFind(channelId);
    if (it != m_unread.constEnd() && *it == count)
        return;
    m_unread.insert(channelId, count);
    const bool totalChanged = recountTotal();
    Q_EMIT unreadCountsChanged();
    if (totalChanged)
        Q_EMIT totalUnreadCountChanged();
}

void ChatStore::setMentionCount(const QString &channelId, int count)
{
    auto it = m_mentions.constFind(channelId);
    if (it != m_mentions.constEnd() && *it == count)
        return;
    m_mentions.insert(channelId, count);
    Q_EMIT mentionCountsChanged();
}

// Drops the entries instead of setting them to zero; a missing entry counts as zero in the total.
// Each map is signalled only if it held one.
void ChatStore::clearUnreadCount(const QString &channelId)
{
    if (m_unread.remove(channelId)) {
        const bool totalChanged = recountTotal();
        Q_EMIT unreadCountsChanged();
        if (totalChanged)
            Q_EMIT totalUnreadCountChanged();
    }
    if (m_mentions.remove(channelId))
        Q_EMIT mentionCountsChanged();
}

// Called before a change is signalled, so that whoever hears of a count (or
// of the channel list) reads a total that already includes it.
bool ChatStore::recountTotal()
{
    // Only listed channels count: with channels a and b and unread {a:2, b:1, c:4} the total is 3.
    int total = 0;
    for (const Channel &c : std::as_const(m_channels))
        total += m_unread.value(c.id);
    if (total == m_total)
        return false;
    m_total = total;
    return true;
}

void ChatStore::setReadCursor(const QString &channelId, const QString &time)
{
    // Times are compared for equality only, so the cursor is whatever was set last.
    auto it = m_readCursors.constFind(channelId);
    if (it != m_readCursors.constEnd() && *it == time)
        return;
    m_readCursors.insert(channelId, time);
    Q_EMIT readCursorsChanged();
}

// ---- threads -----------------------------------------------------------------

void ChatStore::setThreadReplies(const QString &parentId, const QList<Message> &replies)
{
    MessageList list;
    list.reserve(replies.size());
    for (const Message &m : replies)
        list.append(std::make_shared<const Message>(m));
    setThreadReplyList(parentId, std::move(list));
}

// Replaces a thread's replies. Finding one of the user's own among them records that they took
// part; a thread already recorded is skipped, so reading it again does not move it up in the kept
// order.
void ChatStore::setThreadReplyList(const QString &parentId, MessageList replies)
{
    const QString me = m_account.userId;
    if (!me.isEmpty() && !m_threadsTakenPart.contains(parentId)
        && std::any_of(replies.cbegin(), replies.cend(), [&](const MessagePtr &r) { return r->senderId == me; }))
        noteTookPart(parentId);
    m_threads.insert(parentId, std::move(replies));
    Q_EMIT threadRepliesChanged(parentId);
}

// Adds only to a thread whose replies are held, so that one lone reply never stands for a whole
// thread. As in addMessage, a row with the same client id is replaced and the place follows the
// time.
void ChatStore::addThreadReply(const QString &parentId, const Message &reply)
{
    auto it = m_threads.find(parentId);
    if (it == m_threads.end() || indexOf(*it, reply.id) >= 0)
        return;
    MessageList &list = *it;
    if (!reply.clientId.isEmpty())
        list.removeIf([&](const MessagePtr &held) { return held->clientId == reply.clientId; });
    const qsizetype place = placeByTime(list, reply.createdAt.ms());
    list.insert(place, std::make_shared<const Message>(reply));
    Q_EMIT threadRepliesChanged(parentId);
}

void ChatStore::prependThreadReplies(const QString &parentId, const QList<Message> &replies)
{
    auto it = m_threads.find(parentId);
    if (it == m_threads.end())
        return;
    MessageList older;
    for (const Message &m : replies)
        if (indexOf(*it, m.id) < 0)
            older.append(std::make_shared<const Message>(m));
    if (older.isEmpty())
        return;
    older.append(*it);
    // Goes through the setter so that the user's own replies among the older ones are noticed as
    // well.
    setThreadReplyList(parentId, std::move(older));
}

// The counterpart of editMessage for replies, with the same meaning of the result; threads have no
// index to keep in step.
bool ChatStore::editThreadReply(const QString &parentId, const QString &replyId,
                                const std::function<void(Message &)> &edit)
{
    auto it = m_threads.find(parentId);
    if (it == m_threads.end())
        return false;
    const int i = indexOf(*it, replyId);
    if (i < 0)
        return false;
    Message copy = *it->at(i);
    edit(copy);
    if (copy == *it->at(i))
        return true;
    (*it)[i] = std::make_shared<const Message>(std::move(copy));
    Q_EMIT threadRepliesChanged(parentId);
    return true;
}

// Afterwards the thread is no longer held, and addThreadReply ignores it until its replies are set
// again.
void ChatStore::clearThreadReplies(const QString &parentId)
{
    if (m_threads.remove(parentId))
        Q_EMIT threadRepliesChanged(parentId);
}

// Marks the thread seen at once, and while it is open noteThreadReply does not count its replies.
// An empty id matches no thread, because replies without a parent are dropped there.
void ChatStore::setOpenThread(const QString &parentId)
{
    m_openThread = parentId;
    markThreadSeen(parentId);
}

void ChatStore::markThreadSeen(const QString &parentId)
{
    m_threadChannels.remove(parentId);
    if (m_unreadThreads.remove(parentId))
        Q_EMIT unreadThreadsChanged();
}

// Decides whether a reply makes its thread unread. The user's own reply only records taking part.
// Another person's counts if the user took part already or wrote the parent message, and the
// thread is not the open one. Without a user id nothing is counted.
void ChatStore::noteThreadReply(const QString &channelId, const Message &reply)
{
    const QString parentId = reply.parentId;
    const QString me = m_account.userId;
    if (parentId.isEmpty() || me.isEmpty())
        return;
    if (reply.senderId == me) {
        noteTookPart(parentId);
        return;
    }
    if (!m_threadsTakenPart.contains(parentId)) {
        // The parent is looked for among the channel's held messages; if it is not there, its
        // author is unknown and the reply is not counted.
        const MessagePtr parent = message(channelId, parentId);
        if (!parent || parent->senderId != me)
            return;
        noteTookPart(parentId);
    }
    if (parentId == m_openThread)
        return;
    m_unreadThreads[parentId] += 1;
    m_threadChannels.insert(parentId, channelId);
    Q_EMIT unreadThreadsChanged();
}

// ---- versions ----------------------------------------------------------------

void ChatStore::bumpAttachmentsVersion(const QString &channelId)
{
    m_attachmentsVersion[channelId] += 1;
    Q_EMIT attachmentsVersionChanged(channelId);
}

void ChatStore::bumpMembersVersion(const QString &channelId)
{
    m_membersVersion[channelId] += 1;
    Q_EMIT membersVersionChanged(channelId);
}

// ---- threads taken part in ----------------------------------------------------

QString ChatStore::threadsTakenPartKey()
{
    return QStringLiteral("elvent_threads_taken_part");
}

// Keeps the set, for lookups, and the order, oldest first, in step. Noting a in the order a, b, c
// gives b, c, a; past ThreadsTakenPartKept the oldest leaves both.
void ChatStore::noteTookPart(const QString &parentId)
{
    // Already the newest: nothing would change, so the write to storage is spared.
    if (!m_threadsTakenPartOrder.isEmpty() && m_threadsTakenPartOrder.constLast() == parentId)
        return;
    if (m_threadsTakenPart.contains(parentId))
        m_threadsTakenPartOrder.removeOne(parentId);
    else
        m_threadsTakenPart.insert(parentId);
    m_threadsTakenPartOrder.append(parentId);
    while (m_threadsTakenPartOrder.size() > ThreadsTakenPartKept)
        m_threadsTakenPart.remove(m_threadsTakenPartOrder.takeFirst());
    // Without an account (or a storage) it lasts for the session only.
    if (m_storage && m_account.isValid())
        m_storage->set(threadsTakenPartKey() + m_account.keySuffix(), m_threadsTakenPartOrder.join(u'\n'));
}

void ChatStore::loadThreadsTakenPart()
{
    // Cleared before the checks, so the threads of the account before are gone even when nothing
    // can be read.
    m_threadsTakenPart.clear();
    m_threadsTakenPartOrder.clear();
    if (!m_storage || !m_account.isValid())
        return;
    const auto value = m_storage->get(threadsTakenPartKey() + m_account.keySuffix());
    if (!value)
        return;
    const auto isId = [](const QString &id) {
        return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
        });
    };
    int dropped = 0;
    for (const QString &id : value->split(u'\n', Qt::SkipEmptyParts)) {
        // Lines that are not lower-case hex digits and dashes, and repeats, are left out; a
        // repeated id keeps its first place.
        if (!isId(id) || m_threadsTakenPart.contains(id)) {
            ++dropped;
            continue;
        }
        m_threadsTakenPart.insert(id);
        m_threadsTakenPartOrder.append(id);
    }
    if (dropped > 0)
        qInfo().noquote() << "[storage] threads taken part in:" << dropped << "unreadable entries left out";
    while (m_threadsTakenPartOrder.size() > ThreadsTakenPartKept)
        m_threadsTakenPart.remove(m_threadsTakenPartOrder.takeFirst());
}

// ---- drafts ------------------------------------------------------------------

QString ChatStore::draftKey(const QString &channelId, const QString &parentId)
{
    // The underscore parts the two ids and is not among the characters draftChannelId accepts, so
    // the channel can be read back from the key.
    if (parentId.isEmpty())
        return DraftPrefix + channelId;
    return DraftPrefix + channelId + u'_' + parentId;
}

// Reads from the prefix up to the first character that is not a lower-case hex digit or a dash:
// the prefix followed by "1a-2b_3c" gives "1a-2b". A key without the prefix gives an empty text.
QString ChatStore::draftChannelId(const QString &key)
{
    if (!key.startsWith(DraftPrefix))
        return {};
    qsizetype end = DraftPrefix.size();
    while (end < key.size()) {
        const QChar c = key.at(end);
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-'))
            break;
        ++end;
    }
    return key.mid(DraftPrefix.size(), end - DraftPrefix.size());
}

bool ChatStore::setDraft(const QString &key, const QString &text)
{
    // Kept on disk under the signed-in account's key; without an account
    // (no one signed in yet) it is held in memory only, which is no refusal.
    const bool kept = !m_storage || !m_account.isValid()
                      || (m_storage->set(key + m_account.keySuffix(), text) && m_storage->isOnDisk());
    // The storage was written above even if the text is the same, so setting it again retries a
    // write that failed.
    auto it = m_drafts.constFind(key);
    if (it != m_drafts.constEnd() && *it == text)
        return kept;
    m_drafts.insert(key, text);
    Q_EMIT draftsChanged();
    return kept;
}

// The stored copy goes even if none is held in memory, or it would come back at the next load.
void ChatStore::removeDraft(const QString &key)
{
    if (m_storage && m_account.isValid())
        m_storage->remove(key + m_account.keySuffix());
    if (m_drafts.remove(key))
        Q_EMIT draftsChanged();
}

QStringList ChatStore::getDraftChannelIds() const
{
    QStringList out;
    QSet<QString> seen;
    QStringList keys = m_drafts.keys();
    // The hash has no fixed order, so sorting keeps the result stable. A channel with its own
    // draft and thread drafts is listed once.
    keys.sort();
    for (const QString &key : keys) {
        const QString channelId = draftChannelId(key);
        if (!channelId.isEmpty() && !seen.contains(channelId)) {
            seen.insert(channelId);
            out.append(channelId);
        }
    }
    return out;
}

// Reads the account's drafts without changing what is held. The account suffix is cut off, so the
// keys match those draftKey makes; empty texts are left out.
QHash<QString, QString> ChatStore::storedDrafts() const
{
    QHash<QString, QString> out;
    if (!m_storage || !m_account.isValid())
        return out;
    // Keys without a suffix were kept before drafts were kept per account:
    // whose they are is not known, so they stay unread.
    const QString suffix = m_account.keySuffix();
    for (const QString &key : m_storage->keys(DraftPrefix)) {
        if (!key.endsWith(suffix))
            continue;
        const auto value = m_storage->get(key);
        if (value && !value->isEmpty())
            out.insert(key.chopped(suffix.size()), *value);
    }
    return out;
}

void ChatStore::loadDraftsFromStorage()
{
    if (!m_storage)
        return;
    // Replaces the held drafts outright, unlike setAccount at a first sign-in, which merges; a
    // draft held only in memory is dropped.
    QHash<QString, QString> next = storedDrafts();
    if (next == m_drafts)
        return;
    m_drafts = std::move(next);
    Q_EMIT draftsChanged();
}

// Switches accounts. If there was one before, its unsent rows, thread replies and unread threads
// are cleared and its drafts give way to the new account's. If there was none, drafts typed so far
// are carried over. The new scope is set first because the stored values are read under its
// suffix.
void ChatStore::setAccount(const AccountScope &scope)
{
    if (scope == m_account)
        return;
    const bool hadAccount = m_account.isValid();
    m_account = scope;
    // The threads the account before took part in stay under its own key.
    loadThreadsTakenPart();
    QHash<QString, QString> next = storedDrafts();
    if (hadAccount) {
        // The rows of messages the account before could not send are its own.
        const QStringList channelIds = m_messages.keys();
        // Walks a copy of the keys, as setMessageList writes to m_messages. Channels with only
        // delivered rows are skipped and send no signal.
        for (const QString &channelId : channelIds) {
            const MessageList &rows = m_messages[channelId];
            if (std::none_of(rows.cbegin(), rows.cend(), [](const MessagePtr &m) { return !m->isDelivered(); }))
                continue;
            MessageList delivered;
            for (const MessagePtr &m : rows)
                if (m->isDelivered())
                    delivered.append(m);
            setMessageList(channelId, std::move(delivered));
        }
        // Threads are read again when opened; what was unread was another person's.
        const QStringList threads = m_threads.keys();
        // Also walks copied keys, since each call removes an entry from m_threads.
        for (const QString &parentId : threads)
            clearThreadReplies(parentId);
        m_threadChannels.clear();
        if (!m_unreadThreads.isEmpty()) {
            m_unreadThreads.clear();
            Q_EMIT unreadThreadsChanged();
        }
    } else {
        // Drafts written before sign-in are stored under the new account and win over a stored
        // draft with the same key.
        for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it) {
            if (m_storage && m_account.isValid())
                m_storage->set(it.key() + m_account.keySuffix(), it.value());
            next.insert(it.key(), it.value());
        }
    }
    if (next == m_drafts)
        return;
    m_drafts = std::move(next);
    Q_EMIT draftsChanged();
}
