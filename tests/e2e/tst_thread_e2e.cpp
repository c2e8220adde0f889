// Threads against the dev instance over real sockets: a long thread paged
// back to its first reply, a newer thread not filled by an older answer,
// live replies (into the open thread, and for a thread that is not open),
// and a reply sent from the thread through the outbox.
#include "ChannelController.h"
#include "DevInstance.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "SignedInClient.h"
#include "ThreadController.h"
#include "stores/IsoTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Qt::Literals::StringLiterals;

class TestThreadE2e : public QObject {
    Q_OBJECT
    DevInstance m_dev;
    QString m_token, m_me, m_direction, m_longThread, m_other;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    std::optional<QmlWarningGuard> m_warnings;

    // One call as the demo user; the answer's object and status.
    QJsonObject api(const QByteArray &method, const QString &path, int *status = nullptr)
    {
        QNetworkRequest req(QUrl(m_dev.baseUrl() + path));
        req.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        QNetworkReply *r = m_dev.network()->sendCustomRequest(req, method);
        if (!QTest::qWaitFor([r] { return r->isFinished(); }, 10000))
            qWarning("no answer from the instance");
        if (status)
            *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return out;
    }
    // The replies a thread holds on the server, oldest first.
    QJsonArray serverReplies(const QString &channelId, const QString &parentId)
    {
        return api("GET", u"/elvent/api/v1/channels/%1/messages?limit=200&parent_id=%2"_s.arg(channelId, parentId))
            .value("messages"_L1)
            .toArray();
    }
    QString post(const QString &channelId, const QString &sender, const QString &content, const QString &parentId = {})
    {
        QJsonObject body{{"channel_id", channelId}, {"sender_id", sender}, {"content", content}};
        if (!parentId.isEmpty())
            body.insert("parent_id", parentId);
        return m_dev.call("POST", u"/__test/messages"_s, body).value("id"_L1).toString();
    }
    static bool holdsId(const MessageList &list, const QString &id)
    {
        return std::any_of(list.cbegin(), list.cend(), [&](const MessagePtr &m) { return m->id == id; });
    }
    static bool ordered(const MessageList &list)
    {
        qint64 previous = 0;
        QSet<QString> ids;
        for (const MessagePtr &m : list) {
            const qint64 at = m->createdAt.ms();
            if (at < previous || ids.contains(m->id))
                return false;
            previous = at;
            ids.insert(m->id);
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
        m_me = m_dev.demoUserId();
        m_other = m_dev.otherUser();
        m_direction = m_dev.channelNamed(u"direction"_s).value("id"_L1).toString();
        QVERIFY(!m_direction.isEmpty());
        const QJsonArray top = api("GET", u"/elvent/api/v1/channels/%1/messages"_s.arg(m_direction))
                                   .value("messages"_L1).toArray();
        for (const QJsonValue &v : top)
            if (v.toObject().value("threadRepliesCount"_L1).toInt() >= 100)
                m_longThread = v.toObject().value("id"_L1).toString();
        QVERIFY2(!m_longThread.isEmpty(), "the seed has no long thread");
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
    }
    void cleanupTestCase() { LocalStorage::setShared(nullptr); }
    void init() { m_warnings.emplace(); }
    void cleanup()
    {
        m_dev.call("DELETE", u"/__test/faults"_s);
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }

    // The newest 50 replies first, then older pages back to the first reply:
    // every reply once, oldest first; none of them enters the channel's list.
    void longThreadPagesBackToItsFirstReply()
    {
        SignedInClient client(m_dev.baseUrl(), m_token, m_dev.network());
        client.publish(m_me);
        ThreadController thread;
        thread.setChannelId(m_direction);
        thread.setParentId(m_longThread);
        thread.componentComplete();
        QVERIFY(thread.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!thread.loading(), 10000);
        QVERIFY(!thread.loadFailed());
        QCOMPARE(thread.replies()->count(), ThreadController::PageSize);
        QVERIFY(thread.hasMore());
        const QJsonArray all = serverReplies(m_direction, m_longThread);
        QCOMPARE(thread.replies()->idAt(ThreadController::PageSize - 1), all.last().toObject().value("id"_L1).toString());

        int pages = 0;
        while (thread.hasMore() && pages++ < 10) {
            thread.loadOlder();
            QVERIFY(thread.loadingMore());
            QTRY_VERIFY_WITH_TIMEOUT(!thread.loadingMore(), 10000);
        }
        QCOMPARE(thread.replies()->count(), int(all.size()));
        QCOMPARE(thread.replies()->idAt(0), all.first().toObject().value("id"_L1).toString());
        QVERIFY(ordered(client.chat.threadReplies(m_longThread)));
        QVERIFY(!client.chat.hasMessages(m_direction) || !holdsId(client.chat.messages(m_direction), thread.replies()->idAt(0)));
    }

    // Two quick opens: the first thread's answer, held back by the
    // instance, comes last and must not fill the thread now shown.
    void olderAnswerDoesNotFillTheNewerThread()
    {
        const QString second = post(m_direction, m_other, u"Un autre sujet, pour le fil court."_s);
        const QString reply = post(m_direction, m_me, u"Réponse du fil court"_s, second);
        QVERIFY(!reply.isEmpty());
        SignedInClient client(m_dev.baseUrl(), m_token, m_dev.network());
        client.publish(m_me);
        QVERIFY(m_dev.control(u"faults"_s, {{"path", u"/elvent/api/v1/channels/%1/messages"_s.arg(m_direction)},
                                            {"method", "GET"}, {"count", 1}, {"delay_ms", 1200}}));
        ThreadController thread;
        thread.setChannelId(m_direction);
        thread.setParentId(m_longThread);
        thread.componentComplete();
        QTest::qWait(100);
        thread.setParentId(second);
        QTRY_VERIFY_WITH_TIMEOUT(!thread.loading(), 10000);
        QCOMPARE(thread.replies()->count(), 1);
        QCOMPARE(thread.replies()->idAt(0), reply);
        // The held answer arrives and changes nothing shown.
        QTest::qWait(1500);
        QCOMPARE(thread.replies()->count(), 1);
        QVERIFY(!thread.hasMore());
        QCOMPARE(client.chat.openThread(), second);
    }

    // Live replies: into the open thread (the parent's count rises, the
    // channel's list does not get them); for a thread that is not open, the
    // parent's count rises and, as the person took part, the thread counts
    // as unread until it is opened.
    void liveRepliesReachTheirThread()
    {
        SignedInClient client(m_dev.baseUrl(), m_token, m_dev.network());
        client.publish(m_me);
        client.chat.setAccount({m_dev.baseUrl(), m_me});
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        ChannelController page;
        page.setWindowFocused(true);
        page.setChannelId(m_direction);
        page.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!client.app->connection()->subscribedIdentifiers().isEmpty(), 5000);
        const int topLevel = page.messages()->count();
        const int before = client.chat.message(m_direction, m_longThread)->threadRepliesCount;

        // Not open: counted on the parent and as unread activity.
        const QString first = post(m_direction, m_other, u"Une remarque de plus"_s, m_longThread);
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.message(m_direction, m_longThread)->threadRepliesCount, before + 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.unreadThreadCount(), 1, 5000);
        QCOMPARE(client.chat.threadChannel(m_longThread), m_direction);
        QVERIFY(!client.chat.hasThreadReplies(m_longThread));

