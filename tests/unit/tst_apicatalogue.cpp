/*
 * Checks against a local HTTP server that catalogue calls produce the expected requests, and that
 * answers and errors come back in typed form. Most of the coverage is a table: rows() pairs a call
 * with the method, target and body it must produce, wire_data() makes one test per index, and
 * wire() sends that call and compares the recorded request. The remaining tests cover ids refused
 * before sending, parsing of answers, error statuses and the configuration fetch that needs no
 * client. One server and one client serve the whole run, and init() resets the server before each
 * test or data row.
 */
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "TestHttpServer.h"
#include "TestWait.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// These ids are plain ASCII with no character that needs percent-encoding, so toLatin1() loses
// nothing and the same text fits expected targets and JSON bodies.
const QString C = u"0c1d2e3f-aaaa-4bbb-8ccc-0123456789ab"_s; // channel
const QString M = u"9f8e7d6c-1111-4222-8333-abcdefabcdef"_s; // message
const QString X = u"7a7a7a7a-2222-4333-8444-0a0a0a0a0a0a"_s; // any other id
const QByteArray P = "/elvent/api/v1";
// Objects at namespace scope are initialised in order of definition within a file, so CP and MP
// must stay below the constants they are built from.
const QByteArray CP = P + "/channels/" + C.toLatin1();
const QByteArray MP = CP + "/messages/" + M.toLatin1();

using Call = std::function<QCoro::Task<>(ApiCatalogue &)>;

// Rows start the call in a plain lambda (arguments built there) and wait here.
template <typename T>
QCoro::Task<> done(QCoro::Task<T> task)
{
    // Awaiting here drops the result, so calls with different result types all fit the one Call
    // type. An exception from the task still passes on to whoever waits.
    co_await std::move(task);
}

// One expected request. `body` empty: no body at all; "multipart:" prefix:
// a form upload whose body must contain the rest.
struct Row {
    // Becomes the data tag that names the row in test output.
    const char *name;
    // Takes the catalogue as an argument, so the table can be built in wire_data() before a
    // catalogue exists.
    Call call;
    QByteArray method;
    // Path and query as sent, still percent-encoded. A '?' in it also tells wire() that a query is
    // expected.
    QByteArray target;
    QByteArray body;
};

