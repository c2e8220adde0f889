/*
 * Turns live realtime events and channel list changes into host notifications. start connects the
 * sources and asks the host for the permission state; handleEvent and followMissions then filter
 * what arrives and both end in show, which remembers the last message notified per channel for
 * markRead. Failed host calls are logged and go no further. stop disconnects the sources and
 * raises the generation, so a permission check still on its way is ignored. The static text
 * helpers at the end reduce message markup to a short title and body.
 */
#include "NotificationController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "CableConnection.h"
#include "ChatStore.h"
#include "HostBridge.h"
#include "LocalStorage.h"
#include "NotificationText.h"
#include "WindowEvents.h"

#include <QDebug>
#include <QGuiApplication>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {
const QString NewMessage = QStringLiteral("Nouveau message");
constexpr qsizetype RememberedMessages = 64;

// The strings are taken by value because show does not wait for this coroutine: references could
// dangle once it suspends.
QCoro::Task<void> showQuietly(HostBridge *host, QString title, QString body, QString about, bool offerMarkRead)
{
    try {
        auto showing = host->notificationShow(std::move(title), std::move(body), std::move(about), offerMarkRead);
        co_await std::move(showing);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[notifications] not shown:" << e.what();
    }
}
} // namespace

NotificationController::NotificationController(QObject *parent) : QObject(parent) {}

NotificationController::~NotificationController() { stop(); }

void NotificationController::start(CableConnection *connection, ChatStore *chat, const QString &currentUserId)
{
    // Drops the connections of an earlier run first; without this a second start would handle each
    // event twice.
    stop();
    if (!m_host)
        m_host = HostBridge::current();
    if (!m_storage)
        m_storage = LocalStorage::shared();
    if (!m_windowFocused)
        m_windowFocused = [] { return QGuiApplication::focusWindow() != nullptr; };
    m_connection = connection;
    m_chat = chat;
    m_userId = currentUserId;
    m_missionStatus.clear();
    m_notified.clear();
    m_notifiedUpTo.clear();
    // The next channel list is only a baseline: missions already waiting in it are recorded
    // without a notification.
    m_firstSnapshotSeen = false;
    const bool wasVisible = bannerVisible();
    m_bannerDismissed = m_storage && m_storage->get(BannerDismissedKey) == QStringLiteral("1");
    if (bannerVisible() != wasVisible)
        Q_EMIT bannerVisibleChanged();

    if (m_connection) {
        m_listener = connect(m_connection, &CableConnection::messageReceived, this, &NotificationController::handleEvent);
    }
    if (m_chat)
        m_storeConnection = connect(m_chat, &ChatStore::channelsChanged, this, &NotificationController::followMissions);
    m_activationConnection = connect(WindowEvents::instance(), &WindowEvents::notificationActivated, this,
                                     &NotificationController::onNotificationActivated);
    checkPermission();
}

void NotificationController::stop()
{
    ++m_generation;
    QObject::disconnect(m_listener);
    disconnect(m_storeConnection);
    disconnect(m_activationConnection);
}

QCoro::Task<void> NotificationController::checkPermission()
{
    if (!m_host)
        co_return;
    const quint64 generation = m_generation;
    // Stays false when the host call throws, so a failed check ends as "denied", not "unknown".
    bool granted = false;
    try {
        auto asking = m_host->notificationPermissionGranted();
        granted = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[notifications] permission check failed:" << e.what();
    }
    // stop raises the generation, and start calls stop, so an answer asked for by an earlier run
    // is dropped here.
    if (m_generation != generation)
        co_return;
    qInfo() << "[notifications] permission granted:" << granted;
    setPermission(granted);
}

void NotificationController::requestPermission() { askPermission(); }

