#include "ChannelController.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "offline/LocalCopyKeeper.h"
#include "AuthStore.h"
#include "ChannelRules.h"
#include "HostBridge.h"
#include "TextCatalogue.h"
#include "MessageFormat.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "realtime/ChannelStream.h"
#include "stores/ChatStore.h"
#include "stores/IsoTime.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonValue>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

QCoro::Task<> runOutside(QCoro::Task<> opening)
{
    try {
        co_await std::move(opening);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[ChannelPage] open_external failed:" << e.what();
    }
}

} // namespace

ChannelController::ChannelController(QObject *parent) : QObject(parent)
{
    connect(&m_sync, &ChannelSync::loadingChanged, this, [this] {
        Q_EMIT loadingChanged();
        if (!m_sync.loading())
            checkRead();
    });
    connect(&m_sync, &ChannelSync::hasMoreChanged, this, &ChannelController::hasMoreChanged);
    connect(&m_sync, &ChannelSync::loadingMoreChanged, this, &ChannelController::loadingMoreChanged);
    connect(&m_sync, &ChannelSync::opened, this, &ChannelController::onOpened);
    connect(&m_ops, &MessageOperations::reloadWanted, this, [this](const QString &channelId) {
        if (channelId == m_channelId)
            m_sync.refresh(false);
    });
    connect(&m_ops, &MessageOperations::refused, this, &ChannelController::showRefusal);
    connect(&m_ops, &MessageOperations::interactionFailed, this,
            [this](const QString &channelId, const QString &messageId, const QString &blockId) {
                if (channelId != m_channelId)
                    return;
                const int count = m_interactionFailure.value(u"count"_s).toInt() + 1;
                m_interactionFailure = {{u"messageId"_s, messageId},
                                        {u"blockId"_s, blockId},
                                        {u"text"_s, TextCatalogue::text(u"common.interactionFailed"_s)},
                                        {u"count"_s, count}};
                Q_EMIT interactionFailureChanged();
            });
    m_refusalTimer.setSingleShot(true);
    m_refusalTimer.setInterval(RefusalShownMs);
    connect(&m_refusalTimer, &QTimer::timeout, this, [this] {
        m_refusedId.clear();
        m_refusalText.clear();
        Q_EMIT refusalChanged();
    });
    connect(&m_model, &MessageListModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { countNewMessages(first, last); });
    connect(&m_model, &MessageListModel::allMessagesChanged, this, [this] {
        checkRead();
        if (isMissionChannel())
            Q_EMIT channelChanged(); // the workspace lists follow the messages
    });
    m_typingCleanup.setInterval(TypingCleanupMs);
    connect(&m_typingCleanup, &QTimer::timeout, this, [this] {
        if (m_context && m_context->presence)
            m_context->presence->clearStaleTyping();
    });

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_windowFocused = app->focusWindow() != nullptr;
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            if (m_focusOverridden)
                return;
            const bool focused = window != nullptr;
            if (focused == m_windowFocused)
                return;
            m_windowFocused = focused;
            Q_EMIT windowFocusedChanged();
            if (focused) {
                refresh();
                checkRead();
            }
        });
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

ChannelController::~ChannelController()
{
    if (m_removeReestablished)
        m_removeReestablished();
}

void ChannelController::componentComplete()
{
    m_completed = true;
    bindServices();
}

void ChannelController::bindServices()
{
    AppContext *context = AppContext::current();
    if (context != m_context) {
        if (m_context)
            disconnect(m_context, nullptr, this, nullptr);
        m_context = context;
        if (m_context) {
            connect(m_context, &AppContext::changed, this, [this] {
                bindParts();
                setupStream();
                Q_EMIT servicesChanged();
                if (m_context->catalogue && !m_opened)
                    open();
            });
            ChatStore *chat = m_context->chat;
            m_model.setStore(chat);
            if (chat) {
                connect(chat, &ChatStore::channelsChanged, this, &ChannelController::onChannelsChanged);
                connect(chat, &ChatStore::attachmentsVersionChanged, this, [this](const QString &id) {
                    if (id == m_channelId)
                        Q_EMIT attachmentsVersionChanged();
                });
            }
            if (PresenceStore *presence = m_context->presence) {
                connect(presence, &PresenceStore::typingUsersChanged, this, &ChannelController::updateTyping);
                m_model.setPresence(presence);
            }
            if (m_context->projects)
                connect(m_context->projects, &ProjectActivityStore::projectsChanged, this, [this](const QString &id) {
                    if (id == m_channelId)
                        Q_EMIT activeProjectChanged();
                });
        }
        Q_EMIT servicesChanged();
    }
    open();
}

