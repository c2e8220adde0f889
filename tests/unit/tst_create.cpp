// The creation dialogs: the address preview, picking people, searching, and
// the creation calls with their error texts, against a real HTTP server on
// 127.0.0.1; the direct dialog's keys in a real window.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "ApiError.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ConversationOpening.h"
#include "CreateChannelController.h"
#include "CreateRules.h"
#include "NewDirectController.h"
#include "QmlModules.h"
#include "QuickItems.h"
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
#include <QTest>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// An array is written as an array; a value of another kind goes through toObject(), so a string or
// null comes out as an empty object.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// One row of the search answer. The id doubles as the key the tests compare on, and the type
// "Agent" is what later shows up as isAgent in a result.
QJsonObject actor(const char *id, const char *name, const char *type = "User")
{
    return {{"id", id}, {"displayName", name}, {"type", type}};
}

// Keeps the order of the list, which the pick-order checks rely on. An entry without an id gives
// an empty string instead of being skipped, so a malformed row fails the comparison.
QStringList ids(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list)
        out << v.toMap().value("id").toString();
    return out;
}

// A signed-in frame ("me") on a scripted server.
struct Fixture {
    // Members are destroyed from the last to the first: the session goes before the catalogue it
    // was given, the catalogue before its client, and the client before the server it talks to.
    // Keep that order when adding one.
    TestHttpServer server;
    ChatStore chat;
    PresenceStore presence;
    AuthStore auth;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    ShellState shell;
    // The answer to both creation calls, read when the request arrives, so a test may replace it
    // after building the fixture. Its id is why success ends on /channels/new1.
    CannedResponse creation{201, json(QJsonObject{{"id", "new1"}, {"name", "x"}, {"channelType", "public"}})};

    Fixture()
    {
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            // The text searched for is ignored: the same five people come back whatever was typed.
            // Whoever is absent from a result list was therefore removed on the client side,
            // starting with "me", who is the signed-in user.
            if (r.path == "/elvent/api/v1/actors/search")
                return {200, json(QJsonArray{actor("me", "Moi"), actor("u1", "Ana"), actor("a1", "Rédacteur", "Agent"),
                                             actor("u2", "Bruno"), actor("u3", "Chloé")})};
            if (r.method == "POST" && (r.path == "/elvent/api/v1/channels" || r.path == "/elvent/api/v1/directs"))
                return creation;
            return {404, "{}"};
        });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        // The lambda is itself the coroutine and captures nothing, so nothing in it depends on the
        // closure still existing when it resumes.
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        CurrentUser me;
        me.id = "me";
        me.displayName = "Moi";
        auth.setUser(std::make_shared<const CurrentUser>(me));
        context.chat = &chat;
        context.auth = &auth;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        // The current context is shared by the whole process, so it is set once the stores and the
        // session are in place. The destructor clears it without restoring an earlier one: two
        // fixtures alive at once would leave the survivor without a context.
        AppContext::setCurrent(&context);
        shell.setStores(&chat, &presence, &auth);
    }
    ~Fixture() { AppContext::setCurrent(nullptr); }

    // Needs at least one recorded request. It reads the latest of any kind, so call it before
    // something else, such as a new search, is sent. A body that is not a JSON object reads as
    // empty.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(server.requests().last().body).object(); }
};

} // namespace

