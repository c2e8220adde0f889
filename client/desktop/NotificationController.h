#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>

#include "CableConnection.h"
#include "ChatStore.h"
#include "LocalStorage.h"

class HostBridge;

// Desktop notifications of the signed-in application: the permission, message
// notifications from live realtime events, mission waiting notifications from
// the chat store, and the state of the banner that asks for permission. A
// click on a notification asks the frame to open its channel (the host has
// brought the window forward); its "Marquer comme lu" marks the channel read
// up to the newest message notified there.
class NotificationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "unknown", "granted" or "denied"
    Q_PROPERTY(QString permission READ permission NOTIFY permissionChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerVisibleChanged)
public:
    static inline const QString SwitchKey = QStringLiteral("elvent_desktop_notifications_enabled");
    static inline const QString BannerDismissedKey = QStringLiteral("elvent:notification-banner-dismissed");
    static constexpr int BodyLength = 120;

    explicit NotificationController(QObject *parent = nullptr);
    ~NotificationController() override;

    // Defaults: the current host, the shared local storage, and "a window of
    // the application has the keyboard focus".
    void setHost(HostBridge *host) { m_host = host; }
    void setStorage(LocalStorage *storage) { m_storage = storage; }
    void setWindowFocused(std::function<bool()> focused) { m_windowFocused = std::move(focused); }

    // Checks the permission and starts following live events and the store.
    Q_INVOKABLE void start(CableConnection *connection, ChatStore *chat, const QString &currentUserId);
    Q_INVOKABLE void stop();
    // The signed-in user may be known only after the controller starts.
    void setCurrentUserId(const QString &userId) { m_userId = userId; }
    QString currentUserId() const { return m_userId; }
    // The banner's "Activer".
    Q_INVOKABLE void requestPermission();
    // The banner's close button: hidden for good.
    Q_INVOKABLE void dismissBanner();

    QString permission() const { return m_permission; }
    bool bannerVisible() const;
    bool switchOn() const;

    // Notification texts.
    static QString cleanContent(const QString &content);
    static bool mentions(const QString &content, const QString &userId);
    static QString title(const QString &senderName, const QString &content, const QString &userId);
    static QString body(const QString &content);

Q_SIGNALS:
    void permissionChanged();
    void bannerVisibleChanged();
    // Show the channel, direct conversation or mission `channelId`.
    void openRequested(const QString &channelId);

private:
    QCoro::Task<void> checkPermission();
    QCoro::Task<void> askPermission();
    void setPermission(bool granted);
    void handleEvent(const QJsonValue &event);
    void followMissions();
    bool channelMuted(const QString &channelId) const;
    // One message reaches the listener once per subscription that carries it,
    // and as "new_message" and "unread_update" alike: true when it was
    // already notified (remembered by id, or by channel, sender and content
    // for the kind that carries no id).
    bool alreadyNotified(const QString &messageId, const QString &channelId, const QString &senderId,
                         const QString &content, bool unreadKind);
    void notify(const QString &senderName, const QString &content, const QString &channelId,
                const QString &messageId);
    // `messageId`: the newest message it tells of, which "Marquer comme lu" marks.
    void show(const QString &title, const QString &body, const QString &channelId, const QString &messageId);
    void onNotificationActivated(const QString &channelId, const QString &action);
    QCoro::Task<void> markRead(QString channelId);

    HostBridge *m_host = nullptr;
    QPointer<LocalStorage> m_storage;
    QPointer<CableConnection> m_connection;
    QPointer<ChatStore> m_chat;
    std::function<bool()> m_windowFocused;
    QString m_userId;
    QMetaObject::Connection m_listener;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_activationConnection;
    QHash<QString, QString> m_notifiedUpTo; // channel id -> newest message id notified
    QString m_permission = QStringLiteral("unknown");
    bool m_granted = false;
    bool m_bannerDismissed = false;
    struct Notified {
        QString messageId; // empty until an event with the id comes
        QString key;       // channel, sender and content
        bool byMessage = false;
        bool byUnread = false;
    };
    QList<Notified> m_notified; // the most recent ones, oldest first
    QHash<QString, QString> m_missionStatus; // mission channel id -> last seen status
    bool m_firstSnapshotSeen = false;
    quint64 m_generation = 0; // a stop or restart drops answers still on their way
};
