// The channel page's message list at real sizes, against a local server whose
// pictures answer late or not at all: where the list opens, whether it stays
// at its end while rows change height, when it reports the channel read, and
// that rows sit edge to edge (no blank gaps) while scrolling through reused rows.
#include "AccessibleTree.h"
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ChannelController.h"
#include "QuickItems.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QAccessible>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Message n of the channel, some days ago: every seventh carries a picture,
// every third of those a picture that is gone; texts of one to six lines.
QJsonObject message(int n)
{
    static const qint64 start = QDateTime::currentSecsSinceEpoch() - 3 * 86400;
    QStringList lines;
    for (int i = 0; i <= n % 6; ++i)
        lines << u"Ligne %1 du message %2"_s.arg(i).arg(n);
    QJsonObject o{{"id", u"m%1"_s.arg(n, 3, 10, QChar('0'))},
                  {"channelId", "c1"},
                  {"senderId", n % 4 == 0 ? "me" : u"u%1"_s.arg(n % 3)},
                  {"senderName", u"Personne %1"_s.arg(n % 3)},
                  {"senderType", "User"},
                  {"content", lines.join('\n')},
                  {"messageType", "text"},
                  {"createdAt", QDateTime::fromSecsSinceEpoch(start + n * 400, Qt::UTC).toString(Qt::ISODate)}};
    if (n % 7 == 3) {
        const QString url = n % 3 == 0 ? u"/gone/%1.png"_s.arg(n) : u"/img/%1.png"_s.arg(n);
        o.insert("attachments", QJsonArray{QJsonObject{{"id", u"a%1"_s.arg(n)}, {"name", u"photo-%1.png"_s.arg(n)},
                                                       {"url", url}, {"contentType", "image/png"}, {"size", 2048}}});
    }
    return o;
}

struct ListFixture {
    TestHttpServer server;
    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;
    QString lastRead;
    int total = 50;
    bool hasMore = true;
    int showDelayMs = 0;
    bool refreshesWithThePage = false;
    int sends = 0;
    int answerDelayMs = 0;
    int refusedSends = 0; // the next sends the server refuses
    QByteArray picture = png(900, 600);

