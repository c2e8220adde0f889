/*
 * Checks how SecureStore shares values between a vault reached through a host object and a plain
 * mirror database. Tests seed the fake host's in-memory vault or the mirror, run reads and writes
 * through a new store, then inspect both sides and the host's call log. Tokens must stay out of
 * the mirror, and a vault that fails or stays silent must leave the store working on the mirror
 * alone. One test swaps the fake for the real vault code to count file writes. Host and mirror are
 * rebuilt before each test, and stores only borrow them.
 */
#include "FakeHost.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "SecureStore.h"
#include "VaultFacility.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {
// The vault uses these keys as they are. The mirror puts "elvent:" in front, so the client id is
// kept there as "elvent:elvent_client_id".
const QString kUrlKey = QStringLiteral("elvent_instance_url");
const QString kClientKey = QStringLiteral("elvent_client_id");
const QString kTokensKey = QStringLiteral("elvent_tokens");
} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Stores hold raw pointers to these two, so a store must be gone before init() replaces them.
    // Each test keeps its store in a local variable for that reason.
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<LocalStorage> m_mirror;
    QString m_vaultPath;

    // limitMs bounds the wait for the vault. The default is ample for a fake that answers; the
    // silent-vault test passes 300 to keep its wait short.
    std::unique_ptr<SecureStore> makeStore(int limitMs = 2000)
    {
        return std::make_unique<SecureStore>(SecureStore::Options{m_host.get(), m_mirror.get(), "pass", limitMs});
    }
    // operator[] inserts what is missing, so a call on an empty host makes a vault and its client
    // appear. Tests call it after the store has written.
    QHash<QString, QByteArray> &vaultRecords() { return m_host->vault[m_vaultPath][QStringLiteral("elvent")]; }
    int vaultCalls() const
    {
        return int(std::count_if(m_host->calls.cbegin(), m_host->calls.cend(),
                                 [](const QString &c) { return c.startsWith(u"vault_"); }));
    }

