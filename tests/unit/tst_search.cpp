// The quick switcher: its rules, the recent searches, the controller against
// a real HTTP server on 127.0.0.1 (quiet time, superseded answers, limits,
// what selecting opens), and the overlay's keys in a real window.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "RecentSearches.h"
#include "SearchController.h"
#include "SearchRules.h"
#include "ShellState.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

Channel channel(const QString &id, const QString &name, const QString &type = u"public"_s)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.channelType = type;
    return c;
}

// Anything that is not an array is written as an object, so a bare scalar would come out as an
// empty object.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Full decoding gives back spaces and accents as they were typed. A request without a q parameter,
// such as the POST for a direct conversation, yields an empty text.
QString queryOf(const RecordedRequest &r)
{
    return QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(u"q"_s, QUrl::FullyDecoded);
}

// `count` answers of one kind for query `q`.
QJsonArray people(const QString &q, int count)
{
    // The query is part of each id and name, so a result shows which search it came from: for "zz"
    // the first person is pzz-0, shown as "zz 0".
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", u"p%1-%2"_s.arg(q).arg(i)}, {"displayName", u"%1 %2"_s.arg(q).arg(i)},
                               {"type", "User"}});
    return out;
}
QJsonArray messages(const QString &q, int count)
{
    // The channel name sent here is "general", while the Fixture's own c2 is called "general-fr".
    // A result's detail line therefore shows which of the two was used.
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", u"m%1"_s.arg(i)}, {"content", u"about %1"_s.arg(q)}, {"senderName", "Léa"},
                               {"channelId", "c2"}, {"channelName", "general"}});
    return out;
}
QJsonArray documents(const QString &q, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", u"d%1"_s.arg(i)}, {"name", u"%1.pdf"_s.arg(q)}, {"path", "Plans/2026"}});
    return out;
}

// A signed-in frame on a scripted server: the store holds a few channels,
// and every search answers with more than the overlay keeps.
struct Fixture {
    // Members are destroyed in reverse order, so the database object goes before the directory
    // that holds its file. Keep the directory declared first.
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath(u"s.sqlite3"_s)};
    TestHttpServer server;
    ChatStore chat;
    PresenceStore presence;
    AuthStore auth;
    // The catalogue is built on a plain pointer to this client and the session on one to the
    // catalogue, so the three are declared in that order and destroyed in the opposite one.
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    ShellState shell;
    // Per query: milliseconds before the answer.
    QHash<QString, int> delays;
    // Paths listed here answer with status 500. The handler looks at this set and at the delays on
    // each request, so a test may fill them after the Fixture is built.
    QSet<QByteArray> failing;

    Fixture()
    {
        // Makes the temporary database the shared one, so code that goes through the shared
        // storage and a test that reads this member see the same data.
        LocalStorage::setShared(&storage);
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            const QString q = queryOf(r);
            // The delay depends on the query and not on the path, so the three searches for one
            // text are late together. A query with no entry gets zero.
            const int delay = delays.value(q);
            if (failing.contains(r.path))
                return {500, "{\"error\":\"boom\"}", "application/json", delay};
            // The three searches answer with 7, 9 and 8 entries, each more than the 5, 6 and 5
            // rows the tests expect to be kept.
            if (r.path == "/elvent/api/v1/actors/search")
                return {200, json(people(q, 7)), "application/json", delay};
            if (r.path == "/elvent/api/v1/messages/search")
                return {200, json(messages(q, 9)), "application/json", delay};
            if (r.path == "/elvent/api/v1/documents/search")
                return {200, json(documents(q, 8)), "application/json", delay};
            // Creating a direct conversation returns a channel the store does not hold yet. A test
            // can then tell that it was added and opened.
            if (r.method == "POST" && r.path == "/elvent/api/v1/directs")
                return {201, json(QJsonObject{{"id", "dm1"}, {"name", "Léa"}, {"channelType", "direct"}})};
            return {404, "{}"};
        });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        context.chat = &chat;
        context.auth = &auth;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        AppContext::setCurrent(&context);
        // Fourteen channels in all with the loop below. "ge" matches General, general-fr and the
        // ten gear channels, twelve in total, which is enough to show the cut to eight.
        ChannelList list{channel("c1", "General"), channel("c2", "general-fr", "private"),
                         channel("c3", "Design"), channel("c4", "Léa", "direct")};
        for (int i = 0; i < 10; ++i)
            list.append(channel(u"g%1"_s.arg(i), u"gear-%1"_s.arg(i)));
        chat.setChannels(list);
        shell.setStores(&chat, &presence, &auth);
    }
    // The body runs before any member is destroyed, so neither global pointer is left pointing at
    // an object that is going away.
    ~Fixture()
    {
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
    }
    // Counts by exact path, whatever the method or the query.
    int requestsTo(const QByteArray &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : server.requests())
            n += r.path == path;
        return n;
    }
};