// ---- state -------------------------------------------------------------------

void ChannelController::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    Q_EMIT channelIdChanged();
    if (m_completed)
        open();
}

bool ChannelController::hasChannel() const
{
    return m_context && m_context->chat && m_context->chat->channel(m_channelId);
}

Channel ChannelController::channel() const
{
    if (m_context && m_context->chat)
        if (const Channel *c = m_context->chat->channel(m_channelId))
            return *c;
    return {};
}

QString ChannelController::missionId() const
{
    const Channel c = channel();
    return c.channelType == "mission"_L1 ? c.mission().missionId : QString();
}

QString ChannelController::currentUserId() const
{
    if (m_context && m_context->auth && m_context->auth->user())
        return m_context->auth->user()->id;
    return {};
}

QString ChannelController::currentUserName() const
{
    return m_context && m_context->auth ? m_context->auth->displayName() : QString();
}

QString ChannelController::baseUrl() const
{
    return m_context && m_context->catalogue ? m_context->catalogue->baseUrl : QString();
}

bool ChannelController::hasActiveProject() const
{
    return m_context && m_context->projects && m_context->projects->project(m_channelId).has_value();
}

int ChannelController::attachmentsVersion() const
{
    return m_context && m_context->chat ? m_context->chat->attachmentsVersion(m_channelId) : 0;
}

void ChannelController::setActiveTab(const QString &tab)
{
    if (tab == m_activeTab)
        return;
    m_activeTab = tab;
    Q_EMIT activeTabChanged();
    checkRead();
}

void ChannelController::setActivePanel(const QString &panel)
{
    if (panel == m_activePanel)
        return;
    m_activePanel = panel;
    Q_EMIT activePanelChanged();
}

void ChannelController::togglePanel(const QString &panel)
{
    setActivePanel(m_activePanel == panel ? QString() : panel);
}

void ChannelController::setDetailsOpen(bool open)
{
    if (open == m_detailsOpen)
        return;
    m_detailsOpen = open;
    Q_EMIT detailsOpenChanged();
}

void ChannelController::setAtBottom(bool atBottom)
{
    if (atBottom && m_newCount != 0) {
        m_newCount = 0;
        Q_EMIT newMessageCountChanged();
    }
    if (atBottom == m_atBottom)
        return;
    m_atBottom = atBottom;
    Q_EMIT atBottomChanged();
    checkRead();
}

void ChannelController::setEditingMessageId(const QString &id)
{
    if (id == m_editingId)
        return;
    m_editingId = id;
    Q_EMIT editingMessageIdChanged();
}

void ChannelController::setWindowFocused(bool focused)
{
    m_focusOverridden = true;
    if (focused == m_windowFocused)
        return;
    m_windowFocused = focused;
    Q_EMIT windowFocusedChanged();
    checkRead();
}

void ChannelController::setMarker(const QString &id)
{
    if (id == m_markerId)
        return;
    m_markerId = id;
    Q_EMIT unreadMarkerIdChanged();
}

// ---- opening -----------------------------------------------------------------

