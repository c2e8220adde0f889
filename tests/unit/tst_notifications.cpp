/*
 * Checks which realtime events and chat store changes end up as desktop notifications, and how the
 * unread total reaches the badge. Most cases build a Rig, which wires a NotificationController to
 * a fake host, a temporary store and a scripted connection. JSON events go in on the user's
 * stream, or channels change in the ChatStore, and the notifications recorded by the host are then
 * compared as an ordered list. The comparisons follow the delivery directly, without waiting, so
 * they count on the controller reacting before the delivering call returns. The badge case needs
 * no connection and drives a BadgeUpdater straight from a ChatStore.
 */
#include "BadgeUpdater.h"
#include "ChatStore.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "NotificationController.h"
#include "PresenceStore.h"
#include "WindowEvents.h"
#include "realtime/ChannelStream.h"
#include "realtime/EventDispatcher.h"
#include "ScriptedCableSocket.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// QTest keeps column values in a QVariant, so the optional used for the switch needs a metatype.
// The macro has to stand at global scope, before the first addColumn or QFETCH of this type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The mention texts below spell this id out again inside "@[Moi](...)", so a change here must be
// repeated there.
const QString me = QStringLiteral("0a1b-2c3d"); // ids are lower-case hexadecimal with hyphens
// Has to be the identifier of the subscription made in Rig's constructor, as deliver() addresses
// its events with it.
const QString userStream = CableJson::identifier(QStringLiteral("Elvent::PresenceChannel"), {});

// The id comes from the first eight characters of the content: "Bonjour" gives "m-Bonjour". Two
// texts with the same beginning therefore share an id, and a test that wants two distinct messages
// must replace it, as oneNotificationPerMessage does.
QJsonObject newMessage(const QString &sender, const QString &content, const QString &channel = "c1",
                       const QString &type = "text")
{
    return {{"type", "new_message"},
            {"message", QJsonObject{{"id", QString("m-" + content.left(8))}, {"channelId", channel}, {"senderId", sender},
                                    {"senderName", sender == me ? "Moi" : "Alice"}, {"messageType", type},
                                    {"content", content}, {"createdAt", "2026-01-01T10:00:00Z"}}}};
}

// The sender is named "Bob" here and "Alice" in newMessage, so an expected title also tells which
// kind of event produced the notification. The notification part carries no message id unless a
// test adds one.
QJsonObject unreadUpdate(const QString &sender, const QString &content, const QJsonValue &muted = QJsonValue())
{
    QJsonObject e{{"type", "unread_update"}, {"channelId", "c1"}, {"count", 1},
                  {"notification", QJsonObject{{"senderId", sender}, {"senderName", "Bob"}, {"content", content}}}};
    // The default argument is a JSON null and leaves the key out, so the rows can tell an absent
    // "muted" from an explicit false.
    if (!muted.isUndefined() && !muted.isNull())
        e.insert("muted", muted);
    return e;
}

Channel channel(const QString &id, const QString &type = "public", const QString &missionStatus = {},
                const QString &preference = "all_messages")
{
    QJsonObject json{{"id", id}, {"name", QString("Chan " + id)}, {"channelType", type}, {"notificationPreference", preference}};
    // Without a status there is no "mission" metadata at all, as for an ordinary channel.
    if (!missionStatus.isEmpty())
        json.insert("metadata", QJsonObject{{"mission", QJsonObject{{"tarsel_status", missionStatus}}}});
    return Channel::fromJson(json);
}

// A signed-in application's notification side over a scripted connection.
struct Rig {
    // Member order matters: storage opens a file inside dir, so dir must be built first.
    // Destruction runs backwards, so the controller goes before the host, storage and chat it was
    // given pointers to, and the storage goes before its directory is removed.
    QTemporaryDir dir;
    ScriptedCable cable;
    ChatStore chat;
    LocalStorage storage{dir.filePath("local.sqlite3")};
    FakeHost host;
    bool focused = false;
    NotificationController controller;

    explicit Rig(const std::optional<QString> &switchValue = {}, bool granted = true)
    {
        // No value leaves the key unset, which is a different case from a stored "false" or
        // "true".
        if (switchValue)
            storage.set(NotificationController::SwitchKey, *switchValue);
        // The permission and the switch are both in place before start(), so the controller begins
        // with the state the test asked for.
        host.notificationsGranted = granted;
        controller.setHost(&host);
        controller.setStorage(&storage);
        // The lambda reads the field at the time of the call, so a test may change focused after
        // the rig is built.
        controller.setWindowFocused([this] { return focused; });
        cable.cable->subscribe("Elvent::PresenceChannel");
        controller.start(cable.cable.get(), &chat, me);
        // Comes last, so that the subscription and the controller are already in place when the
        // connection comes up.
        cable.up();
    }
    void deliver(const QJsonObject &event) { cable.last()->serverDeliver(userStream, event); }
};
} // namespace

