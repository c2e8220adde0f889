/*
 * Serves the realtime WebSocket endpoint: it takes upgraded sockets from the HTTP server, ties
 * them to a user through a token, and keeps one session per socket with its subscriptions.
 * Incoming text goes through onText, which logs it and passes it to subscribe or perform. Outgoing
 * events walk the sessions and reach a client wrapped in the identifier it subscribed with.
 * Presence follows the sessions: a user's first socket brings them online, and closing the last
 * one takes them offline. Entries leave m_sessions in onClosed, which runs queued so that no walk
 * over the map is cut short.
 */
#include "CableServer.h"

#include "HttpServer.h"
#include "OAuth.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>

namespace dev {

CableServer::CableServer(State &state, OAuth &oauth, HttpServer &http, QObject *parent)
    : QObject(parent), m_state(state), m_oauth(oauth)
{
    // Stream names are signed with 32 random bytes drawn per instance, so a name signed before a
    // restart no longer verifies.
    m_secret.resize(32);
    for (char &c : m_secret)
        c = char(QRandomGenerator::system()->bounded(256));
    connect(&http, &QAbstractHttpServer::newWebSocketConnection, this, [this, &http]() {
        // Several sockets may be waiting behind one signal, so the queue is drained.
        while (http.hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> ws = http.nextPendingWebSocketConnection();
            if (!ws)
                break;
            // This pointer becomes the map key and must be read before the move leaves ws null.
            QWebSocket *raw = ws.get();
            Session s;
            s.ws = std::move(ws);
            m_sessions.emplace(raw, std::move(s));
            onNewConnection();
        }
    });
    http.upgradePaths = {QStringLiteral("/cable"), QLatin1String(kLivePath)};
    m_pingTimer.setInterval(3000);
    connect(&m_pingTimer, &QTimer::timeout, this, &CableServer::ping);
    m_pingTimer.start();
}

CableServer::~CableServer()
{
    // m_sessions is destroyed after this body runs. Cutting the connections first keeps a socket
    // that closes then from calling into a half-destroyed server.
    for (auto &[ws, s] : m_sessions)
        s.ws->disconnect(this);
}

void CableServer::sendFrame(QWebSocket *ws, const QJsonObject &frame)
{
    ws->sendTextMessage(QString::fromUtf8(compact(frame)));
}

void CableServer::onNewConnection()
{
    // The newest session is the one whose socket has no handlers yet.
    for (auto &[raw, s] : m_sessions) {
        if (raw->property("devSeen").toBool())
            continue;
        // Without this mark the next connection would hook up the same socket again and handle
        // each of its messages twice.
        raw->setProperty("devSeen", true);
        const QUrl url = raw->requestUrl();
        const QString path = url.path();
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        QWebSocket *ws = raw;
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &t) { onText(ws, t); });
        // Queued: a socket can close while a broadcast walks the sessions.
        connect(ws, &QWebSocket::disconnected, this, [this, ws]() { onClosed(ws); }, Qt::QueuedConnection);
        // No token is looked at here. The session keeps an empty userId, which leaves signed
        // mission streams as its only possible subscriptions.
        if (path == QLatin1String(kLivePath)) {
            sendFrame(ws, QJsonObject{{"type", "welcome"}});
            continue;
        }
        // An unknown path ends up with an empty userId as well, so it gets the same refusal as a
        // token without a user.
        const QString userId = path == QLatin1String("/cable") ? m_oauth.userFor(token) : QString();
        if (userId.isEmpty()) {
            qInfo("[devinstance] cable refused: %s", path == QLatin1String("/cable") ? "unauthorized" : "unknown path");
            sendFrame(ws, QJsonObject{{"type", "disconnect"}, {"reason", "unauthorized"}, {"reconnect", false}});
            ws->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("unauthorized"));
            continue;
        }
        // Must be computed before s.userId is set; otherwise the session would find itself and
        // nobody would count as newly connected.
        const bool first = !isConnected(userId);
        s.userId = userId;
        sendFrame(ws, QJsonObject{{"type", "welcome"}});
        if (first && m_state.actors.contains(userId))
            setPresence(userId, QStringLiteral("online"));
    }
}