QCoro::Task<void> NotificationController::askPermission()
{
    if (!m_host)
        co_return;
    // Only an exact "granted" counts as permission; "default", also kept when the request throws,
    // ends as "denied".
    QString answer = QStringLiteral("default");
    try {
        auto asking = m_host->notificationRequestPermission();
        answer = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[notifications] permission request failed:" << e.what();
    }
    qInfo().noquote() << "[notifications] permission after request:" << answer;
    setPermission(answer == QLatin1String("granted"));
}

void NotificationController::setPermission(bool granted)
{
    // Visibility depends on both the permission and the dismissal, so it is read before and after
    // the change. Going from "unknown" to "denied" signals a change if the banner was not
    // dismissed; going from "unknown" to "granted" does not.
    const bool wasVisible = bannerVisible();
    m_granted = granted;
    const QString state = granted ? QStringLiteral("granted") : QStringLiteral("denied");
    if (state != m_permission) {
        m_permission = state;
        Q_EMIT permissionChanged();
    }
    if (bannerVisible() != wasVisible)
        Q_EMIT bannerVisibleChanged();
}

bool NotificationController::bannerVisible() const
{
    // While the permission is still "unknown" the banner stays hidden, so it does not flash up
    // before the first answer.
    return m_permission == QLatin1String("denied") && !m_bannerDismissed;
}

void NotificationController::dismissBanner()
{
    if (m_storage)
        m_storage->set(BannerDismissedKey, QStringLiteral("1"));
    const bool wasVisible = bannerVisible();
    m_bannerDismissed = true;
    if (wasVisible)
        Q_EMIT bannerVisibleChanged();
}

bool NotificationController::switchOn() const
{
    // On unless the key holds exactly "false"; unreadable storage counts as on.
    return !m_storage || m_storage->get(SwitchKey) != QStringLiteral("false");
}

bool NotificationController::channelMuted(const QString &channelId) const
{
    // A channel the store does not know counts as not muted.
    const Channel *channel = m_chat ? m_chat->channel(channelId) : nullptr;
    return channel && channel->isMuted();
}

void NotificationController::handleEvent(const QJsonValue &value)
{
    const QJsonObject event = value.toObject();
    const QString type = event.value(QLatin1String("type")).toString();
    qInfo().noquote() << "[notifications] event received:" << type << "permission:" << m_granted;
    // Events that come while permission is missing are dropped, not queued for later.
    if (!m_granted || !switchOn())
        return;

    if (type == QLatin1String("new_message")) {
        if (m_windowFocused && m_windowFocused())
            return;
        const QJsonObject m = event.value(QLatin1String("message")).toObject();
        // An unknown user id is empty and so is a missing senderId; without the second test the
        // two would match and the message would pass for the person's own.
        if (m.value(QLatin1String("senderId")).toString() == m_userId && !m_userId.isEmpty())
            return;
        if (m.value(QLatin1String("messageType")).toString() == QLatin1String("system"))
            return;
        if (channelMuted(m.value(QLatin1String("channelId")).toString()))
            return;
        // Comes after the other filters because it also records the message: one they drop leaves
        // no entry behind.
        if (alreadyNotified(m.value(QLatin1String("id")).toString(), m.value(QLatin1String("channelId")).toString(),
                            m.value(QLatin1String("senderId")).toString(), m.value(QLatin1String("content")).toString(),
                            false))
            return;
        notify(m.value(QLatin1String("senderName")).toString(), m.value(QLatin1String("content")).toString(),
               m.value(QLatin1String("channelId")).toString(), m.value(QLatin1String("id")).toString());
    } else if (type == QLatin1String("unread_update")) {
        const QJsonValue n = event.value(QLatin1String("notification"));
        if (!n.isObject())
            return;
        const QJsonObject note = n.toObject();
        if (note.value(QLatin1String("senderId")).toString() == m_userId && !m_userId.isEmpty())
            return;
        if (event.value(QLatin1String("muted")).toBool(false))
            return;
        if (channelMuted(event.value(QLatin1String("channelId")).toString()))
            return;
        // The notice's own id stands in when there is no message id, so the same notice arriving
        // again is still recognised.
        QString id = note.value(QLatin1String("messageId")).toString();
        if (id.isEmpty())
            id = note.value(QLatin1String("id")).toString();
        if (alreadyNotified(id, event.value(QLatin1String("channelId")).toString(),
                            note.value(QLatin1String("senderId")).toString(),
                            note.value(QLatin1String("content")).toString(), true))
            return;
        // Only a message id can be marked read (the other is the notice's own).
        notify(note.value(QLatin1String("senderName")).toString(), note.value(QLatin1String("content")).toString(),
               event.value(QLatin1String("channelId")).toString(), note.value(QLatin1String("messageId")).toString());
    }
}

