#pragma once

#include "HostBridge.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <functional>

// The desktop's light or dark preference from the freedesktop settings portal
// ("org.freedesktop.appearance" "color-scheme"): read once (ReadOne, or Read
// on portals that predate it) and followed through SettingChanged. Without a
// portal the preference stays NoPreference.
class ColourSchemePortal : public QObject {
    Q_OBJECT
public:
    static constexpr int CallTimeoutMs = 3000;
    using Listener = std::function<void(HostBridge::ColourScheme)>;

    explicit ColourSchemePortal(QDBusConnection bus, QObject *parent = nullptr);

    // Starts reading and following; `changed` hears the first answer (or
    // NoPreference when none comes) and every later change.
    void watch(Listener changed);
    HostBridge::ColourScheme scheme() const { return m_scheme; }

    // The portal's value (a uint, possibly wrapped in variants) as a scheme.
    static HostBridge::ColourScheme fromValue(const QVariant &value);

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(bool one);
    void take(HostBridge::ColourScheme scheme, bool fromRead);

    QDBusConnection m_bus;
    QList<Listener> m_listeners;
    HostBridge::ColourScheme m_scheme = HostBridge::ColourScheme::NoPreference;
    bool m_started = false;
    bool m_answered = false;
};