// QTest runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The tests that reach the server each build their own Fixture, so requests and picks don't
// leak from one to the next.
class TestCreate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addressPreview_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("preview");
        // The É disappears and does not become an e: "Équipe Produit 2" loses its first letter,
        // then gets lower case and hyphens.
        QTest::newRow("accents deleted, not converted") << "Équipe Produit 2" << "quipe-produit-2";
        QTest::newRow("white space runs, ends kept") << "  a  b  " << "-a-b-";
        QTest::newRow("symbols only") << "!?*" << "";
        QTest::newRow("hyphen runs") << "a--b" << "a-b";
        QTest::newRow("space and hyphens together") << "a - b" << "a-b";
        // Without the é two spaces stand side by side, and they give one hyphen, not two.
        QTest::newRow("deleted signs inside a space run") << "a é b" << "a-b";
        QTest::newRow("tab and new line") << "a\tb\nc" << "a-b-c";
        QTest::newRow("digits and case") << "Q3 OKR" << "q3-okr";
        QTest::newRow("underscore and dot deleted") << "v1.2_rc" << "v12rc";
        QTest::newRow("cut at 80") << QString(100, u'x') << QString(80, u'x');
    }
    void addressPreview()
    {
        QFETCH(QString, name);
        QFETCH(QString, preview);
        QCOMPARE(CreateRules::addressPreview(name), preview);
    }

    void failureText()
    {
        // An API error shows its status and the raw body, the fallback "F" unused; the fallback is
        // for an error whose own message is empty.
        QCOMPARE(ConversationOpening::failureText(ApiError(422, u"{\"error\":\"taken\"}"_s), u"F"_s),
                 u"API Error 422: {\"error\":\"taken\"}"_s);
        QCOMPARE(ConversationOpening::failureText(ElventError(QString()), u"F"_s), u"F"_s);
        // A plain std::exception speaks through what(). The standard leaves that wording to the
        // library; this is the one of libstdc++ and libc++.
        QCOMPARE(ConversationOpening::failureText(std::exception(), u"F"_s), u"std::exception"_s);
    }

    // Trimmed name, description left out when blank, the type, members in
    // pick order; success holds and opens the channel, then closes.
    void createChannel()
    {
        Fixture f;
        CreateChannelController c;
        c.setShell(&f.shell);
        c.setName(u"!?*"_s);
        QVERIFY(c.preview().isEmpty());
        // An empty preview does not block the creation: only a blank name does, as the next check
        // shows.
        QVERIFY(c.canSubmit());
        c.setName(u"   "_s);
        QVERIFY(!c.canSubmit());
        c.setName(u" Produit "_s);
        c.setProperty("description", u"   "_s);
        c.setChannelType(u"private"_s);
        c.setMemberQuery(u" b"_s); // one character once trimmed
        // Nothing signals that a search was not sent, so the test lets time pass and then looks.
        // The empty list also shows that setting the name, description and type sends nothing.
        QTest::qWait(350);
        QVERIFY(f.server.requests().isEmpty());
        c.setMemberQuery(u"an"_s);
        QVERIFY(QTest::qWaitFor([&] { return !c.memberResults().isEmpty(); }, 3000));
        QVERIFY(f.server.requests().last().query.contains("include_agents=false"));
        c.togglePick(u"u3"_s);
        QCOMPARE(c.memberQuery(), QString());
        // The pick emptied the query, so typing the same text again is a real change and starts a
        // new search.
        c.setMemberQuery(u"an"_s);
        QVERIFY(QTest::qWaitFor([&] { return !c.memberResults().isEmpty(); }, 3000));
        QVERIFY(!ids(c.memberResults()).contains(u"u3"_s));
        c.togglePick(u"u1"_s);
        QCOMPARE(ids(c.picked()), (QStringList{"u3", "u1"}));
        c.togglePick(u"u3"_s); // a chip's click removes it
        QCOMPARE(ids(c.picked()), QStringList{"u1"});
        c.setMemberQuery(u"an"_s);
        // Waits for u3 itself and not just for a filled list: once unpicked, that person must be
        // offered again.
        QVERIFY(QTest::qWaitFor([&] { return ids(c.memberResults()).contains(u"u3"_s); }, 3000));
        // Picked again, u3 goes to the end. The order is now u1, u3, the reverse of the first
        // picks, and the request body must follow it.
        c.togglePick(u"u3"_s);
        QCOMPARE(ids(c.picked()), (QStringList{"u1", "u3"}));
        QSignalSpy closing(&c, &CreateChannelController::closeRequested);
        c.submit();
        // No event loop has run since submit(), so the answer can't have been handled yet: busy
        // has to be raised before submit() returns, which also bars a second submission.
        QVERIFY(c.busy());
        QVERIFY(!c.canSubmit());
        QVERIFY(closing.wait(3000));
        const QJsonObject body = f.lastBody();
        QCOMPARE(body.value("name").toString(), u"Produit"_s);
        // A description of blanks is absent from the body, not sent as an empty string.
        QVERIFY(!body.contains("description"));
        QCOMPARE(body.value("channel_type").toString(), u"private"_s);
        QCOMPARE(body.value("member_ids").toArray(), (QJsonArray{"u1", "u3"}));
        QVERIFY(f.chat.channel(u"new1"_s));
        QCOMPARE(f.shell.router()->path(), u"/channels/new1"_s);
    }

    void creationFailure_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("error");
        QTest::newRow("channel") << false << "API Error 422: {\"error\":\"Name taken\"}";
        QTest::newRow("direct") << true << "API Error 422: {\"error\":\"Name taken\"}";
    }
    // The failure's text shows, the fields stay, and nothing opens.
    void creationFailure()
    {
        QFETCH(bool, direct);
        QFETCH(QString, error);
        Fixture f;
        f.creation = {422, "{\"error\":\"Name taken\"}"};
        std::unique_ptr<QObject> dialog;
        if (direct) {
            auto d = std::make_unique<NewDirectController>();
            d->setShell(&f.shell);
            d->setQuery(u"an"_s);
            QVERIFY(QTest::qWaitFor([&] { return !d->results().isEmpty(); }, 3000));
            QVERIFY(d->pickFirst());
            d->submit();
            // This wait means something only if busy is already up when submit() returns;
            // otherwise it would end at once, before the error is there.
            QVERIFY(QTest::qWaitFor([&] { return !d->busy(); }, 3000));
            QCOMPARE(d->error(), error);
            QCOMPARE(d->picked().size(), 1);
            // The pick is kept and submitting is possible again, so the person can retry without
            // searching anew.
            QVERIFY(d->canSubmit());
        } else {
            CreateChannelController c;
            c.setShell(&f.shell);
            c.setName(u"general"_s);
            c.submit();
            QVERIFY(QTest::qWaitFor([&] { return !c.busy(); }, 3000));
            QCOMPARE(c.error(), error);
            QCOMPARE(c.name(), u"general"_s);
        }
        QCOMPARE(f.shell.router()->path(), u"/"_s);
    }

    // The user and the picked leave the answer; agents stay; a single
    // character (not trimmed) asks nothing and says nothing.
    void directSearch()
    {
        Fixture f;
        NewDirectController d;
        d.setShell(&f.shell);
        d.setQuery(u"a"_s);
        QTest::qWait(400);
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(d.results().isEmpty());
        // Nothing was asked, so there is no claim that nobody was found.
        QVERIFY(!d.showNoResults());
        d.setQuery(u"a "_s);
        QVERIFY(QTest::qWaitFor([&] { return !d.results().isEmpty(); }, 3000));
        // QUrlQuery does not turn a plus sign into a space, so this passes only if the trailing
        // blank was kept and percent-encoded.
        QCOMPARE(QUrlQuery(QString::fromUtf8(f.server.requests().last().query)).queryItemValue("q"), u"a "_s);
        QVERIFY(!f.server.requests().last().query.contains("include_agents"));
        // The server's order is kept, with "me" taken out; a1 at index 1 is the agent checked
        // next.
        QCOMPARE(ids(d.results()), (QStringList{"u1", "a1", "u2", "u3"}));
        QVERIFY(d.results().at(1).toMap().value("isAgent").toBool());
        QVERIFY(d.pickFirst());
        // The field empties for the next person, and its results with it.
        QVERIFY(d.query().isEmpty());
        QVERIFY(d.results().isEmpty());
        d.setQuery(u"a "_s);
        QVERIFY(QTest::qWaitFor([&] { return !d.results().isEmpty(); }, 3000));
        QCOMPARE(ids(d.results()), (QStringList{"a1", "u2", "u3"}));
        d.pick(u"a1"_s);
        QCOMPARE(ids(d.picked()), (QStringList{"u1", "a1"}));
        QVERIFY(d.query().isEmpty());
        d.setQuery(u"a "_s);
        QVERIFY(QTest::qWaitFor([&] { return !d.results().isEmpty(); }, 3000));
        QCOMPARE(ids(d.results()), (QStringList{"u2", "u3"}));
        // A change of the picked list searches again.
        const int before = f.server.requests().size();
        // The query is still "a ", and the count was taken just before, so a higher count proves a
        // new request and not a local refiltering. The old list may still show meanwhile, hence
        // the second wait for the exact ids.
        d.unpick(u"a1"_s);
        QVERIFY(QTest::qWaitFor([&] { return f.server.requests().size() > before; }, 3000));
        QVERIFY(QTest::qWaitFor([&] { return ids(d.results()) == QStringList({"a1", "u2", "u3"}); }, 3000));
        d.pick(u"a1"_s);
        QSignalSpy closing(&d, &NewDirectController::closeRequested);
        d.submit();
        QVERIFY(closing.wait(3000));
        QCOMPARE(f.lastBody().value("participant_ids").toArray(), (QJsonArray{"u1", "a1"}));
        QCOMPARE(f.shell.router()->path(), u"/channels/new1"_s);
    }

    void directBackspace_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("three chips, empty field") << 3 << "" << QStringList{"u1", "a1"};
        QTest::newRow("no chips") << 0 << "" << QStringList{};
        // Here Backspace deletes the "x", and the three chips stay.
        QTest::newRow("text in the field") << 3 << "x" << QStringList{"u1", "a1", "u2"};
    }
    // In a window: Backspace in the empty field takes the last chip off, and
    // is left to the field otherwise.
    void directBackspace()
    {
        QFETCH(int, chips);
        QFETCH(QString, text);
        QFETCH(QStringList, left);
        Fixture f;
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        // The source is given inline; the URL only serves as its base address and name in error
        // messages.
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Workspace\n"
                          "Item { width: 900; height: 700; IconSet {} NewDirectDialog {} }",
                          QUrl(u"file:///direct.qml"_s));
        QQuickWindow window;
        window.resize(900, 700);
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        // This places the item in the window's scene without handing over ownership. The root is
        // declared after the window and the engine, so it is destroyed before both.
        rootItem->setParentItem(window.contentItem());
        auto *dialog = findItem(rootItem, u"new-direct-dialog"_s);
        dialog->setProperty("shell", QVariant::fromValue<QObject *>(&f.shell));
        auto *d = dialog->property("controller").value<NewDirectController *>();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = findItem(rootItem, u"new-direct-input"_s);
        // Key events go to the item with focus. The test never gives it to the field, so the
        // dialog must do so itself, and typing earlier would lose the keys.
        QVERIFY(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 1000));
        if (chips > 0) {
            // Each pick empties the field: the next person is searched anew.
            for (int i = 0; i < chips; ++i) {
                for (const QChar c : QString(u"an"_s))
                    QTest::keyClick(&window, c.toLatin1());
                // Five people less "me" and those already picked: 4, then 3, then 2. Waiting for
                // the exact number keeps Return from acting on an older list; it takes the first
                // entry, giving u1, a1, u2 in turn.
                QVERIFY(QTest::qWaitFor([&] { return d->results().size() == 4 - i; }, 3000));
                QTest::keyClick(&window, Qt::Key_Return);
                QVERIFY(field->property("text").toString().isEmpty());
            }
            QCOMPARE(ids(d->picked()), (QStringList{"u1", "a1", "u2"}));
            QVERIFY(findItem(rootItem, u"new-direct-chip-2"_s));
            field->setProperty("text", text);
        }
        QTest::keyClick(&window, Qt::Key_Backspace);
        QCOMPARE(ids(d->picked()), left);
        // Holds in the three rows: the field was empty already, or its single character is what
        // Backspace removed.
        QVERIFY(field->property("text").toString().isEmpty());
    }
};

// The window test needs a GUI application object, which the guiless variant of this macro would
// not create.
QTEST_MAIN(TestCreate)
#include "tst_create.moc"
