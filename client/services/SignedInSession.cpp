#include "SignedInSession.h"

#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AuthStore.h"
#include "ElventError.h"
#include "Session.h"
#include "offline/LocalCopyKeeper.h"
#include "offline/Outbox.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "stores/ChannelsLoader.h"

#include <QPointer>

SignedInSession::SignedInSession(Options options, QObject *parent) : QObject(parent), m_baseUrl(options.baseUrl)
{
    const QString base = options.baseUrl;
    m_auth = options.auth;
    QPointer<AuthStore> auth(options.auth);
    QPointer<Session> session(options.session);

    ApiClientOptions client;
    client.baseUrl = base;
    client.getToken = [auth]() -> QCoro::Task<QString> { co_return auth ? auth->accessToken() : QString(); };
    client.refreshToken = [auth, session, base]() -> QCoro::Task<bool> {
        if (!auth || !session)
            co_return false;
        auto refreshing = session->refreshForClient(auth, base);
        co_return co_await std::move(refreshing);
    };
    client.onUnauthorized = options.onUnauthorized;
    m_client = std::make_unique<ApiClient>(std::move(client));
    QPointer<ApiClient> apiClient(m_client.get());

    m_catalogue = std::make_unique<ApiCatalogue>(m_client.get());
    m_catalogue->baseUrl = base;
    ApiCatalogue *catalogue = m_catalogue.get();

    ApplicationConnection::Options realtime;
    realtime.baseUrl = base;
    realtime.accessToken = [auth] { return auth ? auth->accessToken() : QString(); };
    realtime.fetchCableUrl = [session, base]() -> QCoro::Task<QString> {
        if (!session)
            throw ElventError(QStringLiteral("no session"));
        auto fetching = session->fetchOAuthConfig(base, ApplicationConnection::CableLookupLimitMs);
        co_return (co_await std::move(fetching)).cableUrl;
    };
    // The realtime link refreshes through the client's shared refresh, so a
    // 401 and a refused link never spend the refresh token twice.
    realtime.refresh = [apiClient]() -> QCoro::Task<bool> {
        if (!apiClient)
            co_return false;
        auto refreshing = apiClient->sharedRefresh();
        co_return co_await std::move(refreshing);
    };
    realtime.accessExpiresAt = [auth]() -> std::optional<qint64> {
        return auth ? auth->accessExpiresAt() : std::nullopt;
    };
    realtime.showChannel = [catalogue](QString channelId) { return catalogue->channels.show(channelId); };
    realtime.chat = options.chat;
    realtime.presence = options.presence;
    m_connection = std::make_unique<ApplicationConnection>(std::move(realtime));
    // The realtime connection follows the session's token.
    if (options.auth)
        connect(options.auth, &AuthStore::accessTokenChanged, this, [this, auth] {
            if (auth && !auth->accessToken().isEmpty())
                m_connection->accessTokenChanged(auth->accessToken());
        });
    m_offlineGrace.setSingleShot(true);
    m_offlineGrace.setInterval(OfflineAfterMs);
    connect(&m_offlineGrace, &QTimer::timeout, this, [this] { setOffline(true); });
    connect(m_connection->connection(), &CableConnection::linkStateChanged, this,
            [this](CableState state) { followLink(state == CableState::Connected); });
    m_connection->start();

    // Channels, directs and counts: now, after every recovery of the link,
    // and when the window comes forward.
    m_loader = std::make_unique<ChannelsLoader>(
        CatalogueWiring::channelsLoader(catalogue, options.chat, options.presence));
    m_loader->start(m_connection->connection());
    m_loader->watchForeground();

    // What was typed and not confirmed, by this run or an earlier one, goes
    // out in order as soon as the server answers (once it has its account).
    m_outbox = std::make_unique<Outbox>();
    m_outbox->setServices(catalogue, options.chat);
    m_outbox->setStorage(options.storage);

    LocalCopyKeeper::Options keeping;
    keeping.copy = options.copy;
    keeping.chat = options.chat;
    keeping.auth = options.auth;
    keeping.instance = base;
    keeping.settleMs = options.copySettleMs;
    m_copyKeeper = std::make_unique<LocalCopyKeeper>(keeping);
    m_copyKeeper->setRecent(options.recent);

    m_parts = Parts{m_catalogue.get(), m_connection.get(), m_outbox.get(), m_copyKeeper.get()};
    m_offlineGrace.start();
}

SignedInSession::SignedInSession(Parts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    if (m_parts.catalogue)
        m_baseUrl = m_parts.catalogue->baseUrl;
}

SignedInSession::~SignedInSession()
{
    // Nothing of it runs on while it goes, whether stopped before or not.
    stop();
}

void SignedInSession::stop()
{
    m_offlineGrace.stop();
    if (!m_client || m_stopped)
        return; // services made elsewhere stay as their owner keeps them
    m_stopped = true;
    // Nothing it does is followed any more: the link's last changes and a
    // fresh token find no one here.
    disconnect(m_connection->connection(), nullptr, this, nullptr);
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_connection->stop();
    m_outbox->setServices(nullptr, nullptr);
    m_copyKeeper->stop();
    setOffline(false);
}

void SignedInSession::followLink(bool up)
{
    const bool wasUp = m_linkUp;
    m_linkUp = up;
    if (wasUp && !m_linkUp && m_outbox)
        m_outbox->linkLost();
    if (m_linkUp) {
        m_offlineGrace.stop();
        setOffline(false);
        if (m_outbox)
            m_outbox->nudge();
        return;
    }
    if (!m_offline && !m_offlineGrace.isActive())
        m_offlineGrace.start();
}

void SignedInSession::setOffline(bool value)
{
    if (value == m_offline)
        return;
    m_offline = value;
    Q_EMIT offlineChanged();
}