// QTest runs the private slots as tests and calls messageRules once per row of messageRules_data,
// paired by the "_data" suffix. Every test builds its own objects; what they share is the
// process-wide WindowEvents instance.
class TstNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageRules_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<std::optional<QString>>("switchValue");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("title"); // empty: no notification
        QTest::addColumn<QString>("body");
        using S = std::optional<QString>;
        const auto msg = newMessage("u2", "Bonjour");
        QTest::newRow("elsewhere") << msg << false << S() << true << "Alice" << "Bonjour";
        QTest::newRow("focused") << msg << true << S() << true << "" << "";
        QTest::newRow("own") << newMessage(me, "x") << false << S() << true << "" << "";
        QTest::newRow("system") << newMessage("u2", "x", "c1", "system") << false << S() << true << "" << "";
        QTest::newRow("muted channel") << newMessage("u2", "x", "c-muted") << false << S() << true << "" << "";
        QTest::newRow("switch false") << msg << false << S("false") << true << "" << "";
        QTest::newRow("switch true") << msg << false << S("true") << true << "Alice" << "Bonjour";
        // Only the exact text "false" turns notifications off; any other stored text behaves like
        // no value.
        QTest::newRow("switch other text") << msg << false << S("no") << true << "Alice" << "Bonjour";
        QTest::newRow("not granted") << msg << false << S() << false << "" << "";
        // The mention is recognised by the user's own id in the parentheses. It changes the title,
        // while both mentions in the body are reduced to their names.
        QTest::newRow("mention") << newMessage("u2", "Salut @[Moi](0a1b-2c3d) et @[Zoé](abc-1)") << false << S() << true
                                 << "Alice vous a mentionné" << "Salut @Moi et @Zoé";
        // Nothing is left once the markup and white space are removed, so the body falls back to a
        // fixed text instead of being empty.
        QTest::newRow("formatting only") << newMessage("u2", " **__~~``## > [ ]( ) \n\t") << false << S() << true
                                         << "Alice" << "Nouveau message";
        QTest::newRow("cleaned") << newMessage("u2", "**gras** et `code`\n\n> cité #[général](c-1)") << false
                                 << S() << true << "Alice" << "gras et code cité @général";
        // The body is cut at 120 characters with no ellipsis: all 120 kept here are "a", out of
        // 150.
        QTest::newRow("300 characters") << newMessage("u2", QString(150, 'a') + QString(150, 'b')) << false << S()
                                        << true << "Alice" << QString(120, 'a');
        // The emoji takes two UTF-16 units, at indexes 119 and 120. A plain cut at 120 would keep
        // half of the pair, so the whole character is dropped and 119 remain.
        QTest::newRow("cut before a pair") << newMessage("u2", QString(119, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80" "b"))
                                           << false << S() << true << "Alice" << QString(119, 'a');
        // Here the cut at 120 would fall between the "e" and its combining accent and leave a bare
        // "e"; both go, again leaving 119.
        QTest::newRow("cut before an accent") << newMessage("u2", QString(119, 'a') + QString::fromUtf8("e\xCC\x81" "b"))
                                              << false << S() << true << "Alice" << QString(119, 'a');
        // With no sender id either, the message is not taken for the user's own and still
        // notifies.
        QTest::newRow("no sender name")
            << QJsonObject{{"type", "new_message"}, {"message", QJsonObject{{"id", "m9"}, {"channelId", "c1"}, {"content", "x"}}}}
            << false << S() << true << "Nouveau message" << "x";
        // A sender name is one plain line: no markup, no line breaks, no direction controls.
        const auto named = [](const QString &name, const QString &content) {
            return QJsonObject{{"type", "new_message"},
                               {"message", QJsonObject{{"id", "m-named"}, {"channelId", "c1"}, {"senderId", "u2"},
                                                       {"senderName", name}, {"content", content}}}};
        };
        // Tags disappear with their attributes, and the space left before the image is trimmed.
        QTest::newRow("name with markup") << named("<b>Chef</b> <img src=http://127.0.0.1:9/x.png>", "x")
                                          << false << S() << true << "Chef" << "x";
        QTest::newRow("name with direction override")
            << named(QString::fromUtf8("Alice\u202Etxt.exe"), QString::fromUtf8("ouvre\u202Efdp.exe"))
            << false << S() << true << "Alicetxt.exe" << "ouvrefdp.exe";
        // An inner line break becomes one space, while the trailing breaks, U+2028 included,
        // vanish.
        QTest::newRow("name over lines") << named("Alice\nService informatique\r\n\u2028", "x") << false << S()
                                         << true << "Alice Service informatique" << "x";
        // A name that is empty after cleaning gets the same title as a missing one.
        QTest::newRow("name of only controls") << named(QString::fromUtf8("\u202E\u2066\n"), "x") << false << S()
                                               << true << "Nouveau message" << "x";
        // Unlike new_message, an unread_update notifies even while the window has focus.
        QTest::newRow("unread focused") << unreadUpdate("u2", "Coucou") << true << S() << true << "Bob" << "Coucou";
        QTest::newRow("unread own") << unreadUpdate(me, "Coucou") << false << S() << true << "" << "";
        // The mute comes from the event's own flag here; channel c1 itself is not muted.
        QTest::newRow("unread muted") << unreadUpdate("u2", "Coucou", true) << false << S() << true << "" << "";
        QTest::newRow("unread not muted") << unreadUpdate("u2", "Coucou", false) << false << S() << true << "Bob"
                                          << "Coucou";
        QTest::newRow("unread no notification")
            << QJsonObject{{"type", "unread_update"}, {"channelId", "c1"}, {"count", 2}} << false << S() << true << ""
            << "";
        QTest::newRow("other type") << QJsonObject{{"type", "typing"}, {"channelId", "c1"}, {"userId", "u2"}} << false
                                    << S() << true << "" << "";
        // "message" is a number instead of an object, so no field can be read from it and both
        // title and body take their fallback.
        QTest::newRow("malformed") << QJsonObject{{"type", "new_message"}, {"message", 3}} << false << S() << true
                                   << "Nouveau message" << "Nouveau message";
    }
    void messageRules()
    {
        QFETCH(QJsonObject, event);
        QFETCH(bool, focused);
        QFETCH(std::optional<QString>, switchValue);
        QFETCH(bool, granted);
        QFETCH(QString, title);
        QFETCH(QString, body);
        Rig rig(switchValue, granted);
        rig.chat.setChannels({channel("c1"), channel("c-muted", "public", {}, "muted")});
        rig.focused = focused;
        rig.deliver(event);
        QList<QPair<QString, QString>> expected;
        // With an empty title the expected list stays empty, so the comparison checks for silence;
        // otherwise it demands exactly one notification.
        if (!title.isEmpty())
            expected.append({title, body});
        QCOMPARE(rig.host.shownNotifications, expected);
    }

    // Events a catch-up fetches again never notify; the live one does, once.
    void catchUpReplayIsSilent()
    {
        Rig rig;
        PresenceStore presence;
        EventDispatcher dispatcher(&rig.chat, &presence, rig.cable.clock);
        const auto numbered = [](qint64 seq) {
            QJsonObject e = newMessage("u2", QString("m%1").arg(seq));
            e.insert("seq", seq);
            return e;
        };
        // Answers with all events after since up to 13. Asked from 10 it returns 11, 12 and 13, so
        // the page also repeats the live event.
        ChannelStream::FetchEvents fetch = [&](QString, qint64 since) -> QCoro::Task<EventsPage> {
            EventsPage page;
            for (qint64 s = since + 1; s <= 13; ++s)
                page.events << numbered(s);
            co_return page;
        };
        ChannelStream stream(rig.cable.cable.get(), &dispatcher, nullptr, fetch, rig.cable.clock);
        // The stream believes it has seen everything up to 10, so a live 13 reveals a gap and sets
        // off the fetch.
        stream.setInitialSeq("c1", 10);
        stream.configure("c1", me, true);
        rig.cable.last()->serverDeliver(CableJson::identifier(ChannelStream::ChannelClass, {{"channel_id", "c1"}}),
                                        numbered(13));
        // Three rows and not four: 13 arrived both live and in the page but is stored once.
        QCOMPARE(rig.chat.messages("c1").size(), 3); // 11 and 12 were replayed
        QCOMPARE(rig.host.shownNotifications, (QList<QPair<QString, QString>>{{"Alice", "m13"}}));
    }

    // However many streams and event kinds carry one message, it notifies once.
    void oneNotificationPerMessage()
    {
        Rig rig;
        rig.chat.setChannels({channel("c1")});
        const QString channelStream = CableJson::identifier(ChannelStream::ChannelClass, {{"channel_id", "c1"}});
        const auto subscription = rig.cable.cable->subscribe(ChannelStream::ChannelClass, {{"channel_id", "c1"}});

        QJsonObject first = newMessage("u2", "Salut @[Moi](0a1b-2c3d)");
        rig.cable.last()->serverDeliver(channelStream, first);
        rig.deliver(first);
        // This update has no message id, so it can only be matched to the message by its content.
        rig.deliver(unreadUpdate("u2", "Salut @[Moi](0a1b-2c3d)"));
        // The same words again are another message; its unread update comes first.
        QJsonObject again = first;
        // Qt's JSON objects are values: m is a copy and must be written back into again for the
        // new id to count.
        QJsonObject m = again["message"].toObject();
        m["id"] = "m-again";
        again["message"] = m;
        // The first message has already absorbed one such update, so this one notifies by itself.
        // The message that follows is then recognised as the same and stays silent, which is why
        // the second expected title names Bob.
        rig.deliver(unreadUpdate("u2", "Salut @[Moi](0a1b-2c3d)"));
        rig.deliver(again);
        rig.cable.last()->serverDeliver(channelStream, again);
        // An unread update that names its message matches by id.
        QJsonObject third = newMessage("u2", "Trois");
        // The text differs from the message's on purpose, so only the shared id can link the two.
        QJsonObject named = unreadUpdate("u2", "Trois, autrement dit");
        QJsonObject note = named["notification"].toObject();
        note["messageId"] = third["message"].toObject()["id"];
        named["notification"] = note;
        rig.deliver(third);
        rig.deliver(named);
        const QPair<QString, QString> mention{"Alice vous a mentionné", "Salut @Moi"};
        QCOMPARE(rig.host.shownNotifications,
                 (QList<QPair<QString, QString>>{mention, {"Bob vous a mentionné", "Salut @Moi"}, {"Alice", "Trois"}}));
    }

    void missionWaiting()
    {
        Rig rig;
        // The first snapshot never notifies, even for a mission already waiting.
        rig.chat.setChannels({channel("c1"), channel("m1", "mission", "needs_input"), channel("m2", "mission", "running"),
                              channel("m3", "mission", "running", "muted")});
        QVERIFY(rig.host.shownNotifications.isEmpty());

        // Marks Metadata as the one field the partial channel carries, so its unset name, type and
        // preference are not offered as new values.
        const auto setStatus = [&](const QString &id, const QString &status) {
            Channel partial;
            partial.metadata = QJsonObject{{"mission", QJsonObject{{"tarsel_status", status}}}};
            partial.mark(Channel::Metadata);
            rig.chat.updateChannel(id, partial);
        };
        setStatus("m2", "needs_input");
        setStatus("m3", "needs_input"); // muted
        setStatus("c1", "needs_input"); // not a mission
        rig.chat.addChannel(channel("c9"));  // another change while m2 still waits
        QCOMPARE(rig.host.shownNotifications,
                 (QList<QPair<QString, QString>>{{"Mission Chan m2", "L'agent attend votre réponse pour continuer"}}));
        // Leaving the waiting state arms the mission again: the next "needs_input" is a new wait
        // and brings the total to 2.
        setStatus("m2", "running");
        setStatus("m2", "needs_input");
        QCOMPARE(rig.host.shownNotifications.size(), 2);

        // The switch silences missions too.
        rig.storage.set(NotificationController::SwitchKey, "false");
        // m1 has been waiting since the first snapshot, so it must leave that state first;
        // otherwise silence would prove nothing about the switch. The switch was changed after
        // start(), so its current value has to count.
        setStatus("m1", "running");
        setStatus("m1", "needs_input");
        QCOMPARE(rig.host.shownNotifications.size(), 2);
    }

    // Each notification names the channel it is about, and offers
    // "Marquer comme lu" only with a message id to mark; a click on one
    // (as the host reports it) asks the frame to open that channel.
    void whatEachNotificationIsAbout()
    {
        Rig rig;
        rig.chat.setChannels({channel("c1"), channel("m2", "mission", "running")});
        QSignalSpy opened(&rig.controller, &NotificationController::openRequested);
        rig.deliver(newMessage("u2", "Un"));
        QJsonObject noticeIdOnly = unreadUpdate("u3", "Deux"); // the notice's own id is no message's
        noticeIdOnly.insert("notification", QJsonObject{{"senderId", "u3"}, {"senderName", "Bob"}, {"content", "Deux"},
                                                        {"id", "n-5"}});
        rig.deliver(noticeIdOnly);
        QJsonObject withId = unreadUpdate("u4", "Trois");
        withId.insert("notification", QJsonObject{{"senderId", "u4"}, {"senderName", "Eve"}, {"content", "Trois"},
                                                  {"id", "n-7"}, {"messageId", "m-7"}});
        rig.deliver(withId);
        Channel waiting;
        waiting.metadata = QJsonObject{{"mission", QJsonObject{{"tarsel_status", "needs_input"}}}};
        waiting.mark(Channel::Metadata);
        rig.chat.updateChannel("m2", waiting);
        // The flag tells whether marking as read is offered. "Un" has its message's id and "Trois"
        // a messageId, giving true; "Deux" has only the notice's id and the mission no message,
        // giving false.
        QCOMPARE(rig.host.shownAbout,
                 (QList<QPair<QString, bool>>{{"c1", true}, {"c1", false}, {"c1", true}, {"m2", false}}));

        Q_EMIT WindowEvents::instance()->notificationActivated("m2", "open");
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), QString("m2"));
        rig.controller.stop();
        // After stop() the same signal must no longer be forwarded, so the spy's count stays at 1.
        Q_EMIT WindowEvents::instance()->notificationActivated("c1", "open");
        QCOMPARE(opened.size(), 1);
    }

    void stopRemovesListeners()
    {
        Rig rig;
        rig.controller.stop();
        rig.deliver(newMessage("u2", "x"));
        // With the controller running, this snapshot followed by the change to "needs_input" would
        // notify; the event above covers the connection, these two lines the store.
        rig.chat.setChannels({channel("m1", "mission", "running")});
        rig.chat.updateChannel("m1", channel("m1", "mission", "needs_input"));
        QVERIFY(rig.host.shownNotifications.isEmpty());
    }

    void permissionAndBanner()
    {
        Rig rig(std::optional<QString>("false"), false); // the switch does not hide the banner
        QCOMPARE(rig.controller.permission(), QStringLiteral("denied"));
        QVERIFY(rig.controller.bannerVisible());

        rig.host.notificationsGranted = true;
        // Created before the request, so that it catches the single change from visible to hidden.
        QSignalSpy banner(&rig.controller, &NotificationController::bannerVisibleChanged);
        rig.controller.requestPermission();
        QCOMPARE(rig.controller.permission(), QStringLiteral("granted"));
        QVERIFY(!rig.controller.bannerVisible());
        QCOMPARE(banner.size(), 1);

        // The banner has not been dismissed yet, so losing the permission brings it back.
        rig.host.notificationsGranted = false;
        rig.controller.requestPermission();
        QVERIFY(rig.controller.bannerVisible());
        rig.controller.dismissBanner();
        QVERIFY(!rig.controller.bannerVisible());
        QCOMPARE(rig.storage.get(NotificationController::BannerDismissedKey), std::optional<QString>("1"));

        // Read again when the next signed-in application starts.
        NotificationController next;
        next.setHost(&rig.host);
        next.setStorage(&rig.storage);
        // The new controller starts without a connection; it shares only the host, storage and
        // chat with the first. Permission is still denied, so the banner can only be hidden by the
        // stored dismissal.
        next.start(nullptr, &rig.chat, me);
        QCOMPARE(next.permission(), QStringLiteral("denied"));
        QVERIFY(!next.bannerVisible());
    }

    void badge()
    {
        FakeHost host;
        ChatStore chat;
        chat.setChannels({channel("c1"), channel("c2")}); // the total counts held channels only
        chat.setUnreadCount("c1", 2);
        BadgeUpdater badge;
        badge.setHost(&host);
        badge.start(&chat);
        QCOMPARE(host.badge, std::optional<int>(2));
        chat.setUnreadCount("c2", 1);
        QCOMPARE(host.badge, std::optional<int>(3));
        // Mentions are not part of the total, and setting the same unread count again leaves it at
        // 3. The host has thus been called twice, for 2 and for 3.
        chat.setMentionCount("c2", 1);
        chat.setUnreadCount("c2", 1);
        QCOMPARE(host.calls.count("window_set_badge_count"), 2); // the total did not change
        chat.clearUnreadCount("c1");
        chat.clearUnreadCount("c2");
        QCOMPARE(host.badge, std::nullopt); // cleared, not 0
        badge.stop();
        // c1 is still a held channel, so a running updater would show 5; after stop() the badge
        // stays cleared.
        chat.setUnreadCount("c1", 5);
        QCOMPARE(host.badge, std::nullopt);
    }
};

// The test class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included at its end.
QTEST_MAIN(TstNotifications)
#include "tst_notifications.moc"