void NotificationController::followMissions()
{
    if (!m_chat)
        return;
    const ChannelList &channels = m_chat->channels();
    QHash<QString, QString> current;
    for (const Channel &c : channels) {
        if (c.channelType != QLatin1String("mission"))
            continue;
        const QString status = c.mission().tarselStatus;
        if (status.isEmpty())
            continue;
        current.insert(c.id, status);
        // Only the step into "needs_input" counts. A mission that stays there through several list
        // changes notifies once; one that leaves and comes back notifies again.
        const bool entered = status == QLatin1String("needs_input")
                             && m_missionStatus.value(c.id) != QLatin1String("needs_input");
        if (m_firstSnapshotSeen && entered && m_granted && switchOn() && !c.isMuted())
            show(QStringLiteral("Mission ") + NotificationText::plainLine(c.name),
                 QStringLiteral("L'agent attend votre réponse pour continuer"), c.id, QString());
    }
    // Replaced whole, even when nothing was shown: a wait that began while the switch was off is
    // not announced later. A mission absent from this list is forgotten, so if it returns waiting
    // it counts as newly entered.
    m_missionStatus = current;
    // An empty channel list does not serve as the baseline; otherwise the first filled list after
    // it would announce each mission already waiting.
    if (!current.isEmpty() || !channels.isEmpty())
        m_firstSnapshotSeen = true;
}

// Looks for the id first, then for a matching text, and records the message if neither is found.
// Example: "ok" comes as new_message with id a and is added; an unread_update without an id and
// with the same key matches it and sets byUnread. A second "ok" with id b finds byMessage already
// set on the first entry, so it is added and notified.
bool NotificationController::alreadyNotified(const QString &messageId, const QString &channelId,
                                             const QString &senderId, const QString &content, bool unreadKind)
{
    if (!messageId.isEmpty()) {
        for (Notified &n : m_notified) {
            if (n.messageId == messageId) {
                (unreadKind ? n.byUnread : n.byMessage) = true;
                return true;
            }
        }
    }
    // Without a shared id, an event of the other kind with the same channel,
    // sender and content is the same message, once: two messages that say the
    // same thing still notify twice.
    const QString key = channelId + u'\n' + senderId + u'\n' + content;
    for (Notified &n : m_notified) {
        // Each entry absorbs one event of the other kind this way. If both sides have an id, the
        // ids have already been found different, so equal text does not join them.
        const bool sameMessage = n.key == key && (unreadKind ? !n.byUnread : !n.byMessage)
                                 && (n.messageId.isEmpty() || messageId.isEmpty());
        if (sameMessage) {
            (unreadKind ? n.byUnread : n.byMessage) = true;
            // Taking over the id lets later repeats be caught by the first loop.
            if (n.messageId.isEmpty())
                n.messageId = messageId;
            return true;
        }
    }
    m_notified.append(Notified{messageId, key, !unreadKind, unreadKind});
    // Adding the 65th entry drops the oldest, which keeps both searches short; a repeat of a
    // dropped message would notify again.
    if (m_notified.size() > RememberedMessages)
        m_notified.removeFirst();
    return false;
}

void NotificationController::notify(const QString &senderName, const QString &content, const QString &channelId,
                                    const QString &messageId)
{
    show(title(senderName, content, m_userId), body(content), channelId, messageId);
}

