/*
 * Drives a passphrase-protected record vault through its two files, a salt and the vault itself,
 * and checks what reaches the disk. A test usually fills the vault with one VaultFacility, then
 * opens the same paths with a new one, which stands for a later start and can only know what was
 * saved. The steps are coroutines: QCoro::waitFor runs those expected to succeed, and fails()
 * turns a HostError into a bool. The tests share one temporary directory, emptied before each run,
 * so none depends on another's files. Two tests pass their own writer function to the facility to
 * count writes or to break one off.
 */
#include "ElventError.h"
#include "VaultFacility.h"
#include "VaultFile.h"

#include <QCoroTask>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <sys/stat.h>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Twenty characters, like the other passphrases used here.
const QString kPass = QStringLiteral("twenty-chars-secret!");

// Gives the marker "<missing>" when the path can't be opened, so an absent file or a directory
// differs from an empty file, which gives an empty array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed QVERIFY returns from this helper only; the calling test is marked as failed but runs
// on. The data reaches the disk when f is destroyed, before the caller goes on.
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
// Takes the task over, so each task can be checked once. Use this, not a bare waitFor, wherever a
// step may throw.
template <typename T> bool fails(QCoro::Task<T> &&task) { return QCoro::waitFor(catchHostError(std::move(task))); }

} // namespace

