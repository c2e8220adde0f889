/*
 * Turns a channel's message list into two results: narrative entries pushed to the mission feed,
 * and the prompts meant for the current user. Model signals only arm a zero-delay timer, whereas a
 * new model, feed or user id runs update() at once. update() recomputes both results from the full
 * list and reuses the entries already built for known records.
 */
#include "MissionChannel.h"

#include "MissionFeed.h"
#include "MissionRules.h"
#include "models/MessageListModel.h"

MissionChannel::MissionChannel(QObject *parent) : QObject(parent)
{
    // An interval of 0 fires once control is back in the event loop, and each new signal restarts
    // the same timer. Fifty rows inserted one by one in a single turn therefore cost one update().
    m_later.setSingleShot(true);
    m_later.setInterval(0);
    connect(&m_later, &QTimer::timeout, this, &MissionChannel::update);
}

void MissionChannel::setMessages(MessageListModel *messages)
{
    if (messages == m_messages)
        return;
    // Drops every connection from the old model to this object, lambdas included, since they were
    // connected with this as their context.
    if (m_messages)
        disconnect(m_messages, nullptr, this, nullptr);
    m_messages = messages;
    if (m_messages) {
        const auto later = [this] { m_later.start(); };
        connect(m_messages, &QAbstractItemModel::rowsInserted, this, later);
        connect(m_messages, &QAbstractItemModel::rowsRemoved, this, later);
        connect(m_messages, &QAbstractItemModel::rowsMoved, this, later);
        connect(m_messages, &QAbstractItemModel::dataChanged, this, later);
        connect(m_messages, &QAbstractItemModel::modelReset, this, later);
        connect(m_messages, &QAbstractItemModel::layoutChanged, this, later);
        connect(m_messages, &MessageListModel::allMessagesChanged, this, later);
    }
    Q_EMIT messagesChanged();
    update();
}

void MissionChannel::setFeed(MissionFeed *feed)
{
    if (feed == m_feed)
        return;
    m_feed = feed;
    Q_EMIT feedChanged();
    update();
}

void MissionChannel::setCurrentUserId(const QString &id)
{
    if (id == m_userId)
        return;
    m_userId = id;
    Q_EMIT currentUserIdChanged();
    update();
}

QVariantList MissionChannel::prompts() const
{
    QVariantList out;
    out.reserve(m_prompts.size());
    for (const auto &m : m_prompts)
        out.append(QVariant::fromValue(*m));
    return out;
}

void MissionChannel::update()
{
    // A direct call already covers what a waiting timer would read, so the second pass is dropped.
    m_later.stop();
    // The whole list, repeated notices included: the workspace reads every message.
    const MessageList items = m_messages ? m_messages->allMessages() : MessageList();
    if (m_feed) {
        QList<QJsonObject> narrative;
        // The key is a bare address, so the value also holds the record: while it is in the table,
        // its address cannot be reused by another message. With 200 known messages and one new,
        // 200 entries are looked up and one is built.
        QHash<const Message *, std::pair<std::shared_ptr<const Message>, QJsonObject>> entries;
        entries.reserve(items.size());
        for (const auto &m : items) {
            QJsonObject entry;
            if (const auto known = m_entries.constFind(m.get()); known != m_entries.constEnd()) {
                entry = known->second;
            } else if (std::optional<QJsonObject> made = MissionRules::fallbackEntry(*m)) {
                entry = *std::move(made);
            }
            // Kept also when empty: the record was read and gives no entry.
            entries.insert(m.get(), {m, entry});
            if (!entry.isEmpty())
                narrative.append(entry);
        }
        // Replacing the table, not adding to it, lets go of records that have left the list.
        m_entries = std::move(entries);
        m_feed->setFallbackNarrative(narrative);
    }
    // Records are replaced, never edited: the same pointers are the same prompts.
    QList<std::shared_ptr<const Message>> prompts = MissionRules::systemPrompts(items, m_userId);
    if (prompts == m_prompts)
        return;
    m_prompts = std::move(prompts);
    Q_EMIT promptsChanged();
}
