#pragma once

#include "CableConnection.h"
#include "EventDispatcher.h"
#include "MissingChannelLoader.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class ChatStore;
class PresenceStore;

// The signed-in application's realtime connection: resolves the address from
// the instance's configuration, connects 100 ms after start, keeps the token
// current, holds the user stream with its heartbeat, and applies its events.
//
// Token expiry: the link is opened with a fresh token (refreshed first when
// the stored one is within a minute of its end); when the server stops the
// link as unauthorized, the session's refresh runs and the link is opened
// again; a fresh token arriving while the server has stopped the link opens
// it again too. A refused refresh ends the session, and this with it.
class ApplicationConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectDelayMs = 100;
    static constexpr int HeartbeatMs = 120000;
    // The address lookup gives up after this and the default address is used.
    static constexpr int CableLookupLimitMs = 10000;
    static constexpr qint64 ExpiryLeewaySeconds = 60;
    // Pause before each refresh after the first when the server keeps
    // refusing the link: doubles from this, up to the cap.
    static constexpr int RetryBaseMs = 2000;
    static constexpr int RetryCapMs = 60000;
    static inline const QString UserStreamClass = QStringLiteral("Elvent::PresenceChannel");

    struct Options {
        QString baseUrl;
        // Current access token (empty when none); read when connecting.
        std::function<QString()> accessToken;
        // The `cableUrl` of the instance's oauth_config (empty when none); throws on failure.
        std::function<QCoro::Task<QString>()> fetchCableUrl;
        // The session's shared refresh: true when accessToken() now yields a
        // fresh token. Optional.
        std::function<QCoro::Task<bool>()> refresh;
        // When the current access token ends (seconds since the epoch), if known.
        std::function<std::optional<qint64>()> accessExpiresAt;
        std::function<qint64()> nowSeconds; // default: the system's clock
        MissingChannelLoader::Show showChannel;
        std::shared_ptr<CableClock> clock;
        CableConnection::Options cable; // its clock defaults to `clock`
        ChatStore *chat = nullptr;
        PresenceStore *presence = nullptr;
        int heartbeatMs = HeartbeatMs; // end-to-end tests shorten it
    };

    explicit ApplicationConnection(Options options, QObject *parent = nullptr);
    ~ApplicationConnection() override;

    void start();
    void stop();
    // AuthStore's token changed: reconnections use a non-empty one, and a
    // link the server had stopped is opened again with it.
    void accessTokenChanged(const QString &token);
    // The server stopped the link for good and nothing has reopened it yet.
    bool isStoppedByServer() const { return m_stoppedByServer; }

    CableConnection *connection() const { return m_cable.get(); }
    EventDispatcher *dispatcher() const { return m_dispatcher.get(); }
    CableSubscription *userStream() const { return m_userStream.get(); }

    // "http…" -> "ws…" + "/cable".
    static QString defaultCableUrl(const QString &baseUrl);
    // An absolute ws(s) address is used as is; anything else is a path on the instance.
    static QString resolveCableUrl(const QString &baseUrl, const QString &cableUrl);

private:
    QCoro::Task<> connectLater(quint64 generation);
    void serverStopped(const QString &reason);
    void scheduleRecovery();
    QCoro::Task<> refreshAndReopen(quint64 generation);
    void reopen();
    QString currentToken() const;
    bool tokenNearExpiry() const;
    Options m_opt;
    std::unique_ptr<CableConnection> m_cable;
    std::unique_ptr<EventDispatcher> m_dispatcher;
    std::unique_ptr<MissingChannelLoader> m_missing;
    std::shared_ptr<CableSubscription> m_userStream;
    CableClock::TimerId m_connectTimer = 0;
    CableClock::TimerId m_heartbeat = 0;
    CableClock::TimerId m_recoveryTimer = 0;
    quint64 m_generation = 0;
    bool m_running = false;
    QString m_address; // resolved once per start
    bool m_stoppedByServer = false;
    bool m_recovering = false;
    int m_refusals = 0; // unauthorized stops since the link was last confirmed
};
