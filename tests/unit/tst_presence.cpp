/*
 * Checks the presence state of chat users: who is online or away, custom statuses, known agents
 * and typing entries. Most slots call PresenceStore directly and count its change signals, since a
 * signal must fire once per real change and name the ids that changed. The last two slots go
 * through the realtime layer, where a PresenceActions handle sends commands over a scripted socket
 * and server messages reach the store. Time comes from a manual clock that a test moves by hand,
 * so expiry, connect delay and reconnection happen at exact moments without waiting.
 */
#include "realtime/ApplicationConnection.h"
#include "realtime/PresenceActions.h"
#include "ScriptedCableSocket.h"
#include "records/Channel.h"
#include "records/Message.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QJsonDocument>

#include <QSignalSpy>
#include <QTest>

// A slot whose name ends in _data fills the table for the slot of the same name without the
// suffix, which then runs once per row. Each test slot builds its own store, so no state passes
// from one to the next.
class TestPresence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Online and away exclude each other: entering one set takes the user out of the other, and a
    // user in neither set reads as offline.
    void presenceSets()
    {
        PresenceStore store;
        store.setAway("u1");
        store.setOnline("u1");
        QCOMPARE(store.onlineUsers(), QSet<QString>{"u1"});
        QVERIFY(store.awayUsers().isEmpty());
        QCOMPARE(store.getPresenceStatus("u1"), QStringLiteral("online"));
        store.setAway("u1");
        QCOMPARE(store.getPresenceStatus("u1"), QStringLiteral("away"));
        // The earlier setAway had already taken u1 out of the online set, so dropping the away
        // mark leaves offline and does not bring online back.
        store.clearAway("u1");
        QCOMPARE(store.getPresenceStatus("u1"), QStringLiteral("offline"));

        // The spies are attached after the first part, so the counts below start from zero.
        QSignalSpy online(&store, &PresenceStore::onlineUsersChanged);
        QSignalSpy away(&store, &PresenceStore::awayUsersChanged);
        store.setOffline("nobody");
        store.setOnline("u2");
        store.setOnline("u2");
        QCOMPARE(online.count(), 1); // unchanged sets wake nobody
        QCOMPARE(online.last().first().toStringList(), QStringList{"u2"});
        // Going away changes both sets, so both signals fire. The online signal names u2 although
        // u2 has just left that set: its argument lists the users who changed, not those now
        // online.
        store.setAway("u2");
        QCOMPARE(online.last().first().toStringList(), QStringList{"u2"});
        QCOMPARE(away.count(), 1);
        // The count stays at 2, one signal from the first setOnline and one from setAway.
        store.applyPresenceUpdate("", "online"); // no user id: nothing to place
        QCOMPARE(online.count(), 2);
    }

    // One snapshot: one signal per changed part, naming exactly the users whose
    // entry differs afterwards. Held state: u1 online, u2 away with a status.
    void snapshotSignalsChangedUsers_data()
    {
        // The three lists hold the ids expected in the online, away and custom status signals. An
        // empty list means that signal must not fire at all.
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QStringList>("online");
        QTest::addColumn<QStringList>("away");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("same as held") << R"([{"userId":"u1","status":"online"},{"userId":"u2","status":"away","text":"lunch"}])"
                                      << QStringList() << QStringList() << QStringList();
        // u4 counts in two lists because its entry brings a presence and an emoji. u1 and u2 are
        // missing from this snapshot and are not reported, so absence does not put a held user
        // offline.
        QTest::newRow("new users") << R"([{"userId":"u3","status":"online"},{"userId":"u4","status":"away","emoji":"x"}])"
                                   << QStringList{"u3"} << QStringList{"u4"} << QStringList{"u4"};
        // u2 leaves one set and enters the other, hence both lists. The entry has no emoji or
        // text, so the held "lunch" stays and no status change is signalled.
        QTest::newRow("away comes online") << R"([{"userId":"u2","status":"online"}])"
                                           << QStringList{"u2"} << QStringList{"u2"} << QStringList();
        // In a snapshot neither an explicit offline nor a missing status removes a held presence.
        // A single update differs: presenceEvents shows one taking a user offline.
        QTest::newRow("offline keeps held") << R"([{"userId":"u1","status":"offline"},{"userId":"u2"}])"
                                            << QStringList() << QStringList() << QStringList();
        // u1 goes away and comes back within one snapshot. The comparison is between the state
        // before and after the whole list, so the step in between stays silent.
        QTest::newRow("listed twice, back where it was") << R"([{"userId":"u1","status":"away"},{"userId":"u1","status":"online"}])"
                                                         << QStringList() << QStringList() << QStringList();
        // u2 was already away, so only the changed text is reported.
        QTest::newRow("status changed") << R"([{"userId":"u2","status":"away","text":"gone"}])"
                                        << QStringList() << QStringList() << QStringList{"u2"};
        // A non-object, a missing id, a numeric id and an empty id are each skipped without
        // disturbing the store.
        QTest::newRow("bad entries") << R"([42,{"status":"online"},{"userId":7,"status":"online"},{"userId":"","status":"away"}])"
                                     << QStringList() << QStringList() << QStringList();
    }
    void snapshotSignalsChangedUsers()
    {
        QFETCH(QString, snapshot);
        QFETCH(QStringList, online);
        QFETCH(QStringList, away);
        QFETCH(QStringList, statuses);
        // The held state is built before the spies exist, so its own signals are not counted.
        PresenceStore store;
        store.setOnline("u1");
        store.setAway("u2");
        store.setCustomStatus("u2", QString(), "lunch");
        QSignalSpy onlineSpy(&store, &PresenceStore::onlineUsersChanged);
        QSignalSpy awaySpy(&store, &PresenceStore::awayUsersChanged);
        QSignalSpy statusSpy(&store, &PresenceStore::customStatusesChanged);
        store.applyPresenceSnapshot(QJsonDocument::fromJson(snapshot.toUtf8()).array());
        // Joins the id lists of every emission and sorts them, so the result does not depend on
        // the order in which the store names users.
        const auto changed = [](const QSignalSpy &spy) {
            QStringList ids;
            for (const auto &args : spy)
                ids += args.first().toStringList();
            ids.sort();
            return ids;
        };
        // Counts are checked apart from the ids because the joined list would look the same if one
        // change were split over several signals, or if a signal came with an empty list.
        QCOMPARE(onlineSpy.count(), online.isEmpty() ? 0 : 1);
        QCOMPARE(awaySpy.count(), away.isEmpty() ? 0 : 1);
        QCOMPARE(statusSpy.count(), statuses.isEmpty() ? 0 : 1);
        QCOMPARE(changed(onlineSpy), online);
        QCOMPARE(changed(awaySpy), away);
        QCOMPARE(changed(statusSpy), statuses);
    }

    void badgeStatus_data()
    {
        // Being an agent wins over presence, and either registration or the actor type is enough.
        // Presence decides the badge only when neither applies.
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("actorType");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QString>("expected");
        // Registration outweighs a type that says User, so the online presence does not show.
        QTest::newRow("registered, typed User") << true << "User" << "online" << "agent";
        QTest::newRow("unregistered agent type") << false << "Agents::Agent" << "offline" << "agent";
        QTest::newRow("user online") << false << "User" << "online" << "online";
        QTest::newRow("no type, away") << false << QString() << "away" << "away";
        QTest::newRow("no type, offline") << false << QString() << "offline" << "offline";
    }
    void badgeStatus()
    {
        QFETCH(bool, registered);
        QFETCH(QString, actorType);
        QFETCH(QString, presence);
        QFETCH(QString, expected);
        PresenceStore store;
        if (registered)
            store.registerAgent("a1");
        store.applyPresenceUpdate("a1", presence);
        QCOMPARE(store.getBadgeStatus("a1", actorType), expected);
    }

    // Registration adds to a set: a known id is silent, and a whole list of channels or messages
    // gives at most one signal.
    void agentRegistration()
    {
        PresenceStore store;
        QSignalSpy spy(&store, &PresenceStore::agentUserIdsChanged);
        store.registerAgent("a1");
        store.registerAgent("a1");
        QCOMPARE(spy.count(), 1);

        // A null otherType leaves the key out of the JSON, which stands for a channel whose other
        // member has no known type.
        const auto channel = [](const char *type, const char *other, const char *otherType) {
            QJsonObject o{{"id", QString(QString("c-") + other)}, {"channelType", type}, {"otherMemberId", other}};
            if (otherType)
                o.insert("otherMemberType", otherType);
            return Channel::fromJson(o);
        };
        // Of these five only a2 and a5 qualify, being the other member of a direct channel with an
        // agent type. u1 is a User, a3 sits in a public channel and a4 has no type.
        store.registerAgentsFromChannels({channel("direct", "a2", "Agents::Agent"), channel("direct", "u1", "User"),
                                          channel("public", "a3", "Agents::Agent"), channel("direct", "a4", nullptr),
                                          channel("direct", "a5", "Agents::Agent")});
        QCOMPARE(spy.count(), 2); // one change for the whole list
        QCOMPARE(store.agentUserIds(), (QSet<QString>{"a1", "a2", "a5"}));
        store.registerAgentsFromChannels({channel("direct", "a2", "Agents::Agent")});
        QCOMPARE(spy.count(), 2);

        // Only a6 is added: m2 names no sender type and m3 comes from a User.
        store.registerAgentsFromMessages({Message::fromJson(QJsonObject{{"id", "m1"}, {"senderId", "a6"}, {"senderType", "Agents::Agent"}}),
                                          Message::fromJson(QJsonObject{{"id", "m2"}, {"senderId", "u9"}}),
                                          Message::fromJson(QJsonObject{{"id", "m3"}, {"senderId", "u8"}, {"senderType", "User"}})});
        QCOMPARE(spy.count(), 3);
        QCOMPARE(store.agentUserIds(), (QSet<QString>{"a1", "a2", "a5", "a6"}));
    }

    void typing()
    {
        auto clock = std::make_shared<ManualCableClock>();
        // The store shares this clock, so the timestamps and ages below follow advance() and not
        // real time.
        PresenceStore store(clock);
        store.addTyping("c1", "u1", "Ann");
        clock->advance(1000);
        store.addTyping("c1", "u2", "Bob", "thinking");
        // A repeated entry is renewed, not doubled: u1 gets the new timestamp and moves behind u2,
        // so the list is u2, u1.
        store.addTyping("c1", "u1", "Ann");
        auto list = store.getTypingUsers("c1");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.last().userId, QStringLiteral("u1"));
        QCOMPARE(list.last().timestamp, clock->now());
        QCOMPARE(list.first().status, QStringLiteral("thinking"));
        const QVariantList entries = store.typingEntries("c1");
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().toMap().value("userName").toString(), QStringLiteral("Bob"));

        QSignalSpy spy(&store, &PresenceStore::typingUsersChanged);
        // Both entries were stamped at the same moment, after the advance of 1000. At an age of
        // 4999 they stay, and one millisecond later, at 5000, they go.
        clock->advance(4999);
        store.clearStaleTyping(); // both are 4999 ms old
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store.getTypingUsers("c1").size(), 2);
        clock->advance(1);
        store.clearStaleTyping();
        QCOMPARE(store.getTypingUsers("c1").size(), 0);
        // The channel's key goes with its last entry, so no empty list is left behind.
        QVERIFY(!store.typingUsers().contains("c1"));
        // Two users expired in one channel, yet there is one signal, and it names the channel and
        // not the users.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().first().toStringList(), QStringList{"c1"});
        store.removeTyping("c1", "u1");
        QCOMPARE(spy.count(), 1);
    }

    void myCustomStatus()
    {
        PresenceStore store;
        // Two empty parts mean no status at all, while an emoji alone is enough for one.
        store.setMyCustomStatus("", "");
        QVERIFY(!store.myCustomStatus());
        store.setMyCustomStatus("🌴", QString());
        QCOMPARE(store.myCustomStatus()->emoji, QStringLiteral("🌴"));
        store.clearMyCustomStatus();
        QVERIFY(!store.myCustomStatus());
    }

    void presenceEvents()
    {
        PresenceStore store;
        store.setOnline("u1");
        // u1 is listed as offline but stays online, as a snapshot does not take held users
        // offline.
        store.applyPresenceSnapshot(QJsonArray{
            QJsonObject{{"userId", "u1"}, {"status", "offline"}},
            QJsonObject{{"userId", "u2"}, {"status", "away"}, {"emoji", "🏖"}},
            QJsonObject{{"userId", "u3"}, {"status", "online"}},
        });
        QCOMPARE(store.getPresenceStatus("u1"), QStringLiteral("online"));
        QCOMPARE(store.getPresenceStatus("u2"), QStringLiteral("away"));
        QCOMPARE(store.getPresenceStatus("u3"), QStringLiteral("online"));
        QCOMPARE(store.customStatus("u2")->emoji, QStringLiteral("🏖"));
        // The map form gives an absent text as an empty string. A user without a custom status
        // gives a null variant instead.
        QCOMPARE(store.customStatusOf("u2").toMap().value("text").toString(), QString(""));
        QVERIFY(store.customStatusOf("u1").isNull());
        store.applyPresenceSnapshot(QJsonArray{QJsonObject{{"userId", "u2"}, {"status", "away"}}});
        QVERIFY(store.customStatus("u2")); // kept when the entry has neither

        // An unknown status value in a single update counts as offline, so u3 leaves the online
        // set.
        store.applyPresenceUpdate("u3", "busy");
        QCOMPARE(store.getPresenceStatus("u3"), QStringLiteral("offline"));
        // A default QJsonValue is null, so this sets a text without an emoji. With both parts
        // null, as below, the status is removed.
        store.applyStatusUpdate("u3", QJsonValue(), "lunch");
        QCOMPARE(store.customStatus("u3")->text, QStringLiteral("lunch"));
        store.applyStatusUpdate("u3", QJsonValue::Null, QJsonValue::Null);
        QVERIFY(!store.customStatus("u3"));
    }

    // At start the application's user stream and the presence actions each hold a
    // handle on the same identifier before the link is up: the server is asked
    // once, and its snapshot is applied once.
    void startSnapshotAppliedOnce()
    {
        // The stores are declared before the connection that gets pointers to them, so they are
        // destroyed after it.
        auto clock = std::make_shared<ManualCableClock>();
        QList<ScriptedCableSocket *> sockets;
        ChatStore chat;
        PresenceStore store;
        ApplicationConnection::Options o;
        o.baseUrl = "http://h";
        o.clock = clock;
        o.chat = &chat;
        o.presence = &store;
        // The factory gives the socket away and the list keeps a bare pointer to it, usable for as
        // long as the receiver keeps the socket.
        o.cable.socketFactory = [&sockets] {
            auto s = std::make_unique<ScriptedCableSocket>();
            sockets.append(s.get());
            return s;
        };
        ApplicationConnection app(o);
        app.start();
        // Created between start() and the connect delay, so both handles exist before the socket
        // opens. Moving the clock by that delay is what brings up the one socket.
        PresenceActions actions(app.connection(), &store);
        clock->advance(ApplicationConnection::ConnectDelayMs);
        QCOMPARE(sockets.size(), 1);
        sockets.last()->serverOpen();
        // Two handles on one identifier must lead to a single subscribe command.
        QCOMPARE(sockets.last()->identifiersOf("subscribe"), QStringList{app.userStream()->identifier()});

        QSignalSpy online(&store, &PresenceStore::onlineUsersChanged);
        QSignalSpy statuses(&store, &PresenceStore::customStatusesChanged);
        QJsonArray users;
        // Each of u0 to u49 gains a presence and a text, so both signals must fire, once for the
        // whole snapshot and not once per user.
        for (int i = 0; i < 50; ++i)
            users.append(QJsonObject{{"userId", QString("u%1").arg(i)}, {"status", "online"}, {"text", "ici"}});
        sockets.last()->serverDeliver(app.userStream()->identifier(),
                                      QJsonObject{{"type", "presence_snapshot"}, {"users", users}});
        QCOMPARE(online.count(), 1);
        QCOMPARE(online.first().first().toStringList().size(), 50);
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(store.onlineUsers().size(), 50);
    }

    // Here the actions have a cable without an ApplicationConnection around it. Each call made
    // while the link is up changes the store at once, with no server answer awaited.
    void actionsOnTheirOwnHandle()
    {
        ScriptedCable rig;
        PresenceStore store;
        PresenceActions actions(rig.cable.get(), &store);
        rig.up();

        actions.setAway();
        QCOMPARE(store.myStatus(), QStringLiteral("away"));
        // The null text is left out of the sent command, whereas clearing sends both keys as
        // explicit nulls, as sent[1] and sent[2] show.
        actions.updateCustomStatus("🎧", QString());
        QCOMPARE(store.myCustomStatusValue().toMap().value("emoji").toString(), QStringLiteral("🎧"));
        actions.clearCustomStatus();
        actions.setAvailable();
        const auto sent = rig.last()->actions();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0], (QJsonObject{{"action", "set_away"}}));
        QCOMPARE(sent[1], (QJsonObject{{"action", "update_custom_status"}, {"emoji", "🎧"}}));
        QCOMPARE(sent[2], (QJsonObject{{"action", "update_custom_status"}, {"emoji", QJsonValue::Null}, {"text", QJsonValue::Null}}));
        QCOMPARE(sent[3], (QJsonObject{{"action", "set_available"}}));
        QVERIFY(!store.myCustomStatus());
        QCOMPARE(store.myStatus(), QStringLiteral("online"));

        // While the link is down the change cannot leave: it is refused, not
        // shown as done, and nothing is sent later.
        rig.last()->serverClose();
        QVERIFY(!actions.setAway());
        QCOMPARE(store.myStatus(), QStringLiteral("online"));
        // The delay brings a reconnection. The first socket recorded four actions, so the empty
        // list also shows that last() is now a new socket.
        rig.clock->advance(1000);
        rig.last()->serverOpen();
        QVERIFY(rig.last()->actions().isEmpty());
    }
};

// QTEST_MAIN supplies main(). The moc output is included below because the Q_OBJECT class is
// declared in this .cpp and not in a header.
QTEST_MAIN(TestPresence)
#include "tst_presence.moc"
