/*
 * Speaks the cable protocol over one replaceable socket and keeps a registry of subscriptions that
 * outlives each socket. connect() opens a socket, handleOpen() subscribes everything registered,
 * and a welcome or ping frame makes the link Connected; later frames are routed by identifier to
 * the receivers. A closed, stale or stuck socket is let go, and scheduleReconnect() opens the next
 * one after a growing, randomised pause. Signals and receivers run foreign code that may close,
 * reopen or destroy the connection, so the code checks what is left of its state after calling
 * them.
 */
#include "CableConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cmath>

bool CableConnection::debug = false;

namespace {
// A function-local static is built on first use, so the sink can be set or read during static
// initialisation too. It is shared by all connections in the process.
std::function<void(const QString &)> &traceSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

QString cableStateName(CableState state)
{
    switch (state) {
    case CableState::Idle:
        return QStringLiteral("idle");
    case CableState::Connecting:
        return QStringLiteral("connecting");
    case CableState::Connected:
        return QStringLiteral("connected");
    case CableState::Reconnecting:
        return QStringLiteral("reconnecting");
    case CableState::Disconnected:
        return QStringLiteral("disconnected");
    }
    return {};
}

void CableConnection::setTraceSink(std::function<void(const QString &)> sink)
{
    traceSink() = std::move(sink);
}

CableConnection::CableConnection(QObject *parent) : CableConnection(Options{}, parent) {}

CableConnection::CableConnection(Options options, QObject *parent) : QObject(parent), m_opt(std::move(options))
{
    if (!m_opt.clock)
        m_opt.clock = CableClock::system();
    if (!m_opt.socketFactory)
        m_opt.socketFactory = WebSocketCableSocket::factory();
    if (!m_opt.random)
        m_opt.random = [] { return QRandomGenerator::global()->generateDouble(); };
}

// Both timers hold a bare `this`, so they are stopped here, and the socket is cut off before the
// members go. No state change is announced.
CableConnection::~CableConnection()
{
    stopTick();
    stopReconnectTimer();
    detachSocket();
}

void CableConnection::trace(const QString &line) const
{
    if (debug && traceSink())
        traceSink()(line);
}

// Returns true when the object is still alive and still in the requested state after the listeners
// have run. On false the caller must return without touching members: a listener may have deleted
// the connection or moved it on. Asking for the current state emits nothing and returns true, so
// connect() during Connecting still opens its new socket.
bool CableConnection::setState(CableState state)
{
    if (m_state == state)
        return true;
    m_state = state;
    trace(QStringLiteral("state -> ") + cableStateName(state));
    QPointer<CableConnection> self(this);
    Q_EMIT linkStateChanged(state);
    if (!self)
        return false;
    Q_EMIT stateChanged();
    // The pointer is tested first because m_state may no longer exist.
    return self && m_state == state;
}

void CableConnection::connect(const QString &url, const QString &token)
{
    // Everything of the previous attempt goes first, so neither an old timer nor an old socket can
    // disturb the new one. Registered subscriptions stay and are sent again when the socket opens.
    stopReconnectTimer();
    stopTick();
    detachSocket();
    m_intentionalClose = false;
    m_url = url;
    m_token = token;
    if (setState(CableState::Connecting))
        openSocket();
}

void CableConnection::disconnect()
{
    // Set before anything is announced, so that handleClose() does not schedule a reconnect when a
    // listener closes the link from inside its disconnected() signal.
    m_intentionalClose = true;
    stopReconnectTimer();
    stopTick();
    detachSocket();
    (void)setState(CableState::Disconnected);
}

void CableConnection::updateToken(const QString &token)
{
    m_token = token;
}

void CableConnection::openSocket()
{
    // The token goes in verbatim: the server reads it as given.
    const QString full = m_url + (m_url.contains(u'?') ? u'&' : u'?') + QStringLiteral("token=") + m_token;
    // These times feed tick(): m_createdAt bounds the handshake, m_openedAt the wait for the first
    // welcome or ping, with 0 meaning not open yet, and m_lastFrameAt the silence on a confirmed
    // link.
    const qint64 now = m_opt.clock->now();
    m_createdAt = now;
    m_openedAt = 0;
    m_lastFrameAt = now;
    stopTick();
    m_tickTimer = m_opt.clock->start(TickMs, true, [this] { tick(); });

    m_socket = m_opt.socketFactory();
    CableSocket *socket = m_socket.get();
    QObject::connect(socket, &CableSocket::opened, this, [this] { handleOpen(); });
    QObject::connect(socket, &CableSocket::textReceived, this, [this](const QString &text) { handleFrame(text); });
    QObject::connect(socket, &CableSocket::closed, this,
                     [this](int code, const QString &reason) { handleClose(code, reason); });
    QObject::connect(socket, &CableSocket::errorOccurred, this,
                     [this](const QString &error) { trace(QStringLiteral("error: ") + error); });
    // Opened only after the signals are wired, so an early result is not missed.
    socket->open(QUrl(full));
}

void CableConnection::detachSocket()
{
    if (!m_socket)
        return;
    // Detach first: nothing the old socket says may reach its successor's state.
    std::unique_ptr<CableSocket> old = std::move(m_socket);
    QObject::disconnect(old.get(), nullptr, this, nullptr);
    old->close();
    // Deletion waits for the event loop because this can run inside a signal of that same socket,
    // for example when handleFrame() handles a disconnect frame.
    old.release()->deleteLater();
}

void CableConnection::handleOpen()
{
    // The state stays Connecting: an open socket does not yet prove that the server is answering.
    // From here tick() measures the wait for a welcome or ping instead of the handshake.
    m_openedAt = m_opt.clock->now();
    trace(QStringLiteral("onopen (awaiting welcome/ping) ") + m_url);
    // Everything registered is subscribed, once per identifier: the server
    // answers every subscribe (a user stream with a whole presence snapshot).
    const QStringList order = m_order;
    for (const QString &identifier : order) {
        trace(QStringLiteral("subscribing to ") + identifier);
        send(subscribeCommand(identifier));
    }
}

void CableConnection::handleFrame(const QString &text)
{
    // Taken before parsing, so even an unreadable frame counts as a sign of life.
    m_lastFrameAt = m_opt.clock->now();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        trace(QStringLiteral("ignoring non-JSON frame"));
        return;
    }
    const QJsonObject frame = doc.object();
    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == QLatin1String("welcome")) {
        confirm();
        return;
    }
    // A ping proves the link as well as a welcome does. Once connected it only renews
    // m_lastFrameAt, which keeps tick() from calling the link stale.
    if (type == QLatin1String("ping")) {
        if (m_state == CableState::Connecting)
            confirm();
        return;
    }
    if (type == QLatin1String("confirm_subscription"))
        return;
    // The whole registration is forgotten, so the next open does not ask again. Handles still held
    // keep the old registration number and have no further effect on the registry.
    if (type == QLatin1String("reject_subscription")) {
        const QString identifier = frame.value(QLatin1String("identifier")).toString();
        trace(QStringLiteral("subscription rejected: ") + identifier);
        m_subscriptions.remove(identifier);
        m_refs.remove(identifier);
        m_order.removeAll(identifier);
        return;
    }
    if (type == QLatin1String("disconnect")) {
        const QJsonValue reconnect = frame.value(QLatin1String("reconnect"));
        trace(QStringLiteral("server disconnect: ") + frame.value(QLatin1String("reason")).toString()
              + QStringLiteral(" reconnect: ") + CableJson::compact(reconnect));
        // Only an explicit false is final. A missing field, null or true leads to a reconnect.
        if (reconnect.isBool() && !reconnect.toBool()) {
            stopReconnectTimer();
            stopTick();
            detachSocket();
            const QString reason = frame.value(QLatin1String("reason")).toString();
            QPointer<CableConnection> self(this);
            if (setState(CableState::Disconnected)) {
                Q_EMIT disconnected();
                // A disconnect listener may have closed or reopened the link.
                if (self && m_state == CableState::Disconnected)
                    Q_EMIT serverStopped(reason);
            }
        } else {
            forceReconnect();
        }
        return;
    }
    if (!frame.contains(QLatin1String("identifier")) || !frame.contains(QLatin1String("message")))
        return;
    const QString identifier = frame.value(QLatin1String("identifier")).toString();
    const QJsonValue message = frame.value(QLatin1String("message"));
    // A callback may unsubscribe any handle, or close and destroy the connection:
    // once this frame's socket is gone, the frame reaches nobody more.
    QPointer<CableConnection> self(this);
    // Kept for comparison only and never dereferenced, as the socket may be let go during a
    // callback.
    const CableSocket *source = m_socket.get();
    const auto sourceGone = [&] { return !self || m_socket.get() != source; };
    if (auto it = m_subscriptions.constFind(identifier); it != m_subscriptions.constEnd()) {
        // The loop runs over a copy because receivers may change the list. The shared pointers in
        // it keep a receiver alive even if it unsubscribes itself while running.
        const auto callbacks = it->callbacks;
        for (const auto &cb : callbacks) {
            if (sourceGone())
                return;
            // Looked up again each round, since the previous callback may have removed the entry
            // or made the old iterator invalid.
            const auto entry = m_subscriptions.constFind(identifier);
            if (entry == m_subscriptions.constEnd())
                break;
            // A receiver released by an earlier callback of this same frame is skipped. Ids are
            // not reused, so one from a newer registration cannot be mistaken for it.
            if (std::none_of(entry->callbacks.begin(), entry->callbacks.end(),
                             [&](const auto &held) { return held.first == cb.first; }))
                continue;
            (*cb.second)(message);
        }
    }
    // Emitted for any identifier, with or without registered receivers.
    if (!sourceGone())
        Q_EMIT messageReceived(message);
}

