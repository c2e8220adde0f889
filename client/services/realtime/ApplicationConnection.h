#pragma once

#include "CableConnection.h"
#include "EventDispatcher.h"
#include "MissingChannelLoader.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

class ChatStore;
class PresenceStore;

// The signed-in application's realtime connection: resolves the address from
// the instance's configuration, connects 100 ms after start, keeps the token
// current, holds the user stream with its heartbeat, and applies its events.
class ApplicationConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectDelayMs = 100;
    static constexpr int HeartbeatMs = 120000;
    static inline const QString UserStreamClass = QStringLiteral("Elvent::PresenceChannel");

    struct Options {
        QString baseUrl;
        // Current access token (empty when none); read when connecting.
        std::function<QString()> accessToken;
        // The `cableUrl` of the instance's oauth_config (empty when none); throws on failure.
        std::function<QCoro::Task<QString>()> fetchCableUrl;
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
    // AuthStore's token changed: reconnections use a non-empty one.
    void accessTokenChanged(const QString &token);

    CableConnection *connection() const { return m_cable.get(); }
    EventDispatcher *dispatcher() const { return m_dispatcher.get(); }
    CableSubscription *userStream() const { return m_userStream.get(); }

    // "http…" -> "ws…" + "/cable".
    static QString defaultCableUrl(const QString &baseUrl);
    // An absolute ws(s) address is used as is; anything else is a path on the instance.
    static QString resolveCableUrl(const QString &baseUrl, const QString &cableUrl);

private:
    QCoro::Task<> connectLater(quint64 generation);
    Options m_opt;
    std::unique_ptr<CableConnection> m_cable;
    std::unique_ptr<EventDispatcher> m_dispatcher;
    std::unique_ptr<MissingChannelLoader> m_missing;
    std::shared_ptr<CableSubscription> m_userStream;
    CableClock::TimerId m_connectTimer = 0;
    CableClock::TimerId m_heartbeat = 0;
    quint64 m_generation = 0;
    bool m_running = false;
};
