// The channel page's logic against the dev instance over real sockets: the
// 4 200-message channel paged back to its start, a live message from another
// member, and a send whose pending row is replaced once.
#include "ChannelController.h"
#include "DevInstance.h"
#include "SignedInClient.h"
#include "stores/IsoTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

class TestChannelE2e : public QObject {
    Q_OBJECT
private:
    DevInstance m_dev;
    QString m_base;
    QString m_token;
    QString m_demoUser;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_base = m_dev.baseUrl();
        m_demoUser = m_dev.demoUserId();
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
    }

    void busyChannel()
    {
        // The busy channel and another member of it.
        QString channelId;
        int held = 0;
        const QJsonObject state = m_dev.call("GET", "/__test/state");
        for (const QJsonValue &v : state.value("channels").toArray()) {
            const QJsonObject c = v.toObject();
            if (c.value("member").toBool() && c.value("messageCount").toInt() > held) {
                held = c.value("messageCount").toInt();
                channelId = c.value("id").toString();
            }
        }
        QVERIFY(held >= 4200);
        QString other;
        for (const QJsonValue &v : state.value("actors").toArray())
            if (v.toObject().value("type").toString() == "User" && v.toObject().value("id").toString() != m_demoUser
                && other.isEmpty())
                other = v.toObject().value("id").toString();

        // The signed-in services, as the application builds them.
        SignedInClient client(m_base, m_token, m_dev.network());
        client.publish(m_demoUser);
        client.app->start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);

        ChannelController page;
        page.setWindowFocused(true);
        page.setChannelId(channelId);
        page.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        QCOMPARE(page.messages()->rowCount(), ChannelController::PageSize);

        // Back to the start, page by page.
        int pages = 0;
        while (page.hasMore() && pages < 200) {
            const int before = page.messages()->rowCount();
            page.loadOlder();
            QVERIFY(page.loadingMore());
            QTRY_VERIFY_WITH_TIMEOUT(!page.loadingMore(), 10000);
            QVERIFY(page.messages()->rowCount() > before || !page.hasMore());
            ++pages;
        }
        QVERIFY(!page.hasMore());
        const MessageList all = client.chat.messages(channelId);
        QSet<QString> ids;
        qint64 previous = 0;
        for (const MessagePtr &m : all) {
            QVERIFY2(!ids.contains(m->id), "duplicate");
            ids.insert(m->id);
            const qint64 at = IsoTime::parseMs(m->createdAt);
            QVERIFY(at >= previous);
            previous = at;
        }
        // Every top-level message of the channel, once (its two replies live in their thread).
        QCOMPARE(int(all.size()), 4200);
        QCOMPARE(page.messages()->rowCount(), 4200);

        // A live message from another member reaches the open list.
        QTRY_VERIFY_WITH_TIMEOUT(!client.app->connection()->subscribedIdentifiers().isEmpty(), 5000);
        QTest::qWait(300); // the channel stream's subscription is confirmed
        int status = 0;
        m_dev.call("POST", "/__test/messages", {{"channel_id", channelId}, {"sender_id", other}, {"content", "Message en direct"}}, &status);
        QCOMPARE(status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.messages(channelId).last()->content, QStringLiteral("Message en direct"), 5000);

        // A send: the pending row, then the stored one in its place, once.
        int insertedSent = 0;
        connect(page.messages(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                insertedSent += page.messages()->index(i).data(MessageListModel::ContentRole).toString() == "Envoyé d'ici";
        });
        page.send("Envoyé d'ici");
        QVERIFY(client.chat.messages(channelId).last()->isTemporary());
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.messages(channelId).last()->isTemporary(), 5000);
        QTest::qWait(500); // the live copy of the send arrives too
        int rows = 0;
        for (const MessagePtr &m : client.chat.messages(channelId))
            rows += m->content == "Envoyé d'ici";
        QCOMPARE(rows, 1);
        QCOMPARE(insertedSent, 2); // the pending row and the stored one
        QVERIFY(client.chat.messages(channelId).last()->sendStatus.isEmpty());

        // Typing: one notice while the keys keep coming, and the first keystroke
        // in the next channel opened is announced at once (its own throttle).
        const auto typingNotices = [this](const QString &id) { return m_dev.cableCommands("message", id, "typing"); };
        page.typingInput();
        page.typingInput();
        QTRY_COMPARE_WITH_TIMEOUT(typingNotices(channelId), 1, 5000);
        QString second;
        for (const QJsonValue &v : state.value("channels").toArray())
            if (v.toObject().value("member").toBool() && v.toObject().value("id").toString() != channelId && second.isEmpty())
                second = v.toObject().value("id").toString();
        page.setChannelId(second);
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        QTest::qWait(300); // the new channel stream's subscription is confirmed
        page.typingInput();
        QTRY_COMPARE_WITH_TIMEOUT(typingNotices(second), 1, 5000);
        QCOMPARE(typingNotices(channelId), 1);
        client.app->stop();
    }
};

QTEST_MAIN(TestChannelE2e)

#include "tst_channel_e2e.moc"