// Built afresh on each use: wire_data() reads the names and wire() picks a row by index, so the
// order must come out the same on each call.
QList<Row> rows()
{
    // Targets are compared as raw text, so the order of query parameters counts. For messages, {M,
    // 20, X} gives before, limit and parent_id in that order, while {{}, 0, X} leaves only
    // parent_id: an empty id or a zero limit drops its parameter.
    return {
        // channels
        {"list", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.list()); }, "GET", P + "/channels", ""},
        {"show", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.show(C)); }, "GET", CP, ""},
        {"create full",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // The values arrive as name, description, channel_type and member_ids; the id list
             // becomes a JSON array.
             return done(c.channels.create({u"général"_s, u"d"_s, u"private"_s, QStringList{X}}));
         },
         "POST", P + "/channels",
         R"({"name":"général","description":"d","channel_type":"private","member_ids":[")" + X.toLatin1() + R"("]})"},
        {"create without members or description",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // Both unset fields must be absent from the body. A key sent with null would not
             // compare equal.
             return done(c.channels.create({u"n"_s, std::nullopt, u"public"_s, std::nullopt}));
         },
         "POST", P + "/channels", R"({"name":"n","channel_type":"public"})"},
        {"createProjectChannel",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // X is sent as agent_id, and the unset fourth value must leave no key behind.
             return done(c.channels.createProjectChannel({u"p"_s, u"d"_s, X, std::nullopt}));
         },
         "POST", P + "/project_channels", R"({"name":"p","description":"d","agent_id":")" + X.toLatin1() + R"("})"},
        {"update",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.update(C, QJsonObject{{u"topic"_s, u"t"_s}})); },
         "PATCH", CP, R"({"topic":"t"})"},
        {"destroy", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.destroy(C)); }, "DELETE", CP, ""},
        {"join", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.join(C)); }, "POST", CP + "/join", ""},
        {"leave", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.leave(C)); }, "DELETE", CP + "/leave", ""},
        {"members", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.members(C)); }, "GET", CP + "/members",
         ""},
        {"markRead", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.markRead(C, M)); }, "POST",
         CP + "/mark_read", R"({"message_id":")" + M.toLatin1() + R"("})"},
        {"messages without options has no query",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.messages(C)); }, "GET", CP + "/messages", ""},
        {"messages before and limit in order",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.messages(C, {M, 50, {}})); }, "GET",
         CP + "/messages?before=" + M.toLatin1() + "&limit=50", ""},
        {"messages all three in order",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.messages(C, {M, 20, X})); }, "GET",
         CP + "/messages?before=" + M.toLatin1() + "&limit=20&parent_id=" + X.toLatin1(), ""},
        {"messages thread only",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.messages(C, {{}, 0, X})); }, "GET",
         CP + "/messages?parent_id=" + X.toLatin1(), ""},
        {"sendMessage full",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // M becomes parent_id, X the single entry of attachment_ids, and "cid" is passed
             // through as client_id.
             return done(c.channels.sendMessage(C, {u"hi"_s, M, QStringList{X}, u"cid"_s}));
         },
         "POST", CP + "/messages",
         R"({"content":"hi","parent_id":")" + M.toLatin1() + R"(","attachment_ids":[")" + X.toLatin1()
             + R"("],"client_id":"cid"})"},
        {"sendMessage without parent",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // An unset parent drops its key, while an empty attachment list is still sent as [].
             return done(c.channels.sendMessage(C, {u"hi"_s, std::nullopt, QStringList{}, u"cid"_s}));
         },
         "POST", CP + "/messages", R"({"content":"hi","attachment_ids":[],"client_id":"cid"})"},
        {"updateMessage", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.updateMessage(C, M, u"e"_s)); },
         "PATCH", MP, R"({"content":"e"})"},
        {"deleteMessage", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.deleteMessage(C, M)); },
         "DELETE", MP, ""},
        {"addReaction", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.addReaction(C, M, u"👍"_s)); },
         "POST", MP + "/reactions", R"({"emoji":"👍"})"},
        {"removeReaction family emoji",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // One visible glyph made of three emoji and two zero-width joiners. Its UTF-8 bytes
             // are percent-encoded one by one, each joiner giving %E2%80%8D; losing a joiner would
             // name a different reaction.
             return done(c.channels.removeReaction(C, M, u"👨‍👩‍👧"_s));
         },
         "DELETE", MP + "/reactions/%F0%9F%91%A8%E2%80%8D%F0%9F%91%A9%E2%80%8D%F0%9F%91%A7", ""},
        {"removeReaction flag",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.removeReaction(C, M, u"🇫🇷"_s)); }, "DELETE",
         MP + "/reactions/%F0%9F%87%AB%F0%9F%87%B7", ""},
        {"pinMessage", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.pinMessage(C, M)); }, "POST",
         MP + "/pin", ""},
        {"unpinMessage", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.unpinMessage(C, M)); }, "DELETE",
         MP + "/pin", ""},
        {"pins", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.pins(C)); }, "GET", CP + "/pins", ""},
        {"attachments", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.attachments(C)); }, "GET",
         CP + "/attachments", ""},
        {"updateMembership",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // The object is the whole request body, with no wrapper around it.
             return done(c.channels.updateMembership(C, QJsonObject{{u"notification_preference"_s, u"muted"_s}}));
         },
         "PATCH", CP + "/membership", R"({"notification_preference":"muted"})"},
        {"toggleFavorite", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.toggleFavorite(C)); }, "POST",
         CP + "/membership/favorite", ""},
        {"addMember", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.addMember(C, X)); }, "POST",
         CP + "/add_member", R"({"member_id":")" + X.toLatin1() + R"("})"},
        {"removeMember", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.removeMember(C, X)); }, "DELETE",
         CP + "/remove_member?member_id=" + X.toLatin1(), ""},
        {"archive has no body", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.archive(C)); }, "PATCH",
         CP + "/archive", ""},
        {"searchActors encodes q",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.searchActors(u"Zoé D&co"_s)); }, "GET",
         P + "/actors/search?q=Zo%C3%A9%20D%26co", ""},
        {"unreadCounts", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.unreadCounts()); }, "GET",
         P + "/unread_counts", ""},
        {"events", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.events(C, 42)); }, "GET",
         CP + "/events?since_seq=42", ""},
        {"uploadFile",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // wire() searches the sent form for this file name and for "hello", so the values
             // here and the checks there must change together.
             return done(c.channels.uploadFile(u"a.txt"_s, "hello", u"text/plain"_s));
         },
         "POST", P + "/uploads", "multipart:name=\"file\"; filename=\"a.txt\""},
        {"messageInteraction without values",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.messageInteraction(C, M, u"b"_s, u"a"_s)); },
         "POST", MP + "/interactions", R"({"block_id":"b","action_id":"a"})"},
        {"messageInteraction with values",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // The object is nested under "values"; the row before shows that the key is left out
             // when no object is given.
             return done(c.channels.messageInteraction(C, M, u"b"_s, u"a"_s, QJsonObject{{u"k"_s, 1}}));
         },
         "POST", MP + "/interactions", R"({"block_id":"b","action_id":"a","values":{"k":1}})"},
        {"slashCommands", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.slashCommands()); }, "GET",
         P + "/commands", ""},
        {"mentionableActors without q",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.mentionableActors(C)); }, "GET",
         CP + "/mentionable_actors", ""},
        {"mentionableActors with q",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.mentionableActors(C, u"al"_s)); }, "GET",
         CP + "/mentionable_actors?q=al", ""},
        {"mentionableActors composer form keeps empty q",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.mentionableActors(C, {}, true)); }, "GET",
         CP + "/mentionable_actors?q=", ""},
        {"mentionableDocuments with q",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.mentionableDocuments(C, u"r p"_s)); }, "GET",
         CP + "/mentionable_documents?q=r%20p", ""},
        {"mentionableChannels always has q",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.mentionableChannels(C, u""_s)); }, "GET",
         CP + "/mentionable_channels?q=", ""},
        {"searchDocuments keeps unreserved marks",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.searchDocuments(u"it's (v2)*!~_.-"_s)); },
         "GET", P + "/documents/search?q=it's%20(v2)*!~_.-", ""},
        {"browseDocuments root", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.browseDocuments()); },
         "GET", P + "/documents/browse", ""},
        {"browseDocuments folder wins over workspace",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.browseDocuments(X, M)); }, "GET",
         P + "/documents/browse?folder_id=" + X.toLatin1(), ""},
        {"browseDocuments workspace",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.browseDocuments({}, M)); }, "GET",
         P + "/documents/browse?workspace_id=" + M.toLatin1(), ""},
        {"searchMessages encodes reserved characters",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.searchMessages(u"a+b=c?d#e/f"_s)); }, "GET",
         P + "/messages/search?q=a%2Bb%3Dc%3Fd%23e%2Ff", ""},
        {"createSnippet", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.createSnippet(u"n"_s, u"x"_s)); },
         "POST", P + "/snippets", R"({"name":"n","content":"x"})"},
        {"createSnippet without name",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.createSnippet({}, u"x"_s)); }, "POST",
         P + "/snippets", R"({"content":"x"})"},
        {"activeProject", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.activeProject(C)); }, "GET",
         CP + "/active_project", ""},
        {"projects", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.projects(C)); }, "GET",
         CP + "/projects", ""},
        {"approveProject", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.approveProject(C, X)); }, "POST",
         CP + "/approve_project", R"({"project_id":")" + X.toLatin1() + R"("})"},
        {"modifyProject", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.modifyProject(C, X)); }, "POST",
         CP + "/modify_project", R"({"project_id":")" + X.toLatin1() + R"("})"},
        {"rejectProject", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.rejectProject(C, X)); }, "POST",
         CP + "/reject_project", R"({"project_id":")" + X.toLatin1() + R"("})"},
        // missions
        {"stream", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.missions.stream(X)); }, "GET",
         P + "/missions/" + X.toLatin1() + "/stream", ""},
        {"sendInput", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.missions.sendInput(X, u"go"_s)); }, "POST",
         P + "/missions/" + X.toLatin1() + "/inputs", R"({"text":"go"})"},
        {"respondInteraction",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // X is the mission and M the interaction in the path. Unlike the values of
             // messageInteraction, the object is sent as the body itself, not nested under a key.
             return done(c.missions.respondInteraction(X, M, QJsonObject{{u"choice"_s, u"yes"_s}}));
         },
         "POST", P + "/missions/" + X.toLatin1() + "/interactions/" + M.toLatin1() + "/respond",
         R"({"choice":"yes"})"},
        {"cancel", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.missions.cancel(X)); }, "POST",
         P + "/missions/" + X.toLatin1() + "/cancel", ""},
        {"wake without text has no body", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.missions.wake(X)); },
         "POST", P + "/missions/" + X.toLatin1() + "/wake", ""},
        {"wake with text", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.missions.wake(X, u"up"_s)); }, "POST",
         P + "/missions/" + X.toLatin1() + "/wake", R"({"text":"up"})"},
        {"deliverables", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.missions.deliverables(X)); }, "GET",
         P + "/missions/" + X.toLatin1() + "/deliverables", ""},
        // directs, me, agents, activity
        {"directs list", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.directs.list()); }, "GET", P + "/directs",
         ""},
        {"directs create",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.directs.create({X, M})); }, "POST", P + "/directs",
         R"({"participant_ids":[")" + X.toLatin1() + R"(",")" + M.toLatin1() + R"("]})"},
        {"profile", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.me.profile()); }, "GET", P + "/me", ""},
        {"me searchActors", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.me.searchActors(u"bo"_s)); }, "GET",
         P + "/actors/search?q=bo", ""},
        {"me searchActors without agents",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.me.searchActors(u"bo b"_s, false)); }, "GET",
         P + "/actors/search?q=bo%20b&include_agents=false", ""},
        {"settings", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.me.settings()); }, "GET", P + "/settings", ""},
        {"updateSettings in snake_case",
         [](ApiCatalogue &c) -> QCoro::Task<> {
             // Keys are given in camelCase and must arrive in snake_case, for example
             // mentionsBypassDnd as mentions_bypass_dnd, while the boolean, number and string
             // values stay as they are.
             return done(c.me.updateSettings(QJsonObject{{u"dndEnabled"_s, true},
                                                      {u"emailDigestInterval"_s, 7},
                                                      {u"mentionsBypassDnd"_s, false},
                                                      {u"dndStart"_s, u"21:30"_s}}));
         },
         "PATCH", P + "/settings",
         R"({"dnd_enabled":true,"email_digest_interval":7,"mentions_bypass_dnd":false,"dnd_start":"21:30"})"},
        {"agents", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.agents.list()); }, "GET", P + "/actors/agents",
         ""},
        {"activity default limit", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.activity.list()); }, "GET",
         P + "/activity?limit=30", ""},
        {"activity limit 50", [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.activity.list(50)); }, "GET",
         P + "/activity?limit=50", ""},
        // identifiers that are not server ids stay inside their segment
        {"slash and query in a channel id",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.messages(u"../x?y=1#z"_s)); }, "GET",
         P + "/channels/..%2Fx%3Fy%3D1%23z/messages", ""},
        {"ampersand in a query id",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.removeMember(C, u"a&member_id=b"_s)); }, "DELETE",
         CP + "/remove_member?member_id=a%26member_id%3Db", ""},
        {"percent and space in a message id",
         [](ApiCatalogue &c) -> QCoro::Task<> { return done(c.channels.deleteMessage(C, u"temp-1 %2F"_s)); }, "DELETE",
         CP + "/messages/temp-1%20%252F", ""},
    };
}

} // namespace

