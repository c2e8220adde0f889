#pragma once

#include "BadgeUpdater.h"
#include "NotificationController.h"
#include "UpdateController.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppContext;
class AuthStore;

// The desktop side of the signed-in application: notifications, the launcher
// badge and the update check, started when the application context has its
// realtime connection and stopped when it goes (sign-out). The signed-in
// user is followed on its own: it may be loaded after the connection.
class DesktopServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NotificationController *notifications READ notifications CONSTANT)
    Q_PROPERTY(BadgeUpdater *badge READ badge CONSTANT)
    Q_PROPERTY(UpdateController *updates READ updates CONSTANT)
public:
    explicit DesktopServices(QObject *parent = nullptr);
    ~DesktopServices() override;

    NotificationController *notifications() { return &m_notifications; }
    BadgeUpdater *badge() { return &m_badge; }
    UpdateController *updates() { return &m_updates; }

private:
    void follow();
    void followUser();

    NotificationController m_notifications;
    BadgeUpdater m_badge;
    UpdateController m_updates;
    QPointer<AppContext> m_context;
    QPointer<AuthStore> m_auth;
    QMetaObject::Connection m_authConnection;
    bool m_running = false;
};