// Reached only when the socket closes by itself: detachSocket() cuts the signals before closing.
// The code and reason are just traced; whatever they are, a reconnect follows unless a listener
// prevents it.
void CableConnection::handleClose(int code, const QString &reason)
{
    trace(QStringLiteral("closed, code: %1 reason: %2 intentional: %3")
              .arg(code)
              .arg(reason, m_intentionalClose ? QStringLiteral("true") : QStringLiteral("false")));
    stopTick();
    // The closed socket is spent; drop it without closing it again.
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        m_socket.release()->deleteLater();
    }
    QPointer<CableConnection> self(this);
    Q_EMIT disconnected();
    if (!self || m_intentionalClose)
        return; // destroyed or closed for good by a listener
    if (setState(CableState::Reconnecting))
        scheduleReconnect();
}

void CableConnection::confirm()
{
    m_reconnectAttempts = 0;
    // Worked out before the two changes below, which would hide the answer. The first connection
    // gives false, and so does a repeated welcome on a connected link; only a return after a loss
    // emits reestablished().
    const bool recovery = m_hasBeenConnected && m_state != CableState::Connected;
    m_hasBeenConnected = true;
    if (!setState(CableState::Connected))
        return;
    if (recovery)
        Q_EMIT reestablished();
}

// Three limits, one for each phase: silence once connected, no welcome or ping after opening, and
// no completed handshake. They are checked once per TickMs, so a limit is noticed up to about one
// tick late.
void CableConnection::tick()
{
    const qint64 now = m_opt.clock->now();
    if (m_state == CableState::Connected && now - m_lastFrameAt > StaleMs) {
        trace(QStringLiteral("stale-detected: no frames for %1ms").arg(now - m_lastFrameAt));
        forceReconnect();
    } else if (m_state == CableState::Connecting && m_openedAt > 0 && now - m_openedAt > WelcomeMs) {
        trace(QStringLiteral("welcome-timeout: reactor never proved alive (#506)"));
        forceReconnect();
    } else if (m_state == CableState::Connecting && m_openedAt == 0 && now - m_createdAt > ConnectMs) {
        trace(QStringLiteral("connect-timeout: handshake never completed"));
        forceReconnect();
    }
}

