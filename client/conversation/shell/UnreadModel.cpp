/*
 * Lists the channels with unread messages and loads their newest messages on demand. refresh()
 * rebuilds the rows from the store's counts and the fetched results in m_held; want() queues a
 * channel, pump() starts loads up to MaxLoads, and each load() ends in refresh(), which publishes
 * the result and pumps again. Marking read runs through a second queue with its own limit, after
 * the local count has been cleared. The coroutines hold a copy of m_alive and check it after
 * awaiting, before they touch the model again.
 */
#include "UnreadModel.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ShellRules.h"
#include "TextCatalogue.h"
#include "stores/ChatStore.h"
#include "stores/IsoTime.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

namespace {

// Gives "14:05" for a time today and "3 May, 14:05" for another day, with the month in the
// catalogue's language. A text that does not parse gives an empty label.
QString timeLabel(const QString &iso)
{
    const qint64 ms = IsoTime::parseMs(iso);
    if (ms == IsoTime::Invalid)
        return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    const QString time = at.time().toString(QStringLiteral("HH:mm"));
    if (at.date() == QDate::currentDate())
        return time;
    return TextCatalogue::locale().toString(at.date(), QStringLiteral("d MMM")) + QStringLiteral(", ") + time;
}

} // namespace

UnreadModel::UnreadModel(QObject *parent) : DiffListModel(parent)
{
    if (AppContext *context = AppContext::current()) {
        setServices(context->chat, context->catalogue());
        // The catalogue comes and goes with the session.
        connect(context, &AppContext::sessionChanged, this, [this, context] {
            // Acts only while this context is still the current one, so a signal from a replaced
            // context does not bring its services back.
            if (AppContext::current() == context)
                setServices(context->chat, context->catalogue());
        });
    }
}

UnreadModel::~UnreadModel()
{
    // The counts are cleared already: the server hears of every one of them,
    // the page gone or not (the tasks touch nothing of the model from here).
    const auto marks = std::exchange(m_marks, {});
    *m_alive = false;
    // MaxLoads is not applied here, since no pump will run afterwards to send the rest. m_alive
    // has to be false before the tasks start, so that they return before touching m_marking or
    // m_marks.
    if (m_catalogue) {
        for (const auto &[channelId, messageId] : marks)
            markReadTask(channelId, messageId);
    }
}

void UnreadModel::setServices(ChatStore *store, ApiCatalogue *catalogue)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    m_catalogue = catalogue;
    if (m_store) {
        connect(m_store, &ChatStore::unreadCountsChanged, this, &UnreadModel::refresh);
        connect(m_store, &ChatStore::channelsChanged, this, &UnreadModel::refresh);
    }
    // With a null store this empties the rows and forgets what was held.
    refresh();
}

int UnreadModel::totalUnread() const
{
    int total = 0;
    for (const UnreadChannelRow &r : m_items)
        total += r.count;
    return total;
}

void UnreadModel::refresh()
{
    QList<UnreadChannelRow> rows;
    if (m_store) {
        const QHash<QString, int> &counts = m_store->unreadCounts();
        for (const Channel &c : m_store->channels()) {
            const int n = counts.value(c.id);
            if (n <= 0)
                continue;
            UnreadChannelRow row;
            row.channelId = c.id;
            row.name = c.name;
            row.channelType = c.channelType;
            row.lastMessageAt = c.lastMessageAt;
            row.count = n;
            const auto held = m_held.constFind(c.id);
            if (held != m_held.cend()) {
                row.messages = held->messages;
                // A row fetched for 3 messages whose count is now 5 shows as loading at once, even
                // while its new fetch waits in the queue. A forCount of -1 means nothing has been
                // fetched yet and does not count as outdated.
                row.loading = held->loading || (held->forCount != n && held->forCount >= 0);
                row.failed = held->failed;
            }
            rows.append(row);
        }
        // Newest first; the times are fixed-width ISO texts. Ties keep the store's order.
        std::stable_sort(rows.begin(), rows.end(), [](const UnreadChannelRow &a, const UnreadChannelRow &b) {
            return a.lastMessageAt > b.lastMessageAt;
        });
    }
    // Channels read meanwhile are forgotten; grown counts are fetched again
    // when their row was fetched before (it is, or was, on screen).
    QSet<QString> present;
    for (const UnreadChannelRow &r : std::as_const(rows))
        present.insert(r.channelId);
    // Leaves the queue along with m_held. A fetch already running for such a channel finds no
    // entry when it returns, and its result is dropped.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!present.contains(it.key())) {
            m_queue.removeAll(it.key());
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    // Both totals are taken before applyList() so they can be compared with the new rows below.
    const int before = count();
    const int totalBefore = totalUnread();
    applyList(rows);
    for (const UnreadChannelRow &r : std::as_const(rows)) {
        const Held &held = m_held.value(r.channelId);
        // value() returns a default Held for a channel never wanted, so contains() is asked too;
        // without it every row would be fetched, shown or not. A channel still loading is skipped:
        // load() calls refresh() when done, and a count that moved meanwhile is queued then.
        if (m_held.contains(r.channelId) && !held.loading && held.forCount != r.count && !m_queue.contains(r.channelId))
            m_queue.append(r.channelId);
    }
    pump();
    if (before != count() || totalBefore != totalUnread())
        Q_EMIT countChanged();
}