private Q_SLOTS:
    void init()
    {
        m_host = std::make_unique<FakeHost>();
        m_host->dataDir = m_dir.path();
        m_vaultPath = m_dir.filePath(QStringLiteral("vault.hold"));
        // The old mirror is let go before its file is removed; an open database file cannot be
        // deleted on Windows, and old values would reach the next test.
        m_mirror.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("m.sqlite3")));
        m_mirror = std::make_unique<LocalStorage>(m_dir.filePath(QStringLiteral("m.sqlite3")));
    }

    // A first start reads from no vault: nothing is opened (no key is
    // derived) until the first write, which creates the vault and its client.
    void firstStartCreatesClient()
    {
        auto store = makeStore();
        QCOMPARE(QCoro::waitFor(store->readValue(kUrlKey)), std::nullopt);
        QCOMPARE(vaultCalls(), 0);
        // The write comes after the zero count above, since it is the step that opens the vault.
        QCoro::waitFor(store->writeValue(kUrlKey, QStringLiteral("chat.example.org")));
        QVERIFY(m_host->calls.contains(QStringLiteral("vault_create_client")));
        QVERIFY(m_host->vault.value(m_vaultPath).contains(QStringLiteral("elvent")));
        QVERIFY(!store->isUnavailable());
    }

    void mirrorAnswersFirst()
    {
        m_mirror->set(QStringLiteral("elvent:") + kUrlKey, QStringLiteral("chat.example.org"));
        // A null and an empty QString compare equal, so what the check below proves is that the
        // read yields a value and not std::nullopt.
        m_mirror->set(QStringLiteral("elvent:") + kClientKey, QString());
        auto store = makeStore();
        QCOMPARE(QCoro::waitFor(store->readValue(kUrlKey)), QStringLiteral("chat.example.org"));
        // An empty mirrored text is a value too.
        QCOMPARE(QCoro::waitFor(store->readValue(kClientKey)), QString(""));
        QCOMPARE(vaultCalls(), 0);
    }

    void vaultValueCopiedToMirror()
    {
        // The value is in the vault alone, so the copy found in the mirror afterwards can only
        // come from the read.
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][kClientKey] = "client-123";
        auto store = makeStore();
        QCOMPARE(QCoro::waitFor(store->readValue(kClientKey)), QStringLiteral("client-123"));
        QCOMPARE(m_mirror->get(QStringLiteral("elvent:") + kClientKey), QStringLiteral("client-123"));
    }

    void tokensNeverMirrored()
    {
        // A copy left in the mirror by an older version is still read...
        m_mirror->set(QStringLiteral("elvent:") + kTokensKey, QStringLiteral("{\"old\":1}"));
        auto store = makeStore();
        QCOMPARE(QCoro::waitFor(store->readValue(kTokensKey)), QStringLiteral("{\"old\":1}"));
        // ...and the next write removes it, keeping the value in the vault only.
        QCoro::waitFor(store->writeValue(kTokensKey, QStringLiteral("{\"new\":2}")));
        QCOMPARE(m_mirror->get(QStringLiteral("elvent:") + kTokensKey), std::nullopt);
        QCOMPARE(vaultRecords().value(kTokensKey), QByteArray("{\"new\":2}"));
        QCOMPARE(QCoro::waitFor(store->readValue(kTokensKey)), QStringLiteral("{\"new\":2}"));
        // Checked again after the read: for the client id a vault read fills the mirror, and for
        // tokens it must not.
        QCOMPARE(m_mirror->get(QStringLiteral("elvent:") + kTokensKey), std::nullopt);
        QVERIFY(m_host->saves.value(m_vaultPath) >= 1);
        QCoro::waitFor(store->removeValue(kTokensKey));
        QVERIFY(!vaultRecords().contains(kTokensKey));
    }

    void recordDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        // A record of zero bytes counts as no value, unlike an empty text in the mirror, which is
        // one.
        QTest::newRow("zero bytes") << QByteArray() << std::optional<QString>();
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << std::optional<QString>(QStringLiteral("café"));
        // The literal is split because "\xffb" would be taken as a single hex escape. The bad byte
        // becomes U+FFFD and its neighbours survive, giving three characters.
        QTest::newRow("malformed") << QByteArray("a\xff" "b") << std::optional<QString>(QStringLiteral("a\uFFFDb"));
    }
    void recordDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, expected);
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][kTokensKey] = bytes;
        auto store = makeStore();
        QCOMPARE(QCoro::waitFor(store->readValue(kTokensKey)), expected);
    }

    void silentVaultGivesNothingToEveryWaiter()
    {
        m_host->vault[m_vaultPath]; // a vault is kept, and its opening never answers
        m_host->vaultNeverAnswers = true;
        m_mirror->set(QStringLiteral("elvent:") + kUrlKey, QStringLiteral("u"));
        auto store = makeStore(300);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[storage\\] .*mirror only")));
        // The outer optional tells whether the coroutine has finished, the inner one is the answer
        // it got.
        std::optional<std::optional<QString>> first, second;
        QElapsedTimer timer;
        timer.start();
        auto a = [&]() -> QCoro::Task<void> { first = co_await store->readValue(kTokensKey); };
        auto b = [&]() -> QCoro::Task<void> { second = co_await store->readValue(kClientKey); };
        // A QCoro task starts running at once, so both reads are waiting on the vault together.
        // The lambdas stay named because their captures live in the closure, which must outlast
        // the tasks.
        auto ta = a();
        auto tb = b();
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value() && second.has_value(), 3000);
        // 250 rather than 300 allows for a timer that fires a little early, while still showing
        // that the limit was waited for.
        QVERIFY(timer.elapsed() >= 250);
        QCOMPARE(*first, std::nullopt);
        QCOMPARE(*second, std::nullopt);
        QVERIFY(store->isUnavailable());
        QCOMPARE(m_host->calls.count(QStringLiteral("vault_open")), 1);
        // The latch holds: later accesses answer at once, from the mirror only.
        timer.restart();
        QCOMPARE(QCoro::waitFor(store->readValue(kClientKey)), std::nullopt);
        QCOMPARE(QCoro::waitFor(store->readValue(kUrlKey)), QStringLiteral("u"));
        QCoro::waitFor(store->writeValue(kClientKey, QStringLiteral("c")));
        // Three accesses in under 200 ms rule out another wait of 300 ms.
        QVERIFY(timer.elapsed() < 200);
        QCOMPARE(m_host->calls.count(QStringLiteral("vault_open")), 1);
        QCOMPARE(m_mirror->get(QStringLiteral("elvent:") + kClientKey), QStringLiteral("c"));
    }

    // A sign-in stores its values one after the other; over the real vault
    // they reach the file in one write after that turn, not one write each.
    void burstOfWritesIsOneVaultWrite()
    {
        // Atomic, so the count holds whichever thread the vault calls the writer on. It is
        // declared before the host so that it outlives the callback.
        std::atomic<int> writes = 0;
        auto vault = std::make_unique<VaultFacility>(
            m_dir.filePath(QStringLiteral("salt.txt")), [&writes](const QString &path, const QByteArray &data, QString *error) {
                ++writes;
                return VaultFile::writeAtomically(path, data, error);
            });
        NativeHost host(m_dir.path(), std::move(vault));
        SecureStore store(SecureStore::Options{&host, m_mirror.get(), QStringLiteral("twenty-chars-secret!"), 5000});
        // The tokens key comes twice; the later value, "b", must be the one that reaches the file.
        const QList<QPair<QString, QString>> values{{kTokensKey, "{\"accessToken\":\"a\"}"},
                                                    {kUrlKey, "chat.example.org"},
                                                    {kClientKey, "client-1"},
                                                    {QStringLiteral("elvent_server_history"), "[\"chat.example.org\"]"},
                                                    {kTokensKey, "{\"accessToken\":\"b\"}"}};
        auto signIn = [&]() -> QCoro::Task<void> {
            for (const auto &[key, value] : values)
                co_await store.writeValue(key, value);
        };
        QCoro::waitFor(signIn());
        // One write makes the new vault file at the first open, one holds the burst.
        QTRY_COMPARE(writes.load(), 2);
        // The check above passes the moment the count is 2, so this pause gives a stray third
        // write time to show.
        QTest::qWait(50);
        QCOMPARE(writes.load(), 2);

        // A second facility with the same salt file and password reads from disk, so the values
        // cannot come from the first one's memory.
        VaultFacility reopened(m_dir.filePath(QStringLiteral("salt.txt")));
        QCoro::waitFor(reopened.open(m_vaultPath, QStringLiteral("twenty-chars-secret!")));
        QCOMPARE(QCoro::waitFor(reopened.getRecord(m_vaultPath, QStringLiteral("elvent"), kTokensKey)),
                 QByteArray("{\"accessToken\":\"b\"}"));
        QCOMPARE(QCoro::waitFor(reopened.getRecord(m_vaultPath, QStringLiteral("elvent"), kClientKey)),
                 QByteArray("client-1"));
    }

    void failingVaultLatchesAndKeepsMirror()
    {
        m_host->vaultFails = true;
        auto store = makeStore();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[storage\\] vault unavailable")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[storage\\] .*mirror only")));
        // The address survives in the mirror although the vault fails. The tokens written next are
        // kept nowhere, hence std::nullopt below, and the failed opening is not tried again.
        QCoro::waitFor(store->writeValue(kUrlKey, QStringLiteral("chat.example.org")));
        QCoro::waitFor(store->writeValue(kTokensKey, QStringLiteral("{}")));
        QVERIFY(store->isUnavailable());
        QCOMPARE(QCoro::waitFor(store->readValue(kUrlKey)), QStringLiteral("chat.example.org"));
        QCOMPARE(QCoro::waitFor(store->readValue(kTokensKey)), std::nullopt);
        QCOMPARE(m_host->calls.count(QStringLiteral("vault_open")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_securestore.moc"