        // Opened: seen; then a live reply shows in it.
        ThreadController thread;
        thread.setChannelId(m_direction);
        thread.setParentId(m_longThread);
        thread.componentComplete();
        QCOMPARE(client.chat.unreadThreadCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!thread.loading(), 10000);
        QCOMPARE(thread.replies()->idAt(thread.replies()->count() - 1), first);
        const int shown = thread.replies()->count();
        const QString second = post(m_direction, m_other, u"Et encore une"_s, m_longThread);
        QTRY_COMPARE_WITH_TIMEOUT(thread.replies()->count(), shown + 1, 5000);
        QCOMPARE(thread.replies()->idAt(shown), second);
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.message(m_direction, m_longThread)->threadRepliesCount, before + 2, 5000);
        QCOMPARE(client.chat.unreadThreadCount(), 0);
        QCOMPARE(page.messages()->count(), topLevel);
        QVERIFY(!holdsId(client.chat.messages(m_direction), first) && !holdsId(client.chat.messages(m_direction), second));

        // The parent deleted while the thread shows: the panel says so, the replies stay.
        const QString parent = post(m_direction, m_other, u"Sujet bientôt supprimé"_s);
        const QString kept = post(m_direction, m_me, u"Réponse qui reste"_s, parent);
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.message(m_direction, parent) != nullptr, 5000);
        thread.setParentId(parent);
        QTRY_VERIFY_WITH_TIMEOUT(!thread.loading() && thread.replies()->count() == 1, 10000);
        QVERIFY(thread.hasParent() && !thread.parentDeleted());
        // The demo user owns the channel and may delete another's message.
        int status = 0;
        api("DELETE", u"/elvent/api/v1/channels/%1/messages/%2"_s.arg(m_direction, parent), &status);
        QCOMPARE(status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(thread.parentDeleted(), 5000);
        QCOMPARE(thread.replies()->idAt(0), kept);
    }

    // A reply sent from the thread goes through the outbox with its parent:
    // a pending row first, then the server's reply in its place, once, in
    // the thread only.
    void replyFromTheThreadLandsOnce()
    {
        SignedInClient client(m_dev.baseUrl(), m_token, m_dev.network());
        client.publish(m_me);
        client.chat.setAccount({m_dev.baseUrl(), m_me});
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        const QString parent = post(m_direction, m_other, u"Qui s'occupe du séminaire ?"_s);
        ThreadController thread;
        thread.setChannelId(m_direction);
        thread.setParentId(parent);
        thread.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(!thread.loading(), 10000);
        QCOMPARE(thread.replies()->count(), 0);

        m_dev.call("DELETE", u"/__test/log"_s);
        QVERIFY(thread.send(u"Je m'en occupe."_s, {}, m_direction));
        QCOMPARE(thread.replies()->count(), 1);
        QCOMPARE(client.chat.threadReplies(parent).first()->sendState, SendState::Pending);
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.threadReplies(parent).first()->isDelivered()
                                     && !client.chat.threadReplies(parent).first()->isTemporary(), 10000);
        QTest::qWait(300); // the live copy too
        QCOMPARE(thread.replies()->count(), 1);
        const QJsonArray onServer = serverReplies(m_direction, parent);
        QCOMPARE(onServer.size(), 1);
        QCOMPARE(onServer.first().toObject().value("id"_L1).toString(), thread.replies()->idAt(0));
        bool sentWithParent = false;
        for (const QJsonValue &v : m_dev.log().value("requests"_L1).toArray()) {
            const QJsonObject r = v.toObject();
            if (r.value("method"_L1) == "POST"_L1 && r.value("path"_L1).toString().endsWith("/messages"_L1))
                sentWithParent = r.value("body"_L1).toString().contains(parent) || r.value("body"_L1).toObject().value("parent_id"_L1) == parent;
        }
        QVERIFY(sentWithParent);
        QVERIFY(client.chat.tookPartIn(parent));
        QVERIFY(!client.chat.hasMessages(m_direction) || !holdsId(client.chat.messages(m_direction), thread.replies()->idAt(0)));
    }
};

QTEST_GUILESS_MAIN(TestThreadE2e)
#include "tst_thread_e2e.moc"