void UnreadModel::want(const QString &channelId)
{
    // A channel already held is not fetched again from here, even after a failure; refresh()
    // queues it once its count changes.
    if (m_held.contains(channelId) || m_queue.contains(channelId))
        return;
    if (!m_store || m_store->unreadCounts().value(channelId) <= 0)
        return;
    // The entry must exist before pump() runs, which skips queued ids that have none.
    m_held.insert(channelId, Held{});
    // The row shown last is the one the person looks at: it goes first.
    m_queue.prepend(channelId);
    pump();
}

void UnreadModel::pump()
{
    while (m_running < MaxLoads && !m_queue.isEmpty() && m_catalogue && m_store) {
        const QString id = m_queue.takeFirst();
        // The count is read when the load starts, not when it was queued: the channel may have
        // been read or have grown while waiting.
        const int n = m_store->unreadCounts().value(id);
        if (n <= 0 || !m_held.contains(id))
            continue;
        Held &held = m_held[id];
        held.loading = true;
        // Tells apart two loads of one channel. If "a" is loading as 1, gets read and is wanted
        // again as 2, the late result of 1 no longer matches the entry and is ignored.
        held.generation = ++m_generation;
        ++m_running;
        load(id, n, held.generation);
    }
}

QCoro::Task<> UnreadModel::load(QString channelId, int count, quint64 generation)
{
    // The copy keeps the flag itself alive after the model is gone; reading m_alive through the
    // model would then be invalid.
    const std::shared_ptr<bool> alive = m_alive;
    MessagePage page;
    bool ok = true;
    try {
        auto fetching = m_catalogue->channels.messages(channelId, MessagesQuery{{}, shownCount(count), {}});
        page = co_await std::move(fetching);
    } catch (const std::exception &e) {
        ok = false;
        qWarning().noquote() << "[API] unread messages of a channel failed:" << e.what();
    }
    if (!*alive)
        co_return;
    // Given back on failure and for a forgotten channel as well. Otherwise each such load would
    // use up one of the MaxLoads slots for good.
    --m_running;
    const auto it = m_held.find(channelId);
    if (it != m_held.end() && it->generation == generation) {
        it->loading = false;
        it->failed = !ok;
        // Recorded after a failure too: refresh() below would otherwise see a differing count and
        // request the same channel again straight away. Messages from an earlier successful load
        // stay in place.
        it->forCount = count;
        if (ok) {
            QVariantList messages;
            const QList<Message> &all = page.messages;
            // Keeps only the tail of the page: for a count of 3 and a page of 5 messages, first is
            // 2. Deleted messages are skipped afterwards, so fewer rows than that may remain.
            const qsizetype first = qMax<qsizetype>(0, all.size() - shownCount(count));
            for (qsizetype i = first; i < all.size(); ++i) {
                const Message &m = all.at(i);
                if (m.isDeleted())
                    continue;
                messages.append(QVariantMap{{QStringLiteral("id"), m.id},
                                            {QStringLiteral("senderName"), m.senderName},
                                            {QStringLiteral("content"), m.content},
                                            {QStringLiteral("time"), timeLabel(m.createdAt)}});
            }
            it->messages = messages;
            // Taken from the whole page, so a deleted last message still counts as the newest one
            // to mark read.
            it->newestId = all.isEmpty() ? QString() : all.last().id;
        }
    }
    refresh();
}

