/*
 * Decides when the newest message of the shown channel is reported read, and keeps the marker and
 * the count of new messages. Model, page, sync and focus signals all lead to check(), which
 * gathers the current state and lets ChannelRules decide. A channel change needs two steps in
 * order: reset() before the model switches, then placeMarker() once the first page is there.
 * Inserted rows go through countNewMessages(), which compares them with the newest time seen from
 * other people.
 */
#include "ReadTracker.h"

#include "ApiCatalogue.h"
#include "AuthStore.h"
#include "ChannelPageState.h"
#include "ChannelRules.h"
#include "ChannelSync.h"
#include "models/MessageListModel.h"
#include "stores/ChatStore.h"
#include "stores/IsoTime.h"

#include <QGuiApplication>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

ReadTracker::ReadTracker(const MessageListModel &model, const ChannelSync &sync, const ChannelPageState &page,
                         QObject *parent)
    : QObject(parent), m_model(model), m_sync(sync), m_page(page)
{
    connect(&model, &MessageListModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { countNewMessages(first, last); });
    connect(&model, &MessageListModel::allMessagesChanged, this, &ReadTracker::check);
    connect(&page, &ChannelPageState::tabChanged, this, &ReadTracker::check);
    // Only the end of a load leads to a check; its start changes nothing that was seen.
    connect(&sync, &ChannelSync::loadingChanged, this, [this] {
        if (!m_sync.loading())
            check();
    });

    // Under a plain QCoreApplication the cast gives null: there is no focus to follow, and the
    // window counts as unfocused until setWindowFocused() says otherwise.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_windowFocused = app->focusWindow() != nullptr;
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            if (m_focusOverridden)
                return;
            // Focus moving between two windows of the application stays "focused"; only a change
            // between some window and none goes further.
            const bool focused = window != nullptr;
            if (focused == m_windowFocused)
                return;
            m_windowFocused = focused;
            Q_EMIT windowFocusedChanged();
            if (focused) {
                Q_EMIT windowFocusRegained();
                check();
            }
        });
    }
}

void ReadTracker::setServices(ApiCatalogue *catalogue, ChatStore *chat, AuthStore *auth)
{
    m_catalogue = catalogue;
    m_chat = chat;
    m_auth = auth;
}

QString ReadTracker::currentUserId() const
{
    return m_auth && m_auth->user() ? m_auth->user()->id : QString();
}

bool ReadTracker::missionChannel() const
{
    const Channel *c = m_chat ? m_chat->channel(m_model.channelId()) : nullptr;
    return c && c->channelType == "mission"_L1;
}

void ReadTracker::setAtBottom(bool atBottom)
{
    // Reaching the end clears the count before the early return below, so the count goes to zero
    // even when the position itself is not new.
    if (atBottom && m_newCount != 0) {
        m_newCount = 0;
        Q_EMIT newMessageCountChanged();
    }
    if (atBottom == m_atBottom)
        return;
    m_atBottom = atBottom;
    Q_EMIT atBottomChanged();
    check();
}

void ReadTracker::setWindowFocused(bool focused)
{
    // Set before the comparison: a call that repeats the current value still cuts off the window's
    // own focus.
    m_focusOverridden = true;
    if (focused == m_windowFocused)
        return;
    m_windowFocused = focused;
    Q_EMIT windowFocusedChanged();
    check();
}

void ReadTracker::setMarker(const QString &id)
{
    if (id == m_markerId)
        return;
    m_markerId = id;
    Q_EMIT unreadMarkerIdChanged();
}

void ReadTracker::reset(const QString &channelId)
{
    // The fields are written directly rather than through setAtBottom(), which would run check()
    // while the model still shows the previous channel.
    m_lastReadId.clear();
    Q_EMIT lastReadMessageIdChanged();
    setMarker({});
    m_atBottom = false;
    Q_EMIT atBottomChanged();
    m_newCount = 0;
    Q_EMIT newMessageCountChanged();
    // Forgotten so that an id reported on an earlier visit does not count as already reported on
    // this one.
    m_lastReportedId.clear();
    // What the store holds of the channel already is no news.
    m_newestOthersMs = 0;
    if (!m_chat)
        return;
    const QString me = currentUserId();
    // Read from the store by the given id, because the model has not switched to this channel yet.
    for (const MessagePtr &m : m_chat->messages(channelId))
        if (m->senderId != me)
            m_newestOthersMs = std::max(m_newestOthersMs, m->createdAt.ms());
}

void ReadTracker::placeMarker()
{
    m_lastReadId = m_sync.lastReadId();
    Q_EMIT lastReadMessageIdChanged();
    // The marker is placed once, on the first page, and stays.
    QStringList shown;
    for (const MessagePtr &m : m_model.items())
        shown.append(m->id);
    setMarker(ChannelRules::unreadMarkerAbove(shown, m_lastReadId));
}

void ReadTracker::check()
{
    const QString channelId = m_model.channelId();
    if (!m_chat || !m_catalogue || channelId.isEmpty())
        return;
    ChannelRules::ReadCheck read;
    // The store's newest, shown or not: a repeated notice at the end is read too.
    const MessageList all = m_model.allMessages();
    read.hasMessages = !all.isEmpty();
    read.windowFocused = m_windowFocused;
    read.missionChannel = missionChannel();
    read.atBottom = m_atBottom;
    read.messagesTab = m_page.tab() == ChannelPageState::Messages;
    read.lastId = read.hasMessages ? all.last()->id : QString();
    read.lastReportedId = m_lastReportedId;
    if (!ChannelRules::shouldMarkRead(read))
        return;
    // Noted before the calls below, so a check() set off while they run already finds this id
    // reported.
    m_lastReportedId = read.lastId;
    m_chat->clearUnreadCount(channelId);
    markReadTask(m_catalogue, channelId, read.lastId);
    Q_EMIT readReported(read.lastId);
}

// Static, with the ids taken by value: the coroutine keeps its own copies and can outlive both the
// caller's strings and the tracker. An exception ends here, since nobody awaits the task.
QCoro::Task<> ReadTracker::markReadTask(ApiCatalogue *catalogue, QString channelId, QString messageId)
{
    try {
        auto marking = catalogue->channels.markRead(channelId, messageId);
        co_await std::move(marking);
    } catch (const std::exception &) {
    }
}

void ReadTracker::countNewMessages(int first, int last)
{
    // Messages from someone else, delivered, and newer than the newest seen
    // from others: older pages never count, and neither does a row shown
    // before and put back (it is no newer than itself).
    const QString me = currentUserId();
    int added = 0;
    qint64 newest = m_newestOthersMs;
    for (int i = first; i <= last && i < m_model.rowCount(); ++i) {
        const Message &m = *m_model.items().at(i);
        if (m.senderId == me)
            continue;
        const qint64 at = m.createdAt.ms();
        // Compared with the newest time from before this insertion, not with `newest`, so the
        // order inside a batch does not matter: after 100, rows at 120 and 110 both count.
        if (!m.isTemporary() && !m_atBottom && !m_sync.loading() && at > m_newestOthersMs)
            ++added;
        // Rows that were not counted, because the list was at its end or loading, still raise the
        // limit and so cannot count later.
        newest = std::max(newest, at);
    }
    m_newestOthersMs = newest;
    if (added > 0) {
        m_newCount += added;
        Q_EMIT newMessageCountChanged();
    }
}
