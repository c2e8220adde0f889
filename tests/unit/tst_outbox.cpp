#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "LocalStorage.h"
#include "TestHttpServer.h"
#include "offline/Outbox.h"
#include "stores/ChatStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject bodyOf(const RecordedRequest &r) { return QJsonDocument::fromJson(r.body).object(); }

QJsonObject messageJson(const QString &channelId, const QString &text, const QString &clientId)
{
    return {{u"id"_s, QString(u"s-"_s + clientId)}, {u"channelId"_s, channelId}, {u"content"_s, text},
            {u"clientId"_s, clientId}, {u"createdAt"_s, u"2026-12-15T10:01:00Z"_s}};
}

Message typed(const QString &channelId, const QString &text, int n)
{
    Message m;
    m.id = u"temp-%1"_s.arg(1000 + n);
    m.channelId = channelId;
    m.senderId = u"me"_s;
    m.content = text;
    m.clientId = u"client-%1"_s.arg(n);
    m.createdAt = u"2026-12-15T10:00:0%1.000Z"_s.arg(n);
    m.sendState = SendState::Pending;
    return m;
}

// A server that stores what it is sent, deduplicating on the client id, and
// can be unreachable (a gateway's 503) or refuse one text.
struct Fixture {
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath(u"local.sqlite3"_s)};
    TestHttpServer server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    ChatStore chat;
    AccountScope scope;
    bool down = false;
    // Messages unreachable while uploads are taken.
    bool postsDown = false;
    QString refused;
    // The next POSTs answer 500, after storing the message when `storeThenFail`.
    int serverErrors = 0;
    bool storeThenFail = false;
    // Whether a repeated client id gets the stored message back.
    bool dedup = true;
    // The answer of a stored message comes this late.
    int answerDelayMs = 0;
    QStringList stored; // texts, in the order the server stored them
    QStringList clientIds;
    QList<QStringList> attachmentIds; // per stored message
    int posts = 0;
    int uploadTries = 0;
    QStringList uploaded; // ids handed out, in order

    explicit Fixture(int timeoutMs = 30000)
    {
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            const QString channelId = QString::fromUtf8(r.path.split('/').value(5));
            if (r.method == "GET" && r.path.contains("/messages")) {
                QJsonArray page;
                for (qsizetype i = 0; i < stored.size(); ++i)
                    page.append(messageJson(channelId, stored[i], clientIds[i]));
                return {200, QJsonDocument(QJsonObject{{u"messages"_s, page}, {u"hasMore"_s, false}}).toJson()};
            }
            if (r.method != "POST")
                return {404, "{}"};
            if (r.path.endsWith("/uploads")) {
                ++uploadTries;
                if (down)
                    return {503, "{}"};
                uploaded << u"up-%1"_s.arg(uploaded.size() + 1);
                return {201, QJsonDocument(QJsonObject{{u"id"_s, uploaded.last()}}).toJson()};
            }
            ++posts;
            if (down || postsDown)
                return {503, "{}"};
            const QJsonObject b = bodyOf(r);
            const QString text = b.value(u"content"_s).toString();
            if (text == refused)
                return {422, "{}"};
            const QString clientId = b.value(u"client_id"_s).toString();
            const bool fails = serverErrors > 0;
            if (fails)
                --serverErrors;
            if (fails && !storeThenFail)
                return {500, "{}"};
            if (!dedup || !clientIds.contains(clientId)) {
                clientIds << clientId;
                stored << text;
                QStringList ids;
                for (const QJsonValue &v : b.value(u"attachment_ids"_s).toArray())
                    ids << v.toString();
                attachmentIds << ids;
            }
            if (fails)
                return {500, "{}"};
            return {201, QJsonDocument(messageJson(channelId, text, clientId)).toJson(), "application/json", answerDelayMs};
        });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        options.timeoutMs = timeoutMs;
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        scope = {server.baseUrl(), u"me"_s};
    }

    std::unique_ptr<Outbox> outbox(Outbox::Options options = {20, 40})
    {
        auto o = std::make_unique<Outbox>(options, nullptr);
        o->setServices(catalogue.get(), &chat);
        o->setStorage(&storage);
        o->setScope(scope);
        return o;
    }

    // Typed in the page: the temporary row, then the outbox.
    void type(Outbox &o, const QString &channelId, const QString &text, int n)
    {
        const Message m = typed(channelId, text, n);
        chat.addMessage(channelId, m);
        o.submit(m);
    }

    QStringList statuses(const QString &channelId) const
    {
        QStringList out;
        for (const MessagePtr &m : chat.messages(channelId))
            out << (m->isDelivered() ? m->content : SendState::text(m->sendState));
        return out;
    }
};

