/*
 * Exposes the chat store's unread threads as properties that QML can bind to. Nothing is cached:
 * each getter reads the current store, and the one changed signal tells bindings to read again.
 * bind() follows the session, moving the connections whenever the context or its chat store is
 * replaced. Without a store the count is 0 and the text and list are empty.
 */
#include "ThreadActivity.h"

#include "AppContext.h"
#include "TextCatalogue.h"
#include "ShellRules.h"
#include "stores/ChatStore.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

ThreadActivity::ThreadActivity(QObject *parent) : QObject(parent)
{
    bind();
}

// Runs at construction and again on each sessionChanged, so it has to be repeatable: connections
// are made only when the pointer differs, otherwise a second run would double every signal.
void ThreadActivity::bind()
{
    AppContext *context = AppContext::current();
    if (context != m_context) {
        if (m_context)
            disconnect(m_context, nullptr, this, nullptr);
        m_context = context;
        if (m_context)
            connect(m_context, &AppContext::sessionChanged, this, &ThreadActivity::bind);
    }
    ChatStore *chat = m_context ? m_context->chat : nullptr;
    if (chat == m_chat)
        return;
    // A replaced store that is still alive would otherwise go on emitting changed for data no
    // longer shown.
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    m_chat = chat;
    if (m_chat) {
        connect(m_chat, &ChatStore::unreadThreadsChanged, this, &ThreadActivity::changed);
        // Entries carry channel names, so a change to the channels has to refresh them too.
        connect(m_chat, &ChatStore::channelsChanged, this, &ThreadActivity::changed);
    }
    Q_EMIT changed();
}

int ThreadActivity::count() const
{
    return m_chat ? m_chat->unreadThreadCount() : 0;
}

QString ThreadActivity::countText(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return TextCatalogue::text(u"common.thread.unreadOne"_s);
    return TextCatalogue::text(u"common.thread.unreadMany"_s, {{u"count"_s, count}});
}

QString ThreadActivity::text() const
{
    return countText(count());
}

QVariantList ThreadActivity::entries() const
{
    QVariantList out;
    if (!m_chat)
        return out;
    const QHash<QString, int> &unread = m_chat->unreadThreads();
    QStringList parents = unread.keys();
    // Hash keys come in no fixed order; sorting by parent id keeps entries from moving between two
    // reads.
    std::sort(parents.begin(), parents.end());
    for (const QString &parentId : parents) {
        const QString channelId = m_chat->threadChannel(parentId);
        const Channel *channel = m_chat->channel(channelId);
        const int n = unread.value(parentId);
        // A thread whose channel is not found stays listed, with an empty name.
        out.append(QVariantMap{{u"parentId"_s, parentId},
                               {u"channelId"_s, channelId},
                               {u"channelName"_s, channel ? channel->name : QString()},
                               {u"count"_s, n},
                               {u"path"_s, ShellRules::threadPath(channelId, parentId)},
                               {u"text"_s, TextCatalogue::text(n == 1 ? u"common.reply"_s : u"common.replies"_s,
                                                               {{u"count"_s, n}})}});
    }
    return out;
}