QStringList kinds(const SearchController &s)
{
    QStringList out;
    for (const QVariant &v : s.results())
        out << v.toMap().value("kind").toString();
    return out;
}

// A row without the key gives an empty string, so the list keeps one entry per result and its
// positions match the rows.
QStringList column(const SearchController &s, const char *key)
{
    QStringList out;
    for (const QVariant &v : s.results())
        out << v.toMap().value(QString::fromLatin1(key)).toString();
    return out;
}

// The server groups have answered (or the wait ran out).
bool settled(const SearchController &s, int expected)
{
    // Compares only the number of rows, for up to three seconds, and returns at once if it already
    // matches. Pass a total that differs from the present one, or check the content afterwards.
    return QTest::qWaitFor([&] { return s.results().size() == expected; }, 3000);
}

// A message held in the store, as a loaded page leaves it.
Message held(const QString &id, const QString &channelId, const QString &content, const QString &at,
             const QString &deletedAt = {})
{
    Message m;
    m.id = id;
    m.channelId = channelId;
    m.content = content;
    m.senderName = u"Léa"_s;
    m.createdAt = at;
    m.deletedAt = deletedAt;
    return m;
}

// What the local search finds in a store of three channels: accents and
// case on either side, channel names and message texts.
struct LocalData {
    ChannelList channels{channel("c1", "Été-2026"), channel("c2", "general"), channel("c3", "Équipe", "private")};
    QHash<QString, MessageList> messages;
    LocalData()
    {
        // Files each message under its channel id, creating the list on first use. Messages are
        // shared and constant, the form the store's message lists take.
        auto add = [this](const Message &m) { messages[m.channelId].append(std::make_shared<const Message>(m)); };
        add(held("m1", "c1", "Le budget de l'été est validé", "2026-12-01T10:00:00.000Z"));
        add(held("m2", "c2", "RÉUNION demain à 9 h", "2026-12-03T10:00:00.000Z"));
        add(held("m3", "c2", "compte rendu de la réunion", "2026-12-02T10:00:00.000Z"));
        // Carries a deletion time, so it must not be found although its text matches. It is also
        // the only message of c3.
        add(held("m4", "c3", "réunion annulée", "2026-12-04T10:00:00.000Z", "2026-12-04T11:00:00.000Z"));
        // Held for a channel no longer listed: not offered.
        add(held("m5", "gone", "réunion ailleurs", "2026-12-05T10:00:00.000Z"));
    }
};

} // namespace

