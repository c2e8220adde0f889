// The channel page's logic against a real HTTP server on 127.0.0.1: sending
// and its races, retry, pin rollback, edit reload, read marking and counting;
// and the page's pure rules.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ChannelController.h"
#include "ChannelLists.h"
#include "ChannelPageState.h"
#include "ChannelRules.h"
#include "LocalStorage.h"
#include "MessageRules.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// The sender's id serves as the name too. The clientId key is left out when empty, as for messages
// that did not come from a send of this client.
QJsonObject message(const QString &id, const QString &sender, const QString &createdAt,
                    const QString &clientId = QString())
{
    QJsonObject o{{"id", id}, {"channelId", "c1"}, {"senderId", sender}, {"senderName", sender},
                  {"senderType", "User"}, {"content", QString("text %1").arg(id)}, {"messageType", "text"},
                  {"createdAt", createdAt}};
    if (!clientId.isEmpty())
        o.insert("clientId", clientId);
    return o;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A body that is not a JSON object gives an empty object, so a missing key reads as an empty value
// instead of failing here.
QJsonObject body(const RecordedRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

QStringList ids(const MessageList &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m->id;
    return out;
}

// A signed-in context on a scripted server; the channel c1 holds two messages.
struct Fixture {
    // Declared before the storage, so the database in it is closed before the directory is
    // removed.
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath("local.sqlite3")};
    TestHttpServer server;
    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    // The catalogue points to the client and the session to the catalogue. This order of
    // declaration destroys the users before what they use.
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    // Route -> answer; the default handler answers show and the page calls.
    std::function<CannedResponse(const RecordedRequest &)> extra;
    // With m1 as the last read message, m2 is the one unread message of the default page. Tests
    // that need another history replace this before opening.
    QJsonArray page{message("m1", "u2", "2026-03-02T10:00:00Z"), message("m2", "u2", "2026-03-02T10:01:00Z")};
    QString lastRead = "m1";

    Fixture()
    {
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            // A test's own handler goes first. An answer with status 0 means it does not cover the
            // request, which then falls through to the defaults. It is looked up on each request,
            // so a test can install it after the page has opened.
            if (extra) {
                CannedResponse answer = extra(r);
                if (answer.status != 0)
                    return answer;
            }
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1")
                return {200, json({{"channel", QJsonObject{{"id", "c1"}, {"name", "general"}, {"channelType", "public"}}},
                                   {"messages", page}, {"hasMore", true}, {"lastReadMessageId", lastRead},
                                   {"eventsSeq", 7}})};
            if (r.path.endsWith("/active_project"))
                return {200, json({{"project", QJsonValue::Null}})};
            if (r.path.endsWith("/mark_read"))
                return {200, "{}"};
            // GET c1/messages has no default answer, so a test that refreshes or loads older
            // messages has to supply one through extra.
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
        // Messages whose senderId is "me" count as the user's own, which the counting and edit
        // tests rely on.
        me.id = "me";
        me.displayName = "Moi";
        auth.setUser(std::make_shared<const CurrentUser>(me));
        context.chat = &chat;
        context.presence = &presence;
        context.projects = &projects;
        context.auth = &auth;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        // ChannelController is built without arguments and reaches its stores and storage through
        // these globals. So only one Fixture may exist at a time, and it must exist before the
        // controller.
        AppContext::setCurrent(&context);
        LocalStorage::setShared(&storage);
    }
    ~Fixture()
    {
        // Runs before the members are destroyed, so the globals never point into a dead fixture.
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
    }
    // Answers GET c1/messages (no "before") with these messages.
    static CannedResponse latest(const QJsonArray &messages, bool hasMore = true, int delayMs = 0)
    {
        return {200, json({{"messages", messages}, {"hasMore", hasMore}}), "application/json", delayMs};
    }

    // An opened page on c1, focused, at the bottom.
    std::unique_ptr<ChannelController> open()
    {
        auto c = std::make_unique<ChannelController>();
        c->setWindowFocused(true);
        c->setChannelId("c1");
        c->componentComplete();
        // Waits for loading to end, which is not the same as the page having arrived: when the
        // store already holds messages and none are unread, this returns at once. A timeout only
        // warns, and the test's own checks then fail.
        const bool loaded = QTest::qWaitFor([&] { return !c->loading(); }, 5000);
        if (!loaded)
            qWarning() << "channel did not load";
        return c;
    }
    // The path is matched by its ending: "/messages/m2" does not count a call to
    // "/messages/m2/pin", and "/c1/messages" does not count the request that opens the channel.
    int count(const QByteArray &method, const QByteArray &pathEnd) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == method && r.path.endsWith(pathEnd);
        return n;
    }
    // Kept in the order the server recorded them, so first() is the original send and last() the
    // latest retry.
    QList<RecordedRequest> posts(const QByteArray &pathEnd) const
    {
        QList<RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.method == "POST" && r.path.endsWith(pathEnd))
                out << r;
        return out;
    }
};

} // namespace