void UnreadModel::markRead(const QString &channelId)
{
    if (!m_store || m_store->unreadCounts().value(channelId) <= 0)
        return;
    // The newest message fetched, unless more came in since: then the
    // channel's newest is asked first.
    const Held held = m_held.value(channelId);
    const int count = m_store->unreadCounts().value(channelId);
    // Fetched for 3 with a count of 3, the held id is used; with a count of 4 it is left empty and
    // markReadTask() looks the newest message up. This is settled before the count is cleared
    // below, because that can lead to the held entry being erased.
    const QString newest = !held.loading && held.forCount == count ? held.newestId : QString();
    m_store->clearUnreadCount(channelId);
    m_marks.append({channelId, newest});
    pumpMarks();
}

void UnreadModel::pumpMarks()
{
    // Without a catalogue the marks stay in m_marks until a later call finds one.
    while (m_marking < MaxLoads && !m_marks.isEmpty() && m_catalogue) {
        const auto [channelId, messageId] = m_marks.takeFirst();
        ++m_marking;
        markReadTask(channelId, messageId);
    }
}

void UnreadModel::markAllRead()
{
    // A copy, because markRead() clears a count in the store, and the refresh that follows can
    // change m_items during the loop.
    const QList<UnreadChannelRow> rows = m_items;
    for (const UnreadChannelRow &r : rows)
        markRead(r.channelId);
}

QCoro::Task<> UnreadModel::markReadTask(QString channelId, QString messageId)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Copied to a local because the model may be destroyed while a request is awaited, after which
    // no member may be read.
    ApiCatalogue *catalogue = m_catalogue;
    try {
        // Not fetched yet: the channel's newest message is the one read.
        if (messageId.isEmpty()) {
            auto fetching = catalogue->channels.messages(channelId, MessagesQuery{{}, 1, {}});
            const MessagePage page = co_await std::move(fetching);
            if (!page.messages.isEmpty())
                messageId = page.messages.last().id;
        }
        // Still empty when the channel has no messages; there is nothing to mark then.
        if (!messageId.isEmpty()) {
            auto marking = catalogue->channels.markRead(channelId, messageId);
            co_await std::move(marking);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[API] marking a channel read failed:" << e.what();
    }
    if (!*alive)
        co_return;
    // Frees the slot whether or not the request succeeded, then lets the next mark start. A failed
    // mark is only logged: the local count stays cleared.
    --m_marking;
    pumpMarks();
}

QString UnreadModel::messagePath(const QString &channelId, const QString &messageId)
{
    // The encoding keeps characters with a meaning in a query out of the path: "a&b" becomes
    // "a%26b".
    return QStringLiteral("/channels/") + channelId + QStringLiteral("?message=")
        + QString::fromLatin1(QUrl::toPercentEncoding(messageId));
}

QVariant UnreadModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const UnreadChannelRow &r = m_items.at(index.row());
    switch (role) {
    case ChannelIdRole:
        return r.channelId;
    case NameRole:
        return r.name;
    case IconRole:
        return ShellRules::typeIcon(r.channelType);
    case CountRole:
        return r.count;
    case MessagesRole:
        return r.messages;
    case HiddenRole:
        // A count of 25 leaves 5 hidden and a count of 3 leaves none.
        return qMax(0, r.count - PerChannel);
    case LoadingRole:
        return r.loading;
    case FailedRole:
        return r.failed;
    case LabelRole:
        // The same naming rule as ShellRules::windowTitle(), so a channel reads alike in both
        // places.
        return r.channelType == u"direct" || r.channelType == u"project" ? r.name : QStringLiteral("# ") + r.name;
    }
    return {};
}

QHash<int, QByteArray> UnreadModel::roleNames() const
{
    return {{ChannelIdRole, "channelId"}, {NameRole, "channelName"}, {IconRole, "typeIcon"},
            {CountRole, "unreadCount"},  {MessagesRole, "messages"},  {HiddenRole, "hiddenCount"},
            {LoadingRole, "loading"},    {FailedRole, "failed"},     {LabelRole, "channelLabel"}};
}
