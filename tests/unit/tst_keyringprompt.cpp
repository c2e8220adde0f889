// A locked keyring at start: the vault sealed with its secret waits for the
// keyring's own unlock prompt (someone typing its password) instead of
// signing the person out after the keyring's usual time limit, and a
// dismissed prompt leaves the vault as it is. The keyring here is a small
// Secret Service (tests/support/secret_service_stub.py) on a bus of this
// test, reached through qtkeychain and libsecret as the application does:
// a headless desktop keyring has no prompt anybody could answer.
#include "AuthStore.h"
#include "DevInstance.h"
#include "LocalStorage.h"
#include "OAuthTypes.h"
#include "NativeHost.h"
#include "SecureStore.h"
#include "StartupFlow.h"
#include "TestWait.h"
#include "VaultFacility.h"
#include "VaultFile.h"
#include "VaultKeySource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A bus that starts no service on demand: only the test's own keyring answers.
const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
    "<allow own=\"*\"/></policy></busconfig>\n";
const QString kService = u"io.elvent.client.test"_s;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestKeyringPrompt : public QObject {
    Q_OBJECT
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QProcess m_stub;
    QString m_address;
    DevInstance m_dev;

    QDBusMessage stubCall(const QString &method, const QVariantList &args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                           u"org.elvent.test.SecretStub"_s, method);
        call.setArguments(args);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }
    // The data directory of a signed-in person whose vault the keyring sealed.
    void signedInBefore(const QString &dir)
    {
        NativeHost host(dir, vaultFacility(dir));
        LocalStorage mirror(dir + u"/"_s + LocalStorage::defaultFileName());
        SecureStore store({&host, &mirror, SecureStore::defaultPassphrase(), 20000});
        const DevInstance::Tokens tokens = m_dev.signIn();
        QVERIFY(!tokens.access.isEmpty());
        waitTask(store.writeValue(u"elvent_instance_url"_s, m_dev.baseUrl()));
        waitTask(store.writeValue(u"elvent_client_id"_s, u"elvent-desktop-dev"_s));
        waitTask(store.writeValue(u"elvent_tokens"_s,
                                  StoredTokens::fromResponse(TokenResponse::fromJson(tokens.answer)).toJsonText()));
        QTRY_COMPARE_WITH_TIMEOUT(VaultFile::keyKind(readAll(dir + u"/vault.hold"_s)), VaultFile::KeyKind::Keyring,
                                  10000);
    }
    static std::unique_ptr<VaultFacility> vaultFacility(const QString &dir)
    {
        auto f = std::make_unique<VaultFacility>(dir + u"/salt.txt"_s);
        f->setKeySource(std::make_shared<KeyringKeySource>(kService));
        return f;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(u"/usr/bin/python3"_s))
            QSKIP("no python3 for the Secret Service of this test");
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        QFile config(m_busDir.filePath(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write(kBusConfig) > 0);
        config.close();
        m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_bus.start(u"dbus-daemon"_s,
                    {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(m_bus.waitForStarted(5000));
        QElapsedTimer timer;
        timer.start();
        while (!m_bus.canReadLine() && timer.elapsed() < 5000)
            m_bus.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
        m_stub.setProcessEnvironment(env);
        m_stub.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_stub.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_stub.start(u"/usr/bin/python3"_s, {QStringLiteral(ELVENT_SOURCE_DIR) + u"/tests/support/secret_service_stub.py"_s});
        QVERIFY(m_stub.waitForStarted(5000));
        timer.restart();
        while (!m_stub.canReadLine() && timer.elapsed() < 10000)
            m_stub.waitForReadyRead(100);
        const QByteArray said = m_stub.readLine();
        QVERIFY2(said.startsWith("ready"), qPrintable(u"the Secret Service of this test did not start: "_s + QString::fromUtf8(said) + QString::number(m_stub.state())));
    }
    void cleanupTestCase()
    {
        for (QProcess *p : {&m_stub, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(3000);
            }
        }
    }

    // The keyring is locked at start and its prompt is answered (or
    // dismissed) after longer than the keyring's usual limit and longer
    // than the vault's and the start's own limits: the loading screen stays
    // meanwhile; an answer opens the vault and the stored session, a
    // dismissal brings the sign-in screen back with the vault as it was,
    // until the keyring is unlocked.
    void lockedAtStart_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::newRow("unlocked by its prompt") << false;
        QTest::newRow("prompt dismissed") << true;
    }
    void lockedAtStart()
    {
        QFETCH(bool, dismiss);
        QTemporaryDir dir;
        QCOMPARE(stubCall(u"SetPrompt"_s, {0u, false}).type(), QDBusMessage::ReplyMessage);
        signedInBefore(dir.path());
        const QString hold = dir.filePath(u"vault.hold"_s);
        const QByteArray sealed = readAll(hold);

        const int answerMs = 4000;
        QCOMPARE(stubCall(u"LockAll"_s).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(stubCall(u"SetPrompt"_s, {uint(answerMs), dismiss}).type(), QDBusMessage::ReplyMessage);
        const uint promptsBefore = stubCall(u"Prompts"_s).arguments().value(0).toUInt();

        NativeHost host(dir.path(), vaultFacility(dir.path()));
        StartupFlow::Options o{&host};
        o.storageLimitMs = 2000;
        o.restoreLimitMs = 2000;
        o.vaultOpenLimitMs = 2000;
        StartupFlow flow(o, nullptr);
        if (dismiss)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"sealed with the keyring secret and"_s));
        QElapsedTimer started;
        started.start();
        flow.start();
        QTRY_COMPARE_WITH_TIMEOUT(stubCall(u"Prompts"_s).arguments().value(0).toUInt(), promptsBefore + 1, 5000);
        // Past every limit, the prompt still open: still loading.
        QTest::qWait(answerMs - 500 - int(started.elapsed()));
        QVERIFY(started.elapsed() < answerMs);
        QCOMPARE(flow.page(), StartupFlow::Page::Loading);
        QVERIFY(!flow.secureStore()->isUnavailable());
        QCOMPARE(readAll(hold), sealed);

        QTRY_VERIFY_WITH_TIMEOUT(!flow.loading(), 15000);
        QVERIFY(started.elapsed() >= answerMs);
        // One prompt: the open did not ask twice.
        QCOMPARE(stubCall(u"Prompts"_s).arguments().value(0).toUInt(), promptsBefore + 1);
        QCOMPARE(flow.secureStore()->isUnavailable(), dismiss);
        QCOMPARE(waitTask(flow.secureStore()->readValue(u"elvent_tokens"_s)).has_value(), !dismiss);
        // The stored session, as it was, or sign in again.
        QTRY_COMPARE_WITH_TIMEOUT(flow.page(), dismiss ? StartupFlow::Page::SignIn : StartupFlow::Page::SignedIn, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(flow.authStore()->hasUser(), !dismiss, 10000);
        // Never moved, re-sealed or replaced while the keyring was locked.
        QVERIFY(QDir(dir.path()).entryList({u"vault.hold.damaged-*"_s}).isEmpty());
        if (dismiss)
            QCOMPARE(readAll(hold), sealed);
        else
            QCOMPARE(VaultFile::keyKind(readAll(hold)), VaultFile::KeyKind::Keyring);
        if (!dismiss)
            return;

        // Unlocked later, by another program: the vault opens and the stored
        // session is read again, without a new start.
        QCOMPARE(stubCall(u"UnlockAll"_s).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!flow.secureStore()->isUnavailable(), 5000);
        QCOMPARE(waitTask(flow.secureStore()->readValue(u"elvent_tokens"_s)).has_value(), true);
        QTRY_COMPARE_WITH_TIMEOUT(flow.page(), StartupFlow::Page::SignedIn, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(flow.authStore()->hasUser(), 10000);
        QVERIFY(QDir(dir.path()).entryList({u"vault.hold.damaged-*"_s}).isEmpty());
        QCOMPARE(VaultFile::keyKind(readAll(hold)), VaultFile::KeyKind::Keyring);
    }
};

QTEST_MAIN(TestKeyringPrompt)
#include "tst_keyringprompt.moc"
