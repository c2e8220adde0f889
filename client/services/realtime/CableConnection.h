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

// Listeners called in registration order. A listener may remove itself or
// others (a removed one is not called any more), or destroy the owner of the
// set: the round then stops.
template<typename... Args>
class CableListeners {
public:
    using Fn = std::function<void(Args...)>;
    CableListeners() = default;
    CableListeners(const CableListeners &) = delete;
    CableListeners &operator=(const CableListeners &) = delete;
    ~CableListeners() { *m_alive = false; }
    quint64 add(Fn fn)
    {
        const quint64 id = ++m_next;
        m_items.push_back({id, std::make_shared<Fn>(std::move(fn))});
        return id;
    }
    void remove(quint64 id)
    {
        std::erase_if(m_items, [id](const auto &item) { return item.first == id; });
    }
    void call(Args... args) const
    {
        const auto snapshot = m_items;
        const std::shared_ptr<bool> alive = m_alive;
        for (const auto &item : snapshot) {
            if (!*alive)
                return;
            if (std::none_of(m_items.begin(), m_items.end(), [&](const auto &held) { return held.first == item.first; }))
                continue;
            (*item.second)(args...);
        }
    }
    bool isEmpty() const { return m_items.empty(); }

private:
    quint64 m_next = 0;
    std::vector<std::pair<quint64, std::shared_ptr<Fn>>> m_items;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One WebSocket to the instance's realtime endpoint, multiplexing named
// subscriptions in the server's channel-subscription protocol. Watches the
// link, reconnects with randomised back-off and re-subscribes everything.
class CableConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
public:
    using Receiver = std::function<void(const QJsonValue &)>;
    using Remover = std::function<void()>;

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

    Remover onStateChange(std::function<void(CableState)> listener);
    Remover onReestablished(std::function<void()> listener);
    quint64 onMessage(Receiver listener);
    void offMessage(quint64 listenerId);
    void onDisconnect(std::function<void()> listener);
    void onReconnect(std::function<void()> listener);
    // The server stopped the link for good (a disconnect notice with
    // `reconnect` false), with the reason it gave.
    Remover onServerStop(std::function<void(const QString &reason)> listener);

    // Diagnostics switch shared by every connection; lines go to the sink only.
    static bool debug;
    static void setTraceSink(std::function<void(const QString &)> sink);

    // For tests and diagnostics.
    QStringList subscribedIdentifiers() const { return m_order; }
    int handleCount(const QString &identifier) const { return m_refs.value(identifier, 0); }
    int reconnectAttempts() const { return m_reconnectAttempts; }

Q_SIGNALS:
    void stateChanged();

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

    CableListeners<CableState> m_stateListeners;
    CableListeners<const QJsonValue &> m_messageListeners;
    CableListeners<> m_reestablishedListeners;
    CableListeners<> m_disconnectListeners;
    CableListeners<> m_reconnectListeners;
    CableListeners<const QString &> m_serverStopListeners;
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
