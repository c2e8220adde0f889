/*
 * Presents the messages of one channel, or the replies of one thread, as rows that follow
 * ChatStore. Switching store, channel or thread goes through reload and resets the rows; a store
 * signal leads to row edits through sync or applyList instead. Those edits call the rows... hooks,
 * which announce the roles a row derives from the one above it. Repeated and deleted system
 * notices can be left out, so m_hidden and m_all track how the rows differ from the store's own
 * list, and sync relies on them being current.
 */
#include "MessageListModel.h"

#include "TextCatalogue.h"
#include "stores/IsoTime.h"
#include "stores/PresenceStore.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace {

// An invalid instant gives an invalid date, which dayLabel turns into an empty text and
// TimeTextRole too.
QDateTime localTime(const Instant &at)
{
    return at.isValid() ? QDateTime::fromMSecsSinceEpoch(at.ms()) : QDateTime();
}

// A system notice that says again what the one before it said.
bool repeats(const Message &m, const Message &before)
{
    return m.isSystem() && before.isSystem() && m.content == before.content && m.senderId == before.senderId;
}

// The system's short time form with two-digit hours and minutes.
QString timeFormat()
{
    // Worked out once per process. "H:mm:ss t" loses ":ss" and " t", then the single H is doubled,
    // giving "HH:mm". The lookarounds leave hours and minutes that already have two letters alone.
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::ShortFormat);
        // Hours and minutes only, two digits each.
        static const QRegularExpression seconds(QStringLiteral("[:.]s+|\\s*t+"));
        static const QRegularExpression hours(QStringLiteral("(?<![hH])([hH])(?![hH])"));
        static const QRegularExpression minutes(QStringLiteral("(?<!m)m(?!m)"));
        f.remove(seconds);
        f.replace(hours, QStringLiteral("\\1\\1"));
        f.replace(minutes, QStringLiteral("mm"));
        return f.trimmed();
    }();
    return format;
}

} // namespace

// The clock is a function, so "today" is asked for at each read of a day label rather than fixed
// at construction.
MessageListModel::MessageListModel(QObject *parent)
    : DiffListModel(parent), m_now([] { return QDateTime::currentDateTime(); })
{
}

MessageListModel::MessageListModel(ChatStore *store, const QString &channelId, QObject *parent)
    : MessageListModel(parent)
{
    // Must come before setStore, whose reload already reads the channel's messages.
    m_channelId = channelId;
    setStore(store);
}

void MessageListModel::setStore(ChatStore *store)
{
    // Without this, the former store would keep driving the rows. A null store is allowed and
    // empties the list.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &ChatStore::messagesChanged, this,
                [this](const QString &channelId, const MessagesChange &change) {
                    if (channelId == m_channelId && m_parentId.isEmpty())
                        sync(change);
                });
        // This signal does not say which rows changed, so the whole list is compared.
        connect(m_store, &ChatStore::threadRepliesChanged, this, [this](const QString &parentId) {
            if (!m_parentId.isEmpty() && parentId == m_parentId) {
                const int before = count();
                applyList(source());
                if (count() != before)
                    Q_EMIT countChanged();
            }
        });
    }
    reload();
}

void MessageListModel::setPresence(PresenceStore *presence)
{
    if (m_presence)
        disconnect(m_presence, nullptr, this, nullptr);
    m_presence = presence;
    if (m_presence) {
        connect(m_presence, &PresenceStore::onlineUsersChanged, this, &MessageListModel::presenceChanged);
        connect(m_presence, &PresenceStore::awayUsersChanged, this, &MessageListModel::presenceChanged);
    }
    // Any badge may differ under another presence store, so the role is announced for the whole
    // list.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size() - 1)), {PresenceRole});
}

// With senders A, A, B, A and a change for A, two signals go out: rows 0 to 1, then row 3.
void MessageListModel::presenceChanged(const QStringList &userIds)
{
    if (userIds.isEmpty() || m_items.isEmpty())
        return;
    const QSet<QString> changed(userIds.cbegin(), userIds.cend());
    // Runs of rows from the senders concerned, one signal per run.
    qsizetype first = -1;
    // The end is exclusive, and without an open run the call does nothing.
    const auto flush = [&](qsizetype end) {
        if (first >= 0)
            Q_EMIT dataChanged(index(int(first)), index(int(end - 1)), {PresenceRole});
        first = -1;
    };
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Message &m = *m_items.at(i);
        // An agent's badge does not depend on presence, so its rows end a run.
        if (!m.isAgent() && changed.contains(m.senderId)) {
            if (first < 0)
                first = i;
        } else {
            flush(i);
        }
    }
    // Closes a run that reaches the last row.
    flush(m_items.size());
}

QString MessageListModel::badgeOf(const Message &m) const
{
    if (m.isAgent())
        return QStringLiteral("agent");
    return m_presence ? m_presence->getPresenceStatus(m.senderId) : QStringLiteral("offline");
}

MessageList MessageListModel::allMessages() const
{
    return source();
}

