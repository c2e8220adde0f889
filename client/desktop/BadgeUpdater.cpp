#include "BadgeUpdater.h"

#include "ChatStore.h"
#include "HostBridge.h"

#include <QCoroTask>
#include <optional>

namespace {
// Badge failures change nothing the user could act on.
QCoro::Task<void> setQuietly(HostBridge *host, std::optional<int> count)
{
    try {
        auto setting = host->windowSetBadgeCount(count);
        co_await std::move(setting);
    } catch (const std::exception &) {
    }
}
} // namespace

BadgeUpdater::BadgeUpdater(QObject *parent) : QObject(parent) {}

BadgeUpdater::~BadgeUpdater() { stop(); }

void BadgeUpdater::start(ChatStore *chat)
{
    stop();
    if (!m_host)
        m_host = HostBridge::current();
    m_chat = chat;
    if (!m_chat)
        return;
    // Counts change with every live event; the badge only when the sum does.
    m_connection = connect(m_chat, &ChatStore::totalUnreadCountChanged, this, [this] { update(false); });
    update(true);
}

void BadgeUpdater::stop()
{
    disconnect(m_connection);
    m_last = -1;
}

void BadgeUpdater::update(bool force)
{
    if (!m_chat || !m_host)
        return;
    const int total = m_chat->totalUnreadCount();
    if (!force && total == m_last)
        return;
    m_last = total;
    setQuietly(m_host, total > 0 ? std::optional<int>(total) : std::nullopt);
}
