#pragma once
// Realtime endpoint: the channel-subscription protocol over WebSockets
// (welcome, pings, subscribe/unsubscribe/message commands), the user and
// channel streams, presence and typing, and the signed mission live streams.
#include "State.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

class QWebSocket;

namespace dev {

class OAuth;
class HttpServer;

class CableServer : public QObject, public Broadcaster
{
    Q_OBJECT
public:
    static constexpr auto kPresenceChannel = "Elvent::PresenceChannel";
    static constexpr auto kChannelStream = "Elvent::ChannelStreamChannel";
    static constexpr auto kPubSub = "$pubsub";
    static constexpr auto kLivePath = "/cable/live"; // anonymous endpoint for mission live streams

    CableServer(State &state, OAuth &oauth, HttpServer &http, QObject *parent = nullptr);
    ~CableServer() override;

    // Broadcaster
    void toChannelStream(const QString &channelId, const QJsonObject &event, const QString &exceptUserId) override;
    void toUserStream(const QString &userId, const QJsonObject &event) override;
    void toAllUserStreams(const QJsonObject &event) override;
    void toMissionStream(const QString &missionId, const QJsonObject &event) override;
    bool isConnected(const QString &userId) const override;

    QString signStreamName(const QString &missionId) const;
    QString verifyStreamName(const QString &signed_) const; // mission id, or empty when forged

    // Test control
    void dropAll();
    void disconnectAll(const QString &reason, bool reconnect);
    void setPingsEnabled(bool on) { m_pings = on; }
    QJsonArray commandLog() const { return m_log; }
    void clearLog() { m_log = {}; }
    int sessionCount() const { return int(m_sessions.size()); }

    // Presence of the signed-in user changes with its sockets and actions.
    void setPresence(const QString &userId, const QString &status);

private:
    struct Sub {
        enum Kind { Presence, ChannelStream, PubSub } kind;
        QString channelId;
        QString missionId;
    };
    struct Session {
        std::unique_ptr<QWebSocket> ws;
        QString userId; // empty on the anonymous live endpoint
        std::map<QString, Sub> subs; // identifier text -> subscription
    };

    void onNewConnection();
    void onText(QWebSocket *ws, const QString &text);
    void onClosed(QWebSocket *ws);
    void subscribe(Session &s, const QString &identifier);
    void perform(Session &s, const QString &identifier, const QString &data);
    void sendFrame(QWebSocket *ws, const QJsonObject &frame);
    void sendTo(Session &s, const QString &identifier, const QJsonObject &message);
    void ping();
    QJsonObject presenceSnapshot() const;

    State &m_state;
    OAuth &m_oauth;
    QByteArray m_secret;
    std::map<QWebSocket *, Session> m_sessions;
    QTimer m_pingTimer;
    bool m_pings = true;
    QJsonArray m_log;
};

} // namespace dev
