// The vault's key held by a real desktop keyring (gnome-keyring-daemon on a
// bus of this test): first start, the move from the build setting to the
// keyring, a lost, locked or absent keyring, and a stop in the middle of the
// move. The keyring is asked only for a vault it sealed or when the first
// record is written: never by opening a new vault or one the build setting sealed.
#include "ElventError.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "SecureStore.h"
#include "TestKeyring.h"
#include "TestWait.h"
#include "VaultFacility.h"
#include "VaultFile.h"
#include "VaultKeySource.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using VaultFile::KeyKind;

namespace {

const QString kBuildSetting = QStringLiteral("build-setting-passphrase");
const QString kService = QStringLiteral("io.elvent.client.test");
const QString kClient = QStringLiteral("elvent");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList asideFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("vault.hold.damaged-*")}, QDir::Files);
}

QStringList messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; }

} // namespace

class TestVaultKey : public QObject {
    Q_OBJECT
    std::unique_ptr<TestKeyring> m_keyring;
    std::shared_ptr<KeyringKeySource> m_source;

    // A facility as the application makes it, the keyring optional.
    std::unique_ptr<VaultFacility> facility(const QString &dir, bool withKeyring = true,
                                            VaultFacility::FileWriter writer = {})
    {
        auto f = std::make_unique<VaultFacility>(dir + "/salt.txt", std::move(writer));
        if (withKeyring)
            f->setKeySource(m_source);
        return f;
    }
    // A vault holding one record, sealed with the build setting or the keyring.
    void makeVault(const QString &dir, KeyKind kind)
    {
        auto f = facility(dir, kind == KeyKind::Keyring);
        const QString hold = dir + "/vault.hold";
        waitTask(f->open(hold, kBuildSetting));
        waitTask(f->createClient(hold, kClient));
        waitTask(f->putRecord(hold, kClient, "elvent_tokens", "stored-session"));
        waitTask(f->save(hold));
        QCOMPARE(f->keyKind(hold), kind);
        QCOMPARE(VaultFile::keyKind(readAll(hold)), kind);
    }
    // What a sign-in does: one more record, saved.
    void storeRecord(VaultFacility &f, const QString &hold, const QString &key = "elvent_client_id")
    {
        waitTask(f.createClient(hold, kClient));
        waitTask(f.putRecord(hold, kClient, key, "value"));
        waitTask(f.save(hold));
    }
    std::optional<QByteArray> record(VaultFacility &f, const QString &hold)
    {
        try {
            waitTask(f.loadClient(hold, kClient));
        } catch (const HostError &) {
            return std::nullopt;
        }
        return waitTask(f.getRecord(hold, kClient, "elvent_tokens"));
    }
    VaultKeySource::Status entry(const QString &hold) { return waitTask(m_source->read(hold)).status; }
    // A first sign-in through the application's store: what seals the
    // session it stores, and whether the settings say the file alone guards it.
    void firstSignIn(KeyKind sealedWith, bool fileOnly)
    {
        QTemporaryDir dir;
        NativeHost host(dir.path(), facility(dir.path()));
        LocalStorage mirror(dir.filePath("local.sqlite3"));
        SecureStore store({&host, &mirror, kBuildSetting, 20000});
        QSignalSpy said(&store, &SecureStore::fileProtectionOnlyChanged);
        QCOMPARE(waitTask(store.readValue("elvent_instance_url")), std::nullopt);
        waitTask(store.writeValue("elvent_instance_url", "https://chat.example"));
        waitTask(store.writeValue("elvent_tokens", "new-session"));
        QTRY_COMPARE_WITH_TIMEOUT(VaultFile::keyKind(readAll(dir.filePath("vault.hold"))), sealedWith, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(store.fileProtectionOnly(), fileOnly, 10000);
        QTest::qWait(50);
        QCOMPARE(said.size(), fileOnly ? 1 : 0);
        QCOMPARE(waitTask(store.readValue("elvent_tokens")), std::optional<QString>("new-session"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_keyring = std::make_unique<TestKeyring>();
        if (!m_keyring->isRunning())
            QSKIP(qPrintable("no Secret Service for this test: " + m_keyring->error()));
        m_source = std::make_shared<KeyringKeySource>(kService);
    }

    // What one open and the first record written after it make of what they
    // find: whether the open asked the keyring, the key used afterwards, what
    // the file is sealed with, and whether the stored session is still there.
    void migration_data()
    {
        QTest::addColumn<QString>("before");    // none, build setting, keyring
        QTest::addColumn<bool>("entryRemoved"); // the keyring lost the vault's secret
        QTest::addColumn<bool>("sessionKept");
        QTest::addColumn<bool>("movedAside");
        QTest::newRow("first start") << "none" << false << false << false;
        QTest::newRow("build setting, moved to the keyring") << "build setting" << false << true << false;
        QTest::newRow("keyring") << "keyring" << false << true << false;
        QTest::newRow("keyring lost: sign in again") << "keyring" << true << false << true;
    }
    void migration()
    {
        QFETCH(QString, before);
        QFETCH(bool, entryRemoved);
        QFETCH(bool, sessionKept);
        QFETCH(bool, movedAside);
        QTemporaryDir dir;
        const QString hold = dir.filePath("vault.hold");
        if (before != u"none")
            makeVault(dir.path(), before == u"keyring" ? KeyKind::Keyring : KeyKind::Passphrase);
        if (entryRemoved)
            QVERIFY(waitTask(m_source->remove(hold)));
        const QByteArray saltBefore = readAll(dir.filePath("salt.txt"));

        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        auto f = facility(dir.path());
        waitTask(f->open(hold, kBuildSetting));
        // Only a vault the keyring sealed makes the open ask it.
        const bool keyringSealed = before == u"keyring";
        QCOMPARE(f->keyKind(hold), keyringSealed ? KeyKind::Keyring : KeyKind::Passphrase);
        if (!keyringSealed)
            QCOMPARE(entry(hold), VaultKeySource::Status::Missing);
        storeRecord(*f, hold);
        qInstallMessageHandler(previous);

        QCOMPARE(f->keyKind(hold), KeyKind::Keyring);
        QCOMPARE(VaultFile::keyKind(readAll(hold)), KeyKind::Keyring);
        QCOMPARE(record(*f, hold), sessionKept ? std::optional<QByteArray>("stored-session") : std::nullopt);
        QCOMPARE(asideFiles(dir.path()).size(), movedAside ? 1 : 0);
        if (!saltBefore.isEmpty())
            QCOMPARE(readAll(dir.filePath("salt.txt")), saltBefore);
        // The log names the key in use, never the secret.
        const auto secret = waitTask(m_source->read(hold));
        QCOMPARE(secret.status, VaultKeySource::Status::Found);
        QVERIFY2(messages.filter("[storage] vault key: the keyring secret").size() == 1, qPrintable(messages.join('\n')));
        for (const QString &m : std::as_const(messages))
            QVERIFY(!m.contains(QString::fromLatin1(secret.secret.toBase64())) && !m.contains(QString::fromLatin1(secret.secret.toHex())));
        // The build setting alone no longer opens the file.
        const auto buildKey = VaultFile::deriveKey(kBuildSetting.toUtf8(), readAll(dir.filePath("salt.txt")));
        QVERIFY(!VaultFile::open(*buildKey, readAll(hold)));

        // The next start opens it with the keyring and keeps what it holds.
        waitTask(f->createClient(hold, kClient));
        waitTask(f->putRecord(hold, kClient, "elvent_tokens", "later-session"));
        waitTask(f->save(hold));
        f.reset();
        auto again = facility(dir.path());
        waitTask(again->open(hold, kBuildSetting));
        QCOMPARE(record(*again, hold), std::optional<QByteArray>("later-session"));
        QCOMPARE(asideFiles(dir.path()).size(), movedAside ? 1 : 0);
    }

    // The move from the build setting to the keyring stopped between its
    // steps (as by a kill): the next start finds the session and completes it.
    void stopDuringMigration_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("after the secret is stored") << "before writing";
        QTest::newRow("new file written, not renamed") << "before renaming";
        QTest::newRow("after the rename") << "after renaming";
    }
    void stopDuringMigration()
    {
        QFETCH(QString, stop);
        QTemporaryDir dir;
        const QString hold = dir.filePath("vault.hold");
        makeVault(dir.path(), KeyKind::Passphrase);
        const QByteArray original = readAll(hold);

        bool stopped = false;
        // Each writes what a kill at that point would have left, and fails.
        auto stopping = [&](const QString &path, const QByteArray &data, QString *error) {
            stopped = true;
            if (stop == u"before renaming") {
                QFile partial(path + ".tmp-stopped");
                if (partial.open(QIODevice::WriteOnly))
                    partial.write(data);
            } else if (stop == u"after renaming") {
                VaultFile::writeAtomically(path, data, error);
            }
            *error = "stopped";
            return false;
        };
        {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be re-sealed with the keyring secret"));
            auto f = facility(dir.path(), true, stopping);
            waitTask(f->open(hold, kBuildSetting));
            QVERIFY(!stopped);
            QVERIFY_THROWS_EXCEPTION(HostError, storeRecord(*f, hold));
            QVERIFY(stopped);
            // This run goes on with the key of the file it left.
            QCOMPARE(f->keyKind(hold), KeyKind::Passphrase);
            QCOMPARE(record(*f, hold), std::optional<QByteArray>("stored-session"));
        }
        QCOMPARE(entry(hold), VaultKeySource::Status::Found);
        if (stop != u"after renaming")
            QCOMPARE(readAll(hold), original);

        // The next start reads it, and the next record written completes the move.
        auto next = facility(dir.path());
        waitTask(next->open(hold, kBuildSetting));
        QCOMPARE(record(*next, hold), std::optional<QByteArray>("stored-session"));
        storeRecord(*next, hold);
        QCOMPARE(next->keyKind(hold), KeyKind::Keyring);
        QCOMPARE(VaultFile::keyKind(readAll(hold)), KeyKind::Keyring);
        QCOMPARE(record(*next, hold), std::optional<QByteArray>("stored-session"));
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }

    // The data directory copied elsewhere (salt and vault, no keyring entry)
    // opens with neither the public build setting nor a keyring.
    void copiedDataDirectoryAlone()
    {
        QTemporaryDir dir;
        makeVault(dir.path(), KeyKind::Keyring);
        const auto buildKey = VaultFile::deriveKey(kBuildSetting.toUtf8(), readAll(dir.filePath("salt.txt")));
        QVERIFY(buildKey);
        QVERIFY(!VaultFile::open(*buildKey, readAll(dir.filePath("vault.hold"))));
        for (const bool withKeyring : {false, true}) {
            QTemporaryDir copy;
            for (const char *name : {"salt.txt", "vault.hold"})
                QVERIFY(QFile::copy(dir.filePath(name), copy.filePath(name)));
            const QString hold = copy.filePath("vault.hold");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("moved aside"));
            auto f = facility(copy.path(), withKeyring);
            waitTask(f->open(hold, kBuildSetting));
            QCOMPARE(record(*f, hold), std::nullopt);
        }
    }

    // A keyring that is locked, then gone: the build setting opens what it
    // sealed; a vault sealed with the keyring is left as it is for the
    // keyring's return and the person signs in again. Runs last: the keyring
    // does not come back.
    void lockedThenAbsentKeyring()
    {
        QTemporaryDir fallbackDir;
        QTemporaryDir keyringDir;
        makeVault(fallbackDir.path(), KeyKind::Passphrase);
        makeVault(keyringDir.path(), KeyKind::Keyring);
        const QByteArray fallbackVault = readAll(fallbackDir.filePath("vault.hold"));
        const QByteArray keyringVault = readAll(keyringDir.filePath("vault.hold"));
        // While the keyring answers, it seals the first session stored.
        firstSignIn(KeyKind::Keyring, false);

        for (const char *state : {"locked", "absent"}) {
            if (state == QByteArray("locked"))
                QVERIFY(m_keyring->lock());
            else
                m_keyring->stop();
            QTemporaryDir freshDir;
            const struct {
                QString dir;
                bool opens;
                std::optional<QByteArray> session;
            } cases[] = {{fallbackDir.path(), true, QByteArray("stored-session")},
                         {keyringDir.path(), false, std::nullopt},
                         {freshDir.path(), true, std::nullopt}};
            for (const auto &c : cases) {
                const QString hold = c.dir + "/vault.hold";
                if (!c.opens)
                    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sealed with the keyring secret and"));
                auto f = facility(c.dir);
                bool threw = false;
                try {
                    waitTask(f->open(hold, kBuildSetting), 20000);
                } catch (const HostError &) {
                    threw = true;
                }
                QVERIFY2(threw != c.opens, qPrintable(QString(state) + " " + c.dir));
                if (c.opens) {
                    QCOMPARE(f->keyKind(hold), KeyKind::Passphrase);
                    QCOMPARE(record(*f, hold), c.session);
                }
            }
            // A session stored meanwhile is sealed with the build setting, and
            // the settings say so.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("protected by the file's permissions only"));
            firstSignIn(KeyKind::Passphrase, true);
            // Nothing was re-sealed, moved aside or lost.
            QCOMPARE(readAll(fallbackDir.filePath("vault.hold")), fallbackVault);
            QCOMPARE(readAll(keyringDir.filePath("vault.hold")), keyringVault);
            QVERIFY(asideFiles(keyringDir.path()).isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestVaultKey)
#include "tst_vaultkey.moc"
