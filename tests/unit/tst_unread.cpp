// The unread page's model over a real store and a real HTTP server on
// 127.0.0.1: 2 000 channels with unread messages in order, messages fetched
// only for shown rows and four channels at a time, at most 20 each, rows that
// follow the counts, and marking read in bounded batches.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "LocalStorage.h"
#include "TestHttpServer.h"
#include "UnreadModel.h"
#include "stores/ChatStore.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

QString idOf(int i)
{
    return u"c%1"_s.arg(i, 4, 10, QLatin1Char('0'));
}

struct Services {
    TestHttpServer server;
    QTemporaryDir dir;
    std::unique_ptr<LocalStorage> storage;
    ChatStore chat;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    int answerDelayMs = 0;

    Services()
    {
        server.setHandler([this](const RecordedRequest &r) { return answer(r); });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        storage = std::make_unique<LocalStorage>(dir.filePath(u"storage.sqlite3"_s));
        chat.setStorage(storage.get());
    }

    // A channel's messages: "<channel> #<n>", numbered to 30, newest last.
    CannedResponse answer(const RecordedRequest &r)
    {
        static const QRegularExpression messages(u"^/elvent/api/v1/channels/([^/]+)/messages$"_s);
        const auto m = messages.match(QString::fromUtf8(r.path));
        if (r.method == "GET" && m.hasMatch()) {
            const int limit = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(u"limit"_s).toInt();
            QJsonArray list;
            for (int n = 31 - limit; n <= 30; ++n)
            {
                QJsonObject message;
                message.insert(u"id"_s, QString(m.captured(1) + u"-m%1"_s.arg(n)));
                message.insert(u"channelId"_s, m.captured(1));
                message.insert(u"senderName"_s, u"Ana"_s);
                message.insert(u"content"_s, QString(m.captured(1) + u" #%1"_s.arg(n)));
                message.insert(u"createdAt"_s, u"2027-01-04T10:00:00.000Z"_s);
                list.append(message);
            }
            QJsonObject page;
            page.insert(u"messages"_s, list);
            page.insert(u"hasMore"_s, true);
            return CannedResponse(200, QJsonDocument(page).toJson(),
                                  "application/json", answerDelayMs);
        }
        if (r.method == "POST" && r.path.endsWith("/mark_read"))
            return CannedResponse(200, "{}", "application/json", answerDelayMs);
        return CannedResponse(404, "{}");
    }

    // `n` channels, channel i with i % 7 + 1 unread messages (channel 5 with
    // 40), the newest message in the highest-numbered channel.
    void fill(int n)
    {
        ChannelList channels;
        QHash<QString, int> unread;
        for (int i = 0; i < n; ++i) {
            Channel c;
            c.id = idOf(i);
            c.name = u"canal-%1"_s.arg(i);
            c.channelType = u"public"_s;
            c.lastMessageAt = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i).toString(Qt::ISODateWithMs);
            channels.append(c);
            unread.insert(c.id, i == 5 ? 40 : i % 7 + 1);
        }
        chat.setChannels(channels, unread, {});
    }

    int requests(const QByteArray &method, const QByteArray &suffix) const
    {
        int n = 0;
        for (const RecordedRequest &r : server.requests())
            n += r.method == method && r.path.endsWith(suffix);
        return n;
    }
};

} // namespace

class TestUnread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ordersAndFetchesOnlyWhatIsShown()
    {
        Services s;
        s.fill(2000);
        UnreadModel model;
        model.setServices(&s.chat, s.catalogue.get());
        QCOMPARE(model.count(), 2000);
        QCOMPARE(model.items().first().channelId, idOf(1999));
        QCOMPARE(model.items().last().channelId, idOf(0));
        QTest::qWait(100);
        QCOMPARE(s.requests("GET", "/messages"), 0); // nothing shown, nothing fetched

        // Ten rows shown: four fetched at a time.
        s.answerDelayMs = 300;
        for (int i = 0; i < 10; ++i)
            model.want(idOf(i));
        QTRY_COMPARE(s.requests("GET", "/messages"), 4);
        QTest::qWait(150);
        QCOMPARE(s.requests("GET", "/messages"), 4);
        QTRY_COMPARE_WITH_TIMEOUT(s.requests("GET", "/messages"), 10, 5000);
        // Each asked for its unread count, 20 at most, and shows those.
        const auto row = [&](const QString &id) {
            for (const UnreadChannelRow &r : model.items())
                if (r.channelId == id)
                    return r;
            return UnreadChannelRow();
        };
        QTRY_COMPARE_WITH_TIMEOUT(row(idOf(3)).messages.size(), 4, 5000);
        QCOMPARE(row(idOf(3)).messages.first().toMap().value(u"content"_s).toString(), idOf(3) + u" #27"_s);
        QTRY_COMPARE(row(idOf(5)).messages.size(), UnreadModel::PerChannel);
        const QModelIndex five = model.index(int(model.items().indexOf(row(idOf(5)))));
        QCOMPARE(model.data(five, UnreadModel::HiddenRole).toInt(), 20);
        for (const RecordedRequest &r : s.server.requests()) {
            if (r.path.endsWith("/c0005/messages"))
                QCOMPARE(r.query, QByteArray("limit=20"));
        }
    }

    void followsTheCounts()
    {
        Services s;
        s.fill(20);
        UnreadModel model;
        model.setServices(&s.chat, s.catalogue.get());
        model.want(idOf(2));
        QTRY_VERIFY(!model.items().isEmpty() && model.items().at(17).messages.size() == 3);
        QCOMPARE(model.items().at(17).channelId, idOf(2));
        // Read elsewhere: the row leaves.
        s.chat.clearUnreadCount(idOf(19));
        QCOMPARE(model.count(), 19);
        QCOMPARE(model.items().first().channelId, idOf(18));
        // More unread in a fetched channel: fetched again; in another one: not.
        const int before = s.requests("GET", "/messages");
        s.chat.setUnreadCount(idOf(2), 6);
        s.chat.setUnreadCount(idOf(4), 6);
        QTRY_COMPARE(model.items().at(16).messages.size(), 6);
        QCOMPARE(s.requests("GET", "/messages"), before + 1);
        QVERIFY(!model.items().at(16).loading);
    }

    void marksAllReadInBatches()
    {
        Services s;
        s.fill(30);
        s.answerDelayMs = 200;
        UnreadModel model;
        model.setServices(&s.chat, s.catalogue.get());
        model.want(idOf(0));
        QTRY_VERIFY(!model.items().last().messages.isEmpty());
        s.server.clear();
        model.markAllRead();
        // The store's counts go at once; the server hears four at a time.
        QCOMPARE(model.count(), 0);
        QCOMPARE(s.chat.totalUnreadCount(), 0);
        QTRY_VERIFY(s.server.requests().size() >= 4);
        QTest::qWait(100);
        QCOMPARE(s.server.requests().size(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(s.requests("POST", "/mark_read"), 30, 20000);
        // The fetched channel was marked at its newest message without asking
        // again; the others asked for it first.
        QCOMPARE(s.requests("GET", "/messages"), 29);
        for (const RecordedRequest &r : s.server.requests()) {
            if (r.path.endsWith("/c0000/mark_read"))
                QCOMPARE(QJsonDocument::fromJson(r.body).object().value(u"message_id"_s).toString(), u"c0000-m30"_s);
        }
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestUnread test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unread.moc"
