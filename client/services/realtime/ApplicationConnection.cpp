/*
 * Keeps one cable link open for the signed-in user and reopens it with a new token after the
 * server has turned the old one away. start() registers the user stream and the heartbeat, then a
 * short timer leads into connectLater(), which resolves the address and opens the link; stream
 * messages then go to the dispatcher. A server stop sets m_stoppedByServer, and reopen() clears
 * it, called from refreshAndReopen() or accessTokenChanged(). Both coroutines carry the
 * m_generation they began with and give up after a wait if stop() or a new start() has changed it.
 */
#include "ApplicationConnection.h"

#include "Guarded.h"

#include "EventLog.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

ApplicationConnection::ApplicationConnection(Options options, QObject *parent)
    : QObject(parent), m_opt(std::move(options))
{
    // Settled before it is handed on, so the cable, the dispatcher and the timers here share one
    // time source unless the cable options bring their own.
    if (!m_opt.clock)
        m_opt.clock = CableClock::system();
    if (!m_opt.cable.clock)
        m_opt.cable.clock = m_opt.clock;
    m_cable = std::make_unique<CableConnection>(m_opt.cable);
    m_dispatcher = std::make_unique<EventDispatcher>(m_opt.chat, m_opt.presence, m_opt.clock);
    if (m_opt.showChannel)
        m_missing = std::make_unique<MissingChannelLoader>(m_opt.showChannel, m_opt.chat, m_opt.presence);
    if (!m_opt.nowSeconds)
        m_opt.nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    connect(m_cable.get(), &CableConnection::serverStopped, this, &ApplicationConnection::serverStopped);
    // A confirmed link ends the run of refusals, so the next unauthorized stop is again answered
    // without a pause.
    connect(m_cable.get(), &CableConnection::linkStateChanged, this, [this](CableState state) {
        if (state == CableState::Connected)
            m_refusals = 0;
    });
}

ApplicationConnection::~ApplicationConnection()
{
    stop();
}

QString ApplicationConnection::defaultCableUrl(const QString &baseUrl)
{
    QString ws = baseUrl;
    if (ws.startsWith(QLatin1String("http")))
        ws.replace(0, 4, QStringLiteral("ws"));
    while (ws.endsWith(u'/'))
        ws.chop(1);
    return ws + QStringLiteral("/cable");
}

QString ApplicationConnection::resolveCableUrl(const QString &baseUrl, const QString &cableUrl)
{
    if (cableUrl.isEmpty())
        return defaultCableUrl(baseUrl);
    if (cableUrl.startsWith(QLatin1String("ws://")) || cableUrl.startsWith(QLatin1String("wss://")))
        return cableUrl;
    QString ws = baseUrl;
    if (ws.startsWith(QLatin1String("http")))
        ws.replace(0, 4, QStringLiteral("ws"));
    while (ws.endsWith(u'/'))
        ws.chop(1);
    if (cableUrl.startsWith(u'/'))
        return ws + cableUrl;
    return ws + u'/' + cableUrl;
}

void ApplicationConnection::start()
{
    if (m_running)
        return;
    m_running = true;
    const quint64 generation = ++m_generation;

    const DispatchOptions options = DispatchOptions::userStream(m_missing.get());
    // No socket exists yet, so this only registers the stream; the cable sends the subscribe
    // command whenever a socket opens, reconnects included.
    m_userStream = m_cable->subscribe(UserStreamClass);
    m_userStream->onReceived([this, options](const QJsonValue &value) {
        const QJsonObject event = value.toObject();
        qInfo().noquote() << "[ELVENT-RT] presence event:" << EventLog::summary(event);
        m_dispatcher->dispatch(event, options);
    });
    // A beat that falls while the link is down is dropped, not queued.
    m_heartbeat = m_opt.clock->start(m_opt.heartbeatMs, true, [this] {
        if (m_userStream)
            m_userStream->perform(QStringLiteral("heartbeat"));
    });
    m_connectTimer = m_opt.clock->start(ConnectDelayMs, false, [this, generation] {
        m_connectTimer = 0;
        connectLater(generation);
    });
}

QCoro::Task<> ApplicationConnection::connectLater(quint64 generation)
{
    const QString baseUrl = m_opt.baseUrl;
    QString cableUrl;
    if (m_opt.fetchCableUrl) {
        // A copy: the options may go with this object while the lookup runs.
        const auto fetch = m_opt.fetchCableUrl;
        try {
            auto fetching = fetch();
            cableUrl = co_await guarded(this, std::move(fetching));
        } catch (...) {
            cableUrl.clear(); // unreadable or failed: the default address, silently
        }
    }
    // stop(), or stop() and a new start(), may have run during the lookup. m_running alone could
    // not tell that new run from this one.
    if (!m_running || m_generation != generation)
        co_return;
    m_address = resolveCableUrl(baseUrl, cableUrl);
    // A token about to end would open a link the server refuses at once.
    if (tokenNearExpiry() && m_opt.refresh) {
        qInfo("[ELVENT-RT] access token near its end: refreshing before connecting");
        const auto refresh = m_opt.refresh;
        // The result is not looked at: whether the refresh works or fails, the link is tried with
        // the token currentToken() yields afterwards.
        try {
            auto refreshing = refresh();
            co_await guarded(this, std::move(refreshing));
        } catch (...) {
        }
        if (!m_running || m_generation != generation)
            co_return;
    }
    qInfo().noquote() << "[ELVENT-RT] cable connect ->" << m_address;
    m_cable->connect(m_address, currentToken());
}