void CableServer::onClosed(QWebSocket *ws)
{
    auto it = m_sessions.find(ws);
    if (it == m_sessions.end())
        return;
    const QString userId = it->second.userId;
    // erase would destroy the socket on the spot through its unique_ptr; release hands it to the
    // event loop instead.
    it->second.ws.release()->deleteLater();
    m_sessions.erase(it);
    // Checked after the erase, so only the remaining sockets count: with two open, closing one
    // leaves the user online.
    if (!userId.isEmpty() && !isConnected(userId))
        setPresence(userId, QStringLiteral("offline"));
}

bool CableServer::isConnected(const QString &userId) const
{
    for (const auto &[ws, s] : m_sessions) {
        if (s.userId == userId)
            return true;
    }
    return false;
}

// Stores and broadcasts a change only. An unknown user or an unchanged status sends nothing, so
// callers may repeat themselves freely.
void CableServer::setPresence(const QString &userId, const QString &status)
{
    auto it = m_state.actors.find(userId);
    if (it == m_state.actors.end() || it->presence == status)
        return;
    it->presence = status;
    toAllUserStreams(QJsonObject{{"type", "presence_update"}, {"userId", userId}, {"status", status}});
}

// Logs the frame before acting on it, so the log also holds commands that are then rejected or
// ignored.
void CableServer::onText(QWebSocket *ws, const QString &text)
{
    auto it = m_sessions.find(ws);
    if (it == m_sessions.end())
        return;
    Session &s = it->second;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    QJsonObject entry{{"at", nowIso()}};
    if (!s.userId.isEmpty())
        entry.insert("userId", s.userId);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // Text that is not a JSON object is logged, cut to 500 characters, and gets no answer.
        entry.insert("invalid", text.left(500));
        m_log.append(entry);
        return;
    }
    const QJsonObject cmd = doc.object();
    const QString command = cmd.value("command").toString();
    const QString identifier = cmd.value("identifier").toString();
    entry.insert("command", command);
    entry.insert("identifier", identifier);
    if (cmd.contains("data"))
        entry.insert("data", cmd.value("data"));
    m_log.append(entry);
    // The oldest entry makes room once a command takes the log past 5000.
    if (m_log.size() > 5000)
        m_log.removeFirst();

    if (command == QLatin1String("subscribe")) {
        subscribe(s, identifier);
    } else if (command == QLatin1String("unsubscribe")) {
        s.subs.erase(identifier);
    } else if (command == QLatin1String("message")) {
        // The data field is JSON text inside the JSON frame, so perform parses a second time. An
        // object here would read as an empty string and match no action.
        perform(s, identifier, cmd.value("data").toString());
    }
}

// Answers with either confirm_subscription or reject_subscription, echoing the identifier text
// exactly, since that text is the key for the subscription. An identifier that is not valid JSON
// has no channel name and is rejected.
void CableServer::subscribe(Session &s, const QString &identifier)
{
    const QJsonDocument doc = QJsonDocument::fromJson(identifier.toUtf8());
    const QJsonObject id = doc.object();
    const QString channelClass = id.value("channel").toString();
    auto reject = [&] {
        sendFrame(s.ws.get(), QJsonObject{{"identifier", identifier}, {"type", "reject_subscription"}});
    };
    Sub sub{Sub::Presence, {}, {}};
    // Tested before the sign-in check because the signature alone grants access, which lets
    // anonymous sessions follow a mission.
    if (channelClass == QLatin1String(kPubSub)) {
        const QString mission = verifyStreamName(id.value("signed_stream_name").toString());
        if (mission.isEmpty() || !m_state.missions.contains(mission))
            return reject();
        sub = Sub{Sub::PubSub, {}, mission};
    } else if (s.userId.isEmpty()) {
        return reject();
    } else if (channelClass == QLatin1String(kPresenceChannel)) {
        sub = Sub{Sub::Presence, {}, {}};
    } else if (channelClass == QLatin1String(kChannelStream)) {
        const QString channelId = id.value("channel_id").toString();
        auto c = m_state.channels.find(channelId);
        if (c == m_state.channels.end() || !m_state.canSee(c.value(), s.userId))
            return reject();
        sub = Sub{Sub::ChannelStream, channelId, {}};
    } else {
        return reject();
    }
    // Subscribing twice with the same text replaces the entry, so events are not delivered twice.
    s.subs[identifier] = sub;
    sendFrame(s.ws.get(), QJsonObject{{"identifier", identifier}, {"type", "confirm_subscription"}});
    // Sent after the confirmation, so the client already knows the identifier when the first
    // message for it arrives.
    if (sub.kind == Sub::Presence)
        sendTo(s, identifier, presenceSnapshot());
}