void CableConnection::forceReconnect()
{
    // The socket is detached first, so its closing does not come back through handleClose() and
    // schedule a second reconnect. For the same reason disconnected() is not emitted on this path.
    detachSocket();
    stopTick();
    if (setState(CableState::Reconnecting))
        scheduleReconnect();
}

void CableConnection::scheduleReconnect()
{
    stopReconnectTimer();
    // The ceiling e grows by BackoffFactor with each attempt up to the cap, and the delay falls
    // between half of e and e. With e at 4000 and a random value of 0.25 it is 2000 + 500 = 2500
    // ms. The random half keeps many clients from returning at the same moment.
    const double e = std::min(BackoffCapMs, BackoffBaseMs * std::pow(BackoffFactor, m_reconnectAttempts));
    const int delay = int(std::lround(e / 2 + m_opt.random() * (e / 2)));
    trace(QStringLiteral("scheduling reconnect in %1ms (attempt %2)").arg(delay).arg(m_reconnectAttempts + 1));
    m_reconnectTimer = m_opt.clock->start(delay, false, [this] {
        m_reconnectTimer = 0;
        // Counted when the attempt starts; confirm() sets it back to 0, so sockets that open but
        // never prove alive keep lengthening the pause.
        ++m_reconnectAttempts;
        if (!setState(CableState::Connecting))
            return;
        openSocket();
        Q_EMIT reconnectAttempted();
    });
}

void CableConnection::stopTick()
{
    if (m_tickTimer) {
        m_opt.clock->stop(m_tickTimer);
        m_tickTimer = 0;
    }
}

void CableConnection::stopReconnectTimer()
{
    if (m_reconnectTimer) {
        m_opt.clock->stop(m_reconnectTimer);
        m_reconnectTimer = 0;
    }
}