class TestVault : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Both paths stay the same for the whole run; tests that replace one with a directory rely on
    // init() to clear it.
    QString salt() const { return m_dir.filePath(QStringLiteral("salt.txt")); }
    QString hold() const { return m_dir.filePath(QStringLiteral("vault.hold")); }

    // A vault file holding client "elvent" with one record.
    void makeVault()
    {
        VaultFacility vault(salt());
        QCoro::waitFor(vault.open(hold(), kPass));
        QCoro::waitFor(vault.createClient(hold(), QStringLiteral("elvent")));
        QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "value"));
        // The save is awaited before the local facility goes away, so callers find a complete file
        // with "k" = "value" under the client.
        QCoro::waitFor(vault.save(hold()));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Directories need their own
    // branch because some damage rows put one where a file belongs, and QFile::remove doesn't
    // delete those.
    void init()
    {
        const QFileInfoList entries = QDir(m_dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    // Known answer: Argon2id v0x13, 2 passes, 19456 KiB, 1 lane, 32 bytes over
    // the whole 32-byte salt (value from the reference argon2 command line).
    void keyDerivationKnownAnswer()
    {
        // The salt is taken as 32 raw characters, not decoded as hex. Pinning the result guards
        // existing vaults: with any changed parameter the same passphrase would give another key.
        const auto key = VaultFile::deriveKey("pass-phrase-of-test!", "0123456789abcdef0123456789abcdef");
        QVERIFY(key.has_value());
        QCOMPARE(key->toHex(), QByteArray("682f290faeada6c06fe930f15b80732a791358bf2459a129b5a449c27c1e4abb"));
        // One byte short of 32 gives an empty optional, not a key.
        QVERIFY(!VaultFile::deriveKey("x", QByteArray(31, 'a')).has_value());
    }

    void firstOpenCreatesSaltAndFile()
    {
        VaultFacility vault(salt());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(vault.open(hold(), kPass));
        // The times are only logged; no limit is checked, so a slow machine can't fail the test.
        qInfo("vault open on first start (key derivation included): %lld ms", timer.elapsed());
        QCOMPARE(readAll(salt()).size(), 32);
        QVERIFY(QFile::exists(hold()));
        QVERIFY(!readAll(hold()).contains("elvent"));
        // A client must exist before it can be loaded.
        QVERIFY(fails(vault.loadClient(hold(), QStringLiteral("elvent"))));
        QCoro::waitFor(vault.createClient(hold(), QStringLiteral("elvent")));
        // An absent record is an empty optional, whereas loading an absent client throws.
        QCOMPARE(QCoro::waitFor(vault.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 std::nullopt);
        QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "secret-bytes"));
        QCoro::waitFor(vault.save(hold()));
        QVERIFY(!readAll(hold()).contains("secret-bytes"));

        // A later start reads it back with the same salt.
        const QByteArray saltBytes = readAll(salt());
        // The first facility is still alive, but this one has only the files to read from.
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
        // Shows that the removal was saved too. The record is asked for straight after open(),
        // with no loadClient() in between.
        VaultFacility third(salt());
        QCoro::waitFor(third.open(hold(), kPass));
        QCOMPARE(QCoro::waitFor(third.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 std::nullopt);
    }

    // A vault that can no longer be opened is put aside, never left in the
    // way: the next open starts a fresh vault, so sessions persist again.
    void unusableFilesAreMovedAside_data()
    {
        QTest::addColumn<QString>("damage");
        // True where the salt itself is unusable. The vault is moved aside in every row, since it
        // can't be opened without its salt.
        QTest::addColumn<bool>("saltMoved");
        for (const char *salt : {"salt of 31 bytes", "salt of 33 bytes", "empty salt", "salt is a directory"})
            QTest::newRow(salt) << QString::fromLatin1(salt) << true;
        for (const char *vault : {"magic", "version", "nonce", "ciphertext", "tag", "truncated", "not a vault",
                                  "another passphrase", "another salt", "vault is a directory"})
            QTest::newRow(vault) << QString::fromLatin1(vault) << false;
    }
    void unusableFilesAreMovedAside()
    {
        QFETCH(QString, damage);
        QFETCH(bool, saltMoved);
        makeVault();
        // These copies follow whatever the branches below do to the disk, so at the end they hold
        // what the moved files must contain.
        QByteArray salt = readAll(this->salt());
        QByteArray vault = readAll(hold());
        QString passphrase = kPass;
        // Byte offsets into the vault file, one in each part of its layout; -1 counts from the
        // end. They must follow any change to the file format.
        const QHash<QString, int> flips{{"magic", 0}, {"version", 7}, {"nonce", 10}, {"ciphertext", 40}, {"tag", -1}};
        if (damage.startsWith(u"salt of") || damage == u"empty salt") {
            // Lengths just either side of the required 32, plus zero: "salt of 31 bytes" gives 31,
            // "salt of 33 bytes" gives 33.
            salt = QByteArray(damage == u"empty salt" ? 0 : damage.contains(u"31") ? 31 : 33, 'x');
            writeFile(this->salt(), salt);
        } else if (damage == u"salt is a directory") {
            QFile::remove(this->salt());
            QVERIFY(QDir().mkdir(this->salt()));
            // readAll can't open a directory, so this marker is what the moved entry will read as.
            salt = "<missing>";
        } else if (flips.contains(damage)) {
            // For "tag" in a 200-byte file this is 200 - 1 = 199, the last byte. Flipping one bit
            // always changes the byte.
            const int at = flips[damage] < 0 ? vault.size() + flips[damage] : flips[damage];
            vault[at] = char(vault[at] ^ 0x01);
            writeFile(hold(), vault);
        } else if (damage == u"truncated") {
            vault.chop(20);
            writeFile(hold(), vault);
        } else if (damage == u"not a vault") {
            vault = "{\"tokens\":\"plain\"}";
            writeFile(hold(), vault);
        } else if (damage == u"another passphrase") {
            // The files stay intact here; only the passphrase given to open() differs.
            passphrase = QStringLiteral("another-passphrase!!");
        } else if (damage == u"another salt") {
            // The length is right, so this salt is accepted and stays in place; only the vault no
            // longer matches it.
            salt = QByteArray(32, 'z');
            writeFile(this->salt(), salt);
        } else if (damage == u"vault is a directory") {
            QFile::remove(hold());
            QVERIFY(QDir().mkdir(hold()));
            vault = "<missing>";
        }
        const QRegularExpression movedAside(QStringLiteral("^\\[storage\\] .* moved aside to "));
        // Each call accounts for one warning and fails the test if it never comes, so a moved salt
        // needs a second call. Both must be set up before open() runs.
        QTest::ignoreMessage(QtWarningMsg, movedAside);
        if (saltMoved)
            QTest::ignoreMessage(QtWarningMsg, movedAside);

        VaultFacility facility(this->salt());
        // Damage is not an error for the caller: open() succeeds, and the failing loadClient()
        // below shows that the old client was not carried over.
        QVERIFY(!fails(facility.open(hold(), passphrase)));
        // A fresh, empty vault that works and persists.
        QVERIFY(fails(facility.loadClient(hold(), QStringLiteral("elvent"))));
        QCoro::waitFor(facility.createClient(hold(), QStringLiteral("elvent")));
        QCoro::waitFor(facility.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "again"));
        QVERIFY(!fails(facility.save(hold())));
        VaultFacility reopened(this->salt());
        QVERIFY(!fails(reopened.open(hold(), passphrase)));
        QCOMPARE(QCoro::waitFor(reopened.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 QByteArray("again"));
        QCOMPARE(readAll(this->salt()).size(), 32);

        // What was there is kept as it was, for inspection.
        const QStringList asideVault = QDir(m_dir.path()).entryList({"vault.hold.damaged-*"}, QDir::AllEntries);
        const QStringList asideSalt = QDir(m_dir.path()).entryList({"salt.txt.damaged-*"}, QDir::AllEntries);
        QCOMPARE(asideVault.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(asideVault.first())), vault);
        QCOMPARE(asideSalt.size(), saltMoved ? 1 : 0);
        if (saltMoved)
            QCOMPARE(readAll(m_dir.filePath(asideSalt.first())), salt);
        else
            QCOMPARE(readAll(this->salt()), salt);
    }

    // Saves asked for in one turn are one write, made on the worker; a save
    // in a later turn is another write.
    void savesOfOneTurnAreOneWriteOffTheMainThread()
    {
        makeVault();
        // Atomic because the writer runs on another thread while the test thread reads these.
        std::atomic<int> writes = 0;
        std::atomic<QThread *> writer = nullptr;
        // Counts the call and then does the real write, so the file can be read back below.
        // makeVault() used its own facility and isn't counted.
        VaultFacility vault(salt(), [&](const QString &path, const QByteArray &data, QString *error) {
            ++writes;
            writer = QThread::currentThread();
            return VaultFile::writeAtomically(path, data, error);
        });
        QCoro::waitFor(vault.open(hold(), kPass));
        // As a sign-in stores its values: put and save, five times in one turn.
        std::vector<QCoro::Task<void>> saves;
        // The loop never returns to the event loop, so all five rounds belong to one turn.
        // "tokens" comes twice, leaving four records, each holding its own key as value.
        for (const char *key : {"tokens", "instance", "client", "history", "tokens"}) {
            auto putting = vault.putRecord(hold(), QStringLiteral("elvent"), QString::fromLatin1(key), key);
            saves.push_back(vault.save(hold()));
        }
        QCOMPARE(writes.load(), 0); // nothing written inside the turn
        // The first wait runs the event loop and so ends the turn; all five tasks then complete
        // from the single write.
        for (QCoro::Task<void> &save : saves)
            QVERIFY(!fails(std::move(save)));
        QCOMPARE(writes.load(), 1);
        // The null check matters: a writer that never ran would also differ from the current
        // thread.
        QVERIFY(writer.load() && writer.load() != QThread::currentThread());
        // Waiting here runs the event loop again, so the next save falls in a later turn and
        // brings the count from 1 to 2.
        QCoro::waitFor(vault.removeRecord(hold(), QStringLiteral("elvent"), QStringLiteral("history")));
        QVERIFY(!fails(vault.save(hold())));
        QCOMPARE(writes.load(), 2);

        VaultFacility again(salt());
        QCoro::waitFor(again.open(hold(), kPass));
        QCOMPARE(QCoro::waitFor(again.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("client"))),
                 QByteArray("client"));
        QCOMPARE(QCoro::waitFor(again.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("history"))),
                 std::nullopt);
    }

    // A save still waiting for the end of its turn when the vault goes away
    // (the application quits) is written, not lost.
    void pendingSaveIsWrittenAtClose()
    {
        makeVault();
        {
            VaultFacility vault(salt());
            QCoro::waitFor(vault.open(hold(), kPass));
            QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "last words"));
            // Nothing runs the event loop after this, so the write has to happen while the
            // facility is being destroyed. The task is declared later and therefore goes first.
            auto unawaited = vault.save(hold());
        }
        VaultFacility again(salt());
        QCoro::waitFor(again.open(hold(), kPass));
        QCOMPARE(QCoro::waitFor(again.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 QByteArray("last words"));
    }

    // Whatever the umask, the salt and the vault are this account's alone.
    void filesArePrivate()
    {
        // With a umask of 0 nothing is masked out, so the permissions found are those the code
        // asked for.
        const mode_t old = ::umask(0);
        VaultFacility vault(salt());
        // The result is kept and checked only after the umask is restored: a failing QVERIFY
        // returns at once and would leave the process-wide umask at 0 for later tests.
        const bool failed = fails(vault.open(hold(), kPass));
        ::umask(old);
        QVERIFY(!failed);
        // Qt reports the owner's rights also as those of the current user. Equality rules out
        // group, other and execute bits, which means mode 0600.
        QCOMPARE(QFile::permissions(salt()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFile::permissions(hold()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void crashDuringSaveKeepsPreviousVault()
    {
        makeVault();
        const QByteArray before = readAll(hold());
        // The process "dies" half-way through writing the temporary file:
        // nothing is renamed over the vault.
        auto crashingWriter = [](const QString &path, const QByteArray &data, QString *) {
            // QSaveFile writes to a temporary file and replaces the target only on commit().
            // Destroyed without it, it discards the half and leaves the target alone.
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(data.left(data.size() / 2));
            return false; // never committed
        };
        VaultFacility vault(salt(), crashingWriter);
        QCoro::waitFor(vault.open(hold(), kPass));
        QCoro::waitFor(vault.putRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"), "new value"));
        // The writer's false reaches the caller of save() as a HostError.
        QVERIFY(fails(vault.save(hold())));
        QCOMPARE(readAll(hold()), before);

        VaultFacility again(salt());
        QCoro::waitFor(again.open(hold(), kPass));
        // The value from makeVault(), not "new value", which existed only in the memory of the
        // failed facility.
        QCOMPARE(QCoro::waitFor(again.getRecord(hold(), QStringLiteral("elvent"), QStringLiteral("k"))),
                 QByteArray("value"));
    }
};

// Sets up a QCoreApplication, whose event loop the waits need, without requiring a display.
QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
