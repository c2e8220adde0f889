#include "MessageListModel.h"

#include "TextCatalogue.h"
#include "stores/IsoTime.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

QDateTime localTime(const QString &iso)
{
    const qint64 ms = IsoTime::parseMs(iso);
    return ms == IsoTime::Invalid ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

// The system's short time form with two-digit hours and minutes.
QString timeFormat()
{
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

MessageListModel::MessageListModel(QObject *parent)
    : DiffListModel(parent), m_now([] { return QDateTime::currentDateTime(); })
{
}

MessageListModel::MessageListModel(ChatStore *store, const QString &channelId, QObject *parent)
    : MessageListModel(parent)
{
    m_channelId = channelId;
    setStore(store);
}

void MessageListModel::setStore(ChatStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &ChatStore::messagesChanged, this,
                [this](const QString &channelId, const MessagesChange &change) {
                    if (channelId == m_channelId && m_parentId.isEmpty())
                        sync(change);
                });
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

void MessageListModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    // Another channel is another list: a reset is the honest signal here.
    reload();
    Q_EMIT channelIdChanged();
}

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

void MessageListModel::reload()
{
    const int before = count();
    resetTo(source());
    if (count() != before)
        Q_EMIT countChanged();
}

void MessageListModel::sync(const MessagesChange &change)
{
    const MessageList next = m_store->messages(m_channelId);
    const int before = count();
    // The store says what it did; check it against the rows before trusting it.
    const qsizetype n0 = m_items.size();
    bool applied = false;
    if (change.kind == MessagesChange::Insert && change.count > 0 && next.size() == n0 + change.count
        && change.row <= n0) {
        const qsizetype r = change.row, c = change.count;
        const bool fits = (r == 0 || next.at(r - 1) == m_items.at(r - 1)) && (r == n0 || next.at(r + c) == m_items.at(r));
        if (fits) {
            insertRange(r, next, r, c);
            applied = true;
        }
    } else if (change.kind == MessagesChange::Replace && next.size() == n0 && change.row < n0
               && next.at(change.row)->id == m_items.at(change.row)->id) {
        replaceRow(change.row, next.at(change.row));
        applied = true;
    }
    if (!applied)
        applyList(next);
    if (count() != before)
        Q_EMIT countChanged();
}

void MessageListModel::neighboursChanged(qsizetype row)
{
    // A changed row can change the collapse of the next one, and through it
    // which row the one after that follows.
    const qsizetype first = std::max<qsizetype>(row, 0);
    const qsizetype last = std::min<qsizetype>(row + 2, m_items.size() - 1);
    if (first > last)
        return;
    static const QList<int> roles{CollapsedRole, GroupedRole, DaySeparatorRole, DayLabelRole};
    Q_EMIT dataChanged(index(int(first)), index(int(last)), roles);
}

void MessageListModel::rowsInsertedAt(qsizetype row, qsizetype count)
{
    neighboursChanged(row + count);
}

void MessageListModel::rowsRemovedAt(qsizetype row, qsizetype)
{
    neighboursChanged(row);
}

void MessageListModel::rowsReplaced(qsizetype row, qsizetype count)
{
    neighboursChanged(row + count);
}

int MessageListModel::rowOf(const QString &messageId) const
{
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        if (m_items.at(i)->id == messageId)
            return int(i);
    return -1;
}

QString MessageListModel::idAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row)->id : QString();
}

bool MessageListModel::isCollapsed(qsizetype row) const
{
    if (row <= 0 || row >= m_items.size())
        return false;
    const Message &m = *m_items.at(row);
    const Message &before = *m_items.at(row - 1);
    return m.isSystem() && before.isSystem() && m.content == before.content && m.senderId == before.senderId;
}

qsizetype MessageListModel::previousShown(qsizetype row) const
{
    qsizetype i = row - 1;
    while (i >= 0 && isCollapsed(i))
        --i;
    return i;
}

bool MessageListModel::isGrouped(qsizetype row) const
{
    const qsizetype p = previousShown(row);
    if (p < 0)
        return false;
    const Message &m = *m_items.at(row);
    const Message &before = *m_items.at(p);
    if (m.isSystem() || before.isSystem() || m.senderId != before.senderId)
        return false;
    const qint64 at = IsoTime::parseMs(m.createdAt), prev = IsoTime::parseMs(before.createdAt);
    if (at == IsoTime::Invalid || prev == IsoTime::Invalid)
        return false;
    return at - prev < GroupWindowMs;
}

bool MessageListModel::startsDay(qsizetype row) const
{
    const qsizetype p = previousShown(row);
    if (p < 0)
        return true;
    return localTime(m_items.at(row)->createdAt).date() != localTime(m_items.at(p)->createdAt).date();
}

QString MessageListModel::dayLabel(const QDate &day, const QDate &today)
{
    if (!day.isValid())
        return {};
    if (day == today)
        return TextCatalogue::text(QStringLiteral("common.today"));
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
        return QVariant::fromValue(m);
    case SenderIdRole:
        return m.senderId;
    case SenderNameRole:
        return m.senderName;
    case SenderTypeRole:
        return m.senderType;
    case CreatedAtRole:
        return m.createdAt;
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
    case CollapsedRole:
        return isCollapsed(index.row());
    case GroupedRole:
        return isGrouped(index.row());
    case DaySeparatorRole:
        return !isCollapsed(index.row()) && startsDay(index.row());
    case DayLabelRole:
        return dayLabel(localTime(m.createdAt).date(), m_now().date());
    case TimeTextRole: {
        const QDateTime t = localTime(m.createdAt);
        return t.isValid() ? QLocale::system().toString(t.time(), timeFormat()) : QString();
    }
    }
    return {};
}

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
        {CollapsedRole, "collapsed"},
        {GroupedRole, "grouped"},
        {DaySeparatorRole, "showDay"},
        {DayLabelRole, "dayLabel"},
        {TimeTextRole, "timeText"},
    };
}
