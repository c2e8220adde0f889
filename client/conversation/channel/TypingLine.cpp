/*
 * Keeps the typing text and count in step with the presence entries of the shown channel. A store
 * change, a new store or a new channel leads to update(), which reads the entries again; a
 * repeating timer, started by setChannel(), has the store clear stale ones.
 */
#include "TypingLine.h"

#include "ChannelRules.h"
#include "realtime/ChannelStream.h"
#include "stores/PresenceStore.h"

TypingLine::TypingLine(QObject *parent) : QObject(parent)
{
    m_cleanup.setInterval(CleanupMs);
    connect(&m_cleanup, &QTimer::timeout, this, [this] {
        if (m_presence)
            m_presence->clearStaleTyping();
    });
}

void TypingLine::setPresence(PresenceStore *presence)
{
    if (presence == m_presence)
        return;
    if (m_presence)
        disconnect(m_presence, nullptr, this, nullptr);
    m_presence = presence;
    if (m_presence)
        connect(m_presence, &PresenceStore::typingUsersChanged, this, &TypingLine::update);
    update();
}

void TypingLine::setChannel(const QString &channelId, const QString &currentUserId)
{
    m_channelId = channelId;
    m_userId = currentUserId;
    update();
    m_cleanup.start();
}

void TypingLine::input()
{
    if (m_stream)
        m_stream->typingInput();
}

void TypingLine::update()
{
    QString text;
    int count = 0;
    if (m_presence) {
        const QList<TypingEntry> entries = m_presence->getTypingUsers(m_channelId);
        // The comparison adds 1 for another person and 0 for the user: with entries from Ana and
        // the user, count is 1.
        for (const TypingEntry &e : entries)
            count += e.userId != m_userId;
        text = ChannelRules::typingText(entries, m_userId);
    }
    // Text and count share one signal, so it is sent when either differs.
    if (text == m_text && count == m_count)
        return;
    m_text = text;
    m_count = count;
    Q_EMIT changed();
}