// Tests that need a store and a server build their own Fixture, so requests, recent searches and
// channels do not carry over from one test or data row to the next.
class TestSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void channelFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        ChannelList list{channel("c1", "General"), channel("c2", "general-fr"), channel("c3", "Design")};
        QTest::newRow("case folded both ways") << "GEN" << QStringList{"c1", "c2"};
        QTest::newRow("one character") << "d" << QStringList{"c3"};
        // The leading space counts as part of the text, and no channel name contains " gen".
        QTest::newRow("as typed, not trimmed") << " gen" << QStringList{};
        QTest::newRow("inner text") << "al-f" << QStringList{"c2"};
        QTest::newRow("blank") << "   " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void channelFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        ChannelList list{channel("c1", "General"), channel("c2", "general-fr"), channel("c3", "Design")};
        QStringList got;
        for (const Channel *c : SearchRules::matchingChannels(list, query))
            got << c->id;
        QCOMPARE(got, ids);
    }

    void channelFilterKeepsStoreOrderAndEight()
    {
        // The ids equal the positions, so a first id of 0 and a last id of 7 show both that the
        // order was kept and that the cut fell after eight.
        ChannelList list;
        for (int i = 0; i < 20; ++i)
            list.append(channel(QString::number(i), u"team-%1"_s.arg(i)));
        const auto found = SearchRules::matchingChannels(list, u"team"_s);
        QCOMPARE(found.size(), 8);
        QCOMPARE(found.first()->id, u"0"_s);
        QCOMPARE(found.last()->id, u"7"_s);
    }

    void smallRules()
    {
        // The spaces around the text do not count: " a " has one character left and stays local,
        // while " ab " has two and goes to the server.
        QVERIFY(!SearchRules::wantsServer(u" a "_s));
        QVERIFY(SearchRules::wantsServer(u" ab "_s));
        QCOMPARE(SearchRules::channelIcon(u"private"_s), u"lock"_s);
        QCOMPARE(SearchRules::channelIcon(u"direct"_s), u"message-square"_s);
        // A mission channel has no icon of its own and gets the same hash as an ordinary one.
        QCOMPARE(SearchRules::channelIcon(u"mission"_s), u"hash"_s);
        // The base address ends with a slash here, and the result must not contain two in a row.
        QCOMPARE(SearchRules::documentAddress(u"https://x.test/"_s, u"d1"_s), u"https://x.test/documents/files/d1"_s);
    }

    void recentSearches_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList{} << "a" << QStringList{"a"};
        QTest::newRow("newest first") << QStringList{"a", "b"} << "c" << QStringList{"c", "a", "b"};
        // Five entries are kept. Recording f in front of e, d, c, b, a pushes out a, the one at
        // the end.
        QTest::newRow("sixth drops the oldest")
            << QStringList{"e", "d", "c", "b", "a"} << "f" << QStringList{"f", "e", "d", "c", "b"};
        // Recording c again takes it out of the middle first, so the list stays at five and
        // nothing is dropped.
        QTest::newRow("present moves to front")
            << QStringList{"e", "d", "c", "b", "a"} << "c" << QStringList{"c", "e", "d", "b", "a"};
        QTest::newRow("exact comparison") << QStringList{"Budget"} << "budget" << QStringList{"budget", "Budget"};
    }
    void recentSearches()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, recorded);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(u"s.sqlite3"_s));
        // The starting list is written straight into storage as a JSON array, so the test also
        // fixes the stored format and does not depend on record() to prepare it.
        storage.set(RecentSearches::StorageKey, QString::fromUtf8(json(QJsonArray::fromStringList(before))));
        RecentSearches recent(&storage);
        QCOMPARE(recent.record(recorded), after);
        // Read back from storage, which shows that the list returned by record() was saved as
        // well.
        QCOMPARE(recent.read(), after);
        recent.clear();
        // Clearing removes the key itself and does not leave an empty array behind.
        QVERIFY(!storage.get(RecentSearches::StorageKey).has_value());
    }

    void recentSearchesUnreadable_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("not json") << "[\"a\"" << QStringList{};
        QTest::newRow("an object") << "{\"a\":1}" << QStringList{};
        QTest::newRow("a string") << "\"a\"" << QStringList{};
        // Entries that are not strings are passed over one by one, and the strings around them
        // keep their order.
        QTest::newRow("other entries skipped") << "[1, \"a\", null, \"b\"]" << QStringList{"a", "b"};
    }
    void recentSearchesUnreadable()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, read);
        QCOMPARE(RecentSearches::parse(stored), read);
    }

    void localMatching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("channelIds");
        QTest::addColumn<QStringList>("messageIds");
        QTest::newRow("no accent typed, accents held") << "ete" << QStringList{"c1"} << QStringList{"m1"};
        // Accents are dropped from the typed text too, so "GÉNÉRAL" finds the channel "general".
        QTest::newRow("accents typed, none held") << "GÉNÉRAL" << QStringList{"c2"} << QStringList{};
        // Four messages contain the word and two are found: m4 is deleted and m5 belongs to a
        // channel that is not in the list.
        QTest::newRow("case and accents, newest first, deleted left out")
            << "reunion" << QStringList{} << QStringList{"m2", "m3"};
        QTest::newRow("channel only") << "quipe" << QStringList{"c3"} << QStringList{};
        // Here the outer spaces are ignored, unlike in the channel filter above, where " gen"
        // finds nothing.
        QTest::newRow("spaces around") << "  budget " << QStringList{} << QStringList{"m1"};
        // Several messages contain an "e" as well, but a single character is matched against
        // channel names alone.
        QTest::newRow("one character: channels only") << "e" << QStringList{"c1", "c2", "c3"} << QStringList{};
        QTest::newRow("nothing found") << "zzz" << QStringList{} << QStringList{};
        QTest::newRow("blank") << "   " << QStringList{} << QStringList{};
    }
    void localMatching()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, channelIds);
        QFETCH(QStringList, messageIds);
        const LocalData data;
        QStringList channels;
        for (const Channel *c : SearchRules::localChannels(data.channels, query))
            channels << c->id;
        QCOMPARE(channels, channelIds);
        // The messages are fetched through a callback by channel id. A channel without any gets an
        // empty list from value(), so the callback needs no special case.
        const auto hits = SearchRules::localMessages(
            data.channels, [&data](const QString &id) { return data.messages.value(id); }, query);
        QStringList messages;
        for (const MessageSearchHit &h : hits) {
            messages << h.id;
            // The name on a hit comes from the channel list, since the messages hold only an id.
            // Hits can come from c1 and c2 alone, because the one message of c3 is deleted.
            QCOMPARE(h.channelName, h.channelId == u"c1" ? u"Été-2026"_s : u"general"_s);
            QCOMPARE(h.senderName, u"Léa"_s);
        }
        QCOMPARE(messages, messageIds);
    }

    // Offline, the overlay answers at once from the store and says so; the
    // server is not asked. Back online, the same text goes to the server.
    void offlineAnswersFromTheStore()
    {
        Fixture f;
        const LocalData data;
        // Replaces the Fixture's channels with the three of LocalData, so the gear and Design
        // entries cannot turn up in the results.
        f.chat.setChannels(data.channels);
        for (auto it = data.messages.cbegin(); it != data.messages.cend(); ++it)
            f.chat.setMessageList(it.key(), it.value());
        f.signedIn->setOffline(true);
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        QVERIFY(s.localResults());
        // No channel name contains "reu" once accents are dropped, so the two messages come first
        // and the heading stands on a message row.
        s.setQuery(u"Réu"_s);
        QCOMPARE(kinds(s), (QStringList{u"message"_s, u"message"_s}));
        QCOMPARE(column(s, "id"), (QStringList{u"m2"_s, u"m3"_s}));
        QCOMPARE(column(s, "detail").first(), u"Léa · #general"_s);
        QCOMPARE(column(s, "heading").first(), u"common.messages"_s);
        s.setQuery(u"ete"_s);
        QCOMPARE(kinds(s), (QStringList{u"channel"_s, u"message"_s}));
        QCOMPARE(column(s, "id"), (QStringList{u"c1"_s, u"m1"_s}));
        s.setQuery(u"rien de tel"_s);
        QVERIFY(s.showNoResults());
        QVERIFY(s.localResults());
        // Waits for twice the quiet time, so a request wrongly scheduled by one of the texts above
        // would have gone out before the check.
        QTest::qWait(2 * SearchRules::QuietMs);
        QVERIFY(f.server.requests().isEmpty());

        f.signedIn->setOffline(false);
        QVERIFY(!s.localResults());
        // No channel matches this text, so the total is the three server groups: 5 people, 6
        // messages and 5 documents. The search starts without any new typing.
        QVERIFY(settled(s, 5 + 6 + 5));
        QCOMPARE(queryOf(f.server.requests().first()), u"rien de tel"_s);
        // Going offline again drops the sixteen server rows at once, and the local search has
        // nothing to put in their place.
        f.signedIn->setOffline(true);
        QCOMPARE(s.results().size(), 0);
        QVERIFY(s.localResults());
    }

    // A message result reads as text: mention tokens by their names, a
    // direct conversation by its person without the channel mark.
    void messageResultsReadAsText()
    {
        Fixture f;
        f.chat.setChannels({channel("c1", "general"), channel("d1", "Julien Moreau", "direct")});
        f.chat.setMessageList("c1", {std::make_shared<const Message>(held(
                                        "m1", "c1", u"Relire +[Compte rendu](6bf6a1d2-0000-4000-8000-000000000001) avec @[Nadia](a2b3)"_s,
                                        "2026-12-01T10:00:00.000Z"))});
        f.chat.setMessageList("d1", {std::make_shared<const Message>(held("m2", "d1", u"Relire demain"_s, "2026-12-02T10:00:00.000Z"))});
        f.signedIn->setOffline(true);
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"Relire"_s);
        QCOMPARE(kinds(s), (QStringList{u"message"_s, u"message"_s}));
        // The newer m2 comes first although its channel is second in the list, so messages are
        // ordered by date across channels.
        QCOMPARE(column(s, "id"), (QStringList{u"m2"_s, u"m1"_s}));
        QCOMPARE(column(s, "label"), (QStringList{u"Relire demain"_s, u"Relire +Compte rendu avec @Nadia"_s}));
        QCOMPARE(column(s, "detail"), (QStringList{u"Léa · Julien Moreau"_s, u"Léa · #general"_s}));
    }

    // A long message's result row shows its beginning, cut as previews are.
    void longMessageResultIsCut()
    {
        Fixture f;
        f.chat.setChannels({channel("c1", "general")});
        // A little over a million characters. The match is at the very start, so the expected
        // label holds the searched word.
        const QString content = u"réunion "_s + QString(1024 * 1024, u'r');
        f.chat.setMessageList("c1", {std::make_shared<const Message>(held("m1", "c1", content, "2026-12-01T10:00:00.000Z"))});
        f.signedIn->setOffline(true);
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"réunion"_s);
        QCOMPARE(kinds(s), QStringList{u"message"_s});
        // 299 characters and the ellipsis make a label of 300.
        QCOMPARE(column(s, "label").first(), content.left(299) + QChar(0x2026));
    }

    // One character: channels at once, never the server; a blank query
    // shows recent searches and never "no result".
    void shortAndBlankQueries()
    {
        Fixture f;
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"d"_s);
        QCOMPARE(column(s, "id"), QStringList{"c3"});
        QVERIFY(!s.showNoResults());
        s.setQuery(u"   "_s);
        QVERIFY(s.blank());
        QVERIFY(s.results().isEmpty());
        QVERIFY(!s.showNoResults());
        // No channel contains a "q", and one character does not go to the server. There is no
        // answer to wait for, so "no result" may show at once.
        s.setQuery(u"q"_s);
        QVERIFY(s.showNoResults());
        QTest::qWait(400);
        QVERIFY(f.server.requests().isEmpty());
    }

    // Typing "ab" then "abc" within the quiet time makes one series, for abc.
    void quietTimeMakesOneSeries()
    {
        Fixture f;
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"ab"_s);
        QTest::qWait(120);
        s.setQuery(u"abc "_s);
        QVERIFY(settled(s, 5 + 6 + 5));
        // The pause leaves time for a stray series for "ab" to arrive and be counted.
        QTest::qWait(300);
        // One request each for people, messages and documents. A second series would make six.
        QCOMPARE(f.server.requests().size(), 3);
        for (const RecordedRequest &r : f.server.requests())
            QCOMPARE(queryOf(r), u"abc"_s);
        QVERIFY(f.server.requests().first().query.contains("include_agents=false"));
    }

    // Groups in order with their headings on their first lines, each cut to
    // its limit, and the current entry back on the first.
    void groupsOrderAndLimits()
    {
        Fixture f;
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"ge"_s);
        QCOMPARE(kinds(s), QStringList(8, u"channel"_s));
        // Moves off the first entry on purpose. Otherwise the check below, that the server's
        // answers bring the index back to 0, would pass without any reset.
        s.moveNext();
        QCOMPARE(s.currentIndex(), 1);
        QVERIFY(settled(s, 8 + 5 + 6 + 5));
        QCOMPARE(s.currentIndex(), 0);
        const QStringList k = kinds(s);
        // With eight channels on rows 0 to 7, people take rows 8 to 12, messages 13 to 18 and
        // documents 19 to 23.
        QCOMPARE(k.mid(8, 5), QStringList(5, u"person"_s));
        QCOMPARE(k.mid(13, 6), QStringList(6, u"message"_s));
        QCOMPARE(k.mid(19), QStringList(5, u"document"_s));
        const QStringList headings = column(s, "heading");
        // Only the first row of each of the four groups has a heading, so the other 20 of the 24
        // rows have an empty one.
        QCOMPARE(headings.count(QString()), 24 - 4);
        QCOMPARE(headings.at(0), u"common.channels"_s);
        QCOMPARE(headings.at(8), u"common.people"_s);
        QCOMPARE(headings.at(13), u"common.messages"_s);
        QCOMPARE(headings.at(19), u"common.documents"_s);
        QCOMPARE(column(s, "detail").at(13), u"Léa · #general"_s);
        // Row 1 is general-fr, the private channel of the Fixture.
        QCOMPARE(column(s, "icon").at(1), u"lock"_s);
        // Below two characters the server groups empty at once.
        s.setQuery(u"g"_s);
        // "g" matches thirteen channels, Design among them, and they are still cut to eight.
        QCOMPARE(kinds(s), QStringList(8, u"channel"_s));
    }

    // An answer for an older query that arrives late is dropped; a failed
    // group empties only itself.
    void lateAndFailedAnswers()
    {
        Fixture f;
        f.delays.insert(u"old"_s, 700);
        f.failing.insert("/elvent/api/v1/documents/search");
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"old"_s);
        // The three requests for "old" must have reached the server before the text changes.
        // Changed earlier, the quiet time would swallow them and no late answer would exist.
        QVERIFY(QTest::qWaitFor([&] { return f.server.requests().size() == 3; }, 2000));
        s.setQuery(u"new"_s);
        QVERIFY(settled(s, 5 + 6));
        QTest::qWait(900); // the old answers have come and gone
        // Old answers would also give eleven rows, so the size alone proves little. The labels
        // checked below carry the query they answer.
        QCOMPARE(s.results().size(), 11);
        for (const QVariant &v : s.results())
            QVERIFY2(!v.toMap().value("label").toString().contains("old"), qPrintable(v.toMap().value("label").toString()));
    }

    // Results are those of the text in the field: a new text drops the
    // previous answers at once, Enter before the new answer opens nothing,
    // and the new list starts on its first entry even when it is as long.
    void resultsFollowTheCurrentText()
    {
        Fixture f;
        f.failing.insert("/elvent/api/v1/documents/search");
        f.delays.insert(u"zzx"_s, 400);
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"zz"_s);
        QVERIFY(settled(s, 5 + 6));
        QCOMPARE(column(s, "label").first(), u"zz 0"_s);
        // Leaves the index at 3, so that the return to 0 for the next list can be seen.
        for (int i = 0; i < 3; ++i)
            s.moveNext();
        s.setQuery(u"zz "_s); // the same search: its answers stay
        QCOMPARE(s.results().size(), 11);

        s.setQuery(u"zzx"_s);
        QVERIFY(s.results().isEmpty());
        QSignalSpy closing(&s, &SearchController::closeRequested);
        // Enter comes while the list is empty and the delayed answers are still on their way. It
        // must not act on a row of the "zz" results.
        s.activateCurrent();
        QCOMPARE(closing.size(), 0);
        QVERIFY(settled(s, 5 + 6));
        QCOMPARE(s.currentIndex(), 0);
        for (const QString &label : column(s, "label"))
            QVERIFY2(label.contains(u"zzx"_s), qPrintable(label));
        QTest::qWait(100);
        // Opening a person would have sent a POST here, and the first row of both lists is a
        // person.
        QCOMPARE(f.requestsTo("/elvent/api/v1/directs"), 0);
    }

    void selecting_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("waitFor");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        // One channel, five people and six messages make twelve rows, with the channel first. The
        // documents search fails in this test and adds none.
        QTest::newRow("channel") << "Design" << 12 << 0 << "/channels/c3";
        // Five people fill rows 0 to 4, so row 5 is the first message, and its channel is c2.
        QTest::newRow("message opens its channel, trimmed text kept") << " zz " << 11 << 5 << "/channels/c2";
        QTest::newRow("person: a direct conversation") << "zz" << 11 << 0 << "/channels/dm1";
    }
    void selecting()
    {
        QFETCH(QString, query);
        QFETCH(int, waitFor);
        QFETCH(int, index);
        QFETCH(QString, path);
        Fixture f;
        f.failing.insert("/elvent/api/v1/documents/search");
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(query);
        QVERIFY(settled(s, waitFor));
        QSignalSpy closing(&s, &SearchController::closeRequested);
        for (int i = 0; i < index; ++i)
            s.moveNext();
        s.activateCurrent();
        // The close request is already there when activateCurrent() returns, even for a person,
        // whose conversation still has to be created on the server.
        QCOMPARE(closing.size(), 1);
        // A person's path changes only after the answer to the POST, hence the wait. For the other
        // two rows it merely costs nothing.
        QVERIFY(QTest::qWaitFor([&] { return f.shell.router()->path() == path; }, 3000));
        QCOMPARE(RecentSearches(&f.storage).read().first(), query.trimmed());
        if (path == u"/channels/dm1"_s) {
            QVERIFY(f.chat.channel(u"dm1"_s));
            const RecordedRequest post = f.server.requests().last();
            // The request must name the person on the chosen row: the first one for "zz" has the
            // id pzz-0.
            QCOMPARE(QJsonDocument::fromJson(post.body).object().value("participant_ids").toArray(),
                     QJsonArray{u"pzz-0"_s});
        }
    }

    // Down stops on the last entry, Up on the first; Enter with nothing
    // listed does nothing.
    void currentEntryBounds()
    {
        Fixture f;
        SearchController s;
        s.setShell(&f.shell);
        s.open();
        s.setQuery(u"es"_s); // Design only, the server answers after the quiet time
        // A single row is listed, so both ends of the list are the same entry and neither key may
        // leave it.
        s.moveNext();
        QCOMPARE(s.currentIndex(), 0);
        s.movePrevious();
        QCOMPARE(s.currentIndex(), 0);
        s.setQuery(u"x"_s);
        QSignalSpy closing(&s, &SearchController::closeRequested);
        s.activateCurrent();
        QCOMPARE(closing.size(), 0);
        // An Enter that opens nothing must not put its text among the recent searches either.
        QVERIFY(RecentSearches(&f.storage).read().isEmpty());
    }

    // The overlay in a window: the field takes the focus after opening, the
    // keys move the current entry and are used up, Enter opens it.
    void overlayKeys()
    {
        Fixture f;
        // Recorded before the overlay exists, so the recent searches have an entry to show when it
        // opens.
        RecentSearches(&f.storage).record(u"plans"_s);
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Workspace\n"
                          "Item { width: 900; height: 700; IconSet {} SearchOverlay {} }",
                          QUrl(u"file:///overlay.qml"_s));
        QQuickWindow window;
        window.resize(900, 700);
        // The root is declared after the window, so it is destroyed first, while the window's
        // content item it hangs from still exists.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        // Gives the item a place in the window's scene. Without a visual parent it would be
        // neither drawn nor reached by key events.
        rootItem->setParentItem(window.contentItem());
        auto *overlay = findItem(rootItem, u"search-modal"_s);
        // The shell is handed over after creation, as a plain QObject pointer.
        overlay->setProperty("shell", QVariant::fromValue<QObject *>(&f.shell));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = findItem(rootItem, u"search-modal-input"_s);
        auto *recent = findItem(rootItem, u"search-modal-recent"_s);
        // Focus may arrive some time after the window is exposed, so the test waits for it. Keys
        // sent earlier would not reach the field.
        QVERIFY(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 1000));
        QVERIFY(recent->isVisible());
        // The signal is looked up by its name at run time, so no C++ type for the overlay is
        // needed.
        QSignalSpy closing(overlay, SIGNAL(closeRequested()));
        for (const QChar c : QString(u"Ge"_s))
            QTest::keyClick(&window, c.toLatin1());
        QVERIFY(!recent->isVisible());
        auto *controller = overlay->property("controller").value<SearchController *>();
        QCOMPARE(controller->query(), u"Ge"_s);
        QVERIFY(settled(*controller, 8 + 5 + 6 + 5));
        QTest::keyClick(&window, Qt::Key_Down);
        QTest::keyClick(&window, Qt::Key_Down);
        QTest::keyClick(&window, Qt::Key_Up);
        // Two steps down and one up from row 0 end on row 1, which is c2.
        QCOMPARE(controller->currentIndex(), 1);
        // The cursor is still after the two typed letters, so the field did not act on the arrow
        // keys itself.
        QCOMPARE(field->property("cursorPosition").toInt(), 2);
        QVERIFY(findItem(rootItem, u"search-result-c2"_s));
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(closing.size(), 1);
        QCOMPARE(f.shell.router()->path(), u"/channels/c2"_s);
        // The new search goes in front of the one recorded at the start and keeps its capital
        // letter.
        QCOMPARE(RecentSearches(&f.storage).read(), (QStringList{"Ge", "plans"}));
        QTest::keyClick(&window, Qt::Key_Escape);
        // Nothing in this test closes the overlay on the first request, so it still receives
        // Escape and asks a second time.
        QCOMPARE(closing.size(), 2);
    }
};

// The last test opens a window, so this needs a full GUI application.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
