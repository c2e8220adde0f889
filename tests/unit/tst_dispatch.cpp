/*
 * Feeds JSON events to the dispatcher and reads the effect back from the chat, presence and
 * project stores, with no network. Fixture joins the stores, the dispatcher and a manual clock,
 * and a test picks the stream an event arrives on by passing one of its two option sets. The
 * connection tests work one level lower: a scripted socket plays the server, which must open and
 * send its welcome before it delivers anything. Delays, heartbeats and reconnections come due when
 * a test advances the clock, so limits can be checked to the millisecond.
 */
#include "realtime/ApplicationConnection.h"
#include "realtime/EventDispatcher.h"
#include "realtime/MessagePreview.h"
#include "realtime/MissingChannelLoader.h"
#include "realtime/MissionLiveStream.h"
#include "ScriptedCableSocket.h"
#include "realtime/TypingThrottle.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>

namespace {
// Builds a complete message in c1 from Ann at 10:00, then lays extra over it. The default content
// carries bold marks, so a preview of m1 reads "hi m1" only if the text went through the cleaning.
QJsonObject message(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject o{{"id", id}, {"channelId", "c1"}, {"senderId", "u1"}, {"senderName", "Ann"}, {"senderType", "User"},
                  {"content", QString("**hi** " + id)}, {"createdAt", "2026-01-01T10:00:00Z"}};
    // insert replaces a value already under the same key, so extra wins over the defaults. A
    // nested object such as metadata is put in whole, not merged.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}
// The envelope has no channelId of its own: the one inside the message decides where it goes, as
// the c9 message below relies on.
QJsonObject newMessage(const QJsonObject &m) { return {{"type", "new_message"}, {"message", m}}; }

// Stores and a dispatcher, with the two streams' options.
struct Fixture {
    // Declared first because members are initialised in this order and the presence store and the
    // dispatcher are both built from it. Sharing one clock lets a single advance move both.
    std::shared_ptr<ManualCableClock> clock = std::make_shared<ManualCableClock>();
    ChatStore chat;
    PresenceStore presence{clock};
    ProjectActivityStore projects;
    // Takes the addresses of stores declared above it, so it is built after them and destroyed
    // before them. Keep that order when adding members.
    EventDispatcher dispatcher{&chat, &presence, clock};
    // "c1" is the channel for events that name none, "me" is the user that visibleTo is compared
    // with, and the project store receives activity updates. The user stream below has none of the
    // three.
    DispatchOptions channelStream = DispatchOptions::channelStream("c1", "me", &projects);
    // The null loader means a count for an unknown channel loads nothing; unreadUpdate builds its
    // own options with a real one.
    DispatchOptions userStream = DispatchOptions::userStream(nullptr);

    Fixture()
    {
        // The channel has to be held beforehand, since the tests read its last-message, topic and
        // preference fields through chat.channel("c1").
        chat.setChannels({Channel::fromJson(QJsonObject{{"id", "c1"}, {"name", "general"}, {"channelType", "public"}})});
        // "p" is an hour older than the default message time, so a message added with the defaults
        // comes after it. It also serves as the thread parent and as the target of edits, pins and
        // deletion.
        chat.setMessages("c1", {Message::fromJson(message("p", {{"createdAt", "2026-01-01T09:00:00Z"}}))});
    }
    // Ids in the order the store holds them, so a comparison checks order and duplicates as well
    // as presence.
    QStringList ids() const
    {
        QStringList out;
        for (const auto &m : chat.messages("c1"))
            out << m->id;
        return out;
    }
};
} // namespace

// Slots with a _data partner run once per row. Stores are local to the slot, so no row sees what
// an earlier one left behind.
class TestDispatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        // The marker (@, + or #), the brackets and the id go, and only the label stays. The ids
        // are hexadecimal digits and hyphens; the next row shows that XYZ does not pass as one, so
        // that text is left untouched.
        QTest::newRow("mentions") << "Hi @[Ann Lee](0a1b-2c) see +[Plan](ff00) in #[dev](12ab)"
                                  << "Hi Ann Lee see Plan in dev";
        QTest::newRow("not a mention id") << "@[Ann](XYZ) ok" << "@[Ann](XYZ) ok";
        // Formatting marks are dropped, each run of spaces and newlines becomes one space, and
        // both ends are trimmed.
        QTest::newRow("marks and space") << "  **bold** _it_ ~x~ `c`\n\n> quote # h  " << "bold it x c quote h";
        QTest::newRow("80 stays") << QString(80, 'a') << QString(80, 'a');
        // The limit of 80 includes the ellipsis: 81 characters become 79 plus the sign, while
        // exactly 80 are left whole.
        QTest::newRow("81 is cut") << QString(81, 'a') << QString(79, 'a') + QStringLiteral("…");
        // 84 characters come in, but 80 remain once the marks are gone, so the length has to be
        // measured after the cleaning.
        QTest::newRow("cut after cleaning") << "**" + QString(80, 'b') + "**" << QString(80, 'b');
        const QString smile = QStringLiteral("😀"); // two UTF-16 units
        // The emoji takes units 79 and 80. A cut after unit 79 would leave half a surrogate pair,
        // so the whole emoji goes and the result is one unit shorter than usual.
        QTest::newRow("emoji across the cut") << QString(78, 'a') + smile + "bbb" << QString(78, 'a') + QStringLiteral("…");
        // Here 77 letters and the two units make exactly 79, so the emoji fits before the
        // ellipsis.
        QTest::newRow("emoji before the cut") << QString(77, 'a') + smile + "bbb" << QString(77, 'a') + smile + QStringLiteral("…");
        // The first bracket closes without an id after it, so it stays as text and must not
        // swallow the valid mention that follows.
        QTest::newRow("unclosed then closed") << "@[x] @[y](ab) ok" << "@[x] y ok";
        // The label runs from the first opening to the first closing bracket followed by an id, so
        // the inner opening is part of the label "a @[b".
        QTest::newRow("open inside a label") << "@[a @[b](12) c" << "a @[b c";
        // 10000 characters with no closing bracket: all of it is plain text, and 40 repeats (80
        // characters) are enough to take the expected first 79 from.
        QTest::newRow("many unclosed") << QStringLiteral("@[").repeated(5000) << QStringLiteral("@[").repeated(40).left(79) + QStringLiteral("…");
    }
    void preview()
    {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(messagePreview(content), expected);
    }

    // One event has three effects: the message joins the list, an agent sender is registered with
    // the presence store, and the channel's last-message fields are filled.
    void newMessageLastFieldsAndAgents()
    {
        Fixture f;
        f.dispatcher.dispatch(newMessage(message("m1", {{"senderId", "bot"}, {"senderType", "Agents::Agent"}, {"senderName", "Bot"}})),
                              f.userStream);
        QCOMPARE(f.ids(), (QStringList{"p", "m1"}));
        QVERIFY(f.presence.isAgent("bot"));
        // Looked up after the dispatch and read before the next one, which may change the channels
        // held.
        const Channel *c = f.chat.channel("c1");
        QCOMPARE(c->lastMessagePreview, QStringLiteral("hi m1"));
        QCOMPARE(c->lastMessageSenderName, QStringLiteral("Bot"));
        QCOMPARE(c->lastMessageAt, QStringLiteral("2026-01-01T10:00:00Z"));
        // A message for a channel not held creates its list.
        f.dispatcher.dispatch(newMessage(message("m2", {{"channelId", "c9"}})), f.userStream);
        QCOMPARE(f.chat.messages("c9").size(), 1);
    }

    // The same metadata gives opposite results on the two streams: the channel stream compares it
    // with the "me" of its options, and the user stream does not look at it.
    void visibility_data()
    {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<bool>("channelStream");
        QTest::addColumn<bool>("kept");
        QTest::newRow("for another user, channel stream") << QJsonObject{{"visibleTo", "other"}} << true << false;
        // Both spellings of the key have to be honoured, or a message meant for another user would
        // show when it carries the snake one.
        QTest::newRow("snake key for another user") << QJsonObject{{"visible_to", "other"}} << true << false;
        QTest::newRow("for me") << QJsonObject{{"visibleTo", "me"}} << true << true;
        QTest::newRow("user stream: no filter") << QJsonObject{{"visibleTo", "other"}} << false << true;
        QTest::newRow("for everyone") << QJsonObject{} << true << true;
    }
    void visibility()
    {
        QFETCH(QJsonObject, metadata);
        QFETCH(bool, channelStream);
        QFETCH(bool, kept);
        Fixture f;
        f.dispatcher.dispatch(newMessage(message("m1", {{"metadata", metadata}})), channelStream ? f.channelStream : f.userStream);
        QCOMPARE(f.ids().contains("m1"), kept);
    }

    // Both streams carry a reply; whichever brings it, it goes to its thread only
    // and its parent counts it once.
    void threadReplies_data()
    {
        QTest::addColumn<QString>("streams"); // c: channel stream, u: user stream, in delivery order
        QTest::newRow("channel stream, replayed") << "cc";
        QTest::newRow("channel then user") << "cu";
        QTest::newRow("user then channel") << "uc";
        QTest::newRow("user stream only") << "u";
    }
    void threadReplies()
    {
        QFETCH(QString, streams);
        Fixture f;
        // The thread starts as an empty list, so the size checked below counts this reply alone.
        f.chat.setThreadReplies("p", {});
        const QJsonObject reply = newMessage(message("r1", {{"parentId", "p"}}));
        // The very same event is sent once per letter. For "cu" the second delivery finds r1
        // already held and must leave both the parent's count and the thread at 1.
        for (QChar stream : streams)
            f.dispatcher.dispatch(reply, stream == u'c' ? f.channelStream : f.userStream);
        QCOMPARE(f.ids(), QStringList{"p"});
        QCOMPARE(f.chat.messages("c1").first()->threadRepliesCount, 1);
        QCOMPARE(f.chat.threadReplies("p").size(), 1);
        // A reply is not the channel's last message, so the preview stays as empty as the fixture
        // left it.
        QVERIFY(f.chat.channel("c1")->lastMessagePreview.isEmpty());
    }

    // Held last message at 10:05; an event from before it (a catch-up page after
    // a newer live event) leaves the fields as they are.
    void lastMessageMovesForward_data()
    {
        QTest::addColumn<bool>("unreadEvent"); // else new_message
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("moves");
        QTest::newRow("older message") << false << "2026-01-01T10:00:00Z" << false;
        QTest::newRow("newer message") << false << "2026-01-01T10:06:00Z" << true;
        // 11:05 at +01:00 is 10:05 UTC, the instant already held. An equal time counts as forward;
        // only an older one is refused.
        QTest::newRow("same time, other offset") << false << "2026-01-01T11:05:00+01:00" << true;
        // One millisecond before the held time is enough to be refused, so the fraction must take
        // part in the comparison.
        QTest::newRow("older unread_update") << true << "2026-01-01T10:04:59.999Z" << false;
        QTest::newRow("newer unread_update") << true << "2026-01-01T10:05:00.001Z" << true;
        // A time that cannot be read never moves the fields. Compared as text, "yesterday" would
        // sort after "2026" and win.
        QTest::newRow("unreadable time") << true << "yesterday" << false;
    }
    void lastMessageMovesForward()
    {
        QFETCH(bool, unreadEvent);
        QFETCH(QString, at);
        QFETCH(bool, moves);
        Fixture f;
        Channel held;
        held.lastMessageAt = "2026-01-01T10:05:00Z";
        held.lastMessagePreview = "latest";
        held.lastMessageSenderName = "Ann";
        // Only the last-message fields of this Channel were filled in. The mark names them as the
        // ones set, so the update need not take the untouched ones for values.
        held.mark(Channel::LastMessageFields);
        f.chat.updateChannel("c1", held);
        // The two events carry the time in different places, lastMessage.at and the message's
        // createdAt, yet both must obey the same rule.
        if (unreadEvent)
            f.dispatcher.dispatch({{"type", "unread_update"}, {"channelId", "c1"}, {"count", 1},
                                   {"lastMessage", QJsonObject{{"at", at}, {"preview", "other"}, {"senderName", "Bob"}}}},
                                  f.userStream);
        else
            f.dispatcher.dispatch(newMessage(message("m1", {{"createdAt", at}, {"content", "other"}, {"senderName", "Bob"}})),
                                  f.channelStream);
        const Channel *c = f.chat.channel("c1");
        QCOMPARE(c->lastMessagePreview, moves ? QStringLiteral("other") : QStringLiteral("latest"));
        QCOMPARE(c->lastMessageSenderName, moves ? QStringLiteral("Bob") : QStringLiteral("Ann"));
        // The time is kept as the text that was received: in the row with the other offset, the
        // +01:00 stays and is not turned into UTC.
        QCOMPARE(c->lastMessageAt, moves ? at : QStringLiteral("2026-01-01T10:05:00Z"));
        QCOMPARE(f.chat.unreadCount("c1"), unreadEvent ? 1 : 0); // the rest of the event still applies
    }

    // The version is a counter that tells when the channel's files may have changed. Here it rises
    // only for a message with attachments that comes on the channel stream.
    void attachmentsVersion()
    {
        Fixture f;
        const QJsonObject withFile = newMessage(message("m1", {{"attachments", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "a.png"}}}}}));
        f.dispatcher.dispatch(withFile, f.userStream);
        QCOMPARE(f.chat.attachmentsVersion("c1"), 0);
        // m1 is already held from the user stream. The version must still go up, so it cannot
        // depend on the message being new to the store.
        f.dispatcher.dispatch(withFile, f.channelStream);
        f.dispatcher.dispatch(newMessage(message("m2")), f.channelStream);
        QCOMPARE(f.chat.attachmentsVersion("c1"), 1);
    }

    // Each row gives the reactions held, one event, and the reactions expected after it. The count
    // has to follow the list of actors, so repeating an addition or removing someone absent
    // changes nothing.
    void reactions_data()
    {
        QTest::addColumn<QJsonArray>("held");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QJsonArray>("expected");
        const QJsonArray one{QJsonObject{{"emoji", "👍"}, {"count", 1}, {"actorIds", QJsonArray{"a"}}}};
        QTest::newRow("add new") << QJsonArray{} << "reaction_added" << "a" << one;
        QTest::newRow("add other actor") << one << "reaction_added" << "b"
                                         << QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 2}, {"actorIds", QJsonArray{"a", "b"}}}};
        QTest::newRow("add again") << one << "reaction_added" << "a" << one;
        // With its last actor gone the whole entry disappears; no reaction with a count of 0 is
        // left.
        QTest::newRow("remove last actor") << one << "reaction_removed" << "a" << QJsonArray{};
        QTest::newRow("remove absent actor") << one << "reaction_removed" << "z" << one;
    }
    void reactions()
    {
        QFETCH(QJsonArray, held);
        QFETCH(QString, type);
        QFETCH(QString, actor);
        QFETCH(QJsonArray, expected);
        Fixture f;
        // Replaces the fixture's list, so first() below is "m" and not "p".
        f.chat.setMessages("c1", {Message::fromJson(message("m", {{"reactions", held}}))});
        f.dispatcher.dispatch({{"type", type}, {"channelId", "c1"}, {"messageId", "m"}, {"emoji", "👍"}, {"actorId", actor}}, f.userStream);
        // The expected side goes through the same fromJson as the held side, so the comparison is
        // between parsed values and not between JSON texts.
        QList<Reaction> want;
        for (const auto &r : expected)
            want << Reaction::fromJson(r);
        QCOMPARE(f.chat.messages("c1").first()->reactions, want);
    }

    void unreadUpdate()
    {
        Fixture f;
        int shows = 0;
        // This coroutine never suspends, so the load is finished when dispatch returns, and shows
        // and the store can be checked straight away.
        MissingChannelLoader loader([&](QString id) -> QCoro::Task<ChannelPage> {
            ++shows;
            ChannelPage page;
            page.channel = Channel::fromJson(QJsonObject{{"id", id}, {"channelType", "direct"}, {"otherMemberId", "bot"}, {"otherMemberType", "Agents::Agent"}});
            co_return page;
        }, &f.chat, &f.presence);
        const DispatchOptions user = DispatchOptions::userStream(&loader);

        // The cursor is the last time this user read the channel. The first event below says
        // 09:59:59, one second before it, so its count of 9 is out of date and the 4 stays.
        f.chat.setReadCursor("c1", "2026-01-01T10:00:00.000Z");
        f.chat.setUnreadCount("c1", 4);
        f.dispatcher.dispatch({{"type", "unread_update"}, {"channelId", "c1"}, {"count", 9}, {"mentions", 2},
                               {"lastReadAt", "2026-01-01T09:59:59.000Z"}, {"muted", true},
                               {"lastMessage", QJsonObject{{"at", "2026-01-01T10:05:00Z"}, {"preview", "yo"}, {"senderName", "Bob"}}}},
                              user);
        QCOMPARE(f.chat.unreadCount("c1"), 4); // older than the cursor: counts stay
        QCOMPARE(f.chat.channel("c1")->lastMessagePreview, QStringLiteral("yo"));
        QCOMPARE(f.chat.channel("c1")->notificationPreference, QStringLiteral("muted"));
        // Without lastReadAt there is nothing to compare with the cursor, so the counts are taken
        // as sent. muted false goes back to "all_messages".
        f.dispatcher.dispatch({{"type", "unread_update"}, {"channelId", "c1"}, {"count", 6}, {"mentions", 1}, {"muted", false}}, user);
        QCOMPARE(f.chat.unreadCount("c1"), 6);
        QCOMPARE(f.chat.mentionCount("c1"), 1);
        QCOMPARE(f.chat.channel("c1")->notificationPreference, QStringLiteral("all_messages"));

        // A positive count for a channel not held loads it once.
        f.dispatcher.dispatch({{"type", "unread_update"}, {"channelId", "d7"}, {"count", 0}}, user);
        // A count of 0 for an unknown channel gives no reason to load it.
        QCOMPARE(shows, 0);
        f.dispatcher.dispatch({{"type", "unread_update"}, {"channelId", "d7"}, {"count", 1}}, user);
        QCOMPARE(shows, 1);
        QVERIFY(f.chat.channel("d7"));
        // The loaded page also feeds the presence store: the other member of the direct channel is
        // an agent.
        QVERIFY(f.presence.isAgent("bot"));
        QVERIFY(!loader.isLoading("d7"));
    }

    // Unlike unreadUpdate, this event also moves the read cursor. One older than the cursor (09:00
    // against 10:00) is dropped, or a late event would undo a newer read; the one at 11:00 sets
    // counts and cursor together.
    void readStateUpdate()
    {
        Fixture f;
        f.chat.setReadCursor("c1", "2026-01-01T10:00:00.000Z");
        f.chat.setUnreadCount("c1", 4);
        f.dispatcher.dispatch({{"type", "read_state_update"}, {"channelId", "c1"}, {"count", 0}, {"lastReadAt", "2026-01-01T09:00:00.000Z"}}, f.userStream);
        QCOMPARE(f.chat.unreadCount("c1"), 4);
        f.dispatcher.dispatch({{"type", "read_state_update"}, {"channelId", "c1"}, {"count", 1}, {"mentions", 0}, {"lastReadAt", "2026-01-01T11:00:00.000Z"}}, f.userStream);
        QCOMPARE(f.chat.unreadCount("c1"), 1);
        QCOMPARE(f.chat.mentionCount("c1"), 0);
        QCOMPARE(f.chat.readCursor("c1"), QStringLiteral("2026-01-01T11:00:00.000Z"));
    }

    void channelEvents()
    {
        Fixture f;
        const QJsonObject dm{{"id", "d1"}, {"channelType", "direct"}, {"otherMemberId", "bot"}, {"otherMemberType", "Agents::Agent"}};
        f.dispatcher.dispatch({{"type", "channel_added"}, {"channel", dm}, {"unreadCount", 3}}, f.userStream);
        // A second addition of the same channel, without a count, must neither make a duplicate
        // nor reset the 3 unread messages.
        f.dispatcher.dispatch({{"type", "channel_added"}, {"channel", dm}}, f.userStream);
        QCOMPARE(f.chat.channels().size(), 2);
        // An added channel goes to the front of the list, before c1.
        QCOMPARE(f.chat.channels().first().id, QStringLiteral("d1"));
        QCOMPARE(f.chat.unreadCount("d1"), 3);
        QVERIFY(f.presence.isAgent("bot"));
        // Only the topic is sent, so the update has to be merged: the name must still be "general"
        // afterwards.
        f.dispatcher.dispatch({{"type", "channel_updated"}, {"channelId", "c1"}, {"channel", QJsonObject{{"topic", "news"}}}}, f.userStream);
        QCOMPARE(f.chat.channel("c1")->topic, QStringLiteral("news"));
        QCOMPARE(f.chat.channel("c1")->name, QStringLiteral("general"));
        f.dispatcher.dispatch({{"type", "channel_archived"}, {"channelId", "c1"}}, f.userStream);
        QVERIFY(!f.chat.channel("c1"));
    }

    void messageEvents()
    {
        Fixture f;
        f.dispatcher.dispatch({{"type", "message_pinned"}, {"channelId", "c1"}, {"messageId", "p"}}, f.userStream);
        QVERIFY(f.chat.messages("c1").first()->pinned);
        f.dispatcher.dispatch({{"type", "message_unpinned"}, {"channelId", "c1"}, {"messageId", "p"}}, f.userStream);
        QVERIFY(!f.chat.messages("c1").first()->pinned);
        // A partial message again: the content changes and the sender's name, absent from the
        // event, is kept.
        f.dispatcher.dispatch({{"type", "message_updated"}, {"message", QJsonObject{{"id", "p"}, {"channelId", "c1"}, {"content", "edited"}}}}, f.userStream);
        QCOMPARE(f.chat.messages("c1").first()->content, QStringLiteral("edited"));
        QCOMPARE(f.chat.messages("c1").first()->senderName, QStringLiteral("Ann"));
        f.dispatcher.dispatch({{"type", "message_deleted"}, {"channelId", "c1"}, {"messageId", "p"}}, f.userStream);
        // Deletion keeps the row in its place with its text replaced. The event brings no time, so
        // deletedAt has to be filled in on this side.
        QCOMPARE(f.chat.messages("c1").first()->content, QStringLiteral("[deleted]"));
        QVERIFY(!f.chat.messages("c1").first()->deletedAt.isEmpty());
    }

    // Events without a channelId take the channel of their stream. The user stream has no channel
    // to lend, so there they are dropped.
    void streamFallbacks()
    {
        Fixture f;
        f.dispatcher.dispatch({{"type", "typing"}, {"userId", "u2"}, {"userName", "Bob"}}, f.userStream);
        QVERIFY(f.presence.typingUsers().isEmpty());
        f.dispatcher.dispatch({{"type", "typing"}, {"userId", "u2"}, {"userName", "Bob"}, {"status", "thinking"}}, f.channelStream);
        QCOMPARE(f.presence.getTypingUsers("c1").first().status, QStringLiteral("thinking"));

        f.dispatcher.dispatch({{"type", "member_joined"}}, f.userStream);
        f.dispatcher.dispatch({{"type", "member_joined"}}, f.channelStream);
        // A channelId in the event wins over the stream's own channel: c2 goes up and c1 stays at
        // 1.
        f.dispatcher.dispatch({{"type", "member_left"}, {"channelId", "c2"}}, f.channelStream);
        QCOMPARE(f.chat.membersVersion("c1"), 1);
        QCOMPARE(f.chat.membersVersion("c2"), 1);
    }

    void presenceEvents()
    {
        Fixture f;
        f.dispatcher.dispatch({{"type", "presence_update"}, {"userId", "u1"}, {"status", "online"}}, f.userStream);
        // The snapshot says offline, but u1 was already announced online by a live event, and that
        // must hold.
        f.dispatcher.dispatch({{"type", "presence_snapshot"}, {"users", QJsonArray{QJsonObject{{"userId", "u1"}, {"status", "offline"}}}}}, f.userStream);
        QCOMPARE(f.presence.getPresenceStatus("u1"), QStringLiteral("online"));
        f.dispatcher.dispatch({{"type", "status_update"}, {"userId", "u1"}, {"emoji", "🍕"}}, f.userStream);
        QCOMPARE(f.presence.customStatus("u1")->emoji, QStringLiteral("🍕"));
    }

    void activityUpdate()
    {
        Fixture f;
        const auto event = [](const QString &status) {
            return QJsonObject{{"type", "activity_update"},
                               {"activity", QJsonObject{{"projectId", "p1"}, {"projectLabel", "Site"}, {"projectStatus", status},
                                                        {"progress", QJsonObject{{"done", 1}, {"total", 3}}}}}};
        };
        f.dispatcher.dispatch(event("active"), f.userStream);
        // The user stream's options hold no project store, so the same event has no effect there.
        QVERIFY(!f.projects.project("c1"));
        f.dispatcher.dispatch(event("active"), f.channelStream);
        QCOMPARE(f.projects.project("c1")->progressTotal, 3);
        QVERIFY(f.projects.ticketsOf("p1").isEmpty());
        // A finished project stays visible for 3000 ms: it is still held at 2999 and gone one
        // millisecond later.
        f.dispatcher.dispatch(event("done"), f.channelStream);
        f.clock->advance(2999);
        QVERIFY(f.projects.project("c1"));
        f.clock->advance(1);
        QVERIFY(!f.projects.project("c1"));

        // A project that starts before the delayed clear of the last one stays.
        f.dispatcher.dispatch(event("cancelled"), f.channelStream);
        // The clear of p1 is due at 3000 ms and p2 starts at 1000. The later advance passes that
        // moment, so the clear must check that the project it was set for is still the one shown.
        f.clock->advance(1000);
        // value() returns a copy, so the changed activity has to be inserted again for the event
        // to carry p2.
        QJsonObject next = event("active");
        QJsonObject activity = next.value("activity").toObject();
        activity.insert("projectId", "p2");
        next.insert("activity", activity);
        f.dispatcher.dispatch(next, f.channelStream);
        f.clock->advance(5000);
        QCOMPARE(f.projects.project("c1")->id, QStringLiteral("p2"));
    }

    // The first input sends at once; after that more than 3000 ms must have passed since the last
    // send, so exactly 3000 is still too early. The input refused at 3000 does not restart the
    // wait, since the one at 3001 goes out.
    void typingThrottle()
    {
        auto clock = std::make_shared<ManualCableClock>();
        int sent = 0;
        TypingThrottle throttle([&] { ++sent; }, clock);
        throttle.input();
        QCOMPARE(sent, 1);
        clock->advance(3000);
        throttle.input();
        QCOMPARE(sent, 1);
        clock->advance(1);
        throttle.input();
        QCOMPARE(sent, 2);
    }

    void cableUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("cableUrl");
        QTest::addColumn<QString>("expected");
        // The scheme follows the base address, https giving wss and http giving ws, and an empty
        // setting means /cable. An absolute address is used as it is, scheme included.
        QTest::newRow("default https") << "https://chat.example.org" << "" << "wss://chat.example.org/cable";
        QTest::newRow("default http") << "http://127.0.0.1:3000" << "" << "ws://127.0.0.1:3000/cable";
        QTest::newRow("relative") << "https://chat.example.org" << "cable" << "wss://chat.example.org/cable";
        QTest::newRow("path") << "https://chat.example.org" << "/rt/cable" << "wss://chat.example.org/rt/cable";
        QTest::newRow("absolute wss") << "https://chat.example.org" << "wss://rt.example.org/c" << "wss://rt.example.org/c";
        QTest::newRow("absolute ws") << "https://chat.example.org" << "ws://rt/c" << "ws://rt/c";
    }
    void cableUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, cableUrl);
        QFETCH(QString, expected);
        QCOMPARE(ApplicationConnection::resolveCableUrl(base, cableUrl), expected);
    }

    void applicationConnection()
    {
        auto clock = std::make_shared<ManualCableClock>();
        // Pointers for looking only: the connection owns the sockets. An entry may be used only
        // while the connection still holds that socket.
        QList<ScriptedCableSocket *> sockets;
        ChatStore chat;
        PresenceStore presence(clock);
        int configReads = 0;
        bool configFails = false;
        ApplicationConnection::Options o;
        o.baseUrl = "https://chat.example.org";
        o.accessToken = [] { return QStringLiteral("t1"); };
        o.fetchCableUrl = [&]() -> QCoro::Task<QString> {
            ++configReads;
            if (configFails)
                throw std::runtime_error("no config");
            co_return QStringLiteral("cable");
        };
        o.clock = clock;
        o.cable.socketFactory = [&] {
            auto s = std::make_unique<ScriptedCableSocket>();
            sockets.append(s.get());
            return s;
        };
        o.chat = &chat;
        o.presence = &presence;

        // Declared after the stores, the counters and the socket list, because the options point
        // at them or capture them by reference; it is therefore destroyed before them.
        ApplicationConnection app(o);
        int allMessages = 0;
        bool storeUpdatedFirst = false;
        QObject::connect(app.connection(), &CableConnection::messageReceived, [&](const QJsonValue &) {
            ++allMessages;
            // Read inside the listener, because a check made after the delivery could not tell
            // whether the store was updated before or after the signal.
            storeUpdatedFirst = presence.isOnline("u5");
        });
        app.start();
        // The start waits 100 ms. At 99 neither the configuration has been read nor a socket made.
        clock->advance(99);
        QCOMPARE(configReads, 0);
        QVERIFY(sockets.isEmpty());
        // Must be set before the clock reaches 100, and fails the test if the line does not come.
        // The logged address has no token, while the opened one does.
        QTest::ignoreMessage(QtInfoMsg, "[ELVENT-RT] cable connect -> wss://chat.example.org/cable");
        clock->advance(1);
        QCOMPARE(configReads, 1);
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(sockets[0]->openedUrl.toString(), QStringLiteral("wss://chat.example.org/cable?token=t1"));
        sockets[0]->serverOpen();
        sockets[0]->serverSend({{"type", "welcome"}});
        const QString userStream = CableJson::identifier("Elvent::PresenceChannel", {});
        QCOMPARE(sockets[0]->commands().first().value("identifier").toString(), userStream);

        // User-stream events are logged, applied, then offered to the all-message listeners.
        // By type and ids: the status (what someone set) stays out of the log.
        QTest::ignoreMessage(QtInfoMsg, "[ELVENT-RT] presence event: presence_update userId=u5");
        sockets[0]->serverDeliver(userStream, QJsonObject{{"type", "presence_update"}, {"userId", "u5"}, {"status", "online"}});
        QCOMPARE(allMessages, 1);
        QVERIFY(storeUpdatedFirst);

        // Heartbeat every 120 s from start.
        qint64 elapsed = 100;
        // Starts from the 100 ms already spent. The loop makes 39 steps and stops at 117100, so
        // the heartbeat is 2900 ms away and none may have been sent yet.
        while (elapsed + 3000 < 120000) { // the server's pings keep the link alive
            clock->advance(3000);
            elapsed += 3000;
            sockets[0]->serverSend({{"type", "ping"}});
        }
        QCOMPARE(sockets[0]->actions().size(), 0);
        clock->advance(120000 - elapsed);
        // Still the first socket: a reconnection on the way would make the heartbeat check prove
        // nothing about a steady link.
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(sockets[0]->actions(), (QList<QJsonObject>{QJsonObject{{"action", "heartbeat"}}}));

        // A refreshed token is used by the next socket; an empty one is not taken.
        app.accessTokenChanged("t2");
        // If the empty token were taken, the address of the second socket would end in "token="
        // instead of t2.
        app.accessTokenChanged("");
        sockets[0]->serverClose();
        clock->advance(1000);
        QCOMPARE(sockets.size(), 2);
        QCOMPARE(sockets[1]->openedUrl.toString(), QStringLiteral("wss://chat.example.org/cable?token=t2"));

        app.stop();
        QCOMPARE(app.connection()->getState(), CableState::Disconnected);
        // Ten minutes are far beyond the reconnection and heartbeat delays, so a timer that
        // outlived stop() would show as a third socket.
        clock->advance(600000);
        QCOMPARE(sockets.size(), 2);
    }

    void applicationConnectionStoppedEarly()
    {
        auto clock = std::make_shared<ManualCableClock>();
        int sockets = 0, configReads = 0;
        ChatStore chat;
        PresenceStore presence;
        ApplicationConnection::Options o;
        o.baseUrl = "http://h";
        // With no co_return this lambda is not a coroutine: it throws at the call itself, before
        // any Task exists. The connection has to catch that too and go on with the default
        // address.
        o.fetchCableUrl = [&]() -> QCoro::Task<QString> {
            ++configReads;
            throw std::runtime_error("unreadable");
        };
        o.clock = clock;
        o.cable.socketFactory = [&] {
            ++sockets;
            return std::make_unique<ScriptedCableSocket>();
        };
        o.chat = &chat;
        o.presence = &presence;
        {
            ApplicationConnection app(o);
            app.start();
            // Stopping at 50 ms, inside the 100 ms wait, has to cancel the pending start: even a
            // second later nothing is read or opened.
            clock->advance(50);
            app.stop();
            clock->advance(1000);
            QCOMPARE(configReads, 0);
            QCOMPARE(sockets, 0);
        }
        ApplicationConnection app(o);
        app.start();
        QTest::ignoreMessage(QtInfoMsg, "[ELVENT-RT] cable connect -> ws://h/cable"); // failure: the default address
        clock->advance(100);
        QCOMPARE(sockets, 1);
    }

    // The mission view closes its live stream from the stream's own handlers;
    // the connection must outlive the call it is in (checked under the address sanitizer).
    void missionLiveStreamClosedFromItsCallbacks_data()
    {
        // The close happens in the value handler, on the change to connected, or on the change to
        // reconnecting. In each case the connection is still running the call that led to the
        // handler.
        QTest::addColumn<QString>("closeOn");
        QTest::newRow("value") << "value";
        QTest::newRow("state connected") << "connected";
        QTest::newRow("state reconnecting") << "reconnecting";
    }
    void missionLiveStreamClosedFromItsCallbacks()
    {
        QFETCH(QString, closeOn);
        auto clock = std::make_shared<ManualCableClock>();
        ScriptedCableSocket *socket = nullptr;
        CableConnection::Options o;
        o.clock = clock;
        o.socketFactory = [&] {
            auto s = std::make_unique<ScriptedCableSocket>();
            socket = s.get();
            return s;
        };
        MissionLiveStream stream(o);
        // Becomes null by itself when the connection is deleted, which lets the test see both that
        // it is still alive after the close and that it goes later.
        QPointer<CableConnection> connection;
        int values = 0, allMessages = 0;
        stream.open(
            "ws://m/cable", "signed--abc",
            [&](CableState s) {
                if ((closeOn == "connected" && s == CableState::Connected)
                    || (closeOn == "reconnecting" && s == CableState::Reconnecting))
                    stream.close();
            },
            [&](const QJsonValue &) {
                ++values;
                if (closeOn == "value")
                    stream.close();
            });
        // Taken before the socket does anything, because stream.connection() is null once a
        // handler has closed the stream.
        connection = stream.connection();
        QObject::connect(connection, &CableConnection::messageReceived, [&](const QJsonValue &) { ++allMessages; });
        const QString id = CableJson::identifier("$pubsub", {{"signed_stream_name", "signed--abc"}});
        socket->serverOpen();
        socket->serverSend({{"type", "welcome"}});
        // In the connected row the welcome has already closed the stream, so there is no
        // subscription left to deliver to.
        if (closeOn != "connected")
            socket->serverDeliver(id, QJsonObject{{"type", "status"}});
        if (closeOn == "reconnecting")
            socket->serverClose();
        QVERIFY(!stream.connection());
        QVERIFY(connection); // still there until the event is done
        QCOMPARE(connection->getState(), CableState::Disconnected);
        // No event loop runs here, so the deferred deletion has to be carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!connection);
        QCOMPARE(values, closeOn == "connected" ? 0 : 1);
        // In the value row the close comes before the all-message signal, which must then stay
        // silent. In the reconnecting row the value was fully delivered before the socket closed,
        // hence 1.
        QCOMPARE(allMessages, closeOn == "reconnecting" ? 1 : 0); // nothing after the close
        // A timer left behind by the deleted connection would fire during this minute.
        clock->advance(60000);    // no reconnection either
    }

    void missionLiveStream()
    {
        auto clock = std::make_shared<ManualCableClock>();
        ScriptedCableSocket *socket = nullptr;
        CableConnection::Options o;
        o.clock = clock;
        o.socketFactory = [&] {
            auto s = std::make_unique<ScriptedCableSocket>();
            socket = s.get();
            return s;
        };
        MissionLiveStream stream(o);
        QList<CableState> states;
        QList<QJsonValue> values;
        stream.open("wss://m.example.org/cable", "signed--abc", [&](CableState s) { states << s; },
                    [&](const QJsonValue &v) { values << v; });
        // This stream is opened without an access token, so the parameter is present but empty;
        // the signed name in the subscription identifies the stream.
        QCOMPARE(socket->openedUrl.toString(), QStringLiteral("wss://m.example.org/cable?token="));
        socket->serverOpen();
        socket->serverSend({{"type", "welcome"}});
        const QString id = CableJson::identifier("$pubsub", {{"signed_stream_name", "signed--abc"}});
        QCOMPARE(socket->commands().first().value("identifier").toString(), id);
        socket->serverDeliver(id, QJsonObject{{"seq", 1}, {"type", "status"}});
        QCOMPARE(values.size(), 1);
        QCOMPARE(states, (QList<CableState>{CableState::Connecting, CableState::Connected}));
        stream.close();
        // Closing tells the server first, with an unsubscribe as the last command, before the link
        // goes down.
        QCOMPARE(socket->commands().last().value("command").toString(), QStringLiteral("unsubscribe"));
        QCOMPARE(states.size(), 2); // the listener was removed before disconnecting
    }
};

// The class has Q_OBJECT in a source file, so the generated code has to be included after it;
// without that line the test would not link.
QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
