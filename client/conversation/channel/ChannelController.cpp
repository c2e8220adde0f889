/*
 * Drives the page of one channel and coordinates the parts that load messages, track reading,
 * announce typing and carry out operations. open() is the centre: it runs when the component
 * completes and when the channel changes later, resets the parts, rebuilds the stream and starts
 * loading; onOpened() then does what needs the loaded state. The services come from the AppContext
 * and can go away at sign-out, so a session change hands them to the parts again through
 * bindParts(). Results can arrive after the person has moved on, which is why handlers compare
 * their channel id with m_channelId.
 */
#include "ChannelController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "offline/LocalCopyKeeper.h"
#include "AuthStore.h"
#include "ChannelRules.h"
#include "TextCatalogue.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "realtime/ChannelStream.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

ChannelController::ChannelController(QObject *parent) : QObject(parent)
{
    connect(&m_sync, &ChannelSync::loadingChanged, this, &ChannelController::loadingChanged);
    connect(&m_sync, &ChannelSync::hasMoreChanged, this, &ChannelController::hasMoreChanged);
    connect(&m_sync, &ChannelSync::loadingMoreChanged, this, &ChannelController::loadingMoreChanged);
    connect(&m_sync, &ChannelSync::opened, this, &ChannelController::onOpened);
    // An operation may finish after the channel was changed, so a reload request counts only for
    // the one on screen.
    connect(&m_ops, &MessageOperations::reloadWanted, this, [this](const QString &channelId) {
        if (channelId == m_channelId)
            m_sync.refresh(false);
    });
    connect(&m_ops, &MessageOperations::refused, this, &ChannelController::showRefusal);
    connect(&m_ops, &MessageOperations::interactionFailed, this,
            [this](const QString &channelId, const QString &messageId, const QString &blockId) {
                if (channelId != m_channelId)
                    return;
                // The count makes each failure differ from the last, so a second failure on the
                // same block still shows up as a new value. Before the first one there is no
                // count; it reads as 0 and becomes 1.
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
    // Coming back to the window or the application reloads the newest page.
    connect(&m_reading, &ReadTracker::windowFocusRegained, this, &ChannelController::refresh);
    // The cast gives null when the process runs a plain QCoreApplication, which has no
    // applicationStateChanged signal.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
}

ChannelController::~ChannelController()
{
    // Cut here, before the members go. QObject drops connections only in its own destructor, which
    // runs after them, and until then the signal could call refresh() on an m_sync already
    // destroyed.
    if (m_removeReestablished)
        m_removeReestablished();
}

// Until this runs, setChannelId() only stores the id, so the channel is opened once, after the
// initial properties have been set.
void ChannelController::componentComplete()
{
    m_completed = true;
    bindServices();
}

// Signals are connected only when the context is a different one, so a repeated call does not
// connect them twice. open() runs in either case.
void ChannelController::bindServices()
{
    AppContext *context = AppContext::current();
    if (context != m_context) {
        if (m_context)
            disconnect(m_context, nullptr, this, nullptr);
        m_context = context;
        if (m_context) {
            connect(m_context, &AppContext::sessionChanged, this, [this] {
                bindParts();
                setupStream();
                Q_EMIT servicesChanged();
                // Makes up for an open() that found no catalogue. A channel already opened gets
                // only new parts and a new stream, and its view state is kept.
                if (m_context->catalogue() && !m_opened)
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
    // Setting the same id again does nothing, so it cannot serve as a reload; refresh() is there
    // for that.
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

// Returns a copy, so the caller holds no pointer into the store. An unknown channel or a missing
// store gives a default-constructed Channel, which hasChannel() can tell apart from a real one.
Channel ChannelController::channel() const
{
    if (m_context && m_context->chat)
        if (const Channel *c = m_context->chat->channel(m_channelId))
            return *c;
    return {};
}

// mission() is read only for channels of type "mission"; the others give an empty id.
QString ChannelController::missionId() const
{
    const Channel c = channel();
    return c.channelType == "mission"_L1 ? c.mission().missionId : QString();
}

// Empty while there is no signed-in user, so callers must cope with an empty id.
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
    return m_context && m_context->catalogue() ? m_context->catalogue()->baseUrl : QString();
}

bool ChannelController::hasActiveProject() const
{
    return m_context && m_context->projects && m_context->projects->project(m_channelId).has_value();
}

int ChannelController::attachmentsVersion() const
{
    return m_context && m_context->chat ? m_context->chat->attachmentsVersion(m_channelId) : 0;
}

void ChannelController::setEditingMessageId(const QString &id)
{
    if (id == m_editingId)
        return;
    m_editingId = id;
    Q_EMIT editingMessageIdChanged();
}

// ---- opening -----------------------------------------------------------------

void ChannelController::open()
{
    // Both flags drop first. m_opened tells the session handler whether an open is still owed, and
    // a false m_channelHeld keeps onChannelsChanged() from reporting the new channel as gone
    // before it has loaded.
    m_opened = false;
    m_channelHeld = false;
    // Each channel starts afresh: view state, counters, marker.
    m_refusedId.clear();
    m_refusalText.clear();
    Q_EMIT refusalChanged();
    const bool services = m_context && m_context->catalogue() && m_context->chat;
    // Comes before restoreUnsent() and the resets, so that the parts work with the services of the
    // present session.
    bindParts();
    // What the person typed and could not send comes back before the first page.
    if (services && !m_channelId.isEmpty())
        m_ops.restoreUnsent(m_channelId);
    m_sync.reset(m_channelId);
    m_reading.reset(m_channelId);
    m_model.setChannelId(m_channelId);
    m_page.reset();
    Q_EMIT channelChanged();
    Q_EMIT activeProjectChanged();
    Q_EMIT attachmentsVersionChanged();
    // Has to follow m_sync.reset(), because the stream takes its starting number from
    // m_sync.eventsSeq().
    setupStream();
    m_typing.setChannel(m_channelId, currentUserId());

    if (m_channelId.isEmpty() || !services) {
        m_sync.open({}); // nothing can load: show what the store holds
        return;
    }
    // Set only when there are both a channel and its services. The early return above leaves it
    // false, and the next sessionChanged that brings a catalogue then calls open() again.
    m_opened = true;
    if (m_context->localCopy())
        m_context->localCopy()->noteOpened(m_channelId);
    m_sync.open(m_channelId);
    // Runs on its own beside the loading of the page; nothing here waits for it.
    activeProjectTask(m_channelId);
}

// The parts hold the services only while the context offers them (the
// catalogue goes at sign-out).
void ChannelController::bindParts()
{
    // Each of these may be null and is passed on as null. That is how the parts let go of a
    // service the context no longer offers.
    ApiCatalogue *catalogue = m_context ? m_context->catalogue() : nullptr;
    ChatStore *chat = m_context ? m_context->chat : nullptr;
    m_sync.setServices(catalogue, chat, m_context ? m_context->presence : nullptr);
    m_reading.setServices(catalogue, chat, m_context ? m_context->auth : nullptr);
    m_typing.setPresence(m_context ? m_context->presence : nullptr);
    m_ops.setServices(catalogue, chat, m_context ? m_context->auth : nullptr, m_context ? m_context->outbox() : nullptr);
}

// setupStream() gave the stream a number before the page was loaded. Now that m_sync has opened
// the channel, the stream gets the number that belongs to the loaded state.
void ChannelController::onOpened()
{
    if (m_stream)
        m_stream->setInitialSeq(m_channelId, m_sync.eventsSeq());
    m_reading.placeMarker();
    m_channelHeld = hasChannel();
}

// Reports a channel as gone only if it was held before, so one that was missing from the start
// raises no signal. While m_sync is loading, finding the channel does not yet count as holding it;
// onOpened() settles that.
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
    // The flag is already down at this point, so a handler that sets off another channelsChanged
    // does not cause a second report.
    Q_EMIT channelGone();
}

void ChannelController::setupStream()
{
    // A stream (and its typing throttle) per channel: the first keystroke in a
    // newly opened channel is announced at once.
    m_typing.setStream(nullptr);
    // m_typing was given a raw pointer to this stream, so it had to let go of it in the line above
    // before the stream is destroyed.
    m_stream.reset();
    if (m_removeReestablished) {
        // Without this each new stream would leave one more connection behind: after three set-ups
        // a single reconnect would refresh three times.
        m_removeReestablished();
        m_removeReestablished = nullptr;
    }
    // The old stream is already down here, so with no catalogue, connection or channel none takes
    // its place.
    if (!m_context || !m_context->catalogue() || !m_context->connection() || m_channelId.isEmpty())
        return;
    ApplicationConnection *app = m_context->connection();
    m_stream = std::make_unique<ChannelStream>(app->connection(), app->dispatcher(), m_context->projects,
                                               CatalogueWiring::fetchEvents(m_context->catalogue()));
    // The starting number and the reset handler are in place before configure() names the channel,
    // so the stream does not begin on it without them.
    m_stream->setInitialSeq(m_channelId, m_sync.eventsSeq());
    m_stream->setResetRequest(bound(this, &ChannelController::refresh));
    m_stream->configure(m_channelId, currentUserId(), true);
    m_typing.setStream(m_stream.get());
    const QMetaObject::Connection back =
        QObject::connect(app->connection(), &CableConnection::reestablished, this, &ChannelController::refresh);
    // Keeps the connection handle by value, so it needs neither the ApplicationConnection nor its
    // connection object when it is called later.
    m_removeReestablished = [back] { QObject::disconnect(back); };
}

// The id is taken by value because a reference to m_channelId would change with the page while the
// request is under way. The answer is stored under the id that was asked for, so a late one still
// lands in the right entry. After the co_await only locals are used, with the store behind a
// QPointer, so neither the controller nor the store has to outlive the request.
QCoro::Task<> ChannelController::activeProjectTask(QString channelId)
{
    QPointer<ProjectActivityStore> projects(m_context->projects);
    try {
        auto asking = m_context->catalogue()->channels.activeProject(channelId);
        const ActiveProject active = co_await std::move(asking);
        if (!projects)
            co_return;
        // An answer without a project clears the entry, so that one stored earlier does not linger
        // in hasActiveProject().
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

// An empty channelId means the channel on screen. False means that m_ops did not take the message.
// ownMessageSent() concerns the visible page, so a message accepted for another channel returns
// true without it.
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

// Like the operations below, this acts on the channel on screen. Refusals come back through the
// signals connected in the constructor.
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

// Only marks the message as being edited; the new text goes through editMessage(). If no message
// qualifies, the present editing id stays as it is.
void ChannelController::editLastMessage()
{
    if (!m_context || !m_context->chat)
        return;
    const QString id = ChannelRules::lastEditableMessageId(m_context->chat->messages(m_channelId), currentUserId());
    if (!id.isEmpty())
        setEditingMessageId(id);
}

// A failure returns as interactionFailed with the same message and block ids, which the
// constructor's handler keeps in m_interactionFailure.
void ChannelController::blockInteraction(const QString &messageId, const QString &blockId, const QString &actionId,
                                         const QVariant &values)
{
    m_ops.blockInteraction(m_channelId, messageId, blockId, actionId, values);
}

void ChannelController::showRefusal(const QString &channelId, const QString &messageId, const QString &textKey)
{
    if (channelId != m_channelId)
        return;
    m_refusedId = messageId;
    m_refusalText = TextCatalogue::text(textKey);
    Q_EMIT refusalChanged();
    // Starting a running timer begins the interval anew, so a second refusal gets its full time
    // instead of being cleared by the timeout of the first.
    m_refusalTimer.start();
}

// ---- channel actions ---------------------------------------------------------

void ChannelController::leave()
{
    // leaveTask() uses the context and its catalogue without checking them, and it starts running
    // as soon as it is called.
    if (m_context && m_context->catalogue())
        leaveTask(m_channelId);
}

// The id is compared again after the wait, so someone who leaves one channel and opens another
// meanwhile gets no leftChannel() for the new one. Unlike activeProjectTask(), this reads members
// after the wait, which is why the request goes through guarded() with this. If the request
// throws, no signal follows.
QCoro::Task<> ChannelController::leaveTask(QString channelId)
{
    try {
        auto leaving = m_context->catalogue()->channels.leave(channelId);
        co_await guarded(this, std::move(leaving));
        if (m_channelId == channelId)
            Q_EMIT leftChannel();
    } catch (const std::exception &) {
    }
}

// ---- presence ----------------------------------------------------------------

QString ChannelController::presenceOf(const QString &userId) const
{
    if (!m_context || !m_context->presence)
        return u"offline"_s;
    return m_context->presence->getPresenceStatus(userId);
}

// A missing store and a user without a status both give an empty map, so the caller needs only one
// check.
QVariantMap ChannelController::customStatus(const QString &userId) const
{
    if (!m_context || !m_context->presence)
        return {};
    const auto status = m_context->presence->customStatus(userId);
    if (!status)
        return {};
    return {{u"emoji"_s, status->emoji}, {u"text"_s, status->text}};
}