// Lists people in actorOrder and leaves agents out. Emoji and text appear only when set, whereas
// status_update sends null for a cleared one.
QJsonObject CableServer::presenceSnapshot() const
{
    QJsonArray users;
    for (const QString &id : m_state.actorOrder) {
        const Actor &a = m_state.actors[id];
        if (a.agent)
            continue;
        QJsonObject u{{"userId", a.id}, {"status", a.presence}};
        if (!a.statusEmoji.isEmpty())
            u.insert("emoji", a.statusEmoji);
        if (!a.statusText.isEmpty())
            u.insert("text", a.statusText);
        users.append(u);
    }
    return QJsonObject{{"type", "presence_snapshot"}, {"users", users}};
}

void CableServer::perform(Session &s, const QString &identifier, const QString &data)
{
    // Actions need an existing subscription and a signed-in user; anything else is dropped without
    // a reply.
    auto sub = s.subs.find(identifier);
    if (sub == s.subs.end() || s.userId.isEmpty())
        return;
    const QJsonObject d = QJsonDocument::fromJson(data.toUtf8()).object();
    const QString action = d.value("action").toString();
    const Actor &me = m_state.actors[s.userId];
    if (sub->second.kind == Sub::Presence) {
        if (action == QLatin1String("set_away")) {
            setPresence(s.userId, QStringLiteral("away"));
        } else if (action == QLatin1String("set_available") || action == QLatin1String("heartbeat")) {
            // A heartbeat only lifts someone out of offline. A user who chose away stays away
            // until set_available.
            if (action == QLatin1String("set_available") || me.presence == QLatin1String("offline"))
                setPresence(s.userId, QStringLiteral("online"));
        } else if (action == QLatin1String("update_custom_status")) {
            Actor &a = m_state.actors[s.userId];
            a.statusEmoji = d.value("emoji").toString();
            a.statusText = d.value("text").toString();
            QJsonObject ev{{"type", "status_update"}, {"userId", s.userId}};
            ev.insert("emoji", a.statusEmoji.isEmpty() ? QJsonValue() : QJsonValue(a.statusEmoji));
            ev.insert("text", a.statusText.isEmpty() ? QJsonValue() : QJsonValue(a.statusText));
            toAllUserStreams(ev);
        }
    } else if (sub->second.kind == Sub::ChannelStream && action == QLatin1String("typing")) {
        // The typist is excluded by user id, so none of their own sockets sees the event.
        toChannelStream(sub->second.channelId,
                        QJsonObject{{"type", "typing"}, {"channelId", sub->second.channelId},
                                    {"userId", s.userId}, {"userName", me.displayName}},
                        s.userId);
    }
}

void CableServer::sendTo(Session &s, const QString &identifier, const QJsonObject &message)
{
    sendFrame(s.ws.get(), QJsonObject{{"identifier", identifier}, {"message", message}});
}

// An empty exceptUserId excludes nobody. A session holding several matching subscriptions gets the
// event once for each identifier.
void CableServer::toChannelStream(const QString &channelId, const QJsonObject &event, const QString &exceptUserId)
{
    for (auto &[ws, s] : m_sessions) {
        if (!exceptUserId.isEmpty() && s.userId == exceptUserId)
            continue;
        for (auto &[identifier, sub] : s.subs) {
            if (sub.kind == Sub::ChannelStream && sub.channelId == channelId)
                sendTo(s, identifier, event);
        }
    }
}

