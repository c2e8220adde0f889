// Delivery of typed messages against a dev instance that stores every POST
// (repeated client ids included), with the answer of a POST held past the
// client's time-out: each message is stored once, whether the live copy, a
// look at the channel or a second POST settles it, also across a restart.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "DevInstance.h"
#include "LocalStorage.h"
#include "offline/Outbox.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int AttemptLimitMs = 800;
constexpr int MarginMs = 700;

// One run of the application: its client (with a short time-out), store,
// outbox and, when asked, its realtime link.
struct Run {
    ApiClient api;
    ApiCatalogue catalogue{&api};
    ChatStore chat;
    PresenceStore presence;
    std::unique_ptr<ApplicationConnection> link;
    std::unique_ptr<Outbox> outbox;

    Run(const QString &base, const QString &userId, const QString &token, QNetworkAccessManager *net,
        LocalStorage *storage, bool live)
        : api(ApiClientOptions{base, [token]() -> QCoro::Task<QString> { co_return token; }, {}, {}, {},
                               AttemptLimitMs, 120000})
    {
        catalogue.baseUrl = base;
        if (live) {
            ApplicationConnection::Options o;
            o.baseUrl = base;
            o.accessToken = [token] { return token; };
            o.fetchCableUrl = CatalogueWiring::fetchCableUrl(net, base);
            o.showChannel = CatalogueWiring::showChannel(&catalogue);
            o.chat = &chat;
            o.presence = &presence;
            link = std::make_unique<ApplicationConnection>(o);
            link->start();
        }
        Outbox::Options options;
        options.retryFirstMs = 20;
        options.retryCapMs = 200;
        options.attemptLimitMs = AttemptLimitMs;
        options.resendMarginMs = MarginMs;
        outbox = std::make_unique<Outbox>(options, nullptr);
        outbox->setServices(&catalogue, &chat);
        outbox->setStorage(storage);
        outbox->setScope({base, userId});
    }
    ~Run()
    {
        outbox.reset();
        if (link)
            link->stop();
    }
};

Message typed(const QString &channelId, const QString &userId, const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Message m;
    m.id = u"temp-%1"_s.arg(now);
    m.channelId = channelId;
    m.senderId = userId;
    m.content = text;
    m.clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.createdAt = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODateWithMs);
    m.sendState = SendState::Pending;
    return m;
}

} // namespace

class TestOutboxEndToEnd : public QObject {
    Q_OBJECT
    DevInstance m_dev{{u"--test-control"_s, u"--no-agent"_s, u"--no-client-id-repeats"_s}};
    QString m_base;
    QString m_token;
    QString m_user;
    QString m_channel;
    QTemporaryDir m_dir;
    int m_trial = 0;

    QString postPath() const { return u"/elvent/api/v1/channels/"_s + m_channel + u"/messages"_s; }

    // How many copies of `text` the instance stored in the channel.
    int copies(const QString &text)
    {
        QNetworkRequest req(QUrl(m_base + postPath() + u"?limit=200"_s));
        req.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        QNetworkReply *r = m_dev.network()->get(req);
        if (!QTest::qWaitFor([r] { return r->isFinished(); }, 10000))
            qWarning("no answer from the instance");
        const QJsonObject page = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        int n = 0;
        for (const QJsonValue &m : page.value(u"messages"_s).toArray())
            n += m.toObject().value(u"content"_s).toString() == text;
        return n;
    }

