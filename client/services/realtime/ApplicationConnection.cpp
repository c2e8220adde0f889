#include "ApplicationConnection.h"

#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

ApplicationConnection::ApplicationConnection(Options options, QObject *parent)
    : QObject(parent), m_opt(std::move(options))
{
    if (!m_opt.clock)
        m_opt.clock = CableClock::system();
    if (!m_opt.cable.clock)
        m_opt.cable.clock = m_opt.clock;
    m_cable = std::make_unique<CableConnection>(m_opt.cable);
    m_dispatcher = std::make_unique<EventDispatcher>(m_opt.chat, m_opt.presence, m_opt.clock);
    if (m_opt.showChannel)
        m_missing = std::make_unique<MissingChannelLoader>(m_opt.showChannel, m_opt.chat, m_opt.presence);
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
    m_userStream = m_cable->subscribe(UserStreamClass);
    m_userStream->onReceived([this, options](const QJsonValue &value) {
        const QJsonObject event = value.toObject();
        qInfo().noquote() << "[ELVENT-RT] presence event:" << event.value(QLatin1String("type")).toString()
                          << QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
        m_dispatcher->dispatch(event, options);
    });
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
    QPointer<ApplicationConnection> self(this);
    const QString baseUrl = m_opt.baseUrl;
    QString cableUrl;
    if (m_opt.fetchCableUrl) {
        try {
            cableUrl = co_await m_opt.fetchCableUrl();
        } catch (...) {
            cableUrl.clear(); // unreadable or failed: the default address, silently
        }
    }
    if (!self || !self->m_running || self->m_generation != generation)
        co_return;
    const QString address = resolveCableUrl(baseUrl, cableUrl);
    qInfo().noquote() << "[ELVENT-RT] cable connect ->" << address;
    self->m_cable->connect(address, self->m_opt.accessToken ? self->m_opt.accessToken() : QString());
}

void ApplicationConnection::accessTokenChanged(const QString &token)
{
    if (m_running && !token.isEmpty())
        m_cable->updateToken(token);
}

void ApplicationConnection::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    if (m_connectTimer)
        m_opt.clock->stop(m_connectTimer);
    m_connectTimer = 0;
    if (m_heartbeat)
        m_opt.clock->stop(m_heartbeat);
    m_heartbeat = 0;
    if (m_userStream)
        m_userStream->unsubscribe();
    m_userStream.reset();
    m_cable->disconnect();
}
