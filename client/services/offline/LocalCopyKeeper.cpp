/*
 * Change signals from the chat and auth stores, and newly opened channels, all feed one settle
 * timer. When it runs out, the current state is gathered into a snapshot and handed to the local
 * copy. The dirty and stopped flags decide whether a save writes at all. The static fill goes the
 * other way and loads a snapshot into the stores.
 */
#include "LocalCopyKeeper.h"

#include "AuthStore.h"
#include "stores/PresenceStore.h"

LocalCopyKeeper::LocalCopyKeeper(Options options, QObject *parent)
    : QObject(parent), m_opt(std::move(options)), m_chat(m_opt.chat), m_auth(m_opt.auth)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(m_opt.settleMs);
    connect(&m_settle, &QTimer::timeout, this, &LocalCopyKeeper::save);
    if (m_chat) {
        connect(m_chat, &ChatStore::channelsChanged, this, &LocalCopyKeeper::changed);
        connect(m_chat, &ChatStore::unreadCountsChanged, this, &LocalCopyKeeper::changed);
        connect(m_chat, &ChatStore::mentionCountsChanged, this, &LocalCopyKeeper::changed);
        // Only recent channels have their messages in the snapshot, so a change in any other
        // channel needs no write.
        connect(m_chat, &ChatStore::messagesChanged, this, [this](const QString &channelId) {
            if (m_recent.contains(channelId))
                changed();
        });
    }
    if (m_auth)
        connect(m_auth, &AuthStore::userChanged, this, &LocalCopyKeeper::changed);
}

LocalCopyKeeper::~LocalCopyKeeper() = default;

void LocalCopyKeeper::noteOpened(const QString &channelId)
{
    if (channelId.isEmpty() || (!m_recent.isEmpty() && m_recent.first() == channelId))
        return;
    m_recent.removeAll(channelId);
    m_recent.prepend(channelId);
    const int keep = m_opt.copy ? m_opt.copy->limits().recentChannels : 20;
    // A loop rather than one removal, because setRecent accepts a list of any length.
    while (m_recent.size() > keep)
        m_recent.removeLast();
    changed();
}

void LocalCopyKeeper::changed()
{
    if (m_stopped)
        return;
    m_dirty = true;
    // An idle timer marks the first change of a run. With the defaults, a change every second
    // keeps restarting the 1500 ms wait until 10000 ms have passed since the first; after that the
    // running timer is left to expire.
    if (!m_settle.isActive())
        m_firstChange.start();
    // A run of changes that never settles is written all the same.
    if (!m_settle.isActive() || m_firstChange.elapsed() < m_opt.maxWaitMs)
        m_settle.start();
}

LocalCopySnapshot LocalCopyKeeper::snapshot() const
{
    LocalCopySnapshot s;
    s.instance = m_opt.instance;
    if (m_auth && m_auth->user())
        s.user = *m_auth->user();
    s.recent = m_recent;
    if (m_chat) {
        s.channels = m_chat->channels();
        s.unread = m_chat->unreadCounts();
        s.mentions = m_chat->mentionCounts();
        for (const QString &id : m_recent)
            if (m_chat->hasMessages(id))
                s.messages.insert(id, m_chat->messages(id));
    }
    return s;
}

void LocalCopyKeeper::save()
{
    // A flush may come while the timer still runs; stopping it avoids a second, needless timeout.
    m_settle.stop();
    if (m_stopped || !m_dirty || !m_opt.copy)
        return;
    // Without a user the copy could not draw the signed-in frame.
    if (!m_auth || !m_auth->user() || m_auth->user()->id.isEmpty())
        return;
    // Cleared only past the checks above, so changes made while no user is known stay pending for
    // a later save.
    m_dirty = false;
    m_opt.copy->write(snapshot());
}

void LocalCopyKeeper::flush() { save(); }

void LocalCopyKeeper::stop()
{
    // Also makes later changes and a later flush do nothing.
    m_stopped = true;
    m_settle.stop();
}

void LocalCopyKeeper::fill(const LocalCopySnapshot &s, ChatStore *chat, PresenceStore *presence)
{
    if (!chat)
        return;
    // The list and every count as one change: one count per channel set one
    // at a time recounted every channel each time.
    chat->setChannels(s.channels, s.unread, s.mentions);
    // A list the store already holds is kept over the one from the copy.
    for (auto it = s.messages.cbegin(); it != s.messages.cend(); ++it) {
        if (!chat->hasMessages(it.key()))
            chat->setMessageList(it.key(), it.value());
    }
    if (presence) {
        presence->registerAgentsFromChannels(s.channels);
        for (const MessageList &list : s.messages) {
            QList<Message> plain;
            plain.reserve(list.size());
            for (const MessagePtr &m : list)
                plain.append(*m);
            presence->registerAgentsFromMessages(plain);
        }
    }
}