    // The instance's log of this channel's messages path: "POST" or "GET"
    // with the time each was handled.
    QList<std::pair<QString, qint64>> calls()
    {
        QList<std::pair<QString, qint64>> out;
        for (const QJsonValue &v : m_dev.log().value(u"requests"_s).toArray()) {
            const QJsonObject r = v.toObject();
            if (r.value(u"path"_s).toString() == postPath())
                out.append({r.value(u"method"_s).toString(),
                            QDateTime::fromString(r.value(u"at"_s).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch()});
        }
        return out;
    }

    // A second POST went only after the first could no longer be handled,
    // and after a look at the channel. The instance logs a request once it
    // handled it, a little after the client started it.
    void checkResentAfterALook()
    {
        constexpr int Leeway = 100;
        const auto log = calls();
        QList<qint64> posts;
        qint64 lookAt = 0;
        for (const auto &[method, at] : log) {
            if (method == u"POST"_s)
                posts << at;
            else if (posts.size() == 1)
                lookAt = at;
        }
        QCOMPARE(posts.size(), 2);
        QVERIFY2(posts[1] - posts[0] >= AttemptLimitMs + MarginMs - Leeway, qPrintable(QString::number(posts[1] - posts[0])));
        QVERIFY2(lookAt >= posts[0] + AttemptLimitMs + MarginMs - Leeway && lookAt <= posts[1],
                 qPrintable(QString::number(lookAt - posts[0])));
    }

    // The next POST to the channel: handled at once, its answer held for
    // `holdMs`; with `status` it is not handled and its answer is that status.
    void holdNextPosts(int count, int holdMs, int status = 0)
    {
        QJsonObject fault{{"path", postPath()}, {"method", "POST"}, {"count", count}, {"delay_ms", holdMs}};
        if (status)
            fault.insert("status", status);
        QVERIFY(m_dev.control(u"faults"_s, fault));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_base = m_dev.baseUrl();
        m_user = m_dev.demoUserId();
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
        m_channel = m_dev.channelOfType(u"public"_s).value(u"id"_s).toString();
        QVERIFY(!m_channel.isEmpty());
    }

    void cleanup() { m_dev.call("DELETE", "/__test/faults"); }

    // An answer that does not come in time: the message is stored once.
    void heldAnswerStoredOnce_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("slowAnswers");
        QTest::addColumn<int>("failedStatus");
        QTest::addColumn<int>("posts");
        // The instance stored it and announces it on the realtime link: that confirms it.
        QTest::newRow("live copy confirms") << true << 1 << 0 << 1;
        // No link: after the time-out and the margin, a look at the channel finds it.
        QTest::newRow("the look finds it") << false << 1 << 0 << 1;
        QTest::newRow("three slow answers") << false << 3 << 0 << 1;
        // The held request was never handled: the look finds nothing, one more POST.
        QTest::newRow("not stored, sent again") << false << 1 << 503 << 2;
    }
    void heldAnswerStoredOnce()
    {
        QFETCH(bool, live);
        QFETCH(int, slowAnswers);
        QFETCH(int, failedStatus);
        QFETCH(int, posts);
        LocalStorage storage(m_dir.filePath(u"held-%1.sqlite3"_s.arg(++m_trial)));
        Run run(m_base, m_user, m_token, m_dev.network(), &storage, live);
        if (live)
            QTRY_COMPARE_WITH_TIMEOUT(run.link->connection()->getState(), CableState::Connected, 10000);
        m_dev.call("DELETE", "/__test/log");
        holdNextPosts(slowAnswers, 3 * AttemptLimitMs, failedStatus);
        const QString text = u"Tenu %1 %2"_s.arg(QString::fromLatin1(QTest::currentDataTag())).arg(m_trial);
        const Message m = typed(m_channel, m_user, text);
        run.chat.addMessage(m_channel, m);
        run.outbox->submit(m);

        QTRY_COMPARE_WITH_TIMEOUT(run.outbox->waitingCount(), 0, 20000);
        QVERIFY(Outbox::stored(&storage, {m_base, m_user}, m_channel).isEmpty());
        // Answers still held cannot bring another copy.
        QTest::qWait(3 * AttemptLimitMs + MarginMs);
        QCOMPARE(copies(text), 1);
        QCOMPARE(m_dev.requestsTo(postPath(), u"POST"_s), posts);
        if (posts == 2)
            checkResentAfterALook();
        // The live copy settled it: no look was needed.
        if (live)
            QVERIFY(std::none_of(calls().cbegin(), calls().cend(), [](const auto &c) { return c.first == u"GET"_s; }));
        // The row is the server's message.
        const MessageList rows = run.chat.messages(m_channel);
        QCOMPARE(std::count_if(rows.cbegin(), rows.cend(), [&](const MessagePtr &r) { return r->content == text; }), 1);
        QVERIFY(std::none_of(rows.cbegin(), rows.cend(), [](const MessagePtr &r) { return !r->isDelivered(); }));
    }

    // A run killed while its POST waited for an answer: the next run looks
    // at the channel before sending it again.
    void inFlightAtKill_data()
    {
        QTest::addColumn<int>("failedStatus");
        QTest::addColumn<int>("posts");
        QTest::newRow("stored before the kill") << 0 << 1;
        QTest::newRow("not stored before the kill") << 503 << 2;
    }
    void inFlightAtKill()
    {
        QFETCH(int, failedStatus);
        QFETCH(int, posts);
        LocalStorage storage(m_dir.filePath(u"kill-%1.sqlite3"_s.arg(++m_trial)));
        m_dev.call("DELETE", "/__test/log");
        holdNextPosts(1, 10000, failedStatus);
        const QString text = u"Interrompu %1 %2"_s.arg(QString::fromLatin1(QTest::currentDataTag())).arg(m_trial);
        {
            Run first(m_base, m_user, m_token, m_dev.network(), &storage, false);
            const Message m = typed(m_channel, m_user, text);
            first.chat.addMessage(m_channel, m);
            first.outbox->submit(m);
            QTRY_COMPARE_WITH_TIMEOUT(m_dev.requestsTo(postPath(), u"POST"_s), 1, 5000);
        } // killed with the POST on its way

        Run next(m_base, m_user, m_token, m_dev.network(), &storage, false);
        next.outbox->resume();
        QTRY_COMPARE_WITH_TIMEOUT(next.outbox->waitingCount(), 0, 20000);
        QVERIFY(Outbox::stored(&storage, {m_base, m_user}, m_channel).isEmpty());
        QCOMPARE(copies(text), 1);
        QCOMPARE(m_dev.requestsTo(postPath(), u"POST"_s), posts);
        if (posts == 2)
            checkResentAfterALook();
    }