// Each test that needs a page builds its own Fixture and then the controller, in that order, so
// the controller is destroyed while the stores it uses are still alive.
class TestChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opening()
    {
        Fixture f;
        auto c = f.open();
        QCOMPARE(ids(f.chat.messages("c1")), (QStringList{"m1", "m2"}));
        QVERIFY(f.chat.channel("c1")); // an unknown channel joins the store
        QCOMPARE(c->reading()->lastReadMessageId(), QStringLiteral("m1"));
        // The marker goes above the first message after the last read one: m1 is read, so m2
        // carries it.
        QCOMPARE(c->reading()->unreadMarkerId(), QStringLiteral("m2"));
        QVERIFY(c->hasMore());
        // The marker stays where it was put while the channel is open.
        f.chat.addMessage("c1", Message::fromJson(message("m3", "u2", "2026-03-02T10:02:00Z")));
        QCOMPARE(c->reading()->unreadMarkerId(), QStringLiteral("m2"));
    }

    // The answer and the live copy of a send, in every order: one row at the end.
    void sendRaces_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("answer only") << "answer";
        QTest::newRow("live copy before the answer") << "live-answer";
        QTest::newRow("answer before the live copy") << "answer-live";
    }
    void sendRaces()
    {
        QFETCH(QString, order);
        Fixture f;
        auto c = f.open();
        QString clientId;
        f.extra = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.method != "POST" || !r.path.endsWith("/messages"))
                return {0};
            // The client id from the request is echoed in the stored message. It is what ties the
            // answer and the live copy to the temporary row.
            clientId = body(r).value("client_id").toString();
            const QJsonObject stored = message("s1", "me", "2026-03-02T10:05:00Z", clientId);
            if (order == "live-answer")
                f.chat.addMessage("c1", Message::fromJson(stored)); // the stream was faster
            return {201, json(stored)};
        };
        c->send("hello");
        // Read before the event loop runs again, so the server cannot have answered yet: m1, m2
        // and the temporary row make three.
        const MessageList pending = f.chat.messages("c1");
        QCOMPARE(pending.size(), 3);
        QVERIFY(pending.last()->id.startsWith("temp-"));
        QCOMPARE(pending.last()->sendState, SendState::Pending);
        QVERIFY(!pending.last()->clientId.isEmpty());
        QTRY_VERIFY(f.chat.messages("c1").last()->id == "s1");
        // The row already has its final id by now, so this copy must be recognised as the same
        // message and add nothing.
        if (order == "answer-live")
            f.chat.addMessage("c1", Message::fromJson(message("s1", "me", "2026-03-02T10:05:00Z", clientId)));
        QCOMPARE(ids(f.chat.messages("c1")), (QStringList{"m1", "m2", "s1"}));
        QCOMPARE(c->messages()->rowCount(), 3);
        QCOMPARE(body(f.posts("/messages").first()).value("content").toString(), QStringLiteral("hello"));
        // A send without attachments leaves the key out rather than sending an empty list.
        QVERIFY(!body(f.posts("/messages").first()).contains("attachment_ids"));
    }

    // A page built before a live message arrived must not hide it: the open
    // and the refresh both answer late, after another member posted.
    void liveMessageDuringSlowPage_data()
    {
        QTest::addColumn<bool>("duringOpen");
        QTest::newRow("open") << true;
        QTest::newRow("refresh") << false;
    }
    void liveMessageDuringSlowPage()
    {
        QFETCH(bool, duringOpen);
        Fixture f;
        f.page = {message("m1", "u2", "2026-03-02T10:00:00Z")};
        const QJsonObject live = message("live", "u3", "2026-03-02T10:03:00Z");
        // The same id with new content: a live edit of a message that the slow page still carries
        // with its old text.
        QJsonObject edited = message("m1", "u2", "2026-03-02T10:00:00Z");
        edited.insert("content", "edited live");
        const auto postLive = [&] {
            // Fires after 100 ms while the page takes 400 ms, so both the new message and the edit
            // land between the request and its answer. The lambda holds references, so the test
            // must still be running when it fires.
            QTimer::singleShot(100, &f.chat, [&] {
                f.chat.addMessage("c1", Message::fromJson(live));
                f.chat.updateMessage("c1", "m1", MessagePatch::fromJson(edited));
            });
        };
        std::unique_ptr<ChannelController> c;
        if (duringOpen) {
            f.extra = [](const RecordedRequest &r) -> CannedResponse {
                if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1") {
                    const QJsonObject page{{"channel", QJsonObject{{"id", "c1"}, {"name", "general"}}},
                                           {"messages", QJsonArray{message("m1", "u2", "2026-03-02T10:00:00Z")}},
                                           {"hasMore", false}, {"eventsSeq", 7}};
                    return {200, json(page), "application/json", 400};
                }
                return {0};
            };
            // A channel seen before: the store holds its older copy of m1.
            f.chat.setMessages("c1", {Message::fromJson(message("m1", "u2", "2026-03-02T10:00:00Z"))});
            // Started before open(), because open() may run the event loop and the page request
            // leaves from there.
            postLive();
            // Shown at once from what the store holds; the page comes later.
            c = f.open();
            // open() returned on the held copy, well before the 400 ms answer. This signal tells
            // that the page has been handled, so the checks below do not pass merely because
            // nothing has come yet.
            QSignalSpy opened(c->reading(), &ReadTracker::lastReadMessageIdChanged);
            QTRY_COMPARE(opened.count(), 1);
        } else {
            c = f.open();
            // Installed after opening, so only the refresh is slow.
            f.extra = [](const RecordedRequest &r) -> CannedResponse {
                if (r.method == "GET" && r.path.endsWith("/c1/messages"))
                    return Fixture::latest({message("m1", "u2", "2026-03-02T10:00:00Z"),
                                   message("m2", "u2", "2026-03-02T10:01:00Z")},
                                  true, 400);
                return {0};
            };
            c->refresh();
            postLive();
            // f.page holds m1 alone, so m2 can only come from the refresh. Its presence shows that
            // the late page was merged.
            QTRY_VERIFY(f.chat.message("c1", "m2"));
        }
        QVERIFY(f.chat.message("c1", "live"));
        QCOMPARE(ids(f.chat.messages("c1")).last(), QStringLiteral("live"));
        QCOMPARE(f.chat.message("c1", "m1")->content, QStringLiteral("edited live")); // the newer copy wins
    }

    // Messages held already (the local copy, an earlier visit) show at once
    // while the first page is on its way; with unread messages the page
    // waits for it, as it places the unread marker.
    void heldMessagesShowAtOnce_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("loadingAtFirst");
        QTest::newRow("nothing unread") << 0 << false;
        QTest::newRow("unread messages") << 3 << true;
    }
    void heldMessagesShowAtOnce()
    {
        QFETCH(int, unread);
        QFETCH(bool, loadingAtFirst);
        Fixture f;
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1") {
                const QJsonObject page{{"channel", QJsonObject{{"id", "c1"}, {"name", "general"}}},
                                       {"messages", QJsonArray{message("m1", "u2", "2026-03-02T10:00:00Z")}},
                                       {"hasMore", false}, {"eventsSeq", 7}};
                return {200, json(page), "application/json", 300};
            }
            return {0};
        };
        f.chat.setMessages("c1", {Message::fromJson(message("m1", "u2", "2026-03-02T10:00:00Z"))});
        f.chat.setUnreadCount("c1", unread);
        // Built by hand because open() waits until loading ends and would hide the first state
        // checked here.
        ChannelController c;
        c.setWindowFocused(true);
        c.setChannelId("c1");
        c.componentComplete();
        // Checked straight after completion, while the answer is still 300 ms away. With nothing
        // unread the held m1 is enough to end loading; with 3 unread the page keeps loading.
        QCOMPARE(c.loading(), loadingAtFirst);
        QTRY_VERIFY(!c.loading());
    }

    void latestPageMerge_data()
    {
        // Held messages as "id@minute/state": same = held unchanged since the
        // request, new = arrived during it, changed = replaced during it,
        // pending/failed = own unsent (clientId "k-<id>"). Page: "id@minute"
        // or "id@minute/k-x" (delivered with that clientId).
        QTest::addColumn<QStringList>("page");
        // True when the page goes back to the start of the history, so nothing can be missing
        // before its first message.
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("expected");
        // o1 was held before the request and is not on the page, so it goes. l4 and l6 arrived
        // during the request and are sorted in by time: minute 4 between p3 and p5, minute 6 after
        // them.
        QTest::newRow("older page dropped, live kept in order")
            << QStringList{"p3@3", "p5@5"} << false
            << QStringList{"o1@1/same", "p3@3/same", "l4@4/new", "l6@6/new"}
            << QStringList{"p3", "l4", "p5", "l6"};
        QTest::newRow("changed copy replaces the page's")
            << QStringList{"p3@3", "p5@5"} << false << QStringList{"p3@3/changed"} << QStringList{"p3", "p5"};
        // o1 is older than p3, the page's first message. Keeping it would suggest that nothing
        // lies between the two, though the history there has not been loaded.
        QTest::newRow("arrived older than the page: left out (no hole)")
            << QStringList{"p3@3", "p5@5"} << false << QStringList{"o1@1/new"} << QStringList{"p3", "p5"};
        QTest::newRow("whole history keeps it")
            << QStringList{"p3@3", "p5@5"} << true << QStringList{"o1@1/new"} << QStringList{"o1", "p3", "p5"};
        // d6 carries k-t5, the client id of the pending t5, so t5 counts as delivered and is
        // dropped. t1 and t7 match nothing on the page and stay, placed by time, even t1, which is
        // older than the page.
        QTest::newRow("unsent kept, delivered one dropped")
            << QStringList{"p3@3", "d6@6/k-t5"} << false
            << QStringList{"t1@1/failed", "t5@5/pending", "t7@7/pending"}
            << QStringList{"t1", "p3", "d6", "t7"};
        // With no first page message to compare against, the new l stays along with the unsent t.
        // The unchanged a is still dropped.
        QTest::newRow("empty page") << QStringList{} << false << QStringList{"a@1/same", "t@2/failed", "l@3/new"}
                                    << QStringList{"t", "l"};
    }
    void latestPageMerge()
    {
        QFETCH(QStringList, page);
        QFETCH(bool, whole);
        QFETCH(QStringList, held);
        QFETCH(QStringList, expected);
        // A row reads "<id>@<minute>/<client id>".
        const auto make = [](const QString &row) {
            const QString id = row.section('@', 0, 0);
            const QString rest = row.section('@', 1);
            Message m = Message::fromJson(
                message(id, "u2", QString("2026-03-02T10:%1:00Z").arg(rest.section('/', 0, 0).toInt(), 2, 10, QChar('0'))));
            // The part after the slash is empty when there is no slash, so a page row such as
            // "p3@3" gets an empty client id.
            return std::make_pair(m, rest.section('/', 1));
        };
        QList<Message> pageMessages;
        for (const QString &p : page) {
            auto [m, clientId] = make(p);
            m.clientId = clientId;
            pageMessages << m;
        }
        MessageList heldList;
        // What the store held when the request left. The merge tells unchanged, replaced and newly
        // arrived messages apart by comparing the held list with this.
        QHash<QString, MessagePtr> atRequest;
        for (const QString &h : held) {
            auto [m, state] = make(h);
            if (state == "pending" || state == "failed") {
                m.sendState = SendState::fromText(state);
                m.clientId = "k-" + m.id;
            }
            if (state == "changed")
                m.content = "changed";
            auto ptr = std::make_shared<const Message>(m);
            heldList << ptr;
            // An unchanged row shares the very same pointer in both lists, a changed one has a
            // different object under the same id, and a new one has no entry here.
            if (state == "same" || state == "pending" || state == "failed")
                atRequest.insert(m.id, ptr);
            else if (state == "changed")
                atRequest.insert(m.id, std::make_shared<const Message>(Message::fromJson(message(m.id, "u2", m.createdAt))));
        }
        const MessageList merged = ChannelRules::mergeLatestPage(pageMessages, whole, heldList, atRequest);
        QCOMPARE(ids(merged), expected);
        // The order of ids alone cannot tell which copy of p3 won, so the content is checked too:
        // the page's copy says "text p3".
        for (const auto &m : merged)
            if (m->id == "p3" && held.contains("p3@3/changed"))
                QCOMPARE(m->content, QStringLiteral("changed"));
    }

    // An older page asked for before a refresh replaced the list is not
    // glued onto the new list.
    void olderPageAfterRefreshIsDropped()
    {
        Fixture f;
        auto c = f.open();
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            if (r.method != "GET" || !r.path.endsWith("/c1/messages"))
                return {0};
            // Only the request made from the old list, whose first message is m1, gets the slow
            // answer. The refresh is answered at once and so overtakes it.
            if (r.query.contains("before=m1"))
                return Fixture::latest({message("o1", "u2", "2026-03-01T10:00:00Z")}, true, 300);
            return Fixture::latest({message("m3", "u2", "2026-03-02T10:02:00Z"), message("m4", "u2", "2026-03-02T10:03:00Z")});
        };
        c->loadOlder();
        QVERIFY(c->loadingMore());
        c->refresh();
        // m1 and m2 were held unchanged and are not on the new page, so the refresh drops them.
        QTRY_COMPARE(ids(f.chat.messages("c1")), (QStringList{"m3", "m4"}));
        QTRY_VERIFY(f.count("GET", "/c1/messages") == 2 && !c->loadingMore());
        QTest::qWait(400); // the late older page has been answered by now
        QCOMPARE(ids(f.chat.messages("c1")), (QStringList{"m3", "m4"}));
        // Asked again from the new list, it continues it.
        c->loadOlder();
        QTRY_VERIFY(!c->loadingMore());
        // The third request shows that the dropped page does not keep loadOlder() from asking
        // again.
        QCOMPARE(f.count("GET", "/c1/messages"), 3);
    }

    // A failed send keeps its text and its actions across a refresh, a new
    // page on the channel, and a restart (a fresh store reading local storage);
    // delivered or discarded, it is forgotten.
    void failedSendSurvives()
    {
        Fixture f;
        // The handler captures this by reference, so flipping it changes the answer to later sends
        // without installing a new handler.
        bool fail = true;
        f.extra = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "POST" && r.path.endsWith("/messages")) {
                if (fail)
                    return {422, "{}"};
                return {201, json(message("s1", "me", "2026-03-02T10:05:00Z", body(r).value("client_id").toString()))};
            }
            if (r.method == "GET" && r.path.endsWith("/c1/messages"))
                return Fixture::latest(f.page);
            return {0};
        };
        auto c = f.open();
        c->send("à ne pas perdre", {"a1"});
        QTRY_COMPARE(f.chat.messages("c1").last()->sendState, SendState::Failed);
        c->refresh();
        QTRY_COMPARE(f.count("GET", "/c1/messages"), 1);
        // The count rises when the request is recorded, before its answer is merged. The pause
        // lets the merge happen, so the check below really sees the refreshed list.
        QTest::qWait(50);
        QCOMPARE(f.chat.messages("c1").last()->content, QStringLiteral("à ne pas perdre"));

        // A new page for the channel, then a restart: the store starts empty.
        c.reset();
        // Emptied after the old controller is gone. The page from the server holds only m1 and m2,
        // so the unsent text can come back from local storage alone.
        f.chat.setMessages("c1", {});
        c = f.open();
        // A shared pointer keeps this message alive after the store has replaced it with s1.
        MessagePtr back = f.chat.messages("c1").last();
        QCOMPARE(back->content, QStringLiteral("à ne pas perdre"));
        QCOMPARE(back->sendState, SendState::Failed);
        QCOMPARE(back->pendingAttachmentIds(), QStringList{"a1"});
        QCOMPARE(f.chat.messages("c1").size(), 3);

        fail = false;
        c->retrySend(back->id);
        QTRY_COMPARE(f.chat.messages("c1").last()->id, QStringLiteral("s1"));
        const auto posts = f.posts("/messages");
        // The retry repeats the client id even after the restart, so it has to be stored with the
        // text.
        QCOMPARE(body(posts.last()).value("client_id"), body(posts.first()).value("client_id"));
        // Once delivered, the send must leave local storage, or the next opening would show it
        // again as failed.
        QVERIFY(c->operations()->storedUnsent("c1").isEmpty());

        fail = true;
        c->send("jeté");
        QTRY_COMPARE(f.chat.messages("c1").last()->sendState, SendState::Failed);
        QCOMPARE(c->operations()->storedUnsent("c1").size(), 1);
        c->discardSend(f.chat.messages("c1").last()->id);
        QVERIFY(c->operations()->storedUnsent("c1").isEmpty());
    }

    // A send started in one channel posts there even when another is open.
    void sendToTheChannelItStartedIn()
    {
        Fixture f;
        auto c = f.open();
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            // The refusal keeps the row as an unsent one, which lets the test see that it was
            // placed in c2's list.
            return r.method == "POST" ? CannedResponse{422, "{}"} : CannedResponse{0};
        };
        c->send("ailleurs", {}, "c2");
        QTRY_COMPARE(f.posts("/messages").size(), 1);
        QCOMPARE(f.posts("/messages").first().path, QByteArray("/elvent/api/v1/channels/c2/messages"));
        // c2 was never opened; its list holds just the unsent row.
        QTRY_COMPARE(f.chat.messages("c2").size(), 1);
    }

    // Refused delete and reaction: the message is as before and the row says so.
    void refusalsAreShown_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("delete") << QByteArray("DELETE");
        QTest::newRow("reaction") << QByteArray("POST");
        // "PIN" is a label for the branch below, not an HTTP method: the request it leads to is a
        // POST to /pin.
        QTest::newRow("pin") << QByteArray("PIN");
    }
    void refusalsAreShown()
    {
        QFETCH(QByteArray, method);
        Fixture f;
        auto c = f.open();
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            // Matches the delete, the reaction and the pin alike, since each of their paths
            // contains the message's own.
            return r.path.contains("/messages/m2") ? CannedResponse{403, "{}"} : CannedResponse{0};
        };
        QSignalSpy refusals(c.get(), &ChannelController::refusalChanged);
        if (method == "DELETE") {
            // Without an undo window the DELETE leaves at once instead of being held back while
            // the user may still undo.
            c->operations()->setUndoWindowMs(0); // its window: tst_deleteundo
            c->deleteMessage("m2");
            QVERIFY(f.chat.message("c1", "m2")->isDeleted()); // at once
        } else if (method == "PIN") {
            c->togglePin("m2", false);
            QVERIFY(f.chat.message("c1", "m2")->pinned); // at once
        } else {
            c->toggleReaction("m2", "👍");
        }
        QTRY_COMPARE(c->refusedMessageId(), QStringLiteral("m2"));
        QVERIFY(!c->refusalText().isEmpty());
        // One refusal must be announced once, even though the change was first shown and then
        // undone.
        QCOMPARE(refusals.size(), 1);
        if (method == "PIN")
            QCOMPARE(f.count("POST", "/messages/m2/pin"), 1);
        else
            QCOMPARE(f.count(method, method == "DELETE" ? "/messages/m2" : "/reactions"), 1);
        // All three are checked for each action, so a rollback that disturbs another part of the
        // message fails as well.
        QVERIFY(!f.chat.message("c1", "m2")->pinned);
        QVERIFY(!f.chat.message("c1", "m2")->isDeleted());
        QCOMPARE(f.chat.message("c1", "m2")->content, QStringLiteral("text m2"));
    }

    // The open channel leaving the store (archived or deleted elsewhere) is
    // told once; while the first page loads it is not yet "shown".
    void channelGoneWhileOpen()
    {
        Fixture f;
        auto c = f.open();
        QSignalSpy gone(c.get(), &ChannelController::channelGone);
        QVERIFY(c->hasChannel());
        // Removing another channel must not be reported as the open one leaving.
        f.chat.removeChannel("c2");
        QCOMPARE(gone.size(), 0);
        f.chat.removeChannel("c1");
        QCOMPARE(gone.size(), 1);
        // The new list lacks c1 again, but its leaving has already been told.
        f.chat.setChannels({});
        QCOMPARE(gone.size(), 1);
    }

    void retryKeepsClientId()
    {
        Fixture f;
        auto c = f.open();
        bool fail = true;
        f.extra = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.method != "POST" || !r.path.endsWith("/messages"))
                return {0};
            if (fail)
                return {422, "{}"};
            return {201, json(message("s1", "me", "2026-03-02T10:05:00Z", body(r).value("client_id").toString()))};
        };
        c->send("hello", {"a1"});
        QTRY_COMPARE(f.chat.messages("c1").last()->sendState, SendState::Failed);
        // Taken while the failed row exists, since delivery replaces that row and its temporary id
        // with s1.
        const QString tempId = f.chat.messages("c1").last()->id;
        fail = false;
        c->retrySend("m2"); // not a failed send: nothing
        c->retrySend(tempId);
        QTRY_COMPARE(f.chat.messages("c1").last()->id, QStringLiteral("s1"));
        const auto posts = f.posts("/messages");
        // Two posts in all: the refused one and its retry. The call on m2, a delivered message,
        // added none.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(body(posts[1]).value("client_id"), body(posts[0]).value("client_id"));
        // The attachments have to be kept with the failed row, as the retry is given only its id.
        QCOMPARE(body(posts[1]).value("attachment_ids").toArray(), QJsonArray{"a1"});
        QCOMPARE(f.chat.messages("c1").size(), 3);
    }

    void discardDropsFailedSend()
    {
        Fixture f;
        auto c = f.open();
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            return r.method == "POST" && r.path.endsWith("/messages") ? CannedResponse{422, "{}"} : CannedResponse{0};
        };
        c->send("hello");
        QTRY_COMPARE(f.chat.messages("c1").last()->sendState, SendState::Failed);
        c->discardSend(f.chat.messages("c1").last()->id);
        QCOMPARE(ids(f.chat.messages("c1")), (QStringList{"m1", "m2"}));
        // Discarding is local: the only request is the send that failed.
        QCOMPARE(f.posts("/messages").size(), 1);
    }

    void pinRollsBackOnlyItsFlag()
    {
        Fixture f;
        auto c = f.open();
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            return r.path.endsWith("/pin") ? CannedResponse{500, "{}", "application/json", 100} : CannedResponse{0};
        };
        // The second argument is the state before the toggle, so false asks for a pin.
        c->togglePin("m1", false);
        QVERIFY(f.chat.message("c1", "m1")->pinned); // at once
        // Arrives during the 100 ms before the refusal. Restoring a saved copy of the whole list
        // would lose it, so the rollback may touch only m1's flag.
        f.chat.addMessage("c1", Message::fromJson(message("m3", "u2", "2026-03-02T10:02:00Z")));
        QTRY_VERIFY(!f.chat.message("c1", "m1")->pinned);
        QCOMPARE(ids(f.chat.messages("c1")), (QStringList{"m1", "m2", "m3"}));
    }

    // A refused edit (here a gateway's 503) keeps the new text, marked
    // failed, also through a reload of the channel; "Réessayer" sends it
    // again; giving it up brings the server's text back.
    void refusedEditKeepsTheText()
    {
        Fixture f;
        auto c = f.open();
        // Captured by reference, so one handler serves the refusal, the accepted retry and the
        // second refusal in turn.
        int status = 503;
        f.extra = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "PATCH")
                return {status, "{}"};
            // The refreshed page always says "text m1", so each later check for "changed" shows
            // that the local text was kept over the server's.
            if (r.method == "GET" && r.path.endsWith("/c1/messages"))
                return Fixture::latest(QJsonArray{message("m1", "me", "2026-03-02T10:00:00Z"),
                                                  message("m2", "u2", "2026-03-02T10:01:00Z")},
                                       false);
            return {0};
        };
        const auto failed = [&] { return MessageOperations::isFailedEdit(*f.chat.message("c1", "m1")); };
        c->editMessage("m1", "text m1"); // unchanged: nothing is sent
        c->editMessage("m1", "changed");
        QCOMPARE(f.chat.message("c1", "m1")->content, QStringLiteral("changed"));
        QTRY_VERIFY(failed());
        // Exactly one PATCH: the edit to the same text above sent nothing.
        QCOMPARE(f.count("PATCH", "/messages/m1"), 1);
        QCOMPARE(f.chat.message("c1", "m1")->content, QStringLiteral("changed"));
        c->refresh();
        QTRY_VERIFY(f.count("GET", "/c1/messages") >= 1);
        // Leaves time for the page to be merged; the count above only shows that it was asked for.
        QTest::qWait(100);
        QCOMPARE(f.chat.message("c1", "m1")->content, QStringLiteral("changed"));
        QVERIFY(failed());

        status = 200;
        c->retryEdit("m1");
        // The failed mark goes as soon as the retry starts, before any answer.
        QVERIFY(!failed());
        QTRY_COMPARE(f.count("PATCH", "/messages/m1"), 2);
        const QJsonObject body = QJsonDocument::fromJson(f.server.requests().last().body).object();
        QVERIFY(QJsonDocument(body).toJson().contains("changed"));
        // The answer is an empty object. Handling it must neither clear the text nor bring the
        // failed mark back.
        QTest::qWait(50);
        QVERIFY(!failed());
        QCOMPARE(f.chat.message("c1", "m1")->content, QStringLiteral("changed"));

        status = 422;
        c->editMessage("m1", "encore");
        QTRY_VERIFY(failed());
        c->discardEdit("m1");
        QVERIFY(!failed());
        // An edit to "changed" was accepted earlier, but the scripted page still gives "text m1",
        // so that is the server text expected here.
        QTRY_COMPARE(f.chat.message("c1", "m1")->content, QStringLiteral("text m1"));
    }

    void blockInteractionRemovesPrompt()
    {
        Fixture f;
        auto c = f.open();
        f.extra = [](const RecordedRequest &r) -> CannedResponse {
            return r.path.endsWith("/interactions") ? CannedResponse{200, "{}"} : CannedResponse{0};
        };
        // The last argument is an invalid QVariant, meaning no form values, and the request must
        // then leave out "values" altogether.
        c->blockInteraction("m2", "b1", "ok", QVariant());
        QTRY_VERIFY(f.chat.message("c1", "m2")->isDeleted());
        const QJsonObject sent = body(f.posts("/interactions").first());
        QCOMPARE(sent.value("block_id").toString(), QStringLiteral("b1"));
        QVERIFY(!sent.contains("values"));
    }

    void markReadOncePerMessage()
    {
        Fixture f;
        auto c = f.open();
        // Focus and the Messages tab already hold, so reaching the bottom is the condition that
        // was missing.
        c->reading()->setAtBottom(true);
        QTRY_COMPARE(f.count("POST", "/mark_read"), 1);
        QCOMPARE(body(f.posts("/mark_read").first()).value("message_id").toString(), QStringLiteral("m2"));
        // A direct check and a return to the Messages tab both look at the read state again, but
        // m2 has been reported, so neither may send a second request.
        c->reading()->check();
        c->pageState()->setTab(ChannelPageState::Documents);
        c->pageState()->setTab(ChannelPageState::Messages);
        QTest::qWait(50);
        QCOMPARE(f.count("POST", "/mark_read"), 1);
        // The store's count must drop to 0 once m3 is marked read, not just the server's.
        f.chat.setUnreadCount("c1", 4);
        f.chat.addMessage("c1", Message::fromJson(message("m3", "u2", "2026-03-02T10:02:00Z")));
        QTRY_COMPARE(f.count("POST", "/mark_read"), 2);
        QCOMPARE(f.chat.unreadCount("c1"), 0);
    }

    void readConditions_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("mission");
        QTest::addColumn<bool>("atBottom");
        QTest::addColumn<bool>("messagesTab");
        QTest::addColumn<QString>("lastId");
        QTest::addColumn<bool>("reported");
        QTest::newRow("all hold") << true << false << true << true << "m9" << true;
        QTest::newRow("window not focused") << false << false << true << true << "m9" << false;
        QTest::newRow("scrolled up") << true << false << false << true << "m9" << false;
        QTest::newRow("another tab") << true << false << true << false << "m9" << false;
        // A mission channel needs neither the bottom of the list nor the Messages tab.
        QTest::newRow("mission channel, scrolled up, other tab") << true << true << false << false << "m9" << true;
        // A temporary id is unknown to the server, so it cannot be reported as read.
        QTest::newRow("pending own message last") << true << false << true << true << "temp-1" << false;
        QTest::newRow("already reported") << true << false << true << true << "m1" << false;
    }
    void readConditions()
    {
        QFETCH(bool, focused);
        QFETCH(bool, mission);
        QFETCH(bool, atBottom);
        QFETCH(bool, messagesTab);
        QFETCH(QString, lastId);
        QFETCH(bool, reported);
        // Filled by position: the first value says that there are messages, and the last is the id
        // already reported.
        ChannelRules::ReadCheck check{true, focused, mission, atBottom, messagesTab, lastId, "m1"};
        QCOMPARE(ChannelRules::shouldMarkRead(check), reported);
        // Without messages nothing is marked, even in the row where all other conditions hold.
        check.hasMessages = false;
        QVERIFY(!ChannelRules::shouldMarkRead(check));
    }

    void newMessageCounting()
    {
        Fixture f;
        auto c = f.open();
        c->reading()->setAtBottom(false);
        f.chat.addMessage("c1", Message::fromJson(message("n1", "u2", "2026-03-02T10:02:00Z")));
        f.chat.addMessage("c1", Message::fromJson(message("n2", "u3", "2026-03-02T10:03:00Z")));
        f.chat.addMessage("c1", Message::fromJson(message("own", "me", "2026-03-02T10:04:00Z")));
        f.chat.prependMessages("c1", {Message::fromJson(message("old", "u2", "2026-03-01T10:00:00Z"))});
        f.chat.addMessage("c1", Message::fromJson(message("late", "u2", "2026-03-02T09:00:00Z"))); // older than seen
        // n1 and n2 count. The user's own message, the prepended older page and the late one
        // stamped 09:00, before messages already seen, do not.
        QCOMPARE(c->reading()->newMessageCount(), 2);
        c->reading()->setAtBottom(true);
        QCOMPARE(c->reading()->newMessageCount(), 0);
        f.chat.addMessage("c1", Message::fromJson(message("n3", "u2", "2026-03-02T10:06:00Z")));
        QCOMPARE(c->reading()->newMessageCount(), 0); // at the bottom the list follows instead
    }

    void unreadMarker_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("lastRead");
        QTest::addColumn<QString>("above");
        QTest::newRow("after the last read") << QStringList{"a", "b", "c"} << "a" << "b";
        QTest::newRow("last read is the newest") << QStringList{"a", "b", "c"} << "c" << "";
        // "zz" is not among the shown messages, so the last read one lies further back and all the
        // shown ones are unread: the marker goes above a.
        QTest::newRow("older than the page: above the first") << QStringList{"a", "b"} << "zz" << "a";
        // Without a last read message there is no marker, unlike an id that is merely absent from
        // the page.
        QTest::newRow("no last read") << QStringList{"a", "b"} << "" << "";
        QTest::newRow("no messages") << QStringList{} << "a" << "";
    }
    void unreadMarker()
    {
        QFETCH(QStringList, shown);
        QFETCH(QString, lastRead);
        QFETCH(QString, above);
        QCOMPARE(ChannelRules::unreadMarkerAbove(shown, lastRead), above);
    }

    void sizeRules_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("document");
        QTest::newRow("bytes") << qint64(1023) << "1023 B" << "1023 B";
        // 1536 / 1024 is 1.5: the row rounds to whole KB and gives 2, while the document text
        // keeps one decimal.
        QTest::newRow("1536 B") << qint64(1536) << "2 KB" << "1.5 KB";
        // The unit is chosen from the bytes before rounding. 1048575 is one short of 1 MB, so it
        // stays in KB, though 1023.999 rounds up to 1024.
        QTest::newRow("just under 1 MB") << qint64(1048575) << "1024 KB" << "1024.0 KB";
        QTest::newRow("MB") << qint64(1572864) << "1.5 MB" << "1.5 MB";
    }
    void sizeRules()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, row);
        QFETCH(QString, document);
        QCOMPARE(ChannelRules::rowSizeText(bytes), row);
        QCOMPARE(ChannelRules::documentSizeText(bytes), document);
    }

    void documentsSubtitleAndFilter()
    {
        QCOMPARE(DocumentsController::subtitle("Ana", 1536), QStringLiteral("Partagé par Ana · 1.5 KB"));
        // A size of 0 leaves out the separator and the size instead of showing "0 B".
        QCOMPARE(DocumentsController::subtitle("Ana", 0), QStringLiteral("Partagé par Ana"));
        QVERIFY(DocumentsController::matches("rapport.pdf", "RAPP"));
        // A filter of spaces alone counts as no filter and matches every name.
        QVERIFY(DocumentsController::matches("rapport.pdf", "   "));
        QVERIFY(!DocumentsController::matches("rapport.pdf", "xls"));
    }

    void serverUrls_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolved");
        // Relative addresses are joined by URL rules, never as texts.
        QTest::newRow("path") << "/uploads/a.png" << "https://i.example/uploads/a.png";
        QTest::newRow("relative path") << "uploads/a.png" << "https://i.example/uploads/a.png";
        QTest::newRow("at sign stays in the path") << "@127.0.0.1:3482/x.png" << "https://i.example/@127.0.0.1:3482/x.png";
        // Two steps up from /a/../ would go above the root; the extra one is dropped.
        QTest::newRow("dot segments") << "/a/../../x.png" << "https://i.example/x.png";
        // Takes only the scheme from the server's address and keeps its own host.
        QTest::newRow("network path") << "//cdn.example/x.png" << "https://cdn.example/x.png";
        QTest::newRow("absolute") << "http://cdn/x" << "http://cdn/x";
        QTest::newRow("data") << "data:image/png;base64,AA" << "data:image/png;base64,AA";
        QTest::newRow("other scheme kept for the loader to refuse") << "file:///dev/zero" << "file:///dev/zero";
        QTest::newRow("empty") << "" << "";
    }
    void serverUrls()
    {
        QFETCH(QString, address);
        QFETCH(QString, resolved);
        QCOMPARE(ChannelRules::resolveServerUrl("https://i.example", address), resolved);
    }

    void typingTexts_data()
    {
        QTest::addColumn<QStringList>("names"); // "id:name[:status]"
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody but me") << QStringList{"me:Moi"} << "";
        QTest::newRow("one") << QStringList{"me:Moi", "u2:Ana"} << "Ana est en train d'écrire...";
        QTest::newRow("agent status") << QStringList{"a1:Bot:thinking"} << "Bot réfléchit en profondeur...";
        // A status without a text of its own falls back to the plain typing text.
        QTest::newRow("unknown status") << QStringList{"a1:Bot:dancing"} << "Bot est en train d'écrire...";
        QTest::newRow("two") << QStringList{"u2:Ana", "u3:Léo"} << "Ana & Léo sont en train d'écrire...";
        // From three people on, the text gives a number instead of names.
        QTest::newRow("three") << QStringList{"u2:Ana", "u3:Léo", "u4:Zoé"} << "3 sont en train d'écrire...";
    }
    void typingTexts()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QList<TypingEntry> entries;
        for (const QString &n : names) {
            const QStringList parts = n.split(':');
            // value(2) gives an empty status when the row has only an id and a name, where
            // parts[2] would be out of range.
            entries << TypingEntry{parts[0], parts[1], 0, parts.value(2)};
        }
        QCOMPARE(ChannelRules::typingText(entries, "me"), text);
    }

    void emojiSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("thumb") << "thumb" << QStringList{"👍", "👎"};
        QTest::newRow("upper case") << "ROCK" << QStringList{"🚀"};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void emojiSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        QStringList got;
        for (const auto &e : ChannelRules::filterEmoji(query))
            got << e.emoji;
        QCOMPARE(got, found);
        // An empty query returns the whole list, so this number has to change whenever an emoji is
        // added or removed.
        QCOMPARE(ChannelRules::filterEmoji({}).size(), 48);
    }

    void editOutcomes()
    {
        MessageRules rules;
        // Emptying the text, or leaving only white space, gives up the edit rather than saving a
        // blank message.
        QCOMPARE(rules.editOutcome("a", "  \n"), QStringLiteral("cancel"));
        QCOMPARE(rules.editOutcome("a", "a"), QStringLiteral("unchanged"));
        QCOMPARE(rules.editOutcome("a", "b"), QStringLiteral("save"));
    }

    void editLast()
    {
        Fixture f;
        QJsonObject own = message("o1", "me", "2026-03-02T10:02:00Z");
        QJsonObject deletedOwn = message("o2", "me", "2026-03-02T10:03:00Z");
        deletedOwn.insert("deletedAt", "2026-03-02T10:04:00Z");
        QJsonObject notice = message("s1", "bot", "2026-03-02T10:05:00Z");
        notice.insert("messageType", "system");
        // The two newer messages must be skipped, o2 because it is deleted and s1 because it is a
        // system notice from another sender, which leaves o1 as the last one to edit.
        f.page = {own, deletedOwn, notice};
        auto c = f.open();
        c->editLastMessage();
        QCOMPARE(c->editingMessageId(), QStringLiteral("o1"));
    }

    // The page's view state: the header's panel buttons, the drop layer's
    // counter, and a fresh start for each channel.
    void panelButtons()
    {
        ChannelPageState page;
        page.togglePanel(ChannelPageState::Members);
        QCOMPARE(page.panel(), ChannelPageState::Members);
        page.togglePanel(ChannelPageState::Pins); // the other replaces it
        QCOMPARE(page.panel(), ChannelPageState::Pins);
        page.togglePanel(ChannelPageState::Pins); // the open one closes
        QCOMPARE(page.panel(), ChannelPageState::NoPanel);
    }
    void dropLayer()
    {
        ChannelPageState page;
        QSignalSpy handed(&page, &ChannelPageState::filesForComposer);
        page.dragEntered(false); // no files: nothing shows
        QVERIFY(!page.dropLayerShown());
        // Entering a child of the page reports a second enter before the first leave. The count
        // goes 1, 2, 1, so the layer stays, and it hides only when the next leave brings 0.
        page.dragEntered(true);
        page.dragEntered(true); // entering a child
        page.dragLeft();
        QVERIFY(page.dropLayerShown());
        page.dragLeft();
        page.dragLeft(); // never below zero
        QVERIFY(!page.dropLayerShown());
        page.dragEntered(true);
        // A drop ends the drag without a matching leave, so it has to hide the layer itself.
        page.filesDropped({QUrl("file:///tmp/a.txt")});
        QVERIFY(!page.dropLayerShown());
        QCOMPARE(handed.size(), 1);
        page.setTab(ChannelPageState::Documents); // only the Messages tab takes files
        page.dragEntered(true);
        QVERIFY(!page.dropLayerShown());
        // On another tab the files are not handed on, so the signal count stays at 1.
        page.filesDropped({QUrl("file:///tmp/b.txt")});
        QCOMPARE(handed.size(), 1);
    }
    void freshViewStatePerChannel()
    {
        Fixture f;
        auto c = f.open();
        c->pageState()->setTab(ChannelPageState::Documents);
        c->pageState()->setPanel(ChannelPageState::Pins);
        c->pageState()->setDetailsOpen(true);
        c->reading()->setAtBottom(true);
        // The checks follow directly, before any answer for c2 can arrive, so the reset has to
        // happen in the channel change itself and not when its page loads.
        c->setChannelId("c2");
        QCOMPARE(c->pageState()->tab(), ChannelPageState::Messages);
        QCOMPARE(c->pageState()->panel(), ChannelPageState::NoPanel);
        QVERIFY(!c->pageState()->detailsOpen());
        QVERIFY(!c->reading()->atBottom());
        QVERIFY(c->reading()->unreadMarkerId().isEmpty());
    }
};

// As TestChannel is declared with Q_OBJECT in a source file, its generated code has to be included
// below.
QTEST_MAIN(TestChannel)

#include "tst_channel.moc"