// Local files kept by path, as the composer hands them over offline.
QJsonArray files(const QStringList &paths)
{
    QJsonArray out;
    for (const QString &p : paths)
        out.append(QJsonObject{{u"path"_s, p}, {u"name"_s, QFileInfo(p).fileName()}, {u"contentType"_s, u"text/plain"_s}});
    return out;
}

bool writeFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("contenu\n") > 0;
}

} // namespace

class TestOutbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Unreachable: everything waits behind the first; back: each goes once, in
    // the order typed, and the rows become the server's messages.
    void waitsThenSendsInOrderOnce()
    {
        Fixture f;
        f.down = true;
        auto o = f.outbox();
        f.type(*o, u"c1"_s, u"un"_s, 1);
        f.type(*o, u"c2"_s, u"deux"_s, 2);
        f.type(*o, u"c1"_s, u"trois"_s, 3);
        QTRY_COMPARE(f.statuses(u"c1"_s), (QStringList{u"waiting"_s, u"waiting"_s}));
        QCOMPARE(f.statuses(u"c2"_s), QStringList{u"waiting"_s});
        QCOMPARE(o->waitingCount(), 3);
        QCOMPARE(Outbox::stored(&f.storage, f.scope, u"c1"_s).size(), 2);
        QCOMPARE(Outbox::stored(&f.storage, f.scope, u"c1"_s).first().sendState, SendState::Waiting);
        QTRY_VERIFY(f.posts >= 2); // tried again on its own, the first only
        QVERIFY(f.stored.isEmpty());

        f.down = false;
        o->nudge();
        QTRY_COMPARE(o->waitingCount(), 0);
        QCOMPARE(f.stored, (QStringList{u"un"_s, u"deux"_s, u"trois"_s}));
        QCOMPARE(f.statuses(u"c1"_s), (QStringList{u"un"_s, u"trois"_s}));
        QCOMPARE(f.statuses(u"c2"_s), QStringList{u"deux"_s});
        QVERIFY(Outbox::stored(&f.storage, f.scope, u"c1"_s).isEmpty());
        QVERIFY(f.storage.keys(Outbox::Prefix).isEmpty());
        const int posts = f.posts;
        o->nudge();
        QTest::qWait(100);
        QCOMPARE(f.posts, posts);
    }

    // A refusal is the server's word: that one fails and waits for the
    // person, the others go on; a retry sends it with the same client id.
    void refusedFailsOthersGo()
    {
        Fixture f;
        f.refused = u"non"_s;
        auto o = f.outbox();
        f.type(*o, u"c1"_s, u"non"_s, 1);
        f.type(*o, u"c1"_s, u"oui"_s, 2);
        QTRY_COMPARE(f.statuses(u"c1"_s), (QStringList{u"failed"_s, u"oui"_s}));
        QCOMPARE(Outbox::stored(&f.storage, f.scope, u"c1"_s).size(), 1);
        QTest::qWait(100);
        QCOMPARE(f.posts, 2);

        f.refused.clear();
        o->retry(*f.chat.messages(u"c1"_s).first());
        QTRY_COMPARE(f.stored, (QStringList{u"oui"_s, u"non"_s}));
        QCOMPARE(f.clientIds.last(), u"client-1"_s);
        QVERIFY(Outbox::stored(&f.storage, f.scope, u"c1"_s).isEmpty());
    }

    // A server error is tried again a few times (a look at the channel first,
    // in case the server stored it before failing), then offered for retry.
    void serverErrorTriedAgain_data()
    {
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("storeThenFail");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("status"); // once the tries are over
        QTest::newRow("two errors, then stored") << 2 << false << 3 << QString();
        QTest::newRow("stored, then an error") << 1 << true << 1 << QString();
        QTest::newRow("errors past the bound") << 10 << false << 4 << u"failed"_s;
    }
    void serverErrorTriedAgain()
    {
        QFETCH(int, errors);
        QFETCH(bool, storeThenFail);
        QFETCH(int, posts);
        QFETCH(QString, status);
        Fixture f;
        f.dedup = false;
        f.serverErrors = errors;
        f.storeThenFail = storeThenFail;
        auto o = f.outbox();
        f.type(*o, u"c1"_s, u"erreur serveur"_s, 1);
        if (status.isEmpty()) {
            QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{u"erreur serveur"_s});
            QCOMPARE(f.stored, QStringList{u"erreur serveur"_s});
        } else {
            QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{status});
            QVERIFY(f.stored.isEmpty());
        }
        QTest::qWait(100);
        QCOMPARE(f.posts, posts);
        if (status.isEmpty())
            return;
        // The person's retry, the server well again: sent once.
        f.serverErrors = 0;
        o->retry(*f.chat.messages(u"c1"_s).first());
        QTRY_COMPARE(f.stored, QStringList{u"erreur serveur"_s});
        // The row is confirmed once the answer is read, a moment after the server stored it.
        QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{u"erreur serveur"_s});
        QVERIFY(Outbox::stored(&f.storage, f.scope, u"c1"_s).isEmpty());
    }

    // An attempt without an answer is looked for, not sent again, once it can
    // no longer be in the server's hands: the realtime link going down says
    // so before the margin is over; a live copy settles it at once.
    void unansweredAttemptSettles_data()
    {
        QTest::addColumn<bool>("liveCopy");
        QTest::newRow("link went down") << false;
        QTest::newRow("live copy") << true;
    }
    void unansweredAttemptSettles()
    {
        QFETCH(bool, liveCopy);
        Fixture f(200);
        f.dedup = false;
        f.answerDelayMs = 1000;
        Outbox::Options options{20, 40};
        options.attemptLimitMs = 200;
        options.resendMarginMs = 60000;
        auto o = f.outbox(options);
        f.type(*o, u"c1"_s, u"sans réponse"_s, 1);
        QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{u"waiting"_s});
        QTest::qWait(300);
        QCOMPARE(f.posts, 1);
        QCOMPARE(o->waitingCount(), 1);
        if (liveCopy) {
            Message live = Message::fromJson(messageJson(u"c1"_s, u"sans réponse"_s, u"client-1"_s));
            f.chat.addMessage(u"c1"_s, live);
        } else {
            o->linkLost();
            o->nudge();
        }
        QTRY_COMPARE(o->waitingCount(), 0);
        QCOMPARE(f.posts, 1);
        QCOMPARE(f.stored, QStringList{u"sans réponse"_s});
        QCOMPARE(f.statuses(u"c1"_s), QStringList{u"sans réponse"_s});
        QVERIFY(Outbox::stored(&f.storage, f.scope, u"c1"_s).isEmpty());
    }

    // One account's messages are neither sent nor seen under another: what
    // A left waiting stays kept while B is signed in and goes with A again.
    // What an earlier version kept without an account goes with its sender.
    void messagesBelongToTheirAccount()
    {
        Fixture f;
        const AccountScope a = f.scope;
        const AccountScope b{a.instance, u"someone-else"_s};
        Message earlier = typed(u"c2"_s, u"d'avant"_s, 2); // sender "me"
        Message earlierOther = typed(u"c2"_s, u"d'un autre"_s, 3);
        earlierOther.senderId = u"another"_s;
        f.storage.set(Outbox::Prefix + u"c2"_s,
                      QString::fromUtf8(QJsonDocument(QJsonArray{earlier.toJson(), earlierOther.toJson()}).toJson()));
        f.down = true;
        {
            auto o = f.outbox();
            f.type(*o, u"c1"_s, u"de A"_s, 1);
            QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{u"waiting"_s});
        } // A's session ends
        f.down = false;
        f.posts = 0;
        auto o = f.outbox();
        o->setScope(b);
        o->resume();
        QTest::qWait(100);
        QCOMPARE(o->waitingCount(), 0);
        QCOMPARE(f.posts, 0);
        QVERIFY(Outbox::stored(&f.storage, b, u"c1"_s).isEmpty());
        QVERIFY(Outbox::stored(&f.storage, b, u"c2"_s).isEmpty());

        o->setScope(a);
        QTRY_COMPARE(o->waitingCount(), 0);
        QCOMPARE(f.stored, (QStringList{u"de A"_s, u"d'avant"_s}));
        QVERIFY(Outbox::stored(&f.storage, a, u"c1"_s).isEmpty());
        // Someone else's stays, for its own sender.
        const QString left = f.storage.get(Outbox::Prefix + u"c2"_s).value_or(QString());
        QVERIFY2(left.contains(u"d'un autre"_s) && !left.contains(u"d'avant"_s), qPrintable(left));
    }

    void cancelledIsNeverSent()
    {
        Fixture f;
        f.down = true;
        auto o = f.outbox();
        f.type(*o, u"c1"_s, u"gardé"_s, 1);
        f.type(*o, u"c1"_s, u"annulé"_s, 2);
        QTRY_COMPARE(f.statuses(u"c1"_s), (QStringList{u"waiting"_s, u"waiting"_s}));
        o->cancel(u"c1"_s, u"client-2"_s);
        QCOMPARE(Outbox::stored(&f.storage, f.scope, u"c1"_s).size(), 1);
        f.down = false;
        o->nudge();
        QTRY_COMPARE(o->waitingCount(), 0);
        QCOMPARE(f.stored, QStringList{u"gardé"_s});
    }

    // What a killed run left (in flight or waiting) goes out with the next
    // run's outbox, oldest first; what the server had refused stays for the person.
    void resumesWhatAnEarlierRunLeft()
    {
        Fixture f;
        Message inFlight = typed(u"c2"_s, u"en route"_s, 1);
        Message waiting = typed(u"c1"_s, u"en attente"_s, 2);
        waiting.sendState = SendState::Waiting;
        Message failed = typed(u"c1"_s, u"refusé"_s, 3);
        failed.sendState = SendState::Failed;
        Outbox::store(&f.storage, f.scope, waiting);
        Outbox::store(&f.storage, f.scope, failed);
        Outbox::store(&f.storage, f.scope, inFlight);
        // The first of them had reached the server before the process died.
        f.clientIds << u"client-1"_s;
        f.stored << u"en route"_s;

        auto o = f.outbox();
        o->resume();
        QTRY_COMPARE(o->waitingCount(), 0);
        QCOMPARE(f.stored, (QStringList{u"en route"_s, u"en attente"_s}));
        QCOMPARE(f.posts, 2);
        const QList<Message> left = Outbox::stored(&f.storage, f.scope, u"c1"_s);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().content, u"refusé"_s);
    }

    // Files kept by path wait with their message; once the server takes
    // them, each goes up once (what went up is written down, across a kill
    // and restart) and the message follows once with their ids and its
    // client id.
    void filesGoUpBeforeTheirMessage()
    {
        Fixture f;
        const QString a = f.dir.filePath(u"plan.txt"_s);
        const QString b = f.dir.filePath(u"notes.txt"_s);
        QVERIFY(writeFile(a) && writeFile(b));
        f.down = true;
        {
            auto o = f.outbox();
            Message m = typed(u"c1"_s, u"avec fichiers"_s, 1);
            m.setPendingUploads(files({a, b}));
            f.chat.addMessage(u"c1"_s, m);
            o->submit(m);
            QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{u"waiting"_s});
            QCOMPARE(Outbox::stored(&f.storage, f.scope, u"c1"_s).first().pendingUploads(), files({a, b}));
            QCOMPARE(f.posts, 0);

            // The files go up; the message still cannot.
            f.down = false;
            f.postsDown = true;
            o->nudge();
            QTRY_VERIFY(f.posts >= 1);
            QTRY_COMPARE(f.statuses(u"c1"_s), QStringList{u"waiting"_s});
            const Message kept = Outbox::stored(&f.storage, f.scope, u"c1"_s).first();
            QVERIFY(kept.pendingUploads().isEmpty());
            QCOMPARE(kept.pendingAttachmentIds(), (QStringList{u"up-1"_s, u"up-2"_s}));
        } // killed

        f.postsDown = false;
        auto o = f.outbox();
        o->resume();
        QTRY_COMPARE(o->waitingCount(), 0);
        QCOMPARE(f.stored, QStringList{u"avec fichiers"_s});
        QCOMPARE(f.clientIds, QStringList{u"client-1"_s});
        QCOMPARE(f.attachmentIds, QList<QStringList>{(QStringList{u"up-1"_s, u"up-2"_s})});
        QCOMPARE(f.uploaded.size(), 2);
        QVERIFY(f.storage.keys(Outbox::Prefix).isEmpty());
    }

    // A kept file removed before the server came back: that message fails,
    // says why and keeps its text; nothing of it is sent; the next goes.
    void missingFileFailsItsMessage()
    {
        Fixture f;
        const QString gone = f.dir.filePath(u"parti.txt"_s);
        auto o = f.outbox();
        Message m = typed(u"c1"_s, u"texte gardé"_s, 1);
        m.setPendingUploads(files({gone}));
        f.chat.addMessage(u"c1"_s, m);
        o->submit(m);
        f.type(*o, u"c1"_s, u"suivant"_s, 2);
        QTRY_COMPARE(f.statuses(u"c1"_s), (QStringList{u"failed"_s, u"suivant"_s}));
        const MessagePtr row = f.chat.messages(u"c1"_s).first();
        QCOMPARE(row->content, u"texte gardé"_s);
        QVERIFY2(row->sendError().contains(u"parti.txt"_s), qPrintable(row->sendError()));
        const QList<Message> kept = Outbox::stored(&f.storage, f.scope, u"c1"_s);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().sendState, SendState::Failed);
        QCOMPARE(kept.first().content, u"texte gardé"_s);
        QCOMPARE(f.uploadTries, 0);
        QCOMPARE(f.stored, QStringList{u"suivant"_s});
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