    // A reply killed with its POST on the way: the next run looks for it
    // among its thread's replies (not the channel's, which never hold it)
    // and it is stored once, in its thread; a reply offline waits and goes.
    void replyKilledInFlightLandsOnceInItsThread()
    {
        const QString parent = m_dev.call("POST", u"/__test/messages"_s,
                                          {{"channel_id", m_channel}, {"sender_id", m_dev.otherUser()},
                                           {"content", u"Sujet du fil %1"_s.arg(++m_trial)}})
                                   .value("id"_L1).toString();
        QVERIFY(!parent.isEmpty());
        LocalStorage storage(m_dir.filePath(u"reply-%1.sqlite3"_s.arg(m_trial)));
        m_dev.call("DELETE", "/__test/log");
        holdNextPosts(1, 10000);
        const QString text = u"Réponse interrompue %1"_s.arg(m_trial);
        Message m = typed(m_channel, m_user, text);
        m.parentId = parent;
        {
            Run first(m_base, m_user, m_token, m_dev.network(), &storage, false);
            first.chat.setThreadReplies(parent, {m});
            first.outbox->submit(m);
            QTRY_COMPARE_WITH_TIMEOUT(m_dev.requestsTo(postPath(), u"POST"_s), 1, 5000);
        } // killed with the POST on its way
        QCOMPARE(Outbox::stored(&storage, {m_base, m_user}, m_channel).value(0).parentId, parent);

        Run next(m_base, m_user, m_token, m_dev.network(), &storage, false);
        next.chat.setThreadReplies(parent, {});
        next.outbox->resume();
        QTRY_COMPARE_WITH_TIMEOUT(next.outbox->waitingCount(), 0, 20000);
        QVERIFY(Outbox::stored(&storage, {m_base, m_user}, m_channel).isEmpty());
        QCOMPARE(m_dev.requestsTo(postPath(), u"POST"_s), 1);
        // The look asked for the thread's replies.
        bool lookedInThread = false;
        for (const QJsonValue &v : m_dev.log().value(u"requests"_s).toArray()) {
            const QJsonObject r = v.toObject();
            if (r.value(u"path"_s).toString() == postPath() && r.value(u"method"_s).toString() == u"GET"_s)
                lookedInThread = r.value(u"query"_s).toString().contains(u"parent_id="_s + parent);
        }
        QVERIFY(lookedInThread);
        // Once on the server, in the thread only; the found copy is in the thread's list.
        QCOMPARE(copies(text), 0);
        QNetworkRequest req(QUrl(m_base + postPath() + u"?limit=200&parent_id="_s + parent));
        req.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        QNetworkReply *r = m_dev.network()->get(req);
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
        const QJsonArray replies = QJsonDocument::fromJson(r->readAll()).object().value(u"messages"_s).toArray();
        r->deleteLater();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().toObject().value(u"content"_s).toString(), text);
        QCOMPARE(next.chat.threadReplies(parent).size(), 1);
        QVERIFY(next.chat.threadReplies(parent).first()->isDelivered());

        // Offline (the instance refuses to be reached): the reply waits, then goes once with its parent.
        QVERIFY(m_dev.control(u"faults"_s, {{"path", postPath()}, {"method", "POST"}, {"count", 2}, {"status", 503}}));
        const QString later = u"Réponse différée %1"_s.arg(m_trial);
        Message w = typed(m_channel, m_user, later);
        w.parentId = parent;
        next.chat.addThreadReply(parent, w);
        QVERIFY(next.outbox->submit(w));
        QTRY_COMPARE_WITH_TIMEOUT(next.chat.threadReplies(parent).last()->sendState, SendState::Waiting, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(next.outbox->waitingCount(), 0, 20000);
        QCOMPARE(next.chat.threadReplies(parent).size(), 2);
        QVERIFY(next.chat.threadReplies(parent).last()->isDelivered());
        QCOMPARE(copies(later), 0);
    }
};

QTEST_GUILESS_MAIN(TestOutboxEndToEnd)
#include "tst_outbox_e2e.moc"
