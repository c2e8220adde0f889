#pragma once

#include "CableClock.h"
#include "CableJson.h"
#include "CableSocket.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class CableSubscription;

enum class CableState { Idle, Connecting, Connected, Reconnecting, Disconnected };
QString cableStateName(CableState state);

// One WebSocket to the instance's realtime endpoint, multiplexing named
// subscriptions in the server's channel-subscription protocol. Watches the
// link, reconnects with randomised back-off and re-subscribes everything.
class CableConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
public:
    using Receiver = std::function<void(const QJsonValue &)>;

    static constexpr int TickMs = 3000;
    static constexpr int StaleMs = 6000;
    static constexpr int WelcomeMs = 6000;
    static constexpr int ConnectMs = 30000;
    static constexpr double BackoffBaseMs = 1000;
    static constexpr double BackoffFactor = 1.5;
    static constexpr double BackoffCapMs = 30000;

    struct Options {
        std::shared_ptr<CableClock> clock;      // default: the system clock
        CableSocketFactory socketFactory;        // default: QWebSocket
        std::function<double()> random;          // uniform in [0, 1); default: system generator
    };

    explicit CableConnection(QObject *parent = nullptr);
    explicit CableConnection(Options options, QObject *parent = nullptr);
    ~CableConnection() override;

    void connect(const QString &url, const QString &token);
    void disconnect();
    void updateToken(const QString &token);
    CableState getState() const { return m_state; }
    QString stateName() const { return cableStateName(m_state); }
    const QString &url() const { return m_url; }

    std::shared_ptr<CableSubscription> subscribe(const QString &channel, const CableParams &params = {});

    // Diagnostics switch shared by every connection; lines go to the sink only.
    static bool debug;
    static void setTraceSink(std::function<void(const QString &)> sink);

    // For tests and diagnostics.
    QStringList subscribedIdentifiers() const { return m_order; }
    int handleCount(const QString &identifier) const { return m_refs.value(identifier, 0); }
    int reconnectAttempts() const { return m_reconnectAttempts; }

Q_SIGNALS:
    // One way to follow the link: these signals, connected with a context
    // object. A slot may close the link or (by deleteLater) end the connection.
    void stateChanged(); // the `state` property
    void linkStateChanged(CableState state);
    // Connected again after the link had been up before (subscriptions are back).
    void reestablished();
    // Every message of every subscription, after the subscriptions' own receivers.
    void messageReceived(const QJsonValue &message);
    // The socket closed or the server dropped the link.
    void disconnected();
    // A reconnect attempt opened a new socket.
    void reconnectAttempted();
    // The server stopped the link for good (a disconnect notice with
    // `reconnect` false), with the reason it gave.
    void serverStopped(const QString &reason);

private:
    friend class CableSubscription;
    struct Command {
        QString name;
        QString text;
    };
    struct Entry {
        // Which registration of the identifier this is: handles of an earlier
        // one (before a rejection or the last release) no longer count.
        quint64 registration = 0;
        std::vector<std::pair<quint64, std::shared_ptr<Receiver>>> callbacks;
    };

    void openSocket();
    void detachSocket();
    // false when a listener destroyed the connection or moved it to another
    // state: the caller stops there.
    [[nodiscard]] bool setState(CableState state);
    // False when the link is down and the command was dropped.
    bool send(const Command &command);
    void handleOpen();
    void handleFrame(const QString &text);
    void handleClose(int code, const QString &reason);
    void confirm();
    void tick();
    void forceReconnect();
    void scheduleReconnect();
    void stopTick();
    void stopReconnectTimer();
    void trace(const QString &line) const;

    // Used by CableSubscription.
    quint64 addReceiver(const QString &identifier, quint64 registration, Receiver receiver);
    void releaseHandle(const QString &identifier, quint64 registration, const QList<quint64> &receivers);
    bool performOn(const QString &identifier, const QString &action, const CableParams &fields);

    static Command subscribeCommand(const QString &identifier);

    Options m_opt;
    std::unique_ptr<CableSocket> m_socket;
    QString m_url;
    QString m_token;
    CableState m_state = CableState::Idle;
    QStringList m_order; // identifiers in registration order
    QHash<QString, Entry> m_subscriptions;
    QHash<QString, int> m_refs;
    int m_reconnectAttempts = 0;
    bool m_hasBeenConnected = false;
    bool m_intentionalClose = false;
    qint64 m_createdAt = 0;
    qint64 m_openedAt = 0;
    qint64 m_lastFrameAt = 0;
    CableClock::TimerId m_reconnectTimer = 0;
    CableClock::TimerId m_tickTimer = 0;
    quint64 m_nextReceiver = 0;
    quint64 m_nextRegistration = 0;

};

// The handle `subscribe` returns. Dropping it does not unsubscribe.
class CableSubscription {
public:
    CableSubscription(CableConnection *connection, QString identifier, quint64 registration)
        : m_connection(connection), m_identifier(std::move(identifier)), m_registration(registration)
    {
    }
    const QString &identifier() const { return m_identifier; }
    // False when the action could not leave (link down): it is not queued.
    bool perform(const QString &action, const CableParams &fields = {});
    void onReceived(CableConnection::Receiver callback);
    void unsubscribe();
    bool isUnsubscribed() const { return m_unsubscribed; }

private:
    QPointer<CableConnection> m_connection;
    QString m_identifier;
    quint64 m_registration = 0;
    QList<quint64> m_receivers;
    bool m_unsubscribed = false;
};
