#include "ElventError.h"
#include "VaultFacility.h"
#include "VaultFile.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kPass = QStringLiteral("twenty-chars-secret!");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Runs a vault step; true when it threw HostError. (waitFor itself does not
// pass exceptions on: a throwing task would leave it waiting.)
template <typename T> QCoro::Task<bool> catchHostError(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
        co_return false;
    } catch (const HostError &) {
        co_return true;
    }
}
template <typename T> bool fails(QCoro::Task<T> &&task) { return QCoro::waitFor(catchHostError(std::move(task))); }

} // namespace

class TestVault : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString salt() const { return m_dir.filePath(QStringLiteral("salt.txt")); }
    QString hold() const { return m_dir.filePath(QStringLiteral("vault.hold")); }

    // A vault file holding client "elvent" with one record.
    void makeVault()
    {
        VaultFacility vault(salt());
        QCoro::waitFor(vault.open(hold(), kPass));
        QCoro::waitFor(vault.createClient(hold(), QStringLiteral("elvent")));
        QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "value"));
        QCoro::waitFor(vault.save(hold()));
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(salt());
        QFile::remove(hold());
    }

    // Known answer: Argon2id v0x13, 2 passes, 19456 KiB, 1 lane, 32 bytes over
    // the whole 32-byte salt (value from the reference argon2 command line).
    void keyDerivationKnownAnswer()
    {
        const auto key = VaultFile::deriveKey("pass-phrase-of-test!", "0123456789abcdef0123456789abcdef");
        QVERIFY(key.has_value());
        QCOMPARE(key->toHex(), QByteArray("682f290faeada6c06fe930f15b80732a791358bf2459a129b5a449c27c1e4abb"));
        QVERIFY(!VaultFile::deriveKey("x", QByteArray(31, 'a')).has_value());
    }

    void firstOpenCreatesSaltAndFile()
    {
        VaultFacility vault(salt());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(vault.open(hold(), kPass));
        qInfo("vault open on first start (key derivation included): %lld ms", timer.elapsed());
        QCOMPARE(readAll(salt()).size(), 32);
        QVERIFY(QFile::exists(hold()));
        QVERIFY(!readAll(hold()).contains("elvent"));
        // A client must exist before it can be loaded.
        QVERIFY(fails(vault.loadClient(hold(), QStringLiteral("elvent"))));
        QCoro::waitFor(vault.createClient(hold(), QStringLiteral("elvent")));
        QCOMPARE(QCoro::waitFor(vault.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 std::nullopt);
        QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "secret-bytes"));
        QCoro::waitFor(vault.save(hold()));
        QVERIFY(!readAll(hold()).contains("secret-bytes"));

        // A later start reads it back with the same salt.
        const QByteArray saltBytes = readAll(salt());
        VaultFacility again(salt());
        timer.restart();
        QCoro::waitFor(again.open(hold(), kPass));
        qInfo("vault open of an existing file: %lld ms", timer.elapsed());
        QCoro::waitFor(again.loadClient(hold(), QStringLiteral("elvent")));
        QCOMPARE(QCoro::waitFor(again.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 QByteArray("secret-bytes"));
        QCoro::waitFor(again.removeRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k")));
        QCoro::waitFor(again.save(hold()));
        QCOMPARE(readAll(salt()), saltBytes);
        VaultFacility third(salt());
        QCoro::waitFor(third.open(hold(), kPass));
        QCOMPARE(QCoro::waitFor(third.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 std::nullopt);
    }

    void saltOfWrongLengthFails_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("31 bytes") << 31;
        QTest::newRow("33 bytes") << 33;
        QTest::newRow("empty") << 0;
    }
    void saltOfWrongLengthFails()
    {
        QFETCH(int, length);
        writeFile(salt(), QByteArray(length, 'x'));
        VaultFacility vault(salt());
        QVERIFY(fails(vault.open(hold(), kPass)));
        QVERIFY(!QFile::exists(hold()));
        QCOMPARE(readAll(salt()).size(), length);
    }

    void wrongPassphraseLeavesFileAlone()
    {
        makeVault();
        const QByteArray before = readAll(hold());
        VaultFacility vault(salt());
        QVERIFY(fails(vault.open(hold(), QStringLiteral("another-passphrase!!"))));
        QVERIFY(fails(vault.createClient(hold(), QStringLiteral("elvent"))));
        QVERIFY(fails(vault.save(hold())));
        QCOMPARE(readAll(hold()), before);
    }

    void otherSaltFails()
    {
        makeVault();
        writeFile(salt(), QByteArray(32, 'z'));
        VaultFacility vault(salt());
        QVERIFY(fails(vault.open(hold(), kPass)));
    }

    void tamperedFileFails_data()
    {
        QTest::addColumn<int>("offset"); // negative: from the end
        QTest::newRow("magic") << 0;
        QTest::newRow("version") << 7;
        QTest::newRow("nonce") << 10;
        QTest::newRow("ciphertext") << 40;
        QTest::newRow("tag") << -1;
    }
    void tamperedFileFails()
    {
        QFETCH(int, offset);
        makeVault();
        QByteArray bytes = readAll(hold());
        const int at = offset < 0 ? bytes.size() + offset : offset;
        bytes[at] = char(bytes[at] ^ 0x01);
        writeFile(hold(), bytes);
        VaultFacility vault(salt());
        QVERIFY(fails(vault.open(hold(), kPass)));
        QCOMPARE(readAll(hold()), bytes);
    }

    void truncatedFileFails()
    {
        makeVault();
        const QByteArray bytes = readAll(hold());
        writeFile(hold(), bytes.left(bytes.size() - 20));
        VaultFacility vault(salt());
        QVERIFY(fails(vault.open(hold(), kPass)));
    }

    void crashDuringSaveKeepsPreviousVault()
    {
        makeVault();
        const QByteArray before = readAll(hold());
        // The process "dies" half-way through writing the temporary file:
        // nothing is renamed over the vault.
        auto crashingWriter = [](const QString &path, const QByteArray &data, QString *) {
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(data.left(data.size() / 2));
            return false; // never committed
        };
        VaultFacility vault(salt(), crashingWriter);
        QCoro::waitFor(vault.open(hold(), kPass));
        QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "new value"));
        QVERIFY(fails(vault.save(hold())));
        QCOMPARE(readAll(hold()), before);

        VaultFacility again(salt());
        QCoro::waitFor(again.open(hold(), kPass));
        QCOMPARE(QCoro::waitFor(again.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 QByteArray("value"));
    }
};

QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