void ChannelController::open()
{
    m_opened = false;
    m_channelHeld = false;
    // Each channel starts afresh: view state, counters, marker.
    m_lastReadId.clear();
    Q_EMIT lastReadMessageIdChanged();
    m_markerFixed = false;
    setMarker({});
    m_atBottom = false;
    Q_EMIT atBottomChanged();
    m_newCount = 0;
    Q_EMIT newMessageCountChanged();
    m_newestOthersMs = 0;
    m_lastReportedId.clear();
    m_refusedId.clear();
    m_refusalText.clear();
    Q_EMIT refusalChanged();
    setActiveTab(u"messages"_s);
    setActivePanel({});
    setDetailsOpen(false);
    const bool services = m_context && m_context->catalogue && m_context->chat;
    bindParts();
    // What the person typed and could not send comes back before the first page.
    if (services && !m_channelId.isEmpty())
        m_ops.restoreUnsent(m_channelId);
    m_sync.reset(m_channelId);
    m_model.setChannelId(m_channelId);
    const QString me = currentUserId();
    for (const MessagePtr &m : m_model.items())
        if (m->senderId != me)
            m_newestOthersMs = std::max(m_newestOthersMs, m->createdAt.ms());
    Q_EMIT channelChanged();
    Q_EMIT activeProjectChanged();
    Q_EMIT attachmentsVersionChanged();
    updateTyping();
    setupStream();
    m_typingCleanup.start();

    if (m_channelId.isEmpty() || !services) {
        m_sync.open({}); // nothing can load: show what the store holds
        return;
    }
    m_opened = true;
    if (m_context->localCopy)
        m_context->localCopy->noteOpened(m_channelId);
    m_sync.open(m_channelId);
    activeProjectTask(m_channelId);
}

// The parts hold the services only while the context offers them (the
// catalogue goes at sign-out).
void ChannelController::bindParts()
{
    ApiCatalogue *catalogue = m_context ? m_context->catalogue : nullptr;
    ChatStore *chat = m_context ? m_context->chat : nullptr;
    m_sync.setServices(catalogue, chat, m_context ? m_context->presence : nullptr);
    m_ops.setServices(catalogue, chat, m_context ? m_context->auth : nullptr, m_context ? m_context->outbox : nullptr);
}

void ChannelController::onOpened()
{
    m_lastReadId = m_sync.lastReadId();
    Q_EMIT lastReadMessageIdChanged();
    if (m_stream)
        m_stream->setInitialSeq(m_channelId, m_sync.eventsSeq());
    // The marker is placed once, on the first page, and stays.
    QStringList shown;
    for (const MessagePtr &m : m_model.items())
        shown.append(m->id);
    setMarker(ChannelRules::unreadMarkerAbove(shown, m_lastReadId));
    m_markerFixed = true;
    m_channelHeld = hasChannel();
}

void ChannelController::onChannelsChanged()
{
    Q_EMIT channelChanged();
    const bool held = hasChannel();
    if (held) {
        if (!m_sync.loading())
            m_channelHeld = true;
        return;
    }
    if (!m_channelHeld)
        return;
    // Told once: the page leaves at once.
    m_channelHeld = false;
    Q_EMIT channelGone();
}

void ChannelController::setupStream()
{
    // A stream (and its typing throttle) per channel: the first keystroke in a
    // newly opened channel is announced at once.
    m_stream.reset();
    if (m_removeReestablished) {
        m_removeReestablished();
        m_removeReestablished = nullptr;
    }
    if (!m_context || !m_context->catalogue || !m_context->connection || m_channelId.isEmpty())
        return;
    ApplicationConnection *app = m_context->connection;
    m_stream = std::make_unique<ChannelStream>(app->connection(), app->dispatcher(), m_context->projects,
                                               CatalogueWiring::fetchEvents(m_context->catalogue));
    m_stream->setInitialSeq(m_channelId, m_sync.eventsSeq());
    QPointer<ChannelController> self(this);
    m_stream->setResetRequest([self] {
        if (self)
            self->refresh();
    });
    m_stream->configure(m_channelId, currentUserId(), true);
    m_removeReestablished = app->connection()->onReestablished([self] {
        if (self)
            self->refresh();
    });
}

QCoro::Task<> ChannelController::activeProjectTask(QString channelId)
{
    QPointer<ProjectActivityStore> projects(m_context->projects);
    try {
        auto asking = m_context->catalogue->channels.activeProject(channelId);
        const ActiveProject active = co_await std::move(asking);
        if (!projects)
            co_return;
        if (active.project)
            projects->setActivity(channelId, *active.project, active.tickets);
        else
            projects->clearActivity(channelId);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[ChannelPage] Failed to fetch active project:" << errorText(e);
    }
}

// ---- paging ------------------------------------------------------------------