// Qt Test runs the private slots in order of declaration: initTestCase() once at the start, init()
// before each test or data row, and a slot ending in _data to fill the table of the test it is
// named after.
class TstApiCatalogue : public QObject {
    Q_OBJECT

    TestHttpServer m_server;
    // Created in initTestCase(), because the base URL is read once the server listens. Being
    // declared after m_server, it is destroyed before it.
    std::unique_ptr<ApiClient> m_client;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the tests, so none of them runs with
        // m_client still null.
        QVERIFY(m_server.listen());
        ApiClientOptions o;
        o.baseUrl = m_server.baseUrl();
        // Captures nothing and resolves to a fixed token, which is where the "Bearer tok" expected
        // in wire() comes from.
        o.getToken = []() -> QCoro::Task<QString> { co_return u"tok"_s; };
        m_client = std::make_unique<ApiClient>(o);
    }
    void init()
    {
        // The tests count requests from zero, so those recorded by the previous test or row must
        // go first.
        m_server.clear();
        // An empty JSON object is enough for the table rows, which check what is sent and not what
        // comes back. A test that needs another answer replaces this handler.
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{200, "{}"}; });
    }

    // Hands over an index instead of the row, so no Row has to travel through Qt Test's data
    // columns; wire() rebuilds the table and looks it up.
    void wire_data()
    {
        QTest::addColumn<int>("row");
        const QList<Row> all = rows();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }

    // Runs one call to its end and then compares the recorded request. waitTask() returns after
    // the answer was handled, so the record can be read without further waiting.
    void wire()
    {
        QFETCH(int, row);
        // Copied by value on purpose: at() returns a reference into the temporary list, which is
        // gone after this statement.
        const Row r = rows().at(row);
        ApiCatalogue catalogue(m_client.get());
        waitTask(r.call(catalogue));

        // An extra request, such as a retry, would show up here. The check also returns early on
        // an empty record, on which first() must not be called.
        QCOMPARE(m_server.requests().size(), 1);
        const RecordedRequest &got = m_server.requests().first();
        QCOMPARE(got.method, r.method);
        // Raw bytes, so the form of encoding matters too: a space sent as + instead of %20 would
        // fail.
        QCOMPARE(got.target, r.target);
        // Separates an empty query from no query: the target ending in "?q=" expects true, plain
        // "/mentionable_actors" expects false.
        QCOMPARE(got.hasQuery, r.target.contains('?'));
        QCOMPARE(got.headers.value("authorization"), QByteArray("Bearer tok"));
        // The table does not know the form's boundary, so the body is searched for fragments
        // instead of being compared as a whole.
        if (r.body.startsWith("multipart:")) {
            QVERIFY(got.headers.value("content-type").startsWith("multipart/form-data"));
            // "multipart:" is 10 characters long, so mid(10) leaves name="file"; filename="a.txt"
            // to look for.
            QVERIFY2(got.body.contains(r.body.mid(10)), got.body.constData());
            QVERIFY(got.body.contains("hello"));
            return;
        }
        // The JSON content type is expected on requests without a body as well, GET and DELETE
        // included.
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/json"));
        if (r.body.isEmpty()) {
            // An empty column means zero bytes: a body of {} or null would fail here.
            QCOMPARE(got.body, QByteArray());
        } else {
            // Both sides are parsed before comparing, so key order and spacing do not count, while
            // array order and value types do.
            const QJsonDocument expected = QJsonDocument::fromJson(r.body);
            // Guards against a typing error in a row. fromJson() returns a null document for
            // invalid JSON, and two invalid bodies could otherwise compare as equal.
            QVERIFY2(!expected.isNull(), r.body.constData());
            QCOMPARE(QJsonDocument::fromJson(got.body), expected);
        }
    }

    // Empty and dot-segment ids are refused before anything is sent.
    void refusesPathClimbingIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("dot dot") << u".."_s;
    }
    // Dots are unreserved in URLs, so percent-encoding leaves them alone, and a path containing
    // ".." may be shortened when it is normalised. The three calls put the id in different places:
    // at the end of a channel path, after a valid channel id, and in the middle of a mission path.
    void refusesPathClimbingIds()
    {
        QFETCH(QString, id);
        ApiCatalogue catalogue(m_client.get());
        QVERIFY_THROWS_EXCEPTION(InvalidIdentifierError, waitTask(catalogue.channels.show(id)));
        QVERIFY_THROWS_EXCEPTION(InvalidIdentifierError, waitTask(catalogue.channels.deleteMessage(C, id)));
        QVERIFY_THROWS_EXCEPTION(InvalidIdentifierError, waitTask(catalogue.missions.cancel(id)));
        // A count of zero after all three calls shows that the check comes before sending, not
        // from a server's answer.
        QCOMPARE(m_server.requests().size(), 0);
    }

    // Feeds one channel page through show() and checks that the nested channel, the message list
    // and the paging fields end up in the typed result.
    void answersAreRead()
    {
        m_server.setHandler([](const RecordedRequest &) {
            // The paging keys of this answer are in camelCase, unlike the snake_case keys expected
            // in the request bodies.
            return CannedResponse{200, R"({"channel":{"id":"c1","name":"g"},"messages":[{"id":"m1"},{"id":"m2"}],
                                          "hasMore":true,"eventsSeq":12})"};
        });
        ApiCatalogue catalogue(m_client.get());
        QCOMPARE(catalogue.baseUrl, m_server.baseUrl());
        const ChannelPage page = waitTask(catalogue.channels.show(C));
        QCOMPARE(page.channel.name, u"g"_s);
        QCOMPARE(page.messages.size(), 2);
        QVERIFY(page.hasMore);
        // Comparing with an optional also fails when the value is unset, so a dropped eventsSeq
        // cannot pass as some default number.
        QCOMPARE(page.eventsSeq, std::optional<qint64>(12));
    }

    void serverErrorsReachTheCaller()
    {
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{422, R"({"error":"bad"})"}; });
        ApiCatalogue catalogue(m_client.get());
        try {
            waitTask(catalogue.channels.create({u"n"_s, {}, u"public"_s, {}}));
            // Reached when nothing was thrown. By default QFAIL records the failure and returns
            // from the function, so the catch below does not see it.
            QFAIL("no error");
        } catch (const ApiError &e) {
            QCOMPARE(e.status(), 422);
            // The message carries the raw body after the status; the "error" field is not pulled
            // out of it.
            QCOMPARE(e.message(), uR"(API Error 422: {"error":"bad"})"_s);
        }
    }

    // A static call that gets just a network manager and a base URL. It has no client and so no
    // token source, which is why the request must carry no Authorization header.
    void oauthConfigIsPlain()
    {
        m_server.setHandler([](const RecordedRequest &) {
            return CannedResponse{200, R"({"clientId":"abc","cableUrl":"/cable2"})"};
        });
        QNetworkAccessManager network;
        const ServerOAuthConfig config = waitTask(ApiCatalogue::oauthConfig(&network, m_server.baseUrl()));
        QCOMPARE(config.clientId, u"abc"_s);
        QCOMPARE(config.cableUrl, u"/cable2"_s);
        QCOMPARE(m_server.requests().size(), 1);
        const RecordedRequest &got = m_server.requests().first();
        QCOMPARE(got.method, QByteArray("GET"));
        QCOMPARE(got.target, QByteArray("/elvent/api/v1/oauth_config"));
        QVERIFY(!got.headers.contains("authorization"));

        // The body "down" is not JSON, yet the caller must get ApiError for the 503 and not a
        // parse error.
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{503, "down"}; });
        QVERIFY_THROWS_EXCEPTION(ApiError, waitTask(ApiCatalogue::oauthConfig(&network, m_server.baseUrl())));
    }
};

// Starts a QCoreApplication, which supplies the event loop that networking needs without requiring
// a display.
QTEST_GUILESS_MAIN(TstApiCatalogue)
#include "tst_apicatalogue.moc"
