#include "MissionChannel.h"

#include "MissionFeed.h"
#include "MissionRules.h"
#include "models/MessageListModel.h"

MissionChannel::MissionChannel(QObject *parent) : QObject(parent)
{
    m_later.setSingleShot(true);
    m_later.setInterval(0);
    connect(&m_later, &QTimer::timeout, this, &MissionChannel::update);
}

void MissionChannel::setMessages(MessageListModel *messages)
{
    if (messages == m_messages)
        return;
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
    m_later.stop();
    const QList<std::shared_ptr<const Message>> none;
    const QList<std::shared_ptr<const Message>> &items = m_messages ? m_messages->items() : none;
    if (m_feed)
        m_feed->setFallbackNarrative(MissionRules::fallbackNarrative(items));
    // Records are replaced, never edited: the same pointers are the same prompts.
    QList<std::shared_ptr<const Message>> prompts = MissionRules::systemPrompts(items, m_userId);
    if (prompts == m_prompts)
        return;
    m_prompts = std::move(prompts);
    Q_EMIT promptsChanged();
}