void ChannelController::refresh()
{
    m_sync.refresh(true);
}

void ChannelController::loadOlder()
{
    m_sync.loadOlder();
}

// ---- message operations --------------------------------------------------------

bool ChannelController::send(const QString &text, const QStringList &attachmentIds, const QString &channelId)
{
    return sendWithFiles(text, attachmentIds, {}, channelId);
}

bool ChannelController::sendWithFiles(const QString &text, const QStringList &attachmentIds, const QVariantList &files,
                                      const QString &channelId)
{
    const QString target = channelId.isEmpty() ? m_channelId : channelId;
    if (!m_ops.send(target, text, attachmentIds, files))
        return false;
    if (target == m_channelId)
        Q_EMIT ownMessageSent();
    return true;
}

QString ChannelController::sendRefusal() const { return TextCatalogue::text(u"common.notStored"_s); }

void ChannelController::retrySend(const QString &messageId)
{
    m_ops.retry(m_channelId, messageId);
}

void ChannelController::discardSend(const QString &messageId)
{
    m_ops.discard(m_channelId, messageId);
}

void ChannelController::deleteMessage(const QString &messageId)
{
    m_ops.deleteMessage(m_channelId, messageId);
}

bool ChannelController::reactedByMe(const QVariant &reaction) const
{
    const Reaction r = reaction.value<Reaction>();
    return r.actorIds.contains(currentUserId());
}

void ChannelController::toggleReaction(const QString &messageId, const QString &emoji)
{
    m_ops.toggleReaction(m_channelId, messageId, emoji);
}

void ChannelController::togglePin(const QString &messageId, bool pinned)
{
    m_ops.togglePin(m_channelId, messageId, pinned);
}

void ChannelController::editMessage(const QString &messageId, const QString &text)
{
    m_ops.edit(m_channelId, messageId, text);
}

void ChannelController::retryEdit(const QString &messageId) { m_ops.retryEdit(m_channelId, messageId); }

void ChannelController::discardEdit(const QString &messageId) { m_ops.discardEdit(m_channelId, messageId); }

void ChannelController::editLastMessage()
{
    if (!m_context || !m_context->chat)
        return;
    const QString id = ChannelRules::lastEditableMessageId(m_context->chat->messages(m_channelId), currentUserId());
    if (!id.isEmpty())
        setEditingMessageId(id);
}

void ChannelController::blockInteraction(const QString &messageId, const QString &blockId, const QString &actionId,
                                         const QVariant &values)
{
    m_ops.blockInteraction(m_channelId, messageId, blockId, actionId, values);
}

void ChannelController::projectDecision(const QString &decision, const QString &projectId)
{
    m_ops.projectDecision(m_channelId, decision, projectId);
}

void ChannelController::showRefusal(const QString &channelId, const QString &messageId, const QString &textKey)
{
    if (channelId != m_channelId)
        return;
    m_refusedId = messageId;
    m_refusalText = TextCatalogue::text(textKey);
    Q_EMIT refusalChanged();
    m_refusalTimer.start();
}

// ---- channel actions ---------------------------------------------------------

void ChannelController::leave()
{
    if (m_context && m_context->catalogue)
        leaveTask(m_channelId);
}

QCoro::Task<> ChannelController::leaveTask(QString channelId)
{
    QPointer<ChannelController> self(this);
    try {
        auto leaving = m_context->catalogue->channels.leave(channelId);
        co_await std::move(leaving);
        if (self && self->m_channelId == channelId)
            Q_EMIT self->leftChannel();
    } catch (const std::exception &) {
    }
}

// ---- reading, typing, counting -------------------------------------------------

void ChannelController::checkRead()
{
    if (!m_context || !m_context->chat || !m_context->catalogue || m_channelId.isEmpty())
        return;
    ChannelRules::ReadCheck check;
    // The store's newest, shown or not: a repeated notice at the end is read too.
    const MessageList all = m_model.allMessages();
    check.hasMessages = !all.isEmpty();
    check.windowFocused = m_windowFocused;
    check.missionChannel = isMissionChannel();
    check.atBottom = m_atBottom;
    check.messagesTab = m_activeTab == "messages"_L1;
    check.lastId = check.hasMessages ? all.last()->id : QString();
    check.lastReportedId = m_lastReportedId;
    if (!ChannelRules::shouldMarkRead(check))
        return;
    m_lastReportedId = check.lastId;
    m_context->chat->clearUnreadCount(m_channelId);
    markReadTask(m_channelId, check.lastId);
    Q_EMIT readReported(check.lastId);
}

