/*
 * Checks how the desktop's light or dark preference reaches its watchers, with a mock portal
 * process on a private bus in place of the user's session. init() gives each data row a new bus; a
 * test that wants a portal then starts the mock, waits until its name is registered and adds the
 * methods it should answer, before a reader connects. Callbacks write into locals, which the tests
 * poll while the event loop runs, and cleanup() stops the mock before the bus. The rows cover two
 * reply shapes, three ways of getting no answer, and the conversion of raw variants.
 */
#include "ColourSchemePortal.h"
#include "NativeHost.h"
#include "PrivateSessionBus.h"
#include "VaultFacility.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Scheme = HostBridge::ColourScheme;
Q_DECLARE_METATYPE(HostBridge::ColourScheme)

namespace {
const QString PortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
// dbusmock's own control interface on the mocked object: methods are added and signals emitted
// through it, apart from the settings interface that the reader uses.
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
} // namespace

// The desktop's colour scheme read from a settings portal of our own
// (python3-dbusmock) on a session bus of the test's own, and followed live.
class TstColourScheme : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> m_bus;
    QProcess m_portal;

    // A portal object with no methods yet; the test gives it the ones it
    // wants, as portals of different ages have.
    bool startPortal()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Puts the mock on the private bus; with the inherited address it would claim the portal's
        // name on the user's own session.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        m_portal.setProcessEnvironment(env);
        m_portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_portal.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"), PortalName, PortalPath, SettingsInterface});
        if (!m_portal.waitForStarted(5000))
            return false;
        // waitForStarted() tells only that Python is running; the mock claims its name later, so
        // the bus is asked every 50 ms for up to 10 s.
        QDBusConnection probe = m_bus->connect(QStringLiteral("probe"));
        QElapsedTimer timer;
        timer.start();
        while (!probe.interface()->isServiceRegistered(PortalName) && timer.elapsed() < 10000)
            QTest::qWait(50);
        return probe.interface()->isServiceRegistered(PortalName);
    }
    bool mockCall(const QString &method, const QVariantList &args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(PortalName, PortalPath, MockInterface, method);
        call.setArguments(args);
        // Blocking with QDBus::Block runs no event loop, so signals for the readers wait until the
        // test polls again. An error or a 5 s timeout gives false and fails the caller's QVERIFY.
        const QDBusMessage reply = m_bus->connect(QStringLiteral("mock")).call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    // `method` answers `python` (the value of `ret`) for the appearance key.
    bool answer(const QString &method, const QString &python)
    {
        // dbusmock runs this string as Python with the call's two strings in args and returns ret
        // as a variant; another key gets 0.
        return mockCall(QStringLiteral("AddMethod"),
                        {SettingsInterface, method, QStringLiteral("ss"), QStringLiteral("v"),
                         QStringLiteral("ret = %1 if args[0] == 'org.freedesktop.appearance' and args[1] == "
                                        "'color-scheme' else dbus.UInt32(0)")
                             .arg(python)});
    }
    bool change(const QString &group, const QString &key, uint value)
    {
        // Sends the signal alone: ReadOne or Read still answers 1 afterwards, so a watcher that
        // hears Light took the value from the signal.
        return mockCall(QStringLiteral("EmitSignal"),
                        {SettingsInterface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                         QVariantList{group, key, QVariant::fromValue(value)}});
    }

private Q_SLOTS:
    void init()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }
    void cleanup()
    {
        if (m_portal.state() != QProcess::NotRunning) {
            m_portal.terminate();
            m_portal.waitForFinished(3000);
        }
        m_bus.reset();
    }

    // Through the host: the first answer, then every change of the
    // appearance key, and nothing for other keys.
    void readsAndFollowsThePortal_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("value");
        // ReadOne answers the value in one variant, Read (older portals) in two.
        QTest::newRow("ReadOne") << "ReadOne" << "dbus.UInt32(1)";
        // Without ReadOne on the mock, the first answer can come only from Read.
        QTest::newRow("Read only") << "Read" << "dbus.UInt32(1, variant_level=2)";
    }
    void readsAndFollowsThePortal()
    {
        QFETCH(QString, method);
        QFETCH(QString, value);
        QVERIFY(startPortal());
        QVERIFY(answer(method, value));
        QTemporaryDir dir;
        NativeHost host(dir.path(), std::make_unique<VaultFacility>(dir.filePath("salt.txt")));
        host.setColourSchemePortal(std::make_unique<ColourSchemePortal>(m_bus->connect(QStringLiteral("host"))));
        QList<Scheme> heard;
        host.watchColourScheme([&heard](Scheme scheme) { heard << scheme; });
        QTRY_COMPARE(heard, QList<Scheme>{Scheme::Dark});

        // These two each match the wanted setting in one half, group or key. Both carry 2, the
        // number for Light, so the value cannot tell them from the real change.
        QVERIFY(change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2));
        QVERIFY(change(QStringLiteral("org.example.other"), QStringLiteral("color-scheme"), 2));
        QVERIFY(change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2));
        QTRY_COMPARE(heard, (QList<Scheme>{Scheme::Dark, Scheme::Light}));
        QVERIFY(change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0));
        QTRY_COMPARE(heard, (QList<Scheme>{Scheme::Dark, Scheme::Light, Scheme::NoPreference}));

        // A second watcher hears the value known now, at once.
        Scheme late = Scheme::Dark;
        // late starts at another value and is compared without waiting, so the callback has to run
        // inside watchColourScheme().
        host.watchColourScheme([&late](Scheme scheme) { late = scheme; });
        QCOMPARE(late, Scheme::NoPreference);
    }

    // No portal on the bus, a portal without the setting, no bus at all:
    // no preference, and no wait for it.
    void withoutAnAnswerThereIsNoPreference_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("bus");
        QTest::newRow("no portal") << false << true;
        QTest::newRow("portal without the methods") << true << true;
        QTest::newRow("no bus") << false << false;
    }
    void withoutAnAnswerThereIsNoPreference()
    {
        QFETCH(bool, portal);
        QFETCH(bool, bus);
        if (portal)
            QVERIFY(startPortal());
        // A connection name that nobody opened gives a disconnected connection; the private bus
        // still runs in that row but the reader is not on it.
        ColourSchemePortal reader(bus ? m_bus->connect(QStringLiteral("reader")) : QDBusConnection(QStringLiteral("none")));
        std::optional<Scheme> heard;
        QElapsedTimer timer;
        timer.start();
        reader.watch([&heard](Scheme scheme) { heard = scheme; });
        QTRY_VERIFY(heard.has_value());
        QCOMPARE(*heard, Scheme::NoPreference);
        // Bounds the answer below the call timeout, so it cannot come from a call that was left to
        // run out.
        QVERIFY(timer.elapsed() < ColourSchemePortal::CallTimeoutMs);
    }

    void values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Scheme>("scheme");
        const auto wrapped = [](const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); };
        QTest::newRow("dark") << QVariant::fromValue(1u) << Scheme::Dark;
        QTest::newRow("light") << QVariant::fromValue(2u) << Scheme::Light;
        QTest::newRow("none") << QVariant::fromValue(0u) << Scheme::NoPreference;
        QTest::newRow("unknown number") << QVariant::fromValue(7u) << Scheme::NoPreference;
        QTest::newRow("dark in two variants") << wrapped(wrapped(QVariant::fromValue(1u))) << Scheme::Dark;
        // QVariant could convert this text to 1, which would be Dark; a string is not taken as a
        // number.
        QTest::newRow("text") << QVariant(QStringLiteral("1")) << Scheme::NoPreference;
        QTest::newRow("nothing") << QVariant() << Scheme::NoPreference;
    }
    void values()
    {
        QFETCH(QVariant, value);
        QFETCH(Scheme, scheme);
        QCOMPARE(ColourSchemePortal::fromValue(value), scheme);
    }
};

QTEST_GUILESS_MAIN(TstColourScheme)
#include "tst_colourscheme.moc"
