#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class ApiCatalogue;
class ApiClient;
class ApplicationConnection;
class AuthStore;
class ChannelsLoader;
class ChatStore;
class LocalCopy;
class LocalCopyKeeper;
class LocalStorage;
class Outbox;
class PresenceStore;
class Session;

// The services of one signed-in account on one instance: the API client and
// its catalogue, the realtime connection (with its dispatch and catch-up),
// the channel loader, the outbox and the keeper of the local copy. Built in
// that order when someone is signed in, destroyed whole (in reverse order)
// at sign-out or when the account or instance changes. The stores it writes
// to outlive it.
//
// It also tells whether the server is out of reach: the realtime link has
// been away for `OfflineAfterMs`.
class SignedInSession : public QObject {
    Q_OBJECT
public:
    // How long the realtime link may be away before the session says it is offline.
    static constexpr int OfflineAfterMs = 3000;

    struct Options {
        QString baseUrl;
        AuthStore *auth = nullptr;
        // The sign-in session: token refresh and the realtime address.
        Session *session = nullptr;
        ChatStore *chat = nullptr;
        PresenceStore *presence = nullptr;
        LocalStorage *storage = nullptr;
        // The local copy's file (may be null), and the channels opened most
        // recently as it last knew them.
        LocalCopy *copy = nullptr;
        QStringList recent;
        int copySettleMs = 1500;
        // The server ended the session (a refused refresh). Called from inside
        // the client: the receiver must not destroy this session at once.
        std::function<void()> onUnauthorized;
    };

    // Services made elsewhere, not owned (tests, tools, benchmarks): what the
    // views find through AppContext without the rest of a session.
    struct Parts {
        ApiCatalogue *catalogue = nullptr;
        ApplicationConnection *connection = nullptr;
        Outbox *outbox = nullptr;
        LocalCopyKeeper *copyKeeper = nullptr;
    };

    explicit SignedInSession(Options options, QObject *parent = nullptr);
    explicit SignedInSession(Parts parts, QObject *parent = nullptr);
    ~SignedInSession() override;

    const QString &baseUrl() const { return m_baseUrl; }
    ApiClient *client() const { return m_client.get(); }
    ApiCatalogue *catalogue() const { return m_parts.catalogue; }
    ApplicationConnection *connection() const { return m_parts.connection; }
    ChannelsLoader *channelsLoader() const { return m_loader.get(); }
    Outbox *outbox() const { return m_parts.outbox; }
    LocalCopyKeeper *copyKeeper() const { return m_parts.copyKeeper; }

    // The server has not been reachable for a moment: what shows is the local
    // copy and what was loaded before.
    bool offline() const { return m_offline; }

    // Stops every service now (the link, the outbox, the copy's writes); the
    // object itself goes later, since a sign-out may start inside one of its
    // own callbacks or coroutines.
    void stop();

    // Said by the link's absence; tests and tools that run no link say it
    // themselves.
    void setOffline(bool value);

Q_SIGNALS:
    void offlineChanged();

private:
    void followLink(bool up);

    QString m_baseUrl;
    QPointer<AuthStore> m_auth;
    // Owned services, in the order they are built (destroyed in reverse).
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<ApiCatalogue> m_catalogue;
    std::unique_ptr<ApplicationConnection> m_connection;
    // After the connection: it follows the connection's recoveries.
    std::unique_ptr<ChannelsLoader> m_loader;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<LocalCopyKeeper> m_copyKeeper;
    Parts m_parts;
    bool m_stopped = false;
    bool m_offline = false;
    // The realtime link was connected at its last change.
    bool m_linkUp = false;
    QTimer m_offlineGrace;
};