QCoro::Task<> ChannelController::markReadTask(QString channelId, QString messageId)
{
    try {
        auto marking = m_context->catalogue->channels.markRead(channelId, messageId);
        co_await std::move(marking);
    } catch (const std::exception &) {
    }
}

void ChannelController::countNewMessages(int first, int last)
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
        if (!m.isTemporary() && !m_atBottom && !m_sync.loading() && at > m_newestOthersMs)
            ++added;
        newest = std::max(newest, at);
    }
    m_newestOthersMs = newest;
    if (added > 0) {
        m_newCount += added;
        Q_EMIT newMessageCountChanged();
    }
}

void ChannelController::updateTyping()
{
    QString text;
    int count = 0;
    if (m_context && m_context->presence) {
        const QList<TypingEntry> entries = m_context->presence->getTypingUsers(m_channelId);
        const QString me = currentUserId();
        for (const TypingEntry &e : entries)
            count += e.userId != me;
        text = ChannelRules::typingText(entries, me);
    }
    if (text == m_typingText && count == m_typingCount)
        return;
    m_typingText = text;
    m_typingCount = count;
    Q_EMIT typingTextChanged();
}

void ChannelController::typingInput()
{
    if (m_stream)
        m_stream->typingInput();
}

// ---- dropping files -------------------------------------------------------------

void ChannelController::dragEntered(bool carriesFiles)
{
    if (!carriesFiles || m_activeTab != "messages"_L1)
        return;
    if (++m_dragDepth == 1)
        Q_EMIT dropLayerShownChanged();
}

void ChannelController::dragLeft()
{
    if (m_dragDepth == 0)
        return;
    if (--m_dragDepth == 0)
        Q_EMIT dropLayerShownChanged();
}

void ChannelController::filesDropped(const QList<QUrl> &urls)
{
    const bool shown = m_dragDepth > 0;
    m_dragDepth = 0;
    if (shown)
        Q_EMIT dropLayerShownChanged();
    if (!urls.isEmpty() && m_activeTab == "messages"_L1)
        Q_EMIT filesForComposer(urls);
}

// ---- links and presence --------------------------------------------------------

QString ChannelController::openLink(const QString &link) const
{
    HostBridge *host = HostBridge::current();
    switch (MessageFormat::linkKind(link)) {
    case MessageFormat::ChannelLink:
        return link;
    case MessageFormat::DocumentLink:
        if (host)
            runOutside(host->openExternal(baseUrl() + link));
        break;
    case MessageFormat::ExternalLink:
        if (host && HostBridge::isExternalUrlAllowed(link))
            runOutside(host->openExternal(link));
        break;
    case MessageFormat::NoLink:
        qInfo().noquote() << "[ChannelPage] Link refused:" << link.left(200);
        break;
    }
    return {};
}

QString ChannelController::presenceOf(const QString &userId) const
{
    if (!m_context || !m_context->presence)
        return u"offline"_s;
    return m_context->presence->getPresenceStatus(userId);
}

QVariantMap ChannelController::customStatus(const QString &userId) const
{
    if (!m_context || !m_context->presence)
        return {};
    const auto status = m_context->presence->customStatus(userId);
    if (!status)
        return {};
    return {{u"emoji"_s, status->emoji}, {u"text"_s, status->text}};
}

// ---- mission workspace -------------------------------------------------------

QJsonArray ChannelController::fallbackNarrative() const
{
    return ChannelRules::fallbackNarrative(m_model.allMessages());
}

QVariantList ChannelController::systemPrompts() const
{
    QVariantList out;
    for (const MessagePtr &m : ChannelRules::systemPrompts(m_model.allMessages(), currentUserId()))
        out.append(QVariant::fromValue(*m));
    return out;
}
