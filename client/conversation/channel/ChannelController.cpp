#include "ChannelController.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "ChannelRules.h"
#include "HostBridge.h"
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

ChannelController::ChannelController(QObject *parent)
    : QObject(parent), m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(&m_model, &MessageListModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { countNewMessages(first, last); });
    connect(&m_model, &MessageListModel::countChanged, this, [this] {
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
                setupStream();
                Q_EMIT servicesChanged();
                if (m_context->catalogue && !m_opened)
                    open();
            });
            ChatStore *chat = m_context->chat;
            m_model.setStore(chat);
            if (chat) {
                connect(chat, &ChatStore::channelsChanged, this, &ChannelController::channelChanged);
                connect(chat, &ChatStore::attachmentsVersionChanged, this, [this](const QString &id) {
                    if (id == m_channelId)
                        Q_EMIT attachmentsVersionChanged();
                });
            }
            if (PresenceStore *presence = m_context->presence) {
                connect(presence, &PresenceStore::typingUsersChanged, this, &ChannelController::updateTyping);
                const auto bump = [this] {
                    ++m_presenceStamp;
                    Q_EMIT presenceChanged();
                };
                connect(presence, &PresenceStore::onlineUsersChanged, this, bump);
                connect(presence, &PresenceStore::awayUsersChanged, this, bump);
                connect(presence, &PresenceStore::customStatusesChanged, this, bump);
                connect(presence, &PresenceStore::agentUserIdsChanged, this, bump);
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

void ChannelController::setLoading(bool value)
{
    if (value == m_loading)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void ChannelController::setHasMore(bool value)
{
    if (value == m_hasMore)
        return;
    m_hasMore = value;
    Q_EMIT hasMoreChanged();
}

void ChannelController::setLoadingMore(bool value)
{
    if (value == m_loadingMore)
        return;
    m_loadingMore = value;
    Q_EMIT loadingMoreChanged();
}

void ChannelController::setMarker(const QString &id)
{
    if (id == m_markerId)
        return;
    m_markerId = id;
    Q_EMIT unreadMarkerIdChanged();
}

QString ChannelController::nowText() const
{
    return QDateTime::fromMSecsSinceEpoch(m_nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// ---- opening -----------------------------------------------------------------

void ChannelController::open()
{
    ++m_generation;
    m_opened = false;
    // Each channel starts afresh: view state, counters, marker.
    setLoading(true);
    m_lastReadId.clear();
    Q_EMIT lastReadMessageIdChanged();
    m_eventsSeq = 0;
    m_markerFixed = false;
    setMarker({});
    m_atBottom = false;
    Q_EMIT atBottomChanged();
    m_newCount = 0;
    Q_EMIT newMessageCountChanged();
    m_seenIds.clear();
    m_newestOthersMs = 0;
    m_lastReportedId.clear();
    setActiveTab(u"messages"_s);
    setActivePanel({});
    setDetailsOpen(false);
    m_model.setChannelId(m_channelId);
    for (int i = 0; i < m_model.rowCount(); ++i) {
        const Message &m = *m_model.items().at(i);
        m_seenIds.insert(m.id);
        if (m.senderId != currentUserId())
            m_newestOthersMs = std::max(m_newestOthersMs, IsoTime::parseMs(m.createdAt));
    }
    Q_EMIT channelChanged();
    Q_EMIT activeProjectChanged();
    Q_EMIT attachmentsVersionChanged();
    updateTyping();
    setupStream();
    m_typingCleanup.start();

    if (m_channelId.isEmpty() || !m_context || !m_context->catalogue || !m_context->chat) {
        // Nothing can load: show what the store holds.
        setLoading(false);
        return;
    }
    m_opened = true;
    openTask(m_generation, m_channelId);
    activeProjectTask(m_channelId);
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
    m_stream->setInitialSeq(m_channelId, m_eventsSeq);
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

QCoro::Task<> ChannelController::openTask(quint64 generation, QString channelId)
{
    QPointer<ChannelController> self(this);
    QPointer<ChatStore> chat(m_context->chat);
    QPointer<PresenceStore> presence(m_context->presence);
    try {
        auto showing = m_context->catalogue->channels.show(channelId);
        const ChannelPage page = co_await std::move(showing);
        if (!self || self->m_generation != generation || !chat)
            co_return;
        chat->setMessages(channelId, page.messages);
        self->setHasMore(page.hasMore);
        self->m_lastReadId = page.lastReadMessageId;
        Q_EMIT self->lastReadMessageIdChanged();
        self->m_eventsSeq = page.eventsSeq.value_or(0);
        if (self->m_stream)
            self->m_stream->setInitialSeq(channelId, self->m_eventsSeq);
        if (!page.channel.id.isEmpty() && !chat->channel(page.channel.id))
            chat->addChannel(page.channel);
        if (presence)
            presence->registerAgentsFromMessages(page.messages);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[ChannelPage] Failed to load channel:" << errorText(e);
    }
    if (!self || self->m_generation != generation)
        co_return;
    // The marker is placed once, on the first page, and stays.
    QStringList shown;
    for (int i = 0; i < self->m_model.rowCount(); ++i)
        if (!self->m_model.isCollapsed(i))
            shown.append(self->m_model.items().at(i)->id);
    self->setMarker(ChannelRules::unreadMarkerAbove(shown, self->m_lastReadId));
    self->m_markerFixed = true;
    self->setLoading(false);
    self->checkRead();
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
    if (m_channelId.isEmpty() || !m_context || !m_context->catalogue || !m_context->chat)
        return;
    refreshTask(m_generation, m_channelId, true);
}

QCoro::Task<> ChannelController::refreshTask(quint64 generation, QString channelId, bool paged)
{
    if (!m_context || !m_context->catalogue || !m_context->chat)
        co_return;
    QPointer<ChannelController> self(this);
    QPointer<ChatStore> chat(m_context->chat);
    try {
        MessagesQuery query;
        if (paged)
            query.limit = PageSize;
        auto asking = m_context->catalogue->channels.messages(channelId, query);
        const MessagePage page = co_await std::move(asking);
        if (!chat)
            co_return;
        // An answer for a channel no longer open still holds that channel's latest page.
        chat->setMessages(channelId, page.messages);
        if (self && self->m_generation == generation && paged)
            self->setHasMore(page.hasMore);
    } catch (const std::exception &) {
    }
}

void ChannelController::loadOlder()
{
    if (m_loadingMore || !m_hasMore || m_model.rowCount() == 0 || !m_context || !m_context->catalogue)
        return;
    setLoadingMore(true);
    loadOlderTask(m_generation, m_channelId, m_model.items().first()->id);
}

QCoro::Task<> ChannelController::loadOlderTask(quint64 generation, QString channelId, QString before)
{
    QPointer<ChannelController> self(this);
    QPointer<ChatStore> chat(m_context->chat);
    try {
        MessagesQuery query;
        query.before = before;
        query.limit = PageSize;
        auto asking = m_context->catalogue->channels.messages(channelId, query);
        const MessagePage page = co_await std::move(asking);
        if (chat && self && self->m_generation == generation) {
            chat->prependMessages(channelId, page.messages);
            self->setHasMore(page.hasMore);
        }
    } catch (const std::exception &) {
    }
    if (self)
        self->setLoadingMore(false);
}

// ---- sending -----------------------------------------------------------------

void ChannelController::send(const QString &text, const QStringList &attachmentIds, const QString &channelId)
{
    const QString target = channelId.isEmpty() ? m_channelId : channelId;
    if (target.isEmpty() || !m_context || !m_context->chat || !m_context->catalogue)
        return;
    const qint64 now = m_nowMs();
    Message temp;
    temp.id = "temp-"_L1 + QString::number(now);
    temp.channelId = target;
    temp.senderId = currentUserId();
    temp.senderName = currentUserName();
    temp.senderType = u"User"_s;
    temp.content = text;
    temp.messageType = u"text"_s;
    temp.threadRepliesCount = 0;
    temp.createdAt = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODateWithMs);
    temp.sendStatus = u"pending"_s;
    temp.clientId = ChannelRules::newClientId();
    if (!attachmentIds.isEmpty())
        temp.setPendingAttachmentIds(attachmentIds);
    for (Message::Field f : {Message::Id, Message::ChannelId, Message::SenderId, Message::SenderName,
                             Message::SenderType, Message::Content, Message::MessageType, Message::ThreadRepliesCount,
                             Message::CreatedAt, Message::SendStatus, Message::ClientId, Message::Reactions,
                             Message::Attachments, Message::MentionedActorIds, Message::MentionedDocumentIds})
        temp.mark(f);
    m_context->chat->addMessage(target, temp);
    postTask(target, temp.id, text, attachmentIds, temp.clientId);
}

void ChannelController::retrySend(const QString &messageId)
{
    if (!m_context || !m_context->chat || !m_context->catalogue)
        return;
    const MessagePtr held = m_context->chat->message(m_channelId, messageId);
    if (!held || held->sendStatus != "failed"_L1)
        return;
    const Message m = *held;
    m_context->chat->editMessage(m_channelId, messageId, [](Message &edit) {
        edit.sendStatus = u"pending"_s;
        edit.mark(Message::SendStatus);
    });
    postTask(m_channelId, m.id, m.content, m.pendingAttachmentIds(), m.clientId);
}

QCoro::Task<> ChannelController::postTask(QString channelId, QString tempId, QString content,
                                          QStringList attachmentIds, QString clientId)
{
    QPointer<ChatStore> chat(m_context->chat);
    try {
        OutgoingMessage out;
        out.content = content;
        if (!attachmentIds.isEmpty())
            out.attachmentIds = attachmentIds;
        out.clientId = clientId;
        auto sending = m_context->catalogue->channels.sendMessage(channelId, out);
        const Message stored = co_await std::move(sending);
        if (!chat)
            co_return;
        // Whichever of the answer and the live copy comes first stays; the
        // store drops the other by id or by clientId.
        const MessageList held = chat->messages(channelId);
        MessageList without;
        without.reserve(held.size());
        bool removed = false;
        for (const MessagePtr &m : held) {
            if (m->id == tempId && !removed) {
                removed = true;
                continue;
            }
            without.append(m);
        }
        if (removed)
            chat->setMessageList(channelId, std::move(without));
        chat->addMessage(channelId, stored);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[ChannelPage] Send failed:" << errorText(e);
        if (chat)
            chat->editMessage(channelId, tempId, [](Message &m) {
                m.sendStatus = u"failed"_s;
                m.mark(Message::SendStatus);
            });
    }
}

void ChannelController::discardSend(const QString &messageId)
{
    if (!m_context || !m_context->chat)
        return;
    const MessageList held = m_context->chat->messages(m_channelId);
    MessageList kept;
    kept.reserve(held.size());
    for (const MessagePtr &m : held)
        if (m->id != messageId)
            kept.append(m);
    if (kept.size() != held.size())
        m_context->chat->setMessageList(m_channelId, std::move(kept));
}

// ---- message actions ---------------------------------------------------------

void ChannelController::deleteMessage(const QString &messageId)
{
    if (!m_context || !m_context->chat || !m_context->catalogue)
        return;
    m_context->chat->removeMessage(m_channelId, messageId);
    [](ApiCatalogue *api, QString channelId, QString id) -> QCoro::Task<> {
        try {
            auto deleting = api->channels.deleteMessage(channelId, id);
            co_await std::move(deleting);
        } catch (const std::exception &) {
        }
    }(m_context->catalogue, m_channelId, messageId);
}

bool ChannelController::reactedByMe(const QVariant &reaction) const
{
    const Reaction r = reaction.value<Reaction>();
    return r.actorIds.contains(currentUserId());
}

void ChannelController::toggleReaction(const QString &messageId, const QString &emoji)
{
    if (emoji.isEmpty() || !m_context || !m_context->chat || !m_context->catalogue)
        return;
    const MessagePtr m = m_context->chat->message(m_channelId, messageId);
    bool mine = false;
    if (m)
        for (const Reaction &r : m->reactions)
            if (r.emoji == emoji)
                mine = r.actorIds.contains(currentUserId());
    // Counts change when the realtime events arrive.
    [](ApiCatalogue *api, QString channelId, QString id, QString emoji, bool remove) -> QCoro::Task<> {
        try {
            if (remove) {
                auto removing = api->channels.removeReaction(channelId, id, emoji);
                co_await std::move(removing);
            } else {
                auto adding = api->channels.addReaction(channelId, id, emoji);
                co_await std::move(adding);
            }
        } catch (const std::exception &) {
        }
    }(m_context->catalogue, m_channelId, messageId, emoji, mine);
}

void ChannelController::togglePin(const QString &messageId, bool pinned)
{
    if (!m_context || !m_context->chat || !m_context->catalogue)
        return;
    const auto flip = [](bool value) {
        return [value](Message &m) {
            m.pinned = value;
            m.mark(Message::Pinned);
        };
    };
    if (!m_context->chat->editMessage(m_channelId, messageId, flip(!pinned)))
        return;
    QPointer<ChatStore> chat(m_context->chat);
    [](ApiCatalogue *api, QPointer<ChatStore> chat, QString channelId, QString id, bool pinned,
       std::function<void(Message &)> rollback) -> QCoro::Task<> {
        try {
            if (pinned) {
                auto unpinning = api->channels.unpinMessage(channelId, id);
                co_await std::move(unpinning);
            } else {
                auto pinning = api->channels.pinMessage(channelId, id);
                co_await std::move(pinning);
            }
        } catch (const std::exception &) {
            // Only this message's flag goes back: messages that arrived
            // meanwhile stay.
            if (chat)
                chat->editMessage(channelId, id, rollback);
        }
    }(m_context->catalogue, chat, m_channelId, messageId, pinned, flip(pinned));
}

void ChannelController::editMessage(const QString &messageId, const QString &text)
{
    if (!m_context || !m_context->chat || !m_context->catalogue)
        return;
    const MessagePtr held = m_context->chat->message(m_channelId, messageId);
    if (!held || held->content == text)
        return;
    const QString edited = nowText();
    m_context->chat->editMessage(m_channelId, messageId, [&](Message &m) {
        m.content = text;
        m.mark(Message::Content);
        m.editedAt = edited;
        m.mark(Message::EditedAt);
    });
    QPointer<ChannelController> self(this);
    [](QPointer<ChannelController> self, ApiCatalogue *api, quint64 generation, QString channelId, QString id,
       QString text) -> QCoro::Task<> {
        bool failed = false;
        try {
            auto saving = api->channels.updateMessage(channelId, id, text);
            co_await std::move(saving);
        } catch (const std::exception &) {
            failed = true;
        }
        // The server's copy puts back what it holds.
        if (failed && self)
            self->refreshTask(generation, channelId, false);
    }(self, m_context->catalogue, m_generation, m_channelId, messageId, text);
}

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
    if (!m_context || !m_context->chat || !m_context->catalogue)
        return;
    QJsonValue v = QJsonValue::fromVariant(values);
    if (!values.isValid() || values.isNull())
        v = QJsonValue(QJsonValue::Undefined);
    QPointer<ChatStore> chat(m_context->chat);
    [](ApiCatalogue *api, QPointer<ChatStore> chat, QString channelId, QString id, QString blockId, QString actionId,
       QJsonValue values) -> QCoro::Task<> {
        try {
            auto answering = api->channels.messageInteraction(channelId, id, blockId, actionId, values);
            co_await std::move(answering);
            // A prompt answered leaves the view.
            if (chat)
                chat->removeMessage(channelId, id);
        } catch (const std::exception &) {
        }
    }(m_context->catalogue, chat, m_channelId, messageId, blockId, actionId, v);
}

void ChannelController::projectDecision(const QString &decision, const QString &projectId)
{
    if (!m_context || !m_context->catalogue)
        return;
    if (decision != "approve"_L1 && decision != "modify"_L1 && decision != "reject"_L1)
        return;
    [](ApiCatalogue *api, QString channelId, QString decision, QString projectId) -> QCoro::Task<> {
        try {
            if (decision == "approve"_L1) {
                auto deciding = api->channels.approveProject(channelId, projectId);
                co_await std::move(deciding);
            } else if (decision == "modify"_L1) {
                auto deciding = api->channels.modifyProject(channelId, projectId);
                co_await std::move(deciding);
            } else {
                auto deciding = api->channels.rejectProject(channelId, projectId);
                co_await std::move(deciding);
            }
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelProjects] Decision failed:" << QString::fromUtf8(e.what());
        }
    }(m_context->catalogue, m_channelId, decision, projectId);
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
    check.hasMessages = m_model.rowCount() > 0;
    check.windowFocused = m_windowFocused;
    check.missionChannel = isMissionChannel();
    check.atBottom = m_atBottom;
    check.messagesTab = m_activeTab == "messages"_L1;
    check.lastId = check.hasMessages ? m_model.items().last()->id : QString();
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
    // Messages that were never seen, from someone else, delivered, and newer
    // than the newest seen from others: older pages never count.
    const QString me = currentUserId();
    int added = 0;
    qint64 newest = m_newestOthersMs;
    for (int i = first; i <= last && i < m_model.rowCount(); ++i) {
        const Message &m = *m_model.items().at(i);
        if (m_seenIds.contains(m.id))
            continue;
        m_seenIds.insert(m.id);
        if (m.senderId == me)
            continue;
        const qint64 at = IsoTime::parseMs(m.createdAt);
        if (!m.isTemporary() && !m_atBottom && !m_loading && at > m_newestOthersMs)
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

QString ChannelController::badgeStatus(const QString &senderId, bool isAgent, int) const
{
    if (isAgent)
        return u"agent"_s;
    return presenceOf(senderId);
}

QString ChannelController::presenceOf(const QString &userId, int) const
{
    if (!m_context || !m_context->presence)
        return u"offline"_s;
    return m_context->presence->getPresenceStatus(userId);
}

QVariantMap ChannelController::customStatus(const QString &userId, int) const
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
    return ChannelRules::fallbackNarrative(m_model.items());
}

QVariantList ChannelController::systemPrompts() const
{
    QVariantList out;
    for (const MessagePtr &m : ChannelRules::systemPrompts(m_model.items(), currentUserId()))
        out.append(QVariant::fromValue(*m));
    return out;
}