    ListFixture()
    {
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            if (r.path.startsWith("/img/"))
                return {200, picture, "image/png", 600}; // late
            if (r.path.startsWith("/gone/"))
                return {404, "missing", "text/plain", 300};
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1") {
                QJsonArray messages;
                for (int n = std::max(0, total - 50); n < total; ++n)
                    messages.append(message(n));
                return {200, json({{"channel", QJsonObject{{"id", "c1"}, {"name", "général"}, {"channelType", "public"}}},
                                   {"messages", messages}, {"hasMore", hasMore}, {"lastReadMessageId", lastRead},
                                   {"eventsSeq", 1}}),
                        "application/json", showDelayMs};
            }
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1/messages") {
                if (!refreshesWithThePage || r.query.contains("before="))
                    return {200, json({{"messages", QJsonArray{}}, {"hasMore", false}})};
                // A refresh (the window came forward) answers the same newest page.
                QJsonArray messages;
                for (int n = std::max(0, total - 50); n < total; ++n)
                    messages.append(message(n));
                return {200, json({{"messages", messages}, {"hasMore", hasMore}}), "application/json", showDelayMs};
            }
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c2") {
                QJsonObject only = message(1);
                only.insert("id", "x1");
                only.insert("channelId", "c2");
                return {200, json({{"channel", QJsonObject{{"id", "c2"}, {"name", "annonces"}, {"channelType", "public"}}},
                                   {"messages", QJsonArray{only}}, {"hasMore", false}, {"eventsSeq", 1}})};
            }
            if (r.path.endsWith("/active_project"))
                return {200, json({{"project", QJsonValue::Null}})};
            if (r.path.endsWith("/mark_read"))
                return {200, "{}"};
            if (r.method == "PATCH" && r.path.startsWith("/elvent/api/v1/channels/c1/messages/"))
                return {200, "{}"};
            if (r.method == "POST" && r.path == "/elvent/api/v1/channels/c1/messages" && refusedSends > 0) {
                --refusedSends;
                return {422, json({{"error", "refusé"}})};
            }
            if (r.method == "POST" && r.path == "/elvent/api/v1/channels/c1/messages") {
                // The stored message, a moment later, with the client's id echoed.
                const QJsonObject sent = QJsonDocument::fromJson(r.body).object();
                QJsonObject stored = message(total);
                stored.insert("id", u"s%1"_s.arg(++sends));
                stored.insert("senderId", "me");
                stored.insert("content", sent.value("content"));
                stored.insert("clientId", sent.value("client_id"));
                stored.insert("createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
                return {201, json(stored), "application/json", answerDelayMs};
            }
            return {404, "{}"};
        });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        CurrentUser me;
        me.id = "me";
        me.displayName = "Moi";
        auth.setUser(std::make_shared<const CurrentUser>(me));
        context.chat = &chat;
        context.presence = &presence;
        context.projects = &projects;
        context.auth = &auth;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        AppContext::setCurrent(&context);
        engine.addImportPath(u"qrc:/"_s);
        window.resize(1000, 700);
    }
    ~ListFixture()
    {
        page.reset();
        AppContext::setCurrent(nullptr);
    }

    bool open()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick; import Elvent.Conversation; ChannelPage { anchors.fill: parent }", QUrl());
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties({{u"channelId"_s, u"c1"_s}})));
        if (!page) {
            qWarning() << component.errorString();
            return false;
        }
        page->setParentItem(window.contentItem());
        controller()->setWindowFocused(true);
        window.show();
        return QTest::qWaitForWindowExposed(&window)
            && QTest::qWaitFor([&] { return !controller()->loading() && view() && view()->isVisible(); }, 5000);
    }
    ChannelController *controller() const { return page->property("controller").value<ChannelController *>(); }
    QQuickItem *list() const { return findItem(page.get(), u"message-list"_s); }
    QQuickItem *view() const { return findItem(page.get(), u"message-list-view"_s); }
    qreal contentY() const { return view()->property("contentY").toReal(); }
    // How far the end of the content is below the bottom of the view
    // (negative: the view went past the end and shows blank space).
    qreal distanceToEnd() const
    {
        return view()->property("originY").toReal() + view()->property("contentHeight").toReal()
            - (contentY() + view()->height());
    }
    int olderPages() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.query.contains("before=");
        return n;
    }
    int marks() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path.endsWith("/mark_read");
        return n;
    }
    // Every picture has answered (loaded or failed) and the view had time to lay out.
    void waitForPictures()
    {
        int asked = 0;
        for (int n = std::max(0, total - 50); n < total; ++n)
            asked += n % 7 == 3;
        const bool answered = QTest::qWaitFor([&] {
            int n = 0;
            for (const auto &r : server.requests())
                n += r.path.startsWith("/img/") || r.path.startsWith("/gone/");
            return n >= asked;
        }, 5000);
        if (!answered)
            qWarning() << "not every picture was asked for";
        QTest::qWait(900);
    }
    // The delegate item of a message row, when the view holds one.
    QQuickItem *row(const QString &id) const { return findItem(view(), u"message-"_s + id, true); }
    // Whether the row is wholly inside the visible part of the view.
    bool inView(const QString &id) const
    {
        QQuickItem *r = row(id);
        if (!r)
            return false;
        const QPointF top = r->mapToItem(view(), QPointF(0, 0));
        return top.y() >= -0.5 && top.y() + r->height() <= view()->height() + 0.5;
    }
    // What the accessibility tree says of the rows, against what the view
    // shows: empty when each row in view is exposed once and every exposed
    // row is a row of the list now (not one kept for reuse or gone).
    QString exposureFaults(const QString &channelId = u"c1"_s) const
    {
        QStringList faults;
        QHash<QString, int> exposed;
        QStringList current;
        for (const auto &m : chat.messages(channelId))
            current << m->id;
        for (const QVariant &v : AccessibleTree::nodes(view())) {
            const QVariantMap n = v.toMap();
            if (n.value(u"role"_s).toInt() != QAccessible::ListItem)
                continue;
            auto *item = qobject_cast<QQuickItem *>(n.value(u"item"_s).value<QObject *>());
            const QString id = item ? item->property("messageId").toString() : QString();
            if (!current.contains(id))
                faults << u"%1 exposed, not in the list"_s.arg(id);
            if (++exposed[id] == 2)
                faults << u"%1 exposed twice"_s.arg(id);
        }
        const auto *content = view()->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems()) {
            const QString id = child->property("messageId").toString();
            if (!id.isEmpty() && child->isVisible() && child->height() > 0 && inView(id) && row(id) && !exposed.contains(id)
                && current.contains(id))
                faults << u"%1 shown, not exposed"_s.arg(id);
        }
        return faults.join(u"; "_s);
    }
    // Delegates in view, in order of position: each starts where the one above ends.
    QString gaps() const
    {
        QList<QQuickItem *> shown;
        const auto *content = view()->property("contentItem").value<QQuickItem *>();
        const qreal top = contentY(), bottom = top + view()->height();
        for (QQuickItem *child : content->childItems())
            if (child->isVisible() && child->height() > 0 && child->property("messageId").isValid()
                && child->y() + child->height() > top && child->y() < bottom)
                shown << child;
        std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        for (qsizetype i = 1; i < shown.size(); ++i) {
            const qreal gap = shown[i]->y() - (shown[i - 1]->y() + shown[i - 1]->height());
            if (std::abs(gap) > 0.5)
                return u"%1 px between %2 and %3"_s.arg(gap)
                    .arg(shown[i - 1]->property("messageId").toString(), shown[i]->property("messageId").toString());
        }
        return {};
    }
};

} // namespace