// Nothing is copied until the first row to hide. From a, X, X, b the third entry starts the copy
// with a, X, and b is appended later. A notice is compared with its neighbour in the source, so a
// third X in a row goes too. With nothing to hide the given list itself is returned, and equal
// sizes tell callers so.
MessageList MessageListModel::shownOf(const MessageList &list)
{
    MessageList out;
    bool leftOut = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Message &m = *list.at(i);
        const bool hide = (m.isSystem() && m.isDeleted()) || (i > 0 && repeats(m, *list.at(i - 1)));
        if (hide && !leftOut) {
            out.reserve(list.size());
            out.append(list.mid(0, i));
            leftOut = true;
        } else if (!hide && leftOut) {
            out.append(list.at(i));
        }
    }
    return leftOut ? out : list;
}

void MessageListModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    // Another channel is another list: a reset is the honest signal here.
    reload();
    // Sent after the reload, so handlers already find the new channel's rows.
    Q_EMIT channelIdChanged();
}

// An empty id leads back to the channel's own messages.
void MessageListModel::setThreadParentId(const QString &parentId)
{
    if (parentId == m_parentId)
        return;
    m_parentId = parentId;
    reload();
}

MessageList MessageListModel::source() const
{
    if (!m_store)
        return {};
    return m_parentId.isEmpty() ? m_store->messages(m_channelId) : m_store->threadReplies(m_parentId);
}

// Starts afresh and brings m_hidden and m_all in line with the new rows. The two signals are
// separate because a hidden message changes the total but not the row count.
void MessageListModel::reload()
{
    const int before = count();
    const MessageList all = allMessages();
    const MessageList shown = shownOf(all);
    m_hidden = all.size() - shown.size();
    const bool allChanged = all.size() != m_all;
    m_all = all.size();
    resetTo(shown);
    if (count() != before)
        Q_EMIT countChanged();
    if (allChanged)
        Q_EMIT allMessagesChanged();
}

// Tries the store's own description of the change first, which avoids a full comparison, and falls
// back on applyList. Needs a store and no thread parent; the signal handler sees to both.
void MessageListModel::sync(const MessagesChange &change)
{
    const MessageList all = m_store->messages(m_channelId);
    const MessageList next = shownOf(all);
    const int before = count();
    // The store says what it did in its own rows, which are these rows only
    // while nothing is left out (before and after); check it before trusting it.
    const qsizetype n0 = m_items.size();
    const bool sameRows = m_hidden == 0 && next.size() == all.size();
    // Overwritten only after sameRows has read the value for the rows still shown.
    m_hidden = all.size() - next.size();
    bool applied = false;
    if (sameRows && change.kind == MessagesChange::Insert && change.count > 0 && next.size() == n0 + change.count
        && change.row <= n0) {
        const qsizetype r = change.row, c = change.count;
        // Checks that the entries on both sides of the gap are the ones shown now. With 5 rows and
        // 1 inserted at 2, next 1 must equal row 1 and next 3 must equal row 2. At either end the
        // missing neighbour is not tested.
        const bool fits = (r == 0 || next.at(r - 1) == m_items.at(r - 1)) && (r == n0 || next.at(r + c) == m_items.at(r));
        if (fits) {
            insertRange(r, next, r, c);
            applied = true;
        }
    } else if (sameRows && change.kind == MessagesChange::Replace && next.size() == n0 && change.row < n0
               && next.at(change.row)->id == m_items.at(change.row)->id) {
        // Reached only when the id at this row is unchanged; otherwise applyList works out the
        // difference.
        replaceRow(change.row, next.at(change.row));
        applied = true;
    }
    if (!applied)
        applyList(next);
    if (count() != before)
        Q_EMIT countChanged();
    // Compared apart from count(), since a message that arrives hidden adds no row.
    if (all.size() != m_all) {
        m_all = all.size();
        Q_EMIT allMessagesChanged();
    }
}

void MessageListModel::neighboursChanged(qsizetype row)
{
    // A changed row changes whether the next one continues its group or
    // starts a day.
    const qsizetype first = std::max<qsizetype>(row, 0);
    // Clamped to the list: of 5 rows, row 4 announces itself alone and row 5 nothing. An empty
    // list gives -1 and returns below.
    const qsizetype last = std::min<qsizetype>(row + 1, m_items.size() - 1);
    if (first > last)
        return;
    static const QList<int> roles{GroupedRole, DaySeparatorRole, DayLabelRole};
    Q_EMIT dataChanged(index(int(first)), index(int(last)), roles);
}

void MessageListModel::rowsInsertedAt(qsizetype row, qsizetype count)
{
    // The view reads the new rows anyway; the first row below them has a new predecessor. Two rows
    // inserted at 3 announce rows 5 and 6.
    neighboursChanged(row + count);
}

void MessageListModel::rowsRemovedAt(qsizetype row, qsizetype)
{
    // The row that moved up into this place has a new predecessor. The count is ignored because
    // the base class also calls this with 0 after a move.
    neighboursChanged(row);
}

void MessageListModel::rowsReplaced(qsizetype row, qsizetype count)
{
    // The replaced rows were already announced with all their roles, so only what follows them is
    // left.
    neighboursChanged(row + count);
}