// The presence subscription doubles as the user's private stream, so a user without one receives
// nothing here.
void CableServer::toUserStream(const QString &userId, const QJsonObject &event)
{
    for (auto &[ws, s] : m_sessions) {
        if (s.userId != userId)
            continue;
        for (auto &[identifier, sub] : s.subs) {
            if (sub.kind == Sub::Presence)
                sendTo(s, identifier, event);
        }
    }
}

void CableServer::toAllUserStreams(const QJsonObject &event)
{
    for (auto &[ws, s] : m_sessions) {
        for (auto &[identifier, sub] : s.subs) {
            if (sub.kind == Sub::Presence)
                sendTo(s, identifier, event);
        }
    }
}

void CableServer::toMissionStream(const QString &missionId, const QJsonObject &event)
{
    for (auto &[ws, s] : m_sessions) {
        for (auto &[identifier, sub] : s.subs) {
            if (sub.kind == Sub::PubSub && sub.missionId == missionId)
                sendTo(s, identifier, event);
        }
    }
}

void CableServer::ping()
{
    // The timer keeps running while pings are off, so switching them on again takes effect at the
    // next 3-second tick.
    if (!m_pings)
        return;
    const QJsonObject frame{{"type", "ping"}, {"message", QDateTime::currentSecsSinceEpoch()}};
    for (auto &[ws, s] : m_sessions)
        sendFrame(ws, frame);
}

// Produces base64 payload, "--", then the hex HMAC-SHA256. The payload is the mission name as a
// quoted JSON string, and the MAC covers its base64 form.
QString CableServer::signStreamName(const QString &missionId) const
{
    const QByteArray payload = QByteArray("\"elvent:mission:" + missionId.toUtf8() + "\"").toBase64();
    const QByteArray mac = QMessageAuthenticationCode::hash(payload, m_secret, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(payload + "--" + mac);
}

QString CableServer::verifyStreamName(const QString &signed_) const
{
    // Neither base64 nor hex contains a dash, so the last "--" is the separator. A position of 0
    // would mean an empty payload.
    const qsizetype sep = signed_.lastIndexOf(QLatin1String("--"));
    if (sep <= 0)
        return {};
    const QByteArray payload = signed_.left(sep).toLatin1();
    const QByteArray mac = signed_.mid(sep + 2).toLatin1();
    const QByteArray expected = QMessageAuthenticationCode::hash(payload, m_secret, QCryptographicHash::Sha256).toHex();
    if (mac.size() != expected.size())
        return {};
    // Differences are gathered over the full length instead of stopping at the first, so timing
    // does not reveal how many characters matched.
    int diff = 0;
    for (int i = 0; i < mac.size(); ++i)
        diff |= mac[i] ^ expected[i];
    if (diff)
        return {};
    const QByteArray text = QByteArray::fromBase64(payload);
    const QByteArray prefix = "\"elvent:mission:";
    if (!text.startsWith(prefix) || !text.endsWith('"'))
        return {};
    // For mission 42 the text is 19 characters and the prefix, with its opening quote, 16; 19 - 16
    // - 1 leaves the 2 characters "42".
    return QString::fromUtf8(text.mid(prefix.size(), text.size() - prefix.size() - 1));
}

// Aborts the sockets without a disconnect frame or closing handshake, as a lost network would. The
// sessions go later, through onClosed.
void CableServer::dropAll()
{
    std::vector<QWebSocket *> all;
    for (auto &[ws, s] : m_sessions)
        all.push_back(ws);
    for (QWebSocket *ws : all)
        ws->abort();
}

// Tells each client the reason and whether to reconnect before closing. The frames must go out
// first, as nothing can be sent on a closed socket.
void CableServer::disconnectAll(const QString &reason, bool reconnect)
{
    std::vector<QWebSocket *> all;
    for (auto &[ws, s] : m_sessions) {
        sendFrame(ws, QJsonObject{{"type", "disconnect"}, {"reason", reason}, {"reconnect", reconnect}});
        all.push_back(ws);
    }
    for (QWebSocket *ws : all)
        ws->close(QWebSocketProtocol::CloseCodeNormal, reason);
}

} // namespace dev
