/*
 * Starts a private session bus and a gnome-keyring-daemon on it, so code under test meets a real
 * Secret Service without touching the user's keyrings. The constructor works in strict order:
 * configuration file, bus, address, environment, daemon, password, then a wait for the service
 * name. A step that fails leaves its reason in m_error and ends the construction. lock() and
 * stop() let a test take the service through its locked and absent states, and the destructor ends
 * the daemon before the bus.
 */
#include "TestKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
const QString kService = QStringLiteral("org.freedesktop.secrets");

// The bus and the daemon end with the test, even when it crashes.
void endWithParent(QProcess &process)
{
    // Runs in the child between fork and exec, so it must be set before start(). The kernel sends
    // the signal when the thread that started the process ends, so that thread has to outlive the
    // use of the keyring.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}
} // namespace

TestKeyring::TestKeyring()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        m_error = QStringLiteral("gnome-keyring-daemon or dbus-daemon is not installed");
        return;
    }
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kBusConfig) < 0) {
        m_error = QStringLiteral("could not write the bus configuration");
        return;
    }
    // Closing writes out buffered data, so the bus reads a complete file; fileName() stays valid
    // afterwards.
    config.close();
    endWithParent(m_bus);
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    QElapsedTimer timer;
    timer.start();
    // waitForStarted() returns true at once while the bus runs and false if it could not start or
    // has ended, so a dead bus does not use up the five seconds.
    while (m_bus.waitForStarted(5000) && !m_bus.canReadLine() && timer.elapsed() < 5000)
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("the session bus did not start");
        return;
    }
    // Changes the test process itself, so code here that uses the session bus reaches the private
    // one. Qt keeps its session connection once made, so this object must be created before
    // anything asks for it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    // The daemon keeps its keyrings and its control socket in folders of this test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each variable gets a folder of its own name, such as `HOME` inside the temporary folder,
    // open to the owner only, as a runtime directory has to be.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
        const QString dir = m_dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), dir);
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_daemon);
    // `--foreground` keeps the daemon the direct child, so stop() can end it; `--unlock` makes it
    // take the password from standard input.
    m_daemon.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // The password of the login keyring, read until the end of input.
    m_daemon.write("test-keyring-password");
    m_daemon.closeWriteChannel();

    QDBusConnection probe = QDBusConnection::connectToBus(m_address, QStringLiteral("test-keyring-probe"));
    timer.restart();
    bool up = false;
    // The process runs before it owns its name on the bus, so this polls for the name, for up to
    // about ten seconds.
    while (!(up = probe.interface()->isServiceRegistered(kService)) && timer.elapsed() < 10000)
        QTest::qWait(50);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-keyring-probe"));
    if (!up)
        m_error = QStringLiteral("the Secret Service did not appear on the bus");
}

TestKeyring::~TestKeyring()
{
    stop();
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }
}

// Asks the service to lock the login collection through dbus-send, which gets the private address
// in its environment.
bool TestKeyring::lock()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    QProcess send;
    send.setProcessEnvironment(env);
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + kService,
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    // The exit code only shows that a reply came. The reply lists the objects that were locked, so
    // the collection's path must appear in it as well.
    return send.waitForFinished(10000) && send.exitCode() == 0
           && send.readAllStandardOutput().contains("collection/login");
}

// May be called by a test and again by the destructor; the second call finds the daemon gone and
// returns. The bus keeps running, so clients then meet a bus without the service.
void TestKeyring::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    // A daemon that ignores the polite request for five seconds is killed.
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}