void NotificationController::show(const QString &title, const QString &body, const QString &channelId,
                                  const QString &messageId)
{
    // The last message shown replaces the earlier one, so marking read reaches the newest. Mission
    // notices have no message id: they leave this entry alone and offer no mark-read action.
    if (!messageId.isEmpty() && !channelId.isEmpty())
        m_notifiedUpTo.insert(channelId, messageId);
    if (m_host)
        showQuietly(m_host, title, body, channelId, !messageId.isEmpty());
}

void NotificationController::onNotificationActivated(const QString &channelId, const QString &action)
{
    if (channelId.isEmpty())
        return;
    if (action == u"open")
        Q_EMIT openRequested(channelId);
    else if (action == u"read")
        markRead(channelId);
}

QCoro::Task<void> NotificationController::markRead(QString channelId)
{
    const QString messageId = m_notifiedUpTo.value(channelId);
    AppContext *context = AppContext::current();
    // Checked before the count is cleared, so the count does not vanish when no request can be
    // sent.
    if (messageId.isEmpty() || !m_chat || !context || !context->catalogue())
        co_return;
    // As the channel page reports what it has shown: the count goes at once.
    m_chat->clearUnreadCount(channelId);
    try {
        auto marking = context->catalogue()->channels.markRead(channelId, messageId);
        co_await std::move(marking);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[notifications] not marked read:" << e.what();
    }
}

bool NotificationController::mentions(const QString &content, const QString &userId)
{
    if (content.isEmpty() || userId.isEmpty())
        return false;
    // Needs the raw content, since cleanContent removes the ids. For user 1f-2, "@[Ana](1f-2)"
    // matches; the leading "](" keeps an id that merely ends the same way from matching.
    return content.contains(QStringLiteral("](") + userId + u')');
}

QString NotificationController::title(const QString &senderName, const QString &content, const QString &userId)
{
    const QString plain = NotificationText::plainLine(senderName);
    const QString name = plain.isEmpty() ? NewMessage : plain;
    return mentions(content, userId) ? name + QStringLiteral(" vous a mentionné") : name;
}

// Tokens are replaced before the marks are removed: the other way round the brackets would be gone
// and the id would stay in the text. "@[Ana](1f-2)  **ok**" becomes "@Ana ok".
QString NotificationController::cleanContent(const QString &content)
{
    static const QRegularExpression token(QStringLiteral(R"([@+#]\[([^\]]+)\]\([a-f0-9-]+\))"));
    static const QRegularExpression marks(QStringLiteral(R"([*_~`#>\[\]()])"));
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    // Read in growing beginnings: a long message costs what its first
    // kilobytes cost, and the body keeps its first 120 characters only.
    QString text;
    // Tries 4096 characters, then 16384 and so on, until the whole message is read or over 240
    // cleaned characters remain. A message opening with 5000 spaces cleans to nothing at first,
    // hence the growth. The margin over 120 normally keeps a token cut at the end of the piece out
    // of the kept text.
    for (qsizetype take = 4096;; take *= 4) {
        const bool whole = take >= content.size();
        text = whole ? content : content.left(take);
        text.replace(token, QStringLiteral("@\\1"));
        text.remove(marks);
        text.replace(space, QStringLiteral(" "));
        text = text.trimmed();
        if (whole || text.size() > 2 * BodyLength)
            break;
    }
    if (text.size() <= BodyLength)
        return text;
    // Never half a character (a surrogate pair, an accent after its letter).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(BodyLength);
    // If an accent at index 120 belongs to the letter at 119, the cut moves back to 119. A single
    // character longer than the limit leaves an empty text, which body replaces.
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

QString NotificationController::body(const QString &content)
{
    const QString cleaned = cleanContent(NotificationText::withoutDirectionControls(content));
    // Content made only of marks, such as "***", cleans to nothing and gets the generic text.
    return cleaned.isEmpty() ? NewMessage : cleaned;
}
