// Channel details and membership: what each role sees, the id line, member
// grouping and filtering, and, against a real HTTP server on 127.0.0.1, the
// add-people sequence, removal, the preference rollback and the owner's exits.
#include "AddPeopleModel.h"
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "ChannelDetailsState.h"
#include "DetailsRules.h"
#include "MemberList.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The `online` flag is what the server reports; a person can also be online through PresenceStore
// alone.
QJsonObject member(const QString &id, const QString &name, const QString &type = "User", const QString &role = "member",
                   bool online = false)
{
    return {{"id", id}, {"name", name}, {"type", type}, {"role", role}, {"online", online}};
}

// A channel "c1" in the store and a scripted server; `route` answers first.
struct Fixture {
    // Members are destroyed in reverse order, so the catalogue goes before the client it points
    // to, and the client before the server.
    TestHttpServer server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    ChatStore chat;
    PresenceStore presence;
    // Optional per-test answers. A status of 0 means "not handled here" and lets the default
    // answers apply.
    std::function<CannedResponse(const RecordedRequest &)> route;
    // Read at each request, so a test can change the list after construction and the next load
    // sees it.
    QJsonArray members{member("me", "Moi", "User", "admin"), member("u2", "Zoé", "User", "owner")};

    explicit Fixture(const QString &role = "admin", const QString &type = "public")
    {
        // The handler keeps a pointer to this Fixture, which must therefore stay where it was
        // built.
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            if (route) {
                CannedResponse a = route(r);
                if (a.status != 0)
                    return a;
            }
            if (r.method == "GET" && r.path.endsWith("/members"))
                return {200, json({{"members", members}})};
            // A request no test has planned for gets an error instead of a plausible success.
            return {404, "{}"};
        });
        // Comes before baseUrl() is read, so the client is given the address of a server already
        // listening.
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        // The store is filled directly, not through a request, so the recorded requests are just
        // those the test causes.
        chat.setChannels({Channel::fromJson(QJsonObject{{"id", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                                                        {"name", "general"},
                                                        {"channelType", type},
                                                        {"memberRole", role},
                                                        {"notificationPreference", "all_messages"}})});
    }
    // Must stay equal to the id given to the store in the constructor. The tests of the short and
    // the copied id depend on its text too.
    QString channelId() const { return "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"; }

    // Returns "path body" for each request of the method, in order of arrival, or the path alone
    // when there is no body. Query strings are checked on `target` instead.
    QStringList calls(const QByteArray &method) const
    {
        QStringList out;
        for (const RecordedRequest &r : server.requests())
            if (r.method == method)
                out << QString::fromUtf8(r.path + (r.body.isEmpty() ? QByteArray() : " " + r.body));
        return out;
    }
};

// Flattens the groups to lines such as "AGENTS — 1: Robo", so one comparison covers titles, order
// of groups and order of members.
QStringList names(const QVariantList &groups)
{
    QStringList out;
    for (const QVariant &g : groups) {
        const QVariantMap group = g.toMap();
        QStringList inGroup;
        for (const QVariant &m : group.value("members").toList())
            inGroup << m.toMap().value("name").toString();
        out << group.value("title").toString() + ": " + inGroup.join(", ");
    }
    return out;
}

} // namespace

