// A disk that refuses writes (full, or a file size limit) while the
// application runs and at start: local storage reports the failed write and
// loses nothing it held, the composer tells the person and keeps the text,
// nothing is sent that could not be kept, and no healthy file is moved aside.
//
// The fault is the process's file size limit (RLIMIT_FSIZE at 0, SIGXFSZ
// ignored): every write to a regular file fails with EFBIG, as on a full disk,
// for root as for anyone else (file modes would not stop root).
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ComposerController.h"
#include "LocalStorage.h"
#include "RichTextController.h"
#include "TestHttpServer.h"
#include "TextCatalogue.h"
#include "channel/MessageOperations.h"
#include "offline/LocalCopy.h"
#include "stores/ChatStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NotStored = u"Impossible d'enregistrer sur ce disque : le message n'est pas conservé"_s;

// While it lives, no file of this process can be written to.
class RefusingDisk {
public:
    RefusingDisk()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        const rlimit none{0, m_before.rlim_max};
        m_on = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~RefusingDisk() { ::setrlimit(RLIMIT_FSIZE, &m_before); }
    RefusingDisk(const RefusingDisk &) = delete;
    RefusingDisk &operator=(const RefusingDisk &) = delete;
    bool on() const { return m_on; }

private:
    rlimit m_before{};
    bool m_on = false;
};

QStringList movedAside(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({u"*.damaged-*"_s}, QDir::Files);
}

LocalCopySnapshot sampleCopy()
{
    LocalCopySnapshot s;
    s.instance = u"https://chat.example.org"_s;
    s.user.id = u"u1"_s;
    s.user.displayName = u"Anne"_s;
    s.recent = {u"c1"_s};
    return s;
}

} // namespace

