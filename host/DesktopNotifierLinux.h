#pragma once

#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>

// Notifications through the freedesktop Notifications service and the badge
// through the launcher-entry signal, both on the session bus. The service's
// ActionInvoked signal brings back the notifications this one showed.
class DesktopNotifierLinux : public QObject, public DesktopNotifier {
    Q_OBJECT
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
    QCoro::Task<void> show(QString title, QString body, QString about, bool offerMarkRead) override;
    QCoro::Task<void> setBadgeCount(std::optional<int> count) override;

    static constexpr int SummaryLength = 100;
    // Notifications still heard; older ones are forgotten.
    static constexpr int Remembered = 100;
    static constexpr int BodyLength = 1000;

    // The summary is one line of plain text: control characters become
    // spaces, and a long one ends with an ellipsis.
    static QString summaryText(const QString &title);
    // The body, cut to BodyLength and escaped when the service reads markup.
    static QString bodyText(const QString &body, bool markup);
    // The first `length` characters or fewer, never half a character.
    static QString cut(const QString &text, qsizetype length);

    // The launcher entry's object path and application address, for tests.
    QString badgePath() const;
    QString appUri() const;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    Identity m_identity;
    struct Shown {
        uint id = 0;
        QString about;
        bool markRead = false; // "Marquer comme lu" was offered
    };
    QList<Shown> m_shown; // oldest first
};