// The name travels beside the finished text so that send() can tell a subscribe from other
// commands without parsing it.
CableConnection::Command CableConnection::subscribeCommand(const QString &identifier)
{
    return {QStringLiteral("subscribe"),
            CableJson::orderedObject(QStringLiteral("command"), QStringLiteral("subscribe"),
                                     {{QStringLiteral("identifier"), identifier}})};
}

// True means the text was handed to an open socket, not that the server accepted it. Nothing is
// kept for later.
bool CableConnection::send(const Command &command)
{
    if (m_socket && m_socket->isOpen()) {
        m_socket->sendText(command.text);
        return true;
    }
    // Subscribes are not queued either: the registry is subscribed at the next
    // open, so an identifier released meanwhile is never sent.
    if (command.name == QLatin1String("subscribe"))
        return false;
    trace(QStringLiteral("dropping ") + command.name + QStringLiteral(" while disconnected"));
    return false;
}

std::shared_ptr<CableSubscription> CableConnection::subscribe(const QString &channel, const CableParams &params)
{
    // Handles with the same channel and params share one entry, counted in m_refs. Two calls give
    // a count of 2; the first release lowers it to 1, and the second sends the unsubscribe and
    // removes the entry.
    const QString identifier = CableJson::identifier(channel, params);
    auto it = m_subscriptions.find(identifier);
    if (it == m_subscriptions.end()) {
        it = m_subscriptions.insert(identifier, Entry{++m_nextRegistration, {}});
        m_order.append(identifier);
    }
    const quint64 registration = it->registration;
    m_refs[identifier] += 1;
    // Sent on each call when the link is open, even for an identifier already registered. With no
    // open socket it does nothing, and handleOpen() sends it later.
    send(subscribeCommand(identifier));
    return std::make_shared<CableSubscription>(this, identifier, registration);
}

quint64 CableConnection::addReceiver(const QString &identifier, quint64 registration, Receiver receiver)
{
    // Receivers and registrations are numbered from separate counters. The id is returned even
    // when the receiver is not stored; releasing such an id later matches nothing.
    const quint64 id = ++m_nextReceiver;
    auto it = m_subscriptions.find(identifier);
    // A forgotten identifier (rejected or fully unsubscribed) gets nothing more.
    if (it != m_subscriptions.end() && it->registration == registration)
        it->callbacks.push_back({id, std::make_shared<Receiver>(std::move(receiver))});
    return id;
}

void CableConnection::releaseHandle(const QString &identifier, quint64 registration, const QList<quint64> &receivers)
{
    // A handle of a forgotten registration holds nothing any more: releasing it
    // must not count against the handles of a fresh one.
    auto it = m_subscriptions.find(identifier);
    if (it == m_subscriptions.end() || it->registration != registration)
        return;
    // Only this handle's receivers go; other handles on the identifier keep theirs.
    std::erase_if(it->callbacks, [&](const auto &cb) { return receivers.contains(cb.first); });
    const int remaining = m_refs.value(identifier, 1) - 1;
    if (remaining > 0) {
        m_refs.insert(identifier, remaining);
        return;
    }
    m_refs.remove(identifier);
    // On a closed link this is dropped, which is enough: removing the identifier from m_order
    // keeps it out of the next open.
    send({QStringLiteral("unsubscribe"),
          CableJson::orderedObject(QStringLiteral("command"), QStringLiteral("unsubscribe"),
                                   {{QStringLiteral("identifier"), identifier}})});
    m_subscriptions.remove(identifier);
    m_order.removeAll(identifier);
}

bool CableConnection::performOn(const QString &identifier, const QString &action, const CableParams &fields)
{
    // The action and its fields are turned into text first, and that text becomes the `data` value
    // of the outer command.
    const QString data = CableJson::orderedObject(QStringLiteral("action"), action, fields);
    return send({QStringLiteral("message"),
          CableJson::orderedObject(QStringLiteral("command"), QStringLiteral("message"),
                                   {{QStringLiteral("identifier"), identifier}, {QStringLiteral("data"), data}})});
}

bool CableSubscription::perform(const QString &action, const CableParams &fields)
{
    return m_connection && m_connection->performOn(m_identifier, action, fields);
}

// The ids are collected so that unsubscribe() can remove exactly the receivers added through this
// handle.
void CableSubscription::onReceived(CableConnection::Receiver callback)
{
    if (m_connection)
        m_receivers.append(m_connection->addReceiver(m_identifier, m_registration, std::move(callback)));
}

void CableSubscription::unsubscribe()
{
    // A second release would lower the shared count again and could end the subscription under
    // another handle.
    if (m_unsubscribed)
        return;
    m_unsubscribed = true;
    if (m_connection)
        m_connection->releaseHandle(m_identifier, m_registration, m_receivers);
    m_receivers.clear();
}