class TestDiskRefusal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A write the disk refuses returns false and leaves the value it had.
    void refusedWriteKeepsTheOldValue()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalStorage::defaultFileName());
        {
            LocalStorage storage(path);
            QVERIFY(storage.set(u"k"_s, u"avant"_s));
            RefusingDisk disk;
            QVERIFY(disk.on());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[storage\\] write failed"_s));
            QVERIFY(!storage.set(u"k"_s, u"après"_s));
            QCOMPARE(storage.get(u"k"_s), u"avant"_s);
        }
        LocalStorage again(path);
        QVERIFY(again.isOnDisk());
        QCOMPARE(again.get(u"k"_s), u"avant"_s);
        QVERIFY(movedAside(dir).isEmpty());
    }

    // A start on a refusing disk: the files stay where they are (nothing
    // moved aside as damaged), so that the next start finds drafts, unsent
    // messages and the local copy again.
    void startOnRefusingDiskMovesNothingAside()
    {
        QTemporaryDir dir;
        const QString storagePath = dir.filePath(LocalStorage::defaultFileName());
        const QString copyPath = dir.filePath(LocalCopy::defaultFileName());
        {
            LocalStorage storage(storagePath);
            QVERIFY(storage.set(u"elvent_draft_c1"_s, u"brouillon"_s));
            LocalCopy copy(copyPath);
            copy.write(sampleCopy());
            copy.waitForWrites();
        }
        {
            RefusingDisk disk;
            QVERIFY(disk.on());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[storage\\] local storage unusable"_s));
            LocalStorage storage(storagePath);
            QVERIFY(!storage.isOnDisk());
            LocalCopy copy(copyPath);
            QVERIFY(!copy.read(sampleCopy().instance));
            copy.write(sampleCopy());
            copy.waitForWrites();
        }
        QVERIFY2(movedAside(dir).isEmpty(), qPrintable(movedAside(dir).join(u", "_s)));
        LocalStorage storage(storagePath);
        QCOMPARE(storage.get(u"elvent_draft_c1"_s), u"brouillon"_s);
        LocalCopy copy(copyPath);
        const auto read = copy.read(sampleCopy().instance);
        QVERIFY(read);
        QCOMPARE(read->user.displayName, u"Anne"_s);
    }

    // The composer on a refusing disk: the draft and the send are told to
    // the person at once, the text stays in the composer, no row says "sera
    // envoyé" and nothing reaches the server; with the disk back, the same
    // send goes.
    void composerTellsAndKeepsTheText()
    {
        TestHttpServer server;
        int posts = 0;
        server.setHandler([&](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "POST" && r.path.endsWith("/messages")) {
                ++posts;
                return {201, R"({"id":"m1","channelId":"c1","content":"bonjour","clientId":"x"})"};
            }
            return {404, "{}"};
        });
        QVERIFY(server.listen());
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        ApiClient client(options);
        ApiCatalogue catalogue(&client);
        catalogue.baseUrl = server.baseUrl();
        // Drafts and waiting messages belong to a signed-in account.
        AuthStore auth;
        CurrentUser me;
        me.id = u"me"_s;
        auth.setUser(std::make_shared<const CurrentUser>(me));
        const AccountScope scope{server.baseUrl(), me.id};
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalStorage::defaultFileName());
        auto storage = std::make_unique<LocalStorage>(path);
        // In use on disk before the disk refuses (a fresh one opens at its
        // first write).
        QVERIFY(storage->isOnDisk());
        LocalStorage::setShared(storage.get());
        ChatStore chat;
        chat.setStorage(storage.get());
        chat.setAccount(scope);
        AppContext context;
        std::unique_ptr<SignedInSession> signedIn;
        context.chat = &chat;
        context.auth = &auth;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{&catalogue});
        context.setSession(signedIn.get());
        AppContext::setCurrent(&context);
        MessageOperations ops;
        ops.setServices(&catalogue, &chat, &auth);
        ops.setStorage(storage.get());

        QTextDocument doc;
        RichTextController editor;
        editor.setTextDocument(&doc);
        ComposerController composer;
        composer.setEditor(&editor);
        composer.setChannelId(u"c1"_s);
        // As the composer's view does with the channel page's controller.
        connect(&composer, &ComposerController::sendRequested, this,
                [&](const QString &text, const QStringList &ids, const QString &channelId, const QVariantList &files) {
                    if (!ops.send(channelId, text, ids, files))
                        composer.keepUnsent(TextCatalogue::text(u"common.notStored"_s));
                });

        {
            RefusingDisk disk;
            QVERIFY(disk.on());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[storage\\] write failed"_s));
            editor.typeText(u"bonjour"_s);
            QTRY_COMPARE(composer.storageNotice(), NotStored); // the draft could not be kept
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[storage\\] write failed"_s));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[outbox\\] .*not sent"_s));
            composer.send();
            QTRY_VERIFY(!composer.sending());
            QCOMPARE(editor.toText(), u"bonjour"_s);
            QCOMPARE(composer.storageNotice(), NotStored);
            QVERIFY(chat.messages(u"c1"_s).isEmpty());
        }
        QTest::qWait(100);
        QCOMPARE(posts, 0);
        QVERIFY(Outbox::stored(storage.get(), scope, u"c1"_s).isEmpty());

        // A restart after the refusal: nothing was claimed kept, nothing is.
        LocalStorage::setShared(nullptr);
        chat.setStorage(nullptr);
        ops.setStorage(nullptr);
        storage = std::make_unique<LocalStorage>(path);
        QVERIFY(!storage->get(ChatStore::draftKey(u"c1"_s) + scope.keySuffix()));
        LocalStorage::setShared(storage.get());
        chat.setStorage(storage.get());
        ops.setStorage(storage.get());

        composer.send();
        QTRY_COMPARE(posts, 1);
        QVERIFY(editor.isEmpty());
        QVERIFY(composer.storageNotice().isEmpty());
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
    }

    // A move aside that fails (here the name it would take is too long for
    // the file system) says so; the file stays as it was.
    void failedMoveAsideIsLoggedAsSuch_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("local storage") << false;
        QTest::newRow("local copy") << true;
    }
    void failedMoveAsideIsLoggedAsSuch()
    {
        QFETCH(bool, copy);
        QTemporaryDir dir;
        // 240 characters: a valid name, but not with ".damaged-<time>" after it.
        const QString path = dir.filePath(QString(240, u'a'));
        const QByteArray garbage = QByteArray("definitely not a database ").repeated(200);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not move .* aside"_s));
        QTest::failOnWarning(QRegularExpression(u"moved aside to"_s));
        if (copy) {
            LocalCopy c(path);
            QVERIFY(!c.read(sampleCopy().instance));
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[storage\\] cannot open"_s));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[storage\\] local storage unusable"_s));
            LocalStorage s(path);
            QVERIFY(!s.isOnDisk());
        }
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestDiskRefusal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskrefusal.moc"