QString ApplicationConnection::currentToken() const
{
    return m_opt.accessToken ? m_opt.accessToken() : QString();
}

bool ApplicationConnection::tokenNearExpiry() const
{
    const std::optional<qint64> expiresAt = m_opt.accessExpiresAt ? m_opt.accessExpiresAt() : std::nullopt;
    // An unknown end counts as not near. For a token ending at 1000, a clock at 940 is not yet
    // near and 941 is.
    return expiresAt && m_opt.nowSeconds() + ExpiryLeewaySeconds > *expiresAt;
}

void ApplicationConnection::serverStopped(const QString &reason)
{
    if (!m_running)
        return;
    qInfo().noquote() << "[ELVENT-RT] server stopped the link:" << reason;
    // Set for any reason, but only "unauthorized" starts a refresh; otherwise the link stays down
    // until accessTokenChanged() or a restart.
    m_stoppedByServer = true;
    if (reason == QLatin1String("unauthorized"))
        scheduleRecovery();
}

void ApplicationConnection::scheduleRecovery()
{
    if (!m_running || m_recovering || m_recoveryTimer)
        return;
    // The first refresh runs at once (after this event: we are inside the
    // connection's frame handling); later ones wait longer each time.
    int delay = 0;
    // The pause is 2000 ms at one earlier refusal, then 4000, 8000, 16000 and 32000; at six, 64000
    // is held to 60000. Bounding the shift at 16 and working in 64 bits keeps a long run of
    // refusals from overflowing.
    if (m_refusals > 0)
        delay = int(std::min<qint64>(RetryCapMs, qint64(RetryBaseMs) << std::min(m_refusals - 1, 16)));
    ++m_refusals;
    const quint64 generation = m_generation;
    m_recoveryTimer = m_opt.clock->start(delay, false, [this, generation] {
        m_recoveryTimer = 0;
        refreshAndReopen(generation);
    });
}

QCoro::Task<> ApplicationConnection::refreshAndReopen(quint64 generation)
{
    m_recovering = true;
    bool refreshed = false;
    if (m_opt.refresh) {
        const auto refresh = m_opt.refresh;
        try {
            auto refreshing = refresh();
            refreshed = co_await guarded(this, std::move(refreshing));
        } catch (...) {
            refreshed = false;
        }
    }
    // A refused refresh has ended the session, and stopped this meanwhile.
    if (!m_running || m_generation != generation)
        co_return;
    // Cleared only past the generation check, since by then the flag could belong to a newer run.
    // It must be false before scheduleRecovery() below, which otherwise returns at once.
    m_recovering = false;
    if (!m_stoppedByServer)
        co_return; // the fresh token has already brought the link back
    if (refreshed) {
        reopen();
        co_return;
    }
    // No answer from the instance, but the session goes on: try again later.
    qInfo("[ELVENT-RT] token refresh failed; trying again later");
    scheduleRecovery();
}

void ApplicationConnection::reopen()
{
    if (!m_running || !m_stoppedByServer || m_address.isEmpty())
        return;
    // Cleared before connecting: when a new token and the end of a refresh both lead here, the
    // second finds nothing left to do and does not replace the new link.
    m_stoppedByServer = false;
    qInfo().noquote() << "[ELVENT-RT] cable connect ->" << m_address;
    m_cable->connect(m_address, currentToken());
}

void ApplicationConnection::accessTokenChanged(const QString &token)
{
    if (!m_running || token.isEmpty())
        return;
    // An open link is left alone; the token is used the next time a socket is opened.
    m_cable->updateToken(token);
    if (m_stoppedByServer)
        reopen();
}

void ApplicationConnection::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Makes coroutines that are still waiting give up when they resume.
    ++m_generation;
    if (m_connectTimer)
        m_opt.clock->stop(m_connectTimer);
    m_connectTimer = 0;
    if (m_heartbeat)
        m_opt.clock->stop(m_heartbeat);
    m_heartbeat = 0;
    if (m_recoveryTimer)
        m_opt.clock->stop(m_recoveryTimer);
    m_recoveryTimer = 0;
    m_stoppedByServer = false;
    m_recovering = false;
    m_refusals = 0;
    // Released before the disconnect, while an open socket can still carry the unsubscribe
    // command.
    if (m_userStream)
        m_userStream->unsubscribe();
    m_userStream.reset();
    m_cable->disconnect();
}