int MessageListModel::rowOf(const QString &messageId) const
{
    // Searched from the end, so the last row wins if an id occurs twice.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        if (m_items.at(i)->id == messageId)
            return int(i);
    return -1;
}

QString MessageListModel::idAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row)->id : QString();
}

// True when a row continues the group of the row above. System notices neither join a group nor
// let the next row join them, and a missing time also separates. A gap of exactly GroupWindowMs
// starts a new group.
bool MessageListModel::isGrouped(qsizetype row) const
{
    if (row <= 0 || row >= m_items.size())
        return false;
    const Message &m = *m_items.at(row);
    const Message &before = *m_items.at(row - 1);
    if (m.isSystem() || before.isSystem() || m.senderId != before.senderId)
        return false;
    if (!m.createdAt.isValid() || !before.createdAt.isValid())
        return false;
    return m.createdAt.ms() - before.createdAt.ms() < GroupWindowMs;
}

// Compares calendar days in local time, so 23:59 and 00:01 are separated although two minutes
// apart. The first row starts a day whatever its date. The caller must keep row below the list's
// size, as data does.
bool MessageListModel::startsDay(qsizetype row) const
{
    if (row <= 0)
        return true;
    return localTime(m_items.at(row)->createdAt).date() != localTime(m_items.at(row - 1)->createdAt).date();
}

QString MessageListModel::dayLabel(const QDate &day, const QDate &today)
{
    if (!day.isValid())
        return {};
    if (day == today)
        return TextCatalogue::text(QStringLiteral("common.today"));
    // Tested before the year: on 1 January the day before still reads as yesterday, while 30
    // December is written with its year.
    if (day == today.addDays(-1))
        return TextCatalogue::text(QStringLiteral("common.yesterday"));
    const QLocale locale = TextCatalogue::locale();
    const QString format = day.year() == today.year() ? QStringLiteral("dddd d MMMM") : QStringLiteral("dddd d MMMM yyyy");
    return locale.toString(day, format);
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Message &m = *m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IdRole:
        return m.id;
    case MessageRole:
        // The variant holds a copy, so a delegate keeps the message as it was at this read.
        return QVariant::fromValue(m);
    case SenderIdRole:
        return m.senderId;
    case SenderNameRole:
        return m.senderName;
    case SenderTypeRole:
        return m.senderType;
    case CreatedAtRole:
        return m.createdAt.text();
    case EditedAtRole:
        return m.editedAt;
    case DeletedAtRole:
        return m.deletedAt;
    case ParentIdRole:
        return m.parentId;
    case ThreadRepliesCountRole:
        return m.threadRepliesCount;
    case PinnedRole:
        return m.pinned;
    case SendStateRole:
        return int(m.sendState);
    case ClientIdRole:
        return m.clientId;
    case IsAgentRole:
        return m.isAgent();
    case IsDeletedRole:
        return m.isDeleted();
    case IsTemporaryRole:
        return m.isTemporary();
    case AttachmentsRole:
        return m.attachmentsVariant();
    case ReactionsRole:
        return m.reactionsVariant();
    case BlocksRole:
        return m.blocksVariant();
    case MetadataRole:
        return m.metadata;
    case MessageTypeRole:
        return m.messageType;
    case IsSystemRole:
        return m.isSystem();
    case GroupedRole:
        return isGrouped(index.row());
    case DaySeparatorRole:
        return startsDay(index.row());
    case DayLabelRole:
        // Filled for each row with a valid time, whether or not it starts a day; the showDay role
        // tells the view when to draw it.
        return dayLabel(localTime(m.createdAt).date(), m_now().date());
    case TimeTextRole: {
        const QDateTime t = localTime(m.createdAt);
        return t.isValid() ? QLocale::system().toString(t.time(), timeFormat()) : QString();
    }
    case PresenceRole:
        return badgeOf(m);
    }
    return {};
}

// Delegates bind to these names, so renaming one breaks the views that use it. A role missing here
// cannot be reached by name from QML.
QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {MessageRole, "message"},
        {ContentRole, "content"},
        {SenderIdRole, "senderId"},
        {SenderNameRole, "senderName"},
        {SenderTypeRole, "senderType"},
        {CreatedAtRole, "createdAt"},
        {EditedAtRole, "editedAt"},
        {DeletedAtRole, "deletedAt"},
        {ParentIdRole, "parentId"},
        {ThreadRepliesCountRole, "threadRepliesCount"},
        {PinnedRole, "pinned"},
        {SendStateRole, "sendState"},
        {ClientIdRole, "clientId"},
        {IsAgentRole, "isAgent"},
        {IsDeletedRole, "isDeleted"},
        {IsTemporaryRole, "isTemporary"},
        {AttachmentsRole, "attachments"},
        {ReactionsRole, "reactions"},
        {BlocksRole, "blocks"},
        {MetadataRole, "metadata"},
        {MessageTypeRole, "messageType"},
        {IsSystemRole, "isSystem"},
        {GroupedRole, "grouped"},
        {DaySeparatorRole, "showDay"},
        {DayLabelRole, "dayLabel"},
        {TimeTextRole, "timeText"},
        {PresenceRole, "presence"},
    };
}
