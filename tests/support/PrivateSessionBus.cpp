/*
 * Runs dbus-daemon as a child process and builds the rest on the address it prints: connections
 * are opened to it, and the notification service gets it through its environment. Signals are
 * requested from that service over D-Bus, while the calls it received are read back from its log
 * file. Teardown goes from service to connections to daemon, so the bus outlives its users.
 */
#include "PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

PrivateSessionBus::PrivateSessionBus()
{
    // Without forking, the daemon stays the process that m_daemon can terminate, and descriptor 1
    // is the output read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QElapsedTimer timer;
    timer.start();
    while (!m_daemon.canReadLine() && timer.elapsed() < 5000)
        m_daemon.waitForReadyRead(100);
    // After a timeout with no output the address stays empty and isRunning() is false.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    stopNotificationService();
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    // Names are process-wide: one left from an earlier bus would point at it.
    const QString unique = name + u'-' + m_address.section(u',', -1);
    // With the address "unix:path=/tmp/x,guid=ab", the name "probe" becomes "probe-guid=ab". A
    // repeated name reuses the open connection, so it is listed once for closing.
    if (!m_names.contains(unique))
        m_names << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

bool PrivateSessionBus::startNotificationService(const QString &capabilities)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_service.setProcessEnvironment(env);
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's python3 carries the package, whatever python3 is first on PATH.
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          QStringLiteral("notification_daemon"), QStringLiteral("-l"), m_dir.filePath("notify.log")};
    if (!capabilities.isEmpty())
        arguments << QStringLiteral("-p") << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
    m_service.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_service.waitForStarted(5000))
        return false;
    QDBusConnection probe = connect(QStringLiteral("probe"));
    QElapsedTimer timer;
    timer.start();
    bool up = false;
    // A started process does not yet own its bus name, so this polls until the name is registered
    // or ten seconds pass.
    while (!(up = probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")))
           && timer.elapsed() < 10000)
        QTest::qWait(50);
    return up;
}

bool PrivateSessionBus::emitNotificationSignal(const QString &name, const QString &signature, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    QVariantList wrapped;
    for (const QVariant &a : args)
        wrapped << QVariant::fromValue(QDBusVariant(a));
    call << QString() << name << signature << wrapped;
    // An error reply, or no reply within five seconds, counts as failure.
    return connect(QStringLiteral("emitter")).call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

void PrivateSessionBus::stopNotificationService()
{
    if (m_service.state() == QProcess::NotRunning)
        return;
    m_service.terminate();
    m_service.waitForFinished(3000);
}

QStringList PrivateSessionBus::notificationLog() const
{
    QFile file(m_dir.filePath("notify.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool PrivateSessionBus::waitForCalls(const QString &method, int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // The spaces keep a method from matching inside a longer word: " Notify " is not found in "
    // NotifyAll ".
    const QString needle = u' ' + method + u' ';
    for (;;) {
        int n = 0;
        for (const QString &line : notificationLog())
            n += line.contains(needle) ? 1 : 0;
        // The whole log is recounted on each pass, so count is a total rather than a number of new
        // calls, and the log is checked once even with a timeout of zero.
        if (n >= count)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
}