class TestMessageList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Opened without unread messages: at the newest row, held there while
    // pictures arrive late or fail, and reported read.
    void opensAtTheNewestRow()
    {
        ListFixture f;
        QVERIFY(f.open());
        f.waitForPictures();
        QVERIFY(f.controller()->reading()->atBottom());
        QVERIFY2(f.inView(u"m049"_s), "the newest row is out of view");
        QTRY_COMPARE(f.marks(), 1);
        QCOMPARE(f.olderPages(), 0); // the load area never came into view
        QCOMPARE(f.gaps(), QString());

        // A live message and the person's own send: the list follows.
        f.chat.addMessage("c1", Message::fromJson(message(50)));
        QTRY_VERIFY(f.inView(u"m050"_s));
        f.controller()->send(u"Mon message"_s);
        QTRY_VERIFY(f.controller()->reading()->atBottom());
        QTRY_VERIFY(f.inView(f.chat.messages("c1").last()->id));
    }

    // A send from the top of a long channel brings the view to the exact end
    // once the rows have settled: the scroll aims at an end measured while
    // most rows were not built (the content's height is an estimate), and a
    // view left past the end showed blank space under the newest row. The
    // server's answer comes at once (during the scroll) or after it.
    void sendFromFarUpEndsAtTheEnd_data()
    {
        QTest::addColumn<int>("answerDelayMs");
        QTest::newRow("answer during the scroll") << 0;
        QTest::newRow("answer after the scroll") << 400;
    }
    void sendFromFarUpEndsAtTheEnd()
    {
        QFETCH(int, answerDelayMs);
        ListFixture f;
        f.hasMore = false;
        f.answerDelayMs = answerDelayMs;
        QVERIFY(f.open());
        f.waitForPictures();
        QQuickItem *v = f.view();
        for (int guard = 0; guard < 400; ++guard) {
            const qreal origin = v->property("originY").toReal();
            if (f.contentY() <= origin + 1)
                break;
            v->setProperty("contentY", std::max(origin, f.contentY() - 400));
            QTest::qWait(5);
        }
        QVERIFY(!f.controller()->reading()->atBottom());

        f.controller()->send(u"Réponse depuis le haut"_s);
        QTRY_VERIFY(f.chat.message(u"c1"_s, u"s1"_s));
        // The scroll, the answer's row and the pictures settle (slower on a
        // busy machine): the view reports the bottom once the scroll is over,
        // then stands exactly at the end and stays there.
        QTRY_VERIFY_WITH_TIMEOUT(f.controller()->reading()->atBottom() && f.inView(u"s1"_s), 8000);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(f.distanceToEnd()) <= 1,
                                  qPrintable(u"%1 px from the end"_s.arg(f.distanceToEnd())), 8000);
        QTest::qWait(300);
        QVERIFY2(std::abs(f.distanceToEnd()) <= 1, qPrintable(u"%1 px from the end"_s.arg(f.distanceToEnd())));
        QVERIFY(f.inView(u"s1"_s));
        QVERIFY(f.controller()->reading()->atBottom());
    }

    // A screen reader hears the rows the list shows, once each, after rows
    // come and go: a send (its temporary row gives way to the stored one), an
    // edit, a refused send and its retry, a refresh with the newest page, and
    // another channel opened in the page and left.
    void exposesEachShownRowOnce()
    {
        AccessibleTree tree;
        ListFixture f;
        f.refreshesWithThePage = true;
        QVERIFY(f.open());
        QTest::qWait(300);
        QCOMPARE(f.exposureFaults(), QString());

        f.controller()->send(u"Premier envoi"_s);
        QTRY_VERIFY(f.chat.message(u"c1"_s, u"s1"_s));
        QTest::qWait(300);
        QCOMPARE(f.exposureFaults(), QString());

        f.controller()->editMessage(u"s1"_s, u"Premier envoi, corrigé"_s);
        QTest::qWait(300);
        QCOMPARE(f.exposureFaults(), QString());

        f.refusedSends = 1;
        f.controller()->send(u"Second envoi"_s);
        QString failed;
        QTRY_VERIFY((failed = [&] {
            for (const auto &m : f.chat.messages(u"c1"_s))
                if (m->sendState == SendState::Failed)
                    return m->id;
            return QString();
        }()).size() > 0);
        QTest::qWait(300);
        QCOMPARE(f.exposureFaults(), QString());
        f.controller()->retrySend(failed);
        QTRY_VERIFY(f.chat.message(u"c1"_s, u"s2"_s));
        QTest::qWait(300);
        QCOMPARE(f.exposureFaults(), QString());

        f.total = 56;
        f.controller()->refresh();
        QTRY_VERIFY(f.chat.message(u"c1"_s, u"m055"_s));
        QTest::qWait(500);
        QCOMPARE(f.exposureFaults(), QString());

        // Another channel in the same page, then back.
        f.page->setProperty("channelId", u"c2"_s);
        QTRY_VERIFY(!f.chat.messages(u"c2"_s).isEmpty() && !f.controller()->loading());
        QTest::qWait(500);
        QCOMPARE(f.exposureFaults(u"c2"_s), QString());
        f.page->setProperty("channelId", u"c1"_s);
        QTRY_VERIFY(!f.controller()->loading());
        QTest::qWait(500);
        QCOMPARE(f.exposureFaults(), QString());
    }

    // Opened with unread messages: the marker at the top, not at the bottom,
    // nothing reported read until the person scrolls down to the end.
    void opensAtTheMarker()
    {
        ListFixture f;
        f.lastRead = u"m020"_s;
        QVERIFY(f.open());
        f.waitForPictures();
        QCOMPARE(f.controller()->reading()->unreadMarkerId(), u"m021"_s);
        QVERIFY(f.inView(u"m021"_s));
        QVERIFY(!f.controller()->reading()->atBottom());
        QCOMPARE(f.marks(), 0);

        // The person scrolls to the end: now it is read.
        QQuickItem *v = f.view();
        for (int guard = 0; guard < 200 && !f.controller()->reading()->atBottom(); ++guard) {
            v->setProperty("contentY", f.contentY() + 120);
            QTest::qWait(10);
        }
        QVERIFY(f.controller()->reading()->atBottom());
        QTRY_COMPARE(f.marks(), 1);
    }

    // Scrolling up through rows the view reuses leaves no blank gap between
    // them (a reused row that no longer shows a day label), and the older page
    // is asked for only once the person reaches the top.
    void noGapsWhileScrollingUp()
    {
        ListFixture f;
        QVERIFY(f.open());
        f.waitForPictures();
        QQuickItem *v = f.view();
        for (int guard = 0; guard < 400; ++guard) {
            const qreal origin = v->property("originY").toReal();
            if (f.contentY() <= origin + 1)
                break;
            if (f.contentY() - origin > v->height())
                QCOMPARE(f.olderPages(), 0);
            const QString gap = f.gaps();
            QVERIFY2(gap.isEmpty(), qPrintable(gap));
            v->setProperty("contentY", std::max(origin, f.contentY() - 150));
            QTest::qWait(5);
        }
        QVERIFY(!f.controller()->reading()->atBottom());
        QTRY_COMPARE(f.olderPages(), 1);
    }

    // Opened on the local copy's 200 messages: drawn at once at the newest
    // row; the server's first page of 50 (one of them new) then replaces the
    // copy row by row: no loading state, no empty list, and the newest row
    // (the copy's, then the server's) in view all along.
    void copyGivesWayToTheFirstPage()
    {
        ListFixture f;
        QList<Message> copy;
        for (int n = 1; n <= 200; ++n)
            copy << Message::fromJson(message(n));
        f.chat.setChannels({Channel::fromJson(QJsonObject{{"id", "c1"}, {"name", "général"}, {"channelType", "public"}})});
        f.chat.setMessages(u"c1"_s, copy);
        f.total = 202; // the page: m152 to m201
        f.showDelayMs = 3000;
        f.refreshesWithThePage = true;
        QVERIFY(f.open());
        QVERIFY(!f.chat.message(u"c1"_s, u"m201"_s));
        QTRY_VERIFY(f.inView(u"m200"_s));

        QQuickItem *loadingText = findItem(f.page.get(), u"channel-loading"_s);
        QVERIFY(loadingText);
        QList<int> counts;
        QString fault;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && fault.isEmpty()) {
            const int count = f.view()->property("count").toInt();
            if (counts.isEmpty() || counts.last() != count)
                counts << count;
            if (loadingText->isVisible() || !f.view()->isVisible())
                fault = u"the page showed its loading state"_s;
            else if (count == 0)
                fault = u"the list was empty"_s;
            else if (!f.inView(u"m200"_s) && !f.inView(u"m201"_s))
                fault = u"the newest row left the view at %1 rows"_s.arg(count);
            QTest::qWait(5);
        }
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(f.chat.message(u"c1"_s, u"m201"_s));
        QCOMPARE(counts, (QList<int>{200, 50}));
        QTRY_VERIFY(f.inView(u"m201"_s));
        QVERIFY(f.controller()->reading()->atBottom());
    }
};

QTEST_MAIN(TestMessageList)

#include "tst_messagelist.moc"
