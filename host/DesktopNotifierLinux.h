#pragma once

#include "DesktopNotifier.h"

#include <QDBusConnection>

// Notifications through the freedesktop Notifications service and the badge
// through the launcher-entry signal, both on the session bus.
class DesktopNotifierLinux : public DesktopNotifier {
public:
    struct Identity {
        QString appName;   // shown by the notification server
        QString iconName;  // themed icon name or absolute path
        QString desktopId; // desktop entry name without ".desktop"
    };
    static constexpr int CallTimeoutMs = 3000;

    DesktopNotifierLinux(QDBusConnection bus, Identity identity);

    QCoro::Task<bool> permissionGranted() override;
    QCoro::Task<QString> requestPermission() override;
    QCoro::Task<void> show(QString title, QString body) override;
    QCoro::Task<void> setBadgeCount(std::optional<int> count) override;

    // The launcher entry's object path and application address, for tests.
    QString badgePath() const;
    QString appUri() const;

private:
    QDBusConnection m_bus;
    Identity m_identity;
};