// The class has no fields: a test that needs the server builds its own Fixture. Checks that depend
// on an HTTP answer use the QTRY_ macros; a plain QCOMPARE right after a call means the effect
// must already be there.
class TestDetails : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offersByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        // edit, leave, settings group, convert, archive, delete
        QTest::addColumn<QString>("expected");
        QTest::newRow("member") << "member" << "public" << "-L----";
        // An empty role gets what a plain member gets.
        QTest::newRow("no role") << "" << "public" << "-L----";
        QTest::newRow("admin public") << "admin" << "public" << "ELGC--";
        // Converting is offered for a public channel and not for a private one.
        QTest::newRow("admin private") << "admin" << "private" << "ELG---";
        QTest::newRow("owner public") << "owner" << "public" << "ELGCAD";
        // A direct conversation has no leave, settings group, convert or archive, not even for its
        // owner, who can still edit and delete it.
        QTest::newRow("owner direct") << "owner" << "direct" << "E----D";
        QTest::newRow("member direct") << "member" << "direct" << "------";
    }
    void offersByRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        const DetailsRules::Offers o = DetailsRules::offers(role, type);
        // Each offer has a fixed position and shows a letter or a dash, so a failed comparison
        // shows at once which one differs.
        const QString shown = QString(o.edit ? "E" : "-") + (o.leave ? "L" : "-") + (o.settingsGroup ? "G" : "-")
                            + (o.convert ? "C" : "-") + (o.archive ? "A" : "-") + (o.destroy ? "D" : "-");
        QCOMPARE(shown, expected);
    }

    void namesAndIds()
    {
        QCOMPARE(DetailsRules::prefixedName("general", "public"), "# general");
        QCOMPARE(DetailsRules::prefixedName("secret", "private"), "secret");
        // A direct conversation gets the "# " prefix like a public channel; the private one goes
        // without.
        QCOMPARE(DetailsRules::prefixedName("Zoé", "direct"), "# Zoé");
        // Ten characters in upper case, with the hyphen counted; a shorter id is kept whole.
        QCOMPARE(DetailsRules::shortId("0a1b2c3d-4e5f-4a6b"), "0A1B2C3D-4");
        QCOMPARE(DetailsRules::shortId("ab"), "AB");
        // No stored preference reads as the default, all messages.
        QCOMPARE(DetailsRules::preferenceLabel(""), "Tous les messages");
        QCOMPARE(DetailsRules::preferenceLabel("muted"), "Muet");
    }

    void removableRows_data()
    {
        QTest::addColumn<bool>("viewerAdmin");
        QTest::addColumn<QString>("rowId");
        QTest::addColumn<QString>("rowRole");
        QTest::addColumn<bool>("removable");
        QTest::newRow("admin, plain member") << true << "u3" << "member" << true;
        // Being admin does not protect a row from another admin, while the owner's row and the
        // viewer's own stay out of reach.
        QTest::newRow("admin, other admin") << true << "u3" << "admin" << true;
        QTest::newRow("admin, owner") << true << "u2" << "owner" << false;
        QTest::newRow("admin, self") << true << "me" << "admin" << false;
        QTest::newRow("member viewer") << false << "u3" << "member" << false;
    }
    void removableRows()
    {
        QFETCH(bool, viewerAdmin);
        QFETCH(QString, rowId);
        QFETCH(QString, rowRole);
        QFETCH(bool, removable);
        Member row;
        row.id = rowId;
        row.role = rowRole;
        row.type = "User";
        QCOMPARE(DetailsRules::canRemove(viewerAdmin, "me", row), removable);
    }

    void groupsAndFilter_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"EN LIGNE — 2: Moi, Léa", "AGENTS — 1: Robo", "HORS LIGNE — 1: Zoé"};
        QTest::newRow("no filter") << "tab" << "" << all;
        QTest::newRow("tab ignores blank") << "tab" << "  " << all;
        // Under the panel rule a single space is a real filter. No name contains one, so no group
        // is left, whereas the tab rule shows everyone for a blank filter.
        QTest::newRow("panel applies a space") << "panel" << " " << QStringList{};
        QTest::newRow("case ignored") << "tab" << "ZO" << QStringList{"HORS LIGNE — 1: Zoé"};
        // "lé" would find Léa; the space typed after it is kept, so nothing matches.
        QTest::newRow("as typed, not trimmed") << "tab" << "lé " << QStringList{};
    }
    void groupsAndFilter()
    {
        QFETCH(QString, rule);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        Fixture f;
        // Covers each way into a group: Moi is online by the server's flag, Léa by presence alone,
        // Zoé by neither, and Robo goes under the agents although he is offline.
        f.members = {member("me", "Moi", "User", "admin", true), member("u2", "Zoé", "User", "owner"),
                     member("a1", "Robo", "Agent"), member("u3", "Léa")};
        f.presence.setOnline("u3"); // online through presence only
        MemberList list;
        list.setServices(f.catalogue.get(), &f.chat, &f.presence, "me");
        list.setChannelId(f.channelId());
        list.setFilterRule(rule);
        list.load();
        QTRY_VERIFY(list.loaded());
        // Set once the members are there, so what is compared is the filtering of a loaded list.
        list.setFilter(filter);
        QCOMPARE(names(list.groups()), expected);
        // The count is that of the whole channel: still 4 when the filter leaves no group.
        QCOMPARE(list.count(), 4);
    }

    void panelReloadsOnMembersVersion()
    {
        Fixture f;
        MemberList panel;
        panel.setServices(f.catalogue.get(), &f.chat, &f.presence, "me");
        panel.setChannelId(f.channelId());
        // There is no load() here: a list that follows the version fetches by itself, first now
        // and then at each rise for its channel.
        panel.setFollowVersion(true);
        QTRY_COMPARE(panel.count(), 2);
        f.members.append(member("u4", "Noé"));
        f.chat.bumpMembersVersion("other");
        f.chat.bumpMembersVersion(f.channelId());
        QTRY_COMPARE(panel.count(), 3);
        // One GET for the first load and one for the reload. A reaction to the rise for "other"
        // would have made three.
        QCOMPARE(f.calls("GET").size(), 2);
    }

    void removeDropsTheRowAndRaisesTheVersion()
    {
        Fixture f;
        f.members.append(member("u3", "Léa"));
        f.route = [](const RecordedRequest &r) -> CannedResponse {
            return r.method == "DELETE" ? CannedResponse{200, "{}"} : CannedResponse{0};
        };
        MemberList list;
        list.setServices(f.catalogue.get(), &f.chat, &f.presence, "me");
        list.setChannelId(f.channelId());
        // Removal needs an admin viewer, as in removableRows.
        list.setViewerRole("admin");
        list.load();
        QTRY_COMPARE(list.count(), 3);
        list.remove("u3");
        QTRY_COMPARE(list.count(), 2);
        // Checked without waiting: by the time the row is gone, the version must be up, so that
        // lists following it reload.
        QCOMPARE(f.chat.membersVersion(f.channelId()), 1);
        // The DELETE being the last request shows that the row was dropped locally and not by
        // loading the members again.
        QVERIFY(f.server.requests().constLast().target.contains("remove_member?member_id=u3"));
    }

    void addingSkipsFailuresInPickingOrder()
    {
        Fixture f;
        // Any search finds the same three actors whatever the query. Adding u5 fails and adding a9
        // succeeds, so the failure comes first in picking order.
        f.route = [](const RecordedRequest &r) -> CannedResponse {
            if (r.path.endsWith("/actors/search"))
                return {200, QJsonDocument(QJsonArray{QJsonObject{{"id", "u5"}, {"displayName", "Ana"}, {"type", "User"}},
                                                      QJsonObject{{"id", "a9"}, {"displayName", "Bot"}, {"type", "Agents::Agent"}},
                                                      QJsonObject{{"id", "u2"}, {"displayName", "Zoé"}, {"type", "User"}}})
                                .toJson()};
            if (r.path.endsWith("/add_member")) {
                const QString id = QJsonDocument::fromJson(r.body).object().value("member_id").toString();
                if (id == "u5")
                    return {500, R"({"error":"boom"})"};
                // The answer carries the new member, which is enough for the list to gain a row
                // without another load.
                return {201, json({{"member", member(id, "Bot", "Agents::Agent")}})};
            }
            return {0};
        };
        MemberList list;
        list.setServices(f.catalogue.get(), &f.chat, &f.presence, "me");
        list.setChannelId(f.channelId());
        list.load();
        // The members must be loaded before the search, since they are what marks Zoé as already
        // in the channel.
        QTRY_COMPARE(list.count(), 2);

        AddPeopleModel add;
        add.setServices(f.catalogue.get(), &f.chat);
        add.setChannelId(f.channelId());
        add.setMembers(&list);
        add.setQuery("a");
        QTRY_COMPARE(add.results().size(), 3);
        const QVariantMap zoe = add.results().at(2).toMap();
        QVERIFY(zoe.value("alreadyMember").toBool());
        QVERIFY(add.results().at(1).toMap().value("isAgent").toBool());
        add.pick("u2"); // already in the channel: refused
        QVERIFY(add.picked().isEmpty());
        add.pick("u5");
        // Picking empties both the query and the results, which is why the second person needs a
        // new search.
        QVERIFY(add.results().isEmpty());
        QVERIFY(add.query().isEmpty());
        add.setQuery("b");
        QTRY_COMPARE(add.results().size(), 3);
        add.pick("a9");
        QCOMPARE(add.picked().size(), 2);

        QSignalSpy done(&add, &AddPeopleModel::done);
        add.addAll();
        // Would pass at once if addAll() returned before raising adding(); the count of `done`
        // just below catches that.
        QTRY_VERIFY(!add.adding());
        QCOMPARE(done.size(), 1);
        // u5 is missing and a9 comes last: the failed addition left no row and did not stop the
        // next one.
        QCOMPARE(list.memberIds(), (QStringList{"me", "u2", "a9"}));
        QCOMPARE(f.chat.membersVersion(f.channelId()), 1);
        const QStringList posts = f.calls("POST");
        QCOMPARE(posts.size(), 2);
        QVERIFY(posts.at(0).contains("u5"));
        QVERIFY(posts.at(1).contains("a9"));
        // The picks are cleared although one of them failed.
        QVERIFY(add.picked().isEmpty());
    }

    // `done` is still emitted when nobody could be added, so the view is not left waiting, but the
    // version stays at 0 because the members did not change. No member list is set here: the model
    // has to work without one.
    void everyAdditionFailing()
    {
        Fixture f;
        f.route = [](const RecordedRequest &r) -> CannedResponse {
            if (r.path.endsWith("/actors/search"))
                return {200, QJsonDocument(QJsonArray{QJsonObject{{"id", "u5"}, {"displayName", "Ana"}, {"type", "User"}}}).toJson()};
            if (r.path.endsWith("/add_member"))
                return {422, "{}"};
            return {0};
        };
        AddPeopleModel add;
        add.setServices(f.catalogue.get(), &f.chat);
        add.setChannelId(f.channelId());
        add.setQuery("an");
        QTRY_COMPARE(add.results().size(), 1);
        add.pick("u5");
        QSignalSpy done(&add, &AddPeopleModel::done);
        add.addAll();
        QTRY_COMPARE(done.size(), 1);
        QVERIFY(!add.adding());
        QCOMPARE(f.chat.membersVersion(f.channelId()), 0);
    }

    void blankQueryEmptiesTheResultsWithoutASearch()
    {
        Fixture f;
        AddPeopleModel add;
        add.setServices(f.catalogue.get(), &f.chat);
        add.setQuery("   ");
        // Waits past the pause that precedes a search, so a delayed request would have been
        // recorded by then.
        QTest::qWait(AddPeopleModel::SearchPauseMs + 100);
        QVERIFY(f.server.requests().isEmpty());
    }

    void idIsShownShortAndCopiedWhole()
    {
        Fixture f;
        ChannelDetailsState d;
        d.setServices(f.catalogue.get(), &f.chat);
        d.setChannelId(f.channelId());
        QCOMPARE(d.shortId(), "0A1B2C3D-4");
        QCOMPARE(d.prefixedName(), "# general");
        d.copyId();
        QCOMPARE(QGuiApplication::clipboard()->text(), f.channelId());
        QVERIFY(d.copied());
        // The flag falls back by itself after CopiedMs; the extra second allows for a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(!d.copied(), ChannelDetailsState::CopiedMs + 1000);
    }

    void preferenceIsOptimisticAndFollowsTheStore()
    {
        Fixture f;
        // Captured by reference, so changing it later switches the same route from failure to
        // success.
        int status = 500;
        f.route = [&status](const RecordedRequest &r) -> CannedResponse {
            // On success the server answers "mentions_only" although "muted" was asked for, so
            // that its value can be told from the one shown in advance.
            if (r.path.endsWith("/membership"))
                return {status, status == 200 ? R"({"notificationPreference":"mentions_only"})" : "{}"};
            return {0};
        };
        ChannelDetailsState d;
        d.setServices(f.catalogue.get(), &f.chat);
        d.setChannelId(f.channelId());
        d.choosePreference("muted");
        // Read before any answer can arrive: the choice shows at once. The 500 then brings back
        // "all_messages".
        QCOMPARE(d.preference(), "muted");
        QTRY_COMPARE(d.preference(), "all_messages");
        QCOMPARE(f.calls("PATCH").size(), 1);
        QVERIFY(f.calls("PATCH").constFirst().contains(R"("notification_preference":"muted")"));

        // Success: the server's value wins, through the store.
        status = 200;
        d.choosePreference("muted");
        QTRY_COMPARE(d.preference(), "mentions_only");
        QCOMPARE(f.chat.channel(f.channelId())->notificationPreference, "mentions_only");

        // A change of the stored preference elsewhere (the header's mute) is followed.
        Channel partial;
        partial.notificationPreference = "muted";
        // The partial marks the one field it carries; its name, type and role stay unmarked.
        partial.mark(Channel::NotificationPreference);
        f.chat.updateChannel(f.channelId(), partial);
        QCOMPARE(d.preference(), "muted");
    }

    void editSendsOneFieldAndMergesIt()
    {
        Fixture f;
        f.route = [](const RecordedRequest &r) -> CannedResponse {
            // The answer is empty, so the new topic has to come from what was sent.
            return r.method == "PATCH" ? CannedResponse{200, "{}"} : CannedResponse{0};
        };
        ChannelDetailsState d;
        d.setServices(f.catalogue.get(), &f.chat);
        d.setChannelId(f.channelId());
        d.startEdit("topic");
        d.startEdit("name"); // only one at a time
        QCOMPARE(d.editing(), "name");
        d.saveEdit("topic", "Nouveau thème");
        // The editor closes as soon as saving starts, before the server has answered.
        QVERIFY(d.editing().isEmpty());
        QTRY_COMPARE(d.topic(), "Nouveau thème");
        QCOMPARE(d.name(), "general");
        // calls() puts a space between path and body. Taking all that follows the first space
        // keeps the one inside "Nouveau thème".
        const QJsonObject sent = QJsonDocument::fromJson(f.calls("PATCH").constFirst().section(' ', 1).toUtf8()).object();
        QCOMPARE(sent.keys(), QStringList{"topic"});
    }

    void memberCannotEdit()
    {
        Fixture f("member");
        ChannelDetailsState d;
        d.setServices(f.catalogue.get(), &f.chat);
        d.setChannelId(f.channelId());
        // Refused in the state itself, so a member cannot start an edit even if a view offered it.
        d.startEdit("name");
        QVERIFY(d.editing().isEmpty());
        QVERIFY(!d.canDelete());
        QVERIFY(d.canLeave());
    }

    void ownerExits_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<int>("status");
        QTest::newRow("archive") << false << 200;
        QTest::newRow("delete") << true << 200;
        QTest::newRow("delete refused") << true << 403;
    }
    void ownerExits()
    {
        QFETCH(bool, destroy);
        QFETCH(int, status);
        Fixture f("owner");
        f.route = [status](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "DELETE" || r.path.endsWith("/archive"))
                return {status, "{}"};
            return {0};
        };
        ChannelDetailsState d;
        d.setServices(f.catalogue.get(), &f.chat);
        d.setChannelId(f.channelId());
        QSignalSpy gone(&d, &ChannelDetailsState::channelGone);
        QSignalSpy failed(&d, &ChannelDetailsState::deleteFailed);
        destroy ? d.deleteChannel() : d.archive();
        // Waits for either signal and requires exactly one in total, so a refused deletion cannot
        // also announce that the channel is gone.
        QTRY_COMPARE(gone.size() + failed.size(), 1);
        QCOMPARE(gone.size(), status == 200 ? 1 : 0);
        // The channel leaves the store when the server accepts and stays there when it refuses.
        QCOMPARE(f.chat.channel(f.channelId()) == nullptr, status == 200);
        QCOMPARE(f.server.requests().constLast().method, QByteArray(destroy ? "DELETE" : "PATCH"));
    }

    // The owner's confirmation in the real settings tab reaches the state's
    // operation: the DELETE goes out and the channel is gone, without a
    // warning from the view.
    void settingsTabDeletesTheChannel()
    {
        // Comes first so that it covers the loading of the QML too: any warning from here on fails
        // the test.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        Fixture f("owner");
        f.route = [](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "DELETE")
                return {200, "{}"};
            return {0};
        };
        // Declared before the engine and the root item so that it outlives the bindings that read
        // it.
        ChannelDetailsState d;
        d.setServices(f.catalogue.get(), &f.chat);
        d.setChannelId(f.channelId());
        QSignalSpy gone(&d, &ChannelDetailsState::channelGone);

        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Workspace\n"
                          "Item { id: root; width: 480; height: 640; property ChannelDetailsState state\n"
                          "  IconSet {} DetailsSettingsTab { width: 480; details: root.state } }",
                          QUrl(u"file:///tab.qml"_s));
        // The state is passed at creation, so the bindings have it from their first evaluation.
        // Set afterwards, they would first run on null.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"state"_s, QVariant::fromValue(&d)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(480, 640);
        auto *tab = qobject_cast<QQuickItem *>(root.get());
        // Sets the visual parent only; the unique_ptr still owns the item.
        tab->setParentItem(window.contentItem());
        window.show();
        // The window must be on screen before clicks are sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Clicks the centre of the named item. When the item is missing, QVERIFY2 fails the test
        // but returns from this lambda alone, and the test body goes on.
        const auto click = [&](const QString &name) {
            QQuickItem *item = findItem(tab, name, true);
            QVERIFY2(item, qPrintable(name));
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        click(u"details-delete"_s);
        // The first click asks for confirmation; this one starts the deletion.
        click(u"details-delete-confirm"_s);
        QTRY_COMPARE(gone.size(), 1);
        // The whole list is compared: exactly one DELETE, without a body, since calls() would have
        // appended one after a space.
        QCOMPARE(f.calls("DELETE"), QStringList({u"/elvent/api/v1/channels/"_s + f.channelId()}));
    }
};

// Creates a GUI application, which the clipboard and the QQuickWindow need.
QTEST_MAIN(TestDetails)
#include "tst_details.moc"
