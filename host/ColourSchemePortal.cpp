/*
 * Asks the settings portal for the colour scheme over D-Bus and passes it to the listeners. The
 * first `watch()` connects to the change signal and then calls `read()`; later calls only add a
 * listener. Answers, signals and failures all end in `take()`, which decides whether a value
 * counts and tells the listeners. `fromValue()` turns what the bus delivers into a scheme.
 */
#include "ColourSchemePortal.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString Group = QStringLiteral("org.freedesktop.appearance");
const QString Key = QStringLiteral("color-scheme");
} // namespace

ColourSchemePortal::ColourSchemePortal(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

HostBridge::ColourScheme ColourSchemePortal::fromValue(const QVariant &value)
{
    // At most four wrappers are taken off: a variant holding a variant holding the uint 1 takes
    // two turns and gives Dark. What is still wrapped afterwards is no number and gives
    // NoPreference.
    QVariant v = value;
    // Read answers a variant inside a variant; ReadOne and the signal one.
    for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    // A value Qt has not unpacked arrives as a `QDBusArgument`; only one that holds a variant is
    // opened here.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = v.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            argument >> inner;
            v = inner.variant();
        }
    }
    bool ok = false;
    const uint number = v.toUInt(&ok);
    // `toUInt()` would also convert a text such as "1", so the type is checked as well.
    if (!ok || (v.typeId() != QMetaType::UInt && v.typeId() != QMetaType::Int))
        return HostBridge::ColourScheme::NoPreference;
    switch (number) {
    case 1:
        return HostBridge::ColourScheme::Dark;
    case 2:
        return HostBridge::ColourScheme::Light;
    default:
        return HostBridge::ColourScheme::NoPreference;
    }
}

void ColourSchemePortal::watch(Listener changed)
{
    // A listener that comes after the answer hears the held scheme at once, before it joins the
    // list, and so not twice.
    if (m_answered)
        changed(m_scheme);
    m_listeners.append(std::move(changed));
    if (m_started)
        return;
    // Set before anything can call a listener: without a bus `take()` calls them right here, and
    // one that calls `watch()` again must not start a second read.
    m_started = true;
    if (!m_bus.isConnected()) {
        qInfo() << "[appearance] no session bus: the desktop's colour scheme is unknown";
        take(HostBridge::ColourScheme::NoPreference, true);
        return;
    }
    // From whichever connection owns the portal's path: matching the service
    // by name loses the signals sent before the bus told us its owner.
    // The slot's argument types are looked up by name: QDBusVariant has to be
    // known to the type system first, or the connection silently fails.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(QString(), Path, Interface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qWarning() << "[appearance] cannot follow the settings portal's changes:" << m_bus.lastError().message();
    // Asked after connecting, so that a change made in between is heard.
    read(true);
}

void ColourSchemePortal::read(bool one)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                       one ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << Group << Key;
    // The call does not block; without an answer within `CallTimeoutMs` it finishes with an error
    // and takes the failure path below.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, one](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            take(fromValue(reply.arguments().constFirst()), true);
            return;
        }
        // Portals before version 2 know only Read.
        if (one && reply.errorName() == u"org.freedesktop.DBus.Error.UnknownMethod") {
            // The second try passes false, so an unknown `Read` ends as NoPreference instead of
            // asking forever.
            read(false);
            return;
        }
        qInfo().noquote() << "[appearance] the settings portal gave no colour scheme:" << reply.errorName();
        take(HostBridge::ColourScheme::NoPreference, true);
    });
}

void ColourSchemePortal::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for its other settings too.
    if (group != Group || key != Key)
        return;
    take(fromValue(value.variant()), false);
}

void ColourSchemePortal::take(HostBridge::ColourScheme scheme, bool fromRead)
{
    // A change heard before the read's answer is the newer value.
    if (fromRead && m_answered)
        return;
    // The first answer goes through even when it equals the initial NoPreference; after that only
    // a different scheme is told.
    if (m_answered && scheme == m_scheme)
        return;
    m_answered = true;
    m_scheme = scheme;
    // Listeners are called from a copy, since one that calls `watch()` appends to `m_listeners`
    // during the loop.
    const QList<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners)
        listener(scheme);
}
