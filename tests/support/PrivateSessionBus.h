#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A session bus of the test's own (dbus-daemon), optionally with the
// freedesktop notification service of python3-dbusmock on it, which writes
// every call it receives to a log file.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // A connection to the bus under `name` (closed with the bus).
    QDBusConnection connect(const QString &name);

    // With `capabilities` (space-separated), GetCapabilities answers those
    // instead of the service's defaults.
    bool startNotificationService(const QString &capabilities = {});
    // Makes the notification service emit one of its signals, as a click or
    // a closed notification would, e.g. ("ActionInvoked", "us", {id, "default"}).
    bool emitNotificationSignal(const QString &name, const QString &signature, const QVariantList &args);
    void stopNotificationService();
    // Lines the notification service logged, e.g.
    // `1797245872.525 Notify "app" 0 "icon" "title" "body" [] {hints} -1`.
    QStringList notificationLog() const;
    // Waits until the log holds `count` lines naming `method`.
    bool waitForCalls(const QString &method, int count, int timeoutMs = 5000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_service;
    QString m_address;
    QStringList m_names;
};
