#include "LocalStorage.h"
#include "ScriptedCableSocket.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Goes through fromJson, so tests use the same parsing as server data. The channel is fixed to
// "c1" and the sender to "u1", whatever list the message is later put in; readersKeepTheirCopy
// relies on that sender.
Message msg(const QString &id, const QString &createdAt, const QString &clientId = QString())
{
    QJsonObject o{{"id", id}, {"channelId", "c1"}, {"content", QString("text " + id)}, {"createdAt", createdAt}, {"senderId", "u1"}};
    // The key is left out altogether when no client id is given, so such messages carry nothing to
    // be matched on but their id.
    if (!clientId.isEmpty())
        o.insert("clientId", clientId);
    return Message::fromJson(o);
}
Channel chan(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject o{{"id", id}, {"name", QString("n-" + id)}, {"channelType", "public"}};
    // Inserted after the defaults, so an entry in extra replaces the default of the same key:
    // {"channelType", "direct"} turns the public channel into a direct one.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return Channel::fromJson(o);
}
// Keeps the list's order, so one comparison checks which messages are present, where they stand
// and that none is doubled.
QStringList ids(const MessageList &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m->id;
    return out;
}
QStringList ids(const ChannelList &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.id;
    return out;
}

// Lets a test hold a call open until it releases it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// Answers the loader's three calls from canned values, or fails them.
struct FakeServer {
    // Read when a call runs, not when options() is built, so a test can change the answers or the
    // fail flag between two loads of the same loader.
    QList<Channel> channels, directs;
    UnreadCounts counts;
    bool fail = false;
    int fullCalls = 0, countCalls = 0;

    // The lambdas hold a pointer to this object, so it must stay in place for as long as the
    // loader may call them. The tests declare the server before the loader, which is therefore
    // destroyed first.
    ChannelsLoader::Options options(ChatStore *chat, PresenceStore *presence, std::shared_ptr<CableClock> clock)
    {
        ChannelsLoader::Options o;
        o.chat = chat;
        o.presence = presence;
        o.clock = std::move(clock);
        o.channels = [this]() -> QCoro::Task<QList<Channel>> {
            // Counted before the failure check, so failed attempts count too. This call belongs to
            // full loads only, which is how the tests tell one from a counts-only refresh.
            ++fullCalls;
            // An exception thrown inside a coroutine is kept in its task and comes out where the
            // loader awaits it, like a failed request.
            if (fail)
                throw std::runtime_error("offline");
            co_return channels;
        };
        o.directs = [this]() -> QCoro::Task<QList<Channel>> { co_return directs; };
        o.unreadCounts = [this]() -> QCoro::Task<UnreadCounts> {
            ++countCalls;
            if (fail)
                throw std::runtime_error("offline");
            co_return counts;
        };
        return o;
    }
};
} // namespace

class TestChatStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addMessageOrdering_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("before the last three") << "2026-01-01T10:00:30Z" << QStringList{"a", "new", "b", "c", "d"};
        // On equal times the newcomer goes after the message already held. The ".000" matters:
        // compared as text, "10:03:00.000Z" sorts before "10:03:00Z" and would land ahead of d.
        QTest::newRow("same time as last") << "2026-01-01T10:03:00.000Z" << QStringList{"a", "b", "c", "d", "new"};
        QTest::newRow("oldest") << "2025-12-31T23:00:00Z" << QStringList{"new", "a", "b", "c", "d"};
        // Instants, not texts: 11:01:30+01:00 is 10:01:30Z.
        QTest::newRow("offset") << "2026-01-01T11:01:30+01:00" << QStringList{"a", "b", "new", "c", "d"};
        // Half a second after c. As text it would come before c, because '.' sorts before 'Z'.
        QTest::newRow("fraction digits") << "2026-01-01T10:02:00.5Z" << QStringList{"a", "b", "c", "new", "d"};
        QTest::newRow("unreadable time goes last") << "soon" << QStringList{"a", "b", "c", "d", "new"};
    }
    void addMessageOrdering()
    {
        QFETCH(QString, createdAt);
        QFETCH(QStringList, expected);
        ChatStore store;
        store.setMessages("c1", {msg("a", "2026-01-01T10:00:00Z"), msg("b", "2026-01-01T10:01:00Z"),
                                 msg("c", "2026-01-01T10:02:00Z"), msg("d", "2026-01-01T10:03:00Z")});
        store.addMessage("c1", msg("new", createdAt));
        QCOMPARE(ids(store.messages("c1")), expected);
    }

    void addMessageIdempotentAndClientId()
    {
        ChatStore store;
        QSignalSpy spy(&store, &ChatStore::messagesChanged);
        store.addMessage("c1", msg("a", "2026-01-01T10:00:00Z"));
        Message changed = msg("a", "2026-01-01T10:00:00Z");
        changed.content = "other";
        store.addMessage("c1", changed);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.messages("c1").first()->content, QStringLiteral("text a"));

        Message temp = msg("temp-1700000000000", "2026-01-01T10:05:00Z", "k-1");
        temp.sendState = SendState::Pending;
        store.addMessage("c1", temp);
        store.addMessage("c1", msg("b", "2026-01-01T10:04:59Z", "k-1")); // the server copy
        QCOMPARE(ids(store.messages("c1")), (QStringList{"a", "b"}));
        store.addMessage("c1", temp); // the answer arriving after the live copy would be new again only by id
        store.addMessage("c1", msg("b", "2026-01-01T10:04:59Z", "k-1"));
        QCOMPARE(ids(store.messages("c1")).count("b"), 1);
    }

    void readersKeepTheirCopy()
    {
        ChatStore store;
        store.setMessages("c1", {msg("a", "2026-01-01T10:00:00Z")});
        const MessageList before = store.messages("c1");
        const MessagePtr a = before.first();
        store.addMessage("c1", msg("b", "2026-01-01T10:01:00Z"));
        store.updateMessage("c1", "a", MessagePatch::fromJson(QJsonObject{{"content", "edited"}}));
        QCOMPARE(before.size(), 1);
        QCOMPARE(a->content, QStringLiteral("text a"));
        QCOMPARE(store.messages("c1").first()->content, QStringLiteral("edited"));
        QCOMPARE(store.messages("c1").first()->senderId, QStringLiteral("u1")); // merged, not replaced
        QVERIFY(store.messages("c1").first() != a);
    }

    void removeAndUpdate()
    {
        ChatStore store;
        store.setNowText([] { return QStringLiteral("2026-02-02T00:00:00.000Z"); });
        store.setMessages("c1", {msg("a", "2026-01-01T10:00:00Z"), msg("b", "2026-01-01T10:01:00Z")});
        QSignalSpy spy(&store, &ChatStore::messagesChanged);
        store.removeMessage("c1", "a");
        QCOMPARE(ids(store.messages("c1")), (QStringList{"a", "b"}));
        QCOMPARE(store.messages("c1").first()->content, QStringLiteral("[deleted]"));
        QCOMPARE(store.messages("c1").first()->deletedAt, QStringLiteral("2026-02-02T00:00:00.000Z"));
        store.removeMessage("c1", "zz");
        store.updateMessage("c1", "zz", MessagePatch::fromJson(QJsonObject{{"content", "x"}}));
        store.updateMessage("c9", "a", MessagePatch::fromJson(QJsonObject{{"content", "x"}}));
        QVERIFY(!store.hasMessages("c9"));
        QCOMPARE(spy.count(), 1);
    }

    void prependOverlap()
    {
        ChatStore store;
        store.setMessages("c1", {msg("c", "2026-01-01T10:02:00Z"), msg("d", "2026-01-01T10:03:00Z")});
        // The older page overlaps the held list at c, which must appear once in the result, with a
        // and b put in front of it.
        store.prependMessages("c1", {msg("a", "2026-01-01T10:00:00Z"), msg("b", "2026-01-01T10:01:00Z"), msg("c", "2026-01-01T10:02:00Z")});
        QCOMPARE(ids(store.messages("c1")), (QStringList{"a", "b", "c", "d"}));
    }

    void threads()
    {
        ChatStore store;
        store.addThreadReply("p", msg("r0", "2026-01-01T10:00:00Z")); // no list held: nothing
        QVERIFY(!store.hasThreadReplies("p"));
        store.setThreadReplies("p", {msg("r1", "2026-01-01T10:00:00Z")});
        store.addThreadReply("p", msg("r2", "2026-01-01T10:01:00Z"));
        store.addThreadReply("p", msg("r2", "2026-01-01T10:01:00Z"));
        QCOMPARE(ids(store.threadReplies("p")), (QStringList{"r1", "r2"}));
        // The server's reply takes its pending copy's place, by time.
        store.addThreadReply("p", msg("temp-1", "2026-01-01T10:05:00Z", "k-1"));
        store.addThreadReply("p", msg("r4", "2026-01-01T10:06:00Z"));
        store.addThreadReply("p", msg("r3", "2026-01-01T10:04:00Z", "k-1"));
        QCOMPARE(ids(store.threadReplies("p")), (QStringList{"r1", "r2", "r3", "r4"}));
        // An older page goes in front, minus what is held.
        store.prependThreadReplies("p", {msg("r0", "2026-01-01T09:00:00Z"), msg("r1", "2026-01-01T10:00:00Z")});
        QCOMPARE(ids(store.threadReplies("p")), (QStringList{"r0", "r1", "r2", "r3", "r4"}));
        store.clearThreadReplies("p");
        QVERIFY(!store.hasThreadReplies("p"));
    }

    // Threads with replies not seen: only those the person took part in
    // (wrote the parent, or a reply), and not the one open.
    void unreadThreads_data()
    {
        QTest::addColumn<QString>("parentSender");
        QTest::addColumn<bool>("repliedBefore");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("replySender");
        QTest::addColumn<int>("unread");
        QTest::newRow("my message, another's reply") << "me" << false << false << "u2" << 1;
        QTest::newRow("I replied before") << "u3" << true << false << "u2" << 1;
        QTest::newRow("not taking part") << "u3" << false << false << "u2" << 0;
        QTest::newRow("my own reply") << "me" << false << false << "me" << 0;
        QTest::newRow("thread open") << "me" << false << true << "u2" << 0;
    }
    void unreadThreads()
    {
        QFETCH(QString, parentSender);
        QFETCH(bool, repliedBefore);
        QFETCH(bool, open);
        QFETCH(QString, replySender);
        QFETCH(int, unread);
        ChatStore store;
        store.setAccount({"http://127.0.0.1:1", "me"});
        Message parent = msg("p", "2026-01-01T10:00:00Z");
        parent.senderId = parentSender;
        store.setMessages("c1", {parent});
        const auto reply = [](const QString &id, const QString &sender) {
            QJsonObject o{{"id", id}, {"channelId", "c1"}, {"parentId", "p"}, {"senderId", sender},
                          {"createdAt", "2026-01-01T10:05:00Z"}, {"content", "r"}};
            return Message::fromJson(o);
        };
        if (repliedBefore)
            store.noteThreadReply("c1", reply("mine", "me"));
        if (open)
            store.setOpenThread("p");
        store.noteThreadReply("c1", reply("r1", replySender));
        QCOMPARE(store.unreadThreadCount(), unread);
        QCOMPARE(store.unreadThreads().value("p"), unread);
        // Opening the thread sees them; another account starts afresh.
        store.noteThreadReply("c1", reply("r2", replySender));
        store.setOpenThread("p");
        QCOMPARE(store.unreadThreadCount(), 0);
        store.setOpenThread({});
        store.noteThreadReply("c1", reply("r3", replySender));
        const bool takesPart = parentSender == "me" || repliedBefore;
        QCOMPARE(store.unreadThreadCount(), takesPart && replySender != "me" ? 1 : 0);
        store.setAccount({"http://127.0.0.1:1", "other"});
        QCOMPARE(store.unreadThreadCount(), 0);
        QVERIFY(!store.tookPartIn("p"));
    }

    // What the person took part in outlives a restart, for their account only,
    // bounded to the newest threads; an unreadable kept entry is left out.
    void threadsTakenPartKept()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("ls.sqlite3"));
        const AccountScope me{"https://elvent.example", "u-1"};
        const AccountScope other{"https://elvent.example", "u-2"};
        const auto reply = [](const QString &parentId, const QString &sender) {
            QJsonObject o{{"id", QString("r-" + parentId)}, {"channelId", "c1"}, {"parentId", parentId},
                          {"senderId", sender}, {"createdAt", "2026-01-01T10:05:00Z"}};
            return Message::fromJson(o);
        };
        const int kept = ChatStore::ThreadsTakenPartKept;
        {
            ChatStore store;
            store.setStorage(&storage);
            store.setAccount(me);
            for (int i = 0; i <= kept; ++i)
                store.noteThreadReply("c1", reply(QString::number(i, 16) + "-a", "u-1"));
            // The oldest one, taken part in again, is the newest.
            store.noteThreadReply("c1", reply("1-a", "u-1"));
            QVERIFY(!store.tookPartIn("0-a"));
        }
        ChatStore restored;
        restored.setStorage(&storage);
        restored.setAccount(me);
        QVERIFY(restored.tookPartIn("1-a"));
        QVERIFY(restored.tookPartIn(QString::number(kept, 16) + "-a"));
        QVERIFY(!restored.tookPartIn("0-a"));
        // Another's reply in a kept thread counts at once, before any page is read.
        restored.noteThreadReply("c1", reply("2-a", "u-9"));
        QCOMPARE(restored.unreadThreadCount(), 1);

        restored.setAccount({});
        QVERIFY(!restored.tookPartIn("1-a"));
        restored.setAccount(other);
        QVERIFY(!restored.tookPartIn("1-a"));
        restored.setAccount(me);
        QVERIFY(restored.tookPartIn("1-a"));

        storage.set(ChatStore::threadsTakenPartKey() + other.keySuffix(), "ab-1\n<b>\n\nab-1\ncd-2");
        restored.setAccount(other);
        QVERIFY(restored.tookPartIn("ab-1"));
        QVERIFY(restored.tookPartIn("cd-2"));
        QVERIFY(!restored.tookPartIn("<b>"));
    }

    void counts()
    {
        ChatStore store;
        store.setChannels({chan("c1"), chan("c2")});
        QSignalSpy total(&store, &ChatStore::totalUnreadCountChanged);
        store.setUnreadCount("c1", 3);
        store.setUnreadCount("c2", 4);
        store.setMentionCount("c1", 1);
        QCOMPARE(store.totalUnreadCount(), 7);
        store.clearUnreadCount("c1");
        QVERIFY(!store.unreadCounts().contains("c1"));
        QVERIFY(!store.mentionCounts().contains("c1"));
        QCOMPARE(store.totalUnreadCount(), 4);
        // The total went 0, 3, 7, 4, which makes three signals; setting the mention count does not
        // touch it.
        QCOMPARE(total.count(), 3);

        // The total counts held channels only: a count for a channel that is not
        // loaded (yet) waits for it, a removed channel takes its counts along.
        store.setUnreadCount("later", 5);
        store.setMentionCount("later", 2);
        QCOMPARE(store.totalUnreadCount(), 4);
        store.addChannel(chan("later"));
        QCOMPARE(store.totalUnreadCount(), 9);
        store.removeChannel("later");
        QCOMPARE(store.totalUnreadCount(), 4);
        QVERIFY(!store.unreadCounts().contains("later"));
        QVERIFY(!store.mentionCounts().contains("later"));
        store.setChannels({chan("c1")}); // c2 no longer loaded
        QCOMPARE(store.totalUnreadCount(), 0);
        // Three more changes: 9 when "later" was added, 4 when it was removed, 0 when c2 was
        // dropped. Setting the count of the channel not yet held did not signal.
        QCOMPARE(total.count(), 6);
        store.bumpAttachmentsVersion("c1");
        store.bumpAttachmentsVersion("c1");
        store.bumpMembersVersion("c1");
        QCOMPARE(store.attachmentsVersion("c1"), 2);
        QCOMPARE(store.membersVersion("c1"), 1);
    }

    void channels()
    {
        ChatStore store;
        store.setChannels({chan("a", {{"lastMessagePreview", "hello"}, {"lastMessageAt", "2026-01-01T00:00:00Z"}}), chan("b")});
        // Replaces the set, so b goes and c comes, but a keeps the preview that the new data lacks
        // while taking the new name.
        store.setChannels({chan("a", {{"name", "renamed"}}), chan("c")});
        QCOMPARE(ids(store.channels()), (QStringList{"a", "c"}));
        QCOMPARE(store.channel("a")->lastMessagePreview, QStringLiteral("hello"));
        QCOMPARE(store.channel("a")->name, QStringLiteral("renamed"));

        store.addChannel(chan("d"));
        store.addChannel(chan("a", {{"name", "dup"}}));
        // A new channel goes to the front. Adding an id already held is ignored, so neither the
        // position nor the name of a changes.
        QCOMPARE(ids(store.channels()), (QStringList{"d", "a", "c"}));
        QCOMPARE(store.channel("a")->name, QStringLiteral("renamed"));

        QSignalSpy spy(&store, &ChatStore::channelsChanged);
        store.updateChannel("a", Channel::fromJson(QJsonObject{{"topic", "t"}}));
        QCOMPARE(store.channel("a")->topic, QStringLiteral("t"));
        QCOMPARE(store.channel("a")->name, QStringLiteral("renamed"));
        store.updateChannel("zz", Channel::fromJson(QJsonObject{{"topic", "t"}}));
        store.updateChannel("a", Channel::fromJson(QJsonObject{{"topic", "t"}})); // same value
        // One signal for three updates: the unknown id and the update that repeats the held topic
        // are silent.
        QCOMPARE(spy.count(), 1);
        store.removeChannel("a");
        QCOMPARE(ids(store.channels()), (QStringList{"d", "c"}));
    }

    void drafts()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("ls.sqlite3"));
        const QString c = "0f3e2a1b-aaaa-4bbb-8ccc-123456789abc";
        const QString p = "9a9a9a9a-bbbb-4ccc-8ddd-abcdefabcdef";
        const AccountScope me{"https://elvent.example", "u-1"};
        storage.set(ChatStore::draftKey("ffff-0000") + me.keySuffix(), "");
        storage.set("elvent_other", "x");
        {
            ChatStore store;
            store.setStorage(&storage);
            store.setAccount(me);
            store.setDraft(ChatStore::draftKey(c), "hello");
            store.setDraft(ChatStore::draftKey(c, p), "in thread");
            QCOMPARE(ChatStore::draftKey(c, p), "elvent_draft_" + c + "_" + p);
            QCOMPARE(store.getDraftChannelIds(), QStringList{c});
        }
        ChatStore restored;
        restored.setStorage(&storage);
        restored.setAccount(me);
        restored.loadDraftsFromStorage();
        QCOMPARE(restored.drafts().size(), 2); // the empty one is skipped
        QCOMPARE(restored.drafts().value("elvent_draft_" + c), QStringLiteral("hello"));
        restored.removeDraft(ChatStore::draftKey(c, p));
        QVERIFY(!storage.get(ChatStore::draftKey(c, p) + me.keySuffix()));
        QCOMPARE(restored.getDraftChannelIds(), QStringList{c});
    }

    // Drafts and unsent rows belong to one account on one instance: another
    // account (the same person id on another instance included) sees none of
    // them, and they come back with their account. A draft kept before
    // drafts named their account is read by no one; one typed before the
    // account was known is its own.
    void draftsAndUnsentRowsPerAccount()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("ls.sqlite3"));
        const QString c = "0f3e2a1b-aaaa-4bbb-8ccc-123456789abc";
        const AccountScope a{"https://elvent.example", "u-a"};
        const AccountScope b{"https://elvent.example", "u-b"};
        const AccountScope aElsewhere{"https://other.example", "u-a"};
        storage.set(ChatStore::draftKey("abcd"), "from an earlier version");
        ChatStore store;
        store.setStorage(&storage);
        store.setAccount(a);
        store.setDraft(ChatStore::draftKey(c), "de A");
        store.addMessage(c, msg("m1", "2026-01-01T10:00:00Z"));
        Message waiting = msg("temp-1", "2026-01-01T10:01:00Z");
        waiting.clientId = "k1";
        waiting.sendState = SendState::Waiting;
        store.addMessage(c, waiting);
        QCOMPARE(store.messages(c).size(), 2);

        for (const AccountScope &other : {AccountScope{}, b, aElsewhere}) {
            store.setAccount(other);
            QVERIFY(store.drafts().isEmpty());
            store.loadDraftsFromStorage();
            QVERIFY(store.drafts().isEmpty());
            QCOMPARE(store.messages(c).size(), 1);
            QCOMPARE(store.messages(c).first()->id, QStringLiteral("m1"));
        }
        store.setDraft(ChatStore::draftKey(c), "de A ailleurs");
        store.setAccount(a);
        QCOMPARE(store.drafts(), (QHash<QString, QString>{{ChatStore::draftKey(c), "de A"}}));

        ChatStore early;
        early.setStorage(&storage);
        early.setDraft(ChatStore::draftKey("beef"), "tapé tôt");
        early.setAccount(b);
        QCOMPARE(early.drafts().value(ChatStore::draftKey("beef")), QStringLiteral("tapé tôt"));
        QCOMPARE(storage.get(ChatStore::draftKey("beef") + b.keySuffix()).value_or(QString()), QStringLiteral("tapé tôt"));
    }

    void projectActivity()
    {
        ProjectActivityStore store;
        Project p;
        p.id = "p1";
        p.status = "active";
        // Expansion and activity are keyed by channel id, the tickets by project id. Clearing the
        // channel has to reach all three, including the tickets filed under p1.
        store.toggleExpanded("c1");
        QVERIFY(store.isExpanded("c1"));
        store.setActivity("c1", p, {Ticket::fromJson(QJsonObject{{"id", "t1"}, {"title", "T"}, {"status", "open"}})});
        QCOMPARE(store.ticketsOf("p1").size(), 1);
        store.clearActivity("c1");
        QVERIFY(!store.project("c1"));
        QVERIFY(store.ticketsOf("p1").isEmpty());
        QVERIFY(!store.isExpanded("c1"));
    }

    void loaderFullLoad()
    {
        ChatStore chat;
        PresenceStore presence;
        auto clock = std::make_shared<ManualCableClock>();
        FakeServer server;
        // d1 comes back from both calls, here as public and below as direct. The direct version
        // must win and be listed once, with the directs ahead of the other channels: d1, d2, x.
        server.channels = {chan("x"), chan("d1")};
        server.directs = {chan("d1", {{"channelType", "direct"}, {"otherMemberId", "agent-1"}, {"otherMemberType", "Agents::Agent"}}),
                          chan("d2", {{"channelType", "direct"}, {"otherMemberId", "u2"}, {"otherMemberType", "User"}})};
        server.counts = UnreadCounts::fromJson(QJsonObject{{"unreadCounts", QJsonObject{{"x", 2}}}, {"mentionCounts", QJsonObject{{"x", 1}}}});
        chat.setUnreadCount("kept", 5);
        ChannelsLoader loader(server.options(&chat, &presence, clock));
        QVERIFY(QCoro::waitFor(loader.fullLoad()));
        QCOMPARE(ids(chat.channels()), (QStringList{"d1", "d2", "x"}));
        QCOMPARE(chat.channel("d1")->channelType, QStringLiteral("direct"));
        QVERIFY(presence.isAgent("agent-1"));
        QVERIFY(!presence.isAgent("u2"));
        QCOMPARE(chat.unreadCount("x"), 2);
        QCOMPARE(chat.mentionCount("x"), 1);
        QCOMPARE(chat.unreadCount("kept"), 5); // set, never cleared
        // The clock was never advanced, so the recorded load time must equal the current one
        // exactly.
        QCOMPARE(*loader.lastLoadAt(), clock->now());
    }

    void loaderFailureAndForeground()
    {
        ChatStore chat;
        auto clock = std::make_shared<ManualCableClock>();
        FakeServer server;
        server.channels = {chan("x")};
        ChannelsLoader loader(server.options(&chat, nullptr, clock));
        QVERIFY(QCoro::waitFor(loader.fullLoad()));
        const qint64 loadedAt = *loader.lastLoadAt();

        // Within 20 s of the last load: counts only.
        clock->advance(20000);
        server.counts = UnreadCounts::fromJson(QJsonObject{{"unreadCounts", QJsonObject{{"x", 9}}}});
        QCoro::waitFor(loader.foregroundRefresh());
        QCOMPARE(server.fullCalls, 1);
        QCOMPARE(chat.unreadCount("x"), 9);

        // A failed full load changes nothing and keeps the last-load time.
        clock->advance(1);
        server.fail = true;
        server.channels = {chan("y")};
        // Has to be announced before the call that logs it. The test also fails if the warning
        // does not come, so this checks the logging too.
        QTest::ignoreMessage(QtWarningMsg, "Failed to load channels: offline");
        QCoro::waitFor(loader.foregroundRefresh());
        QCOMPARE(server.fullCalls, 2);
        QCOMPARE(ids(chat.channels()), QStringList{"x"});
        QCOMPARE(*loader.lastLoadAt(), loadedAt);
        // ... so the next focus tries the full load again.
        server.fail = false;
        // The clock has not moved since the failure. Had the failed load updated the last-load
        // time, this refresh would fetch counts only and fullCalls would stay at 2.
        QCoro::waitFor(loader.foregroundRefresh());
        QCOMPARE(server.fullCalls, 3);
        QCOMPARE(ids(chat.channels()), QStringList{"y"});
    }

    // Load 1 waits, load 2 (after a reconnection) answers first; load 1's answer
    // is used unless load 2 succeeded.
    void loaderAnswersOutOfOrder_data()
    {
        QTest::addColumn<bool>("newerFails");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("newer failed") << true << QStringList{"older"};
        QTest::newRow("newer succeeded") << false << QStringList{"newer"};
    }
    void loaderAnswersOutOfOrder()
    {
        QFETCH(bool, newerFails);
        QFETCH(QStringList, shown);
        ChatStore chat;
        Gate gate;
        int calls = 0;
        ChannelsLoader::Options o;
        o.chat = &chat;
        o.clock = std::make_shared<ManualCableClock>();
        o.channels = [&]() -> QCoro::Task<QList<Channel>> {
            const int call = ++calls;
            if (call == 1) {
                // Suspends the first load until the test emits the signal. The emission is not
                // remembered, so the load must already be waiting here when it comes.
                co_await qCoro(&gate, &Gate::released);
                co_return QList<Channel>{chan("older")};
            }
            if (newerFails)
                throw std::runtime_error("offline");
            co_return QList<Channel>{chan("newer")};
        };
        o.directs = []() -> QCoro::Task<QList<Channel>> { co_return QList<Channel>{}; };
        o.unreadCounts = []() -> QCoro::Task<UnreadCounts> { co_return UnreadCounts{}; };
        ChannelsLoader loader(o);
        // The task starts running at once and stops at the gate, so this load takes call number 1
        // and the next one number 2. It is kept in a variable so that it can be awaited after the
        // release.
        auto first = loader.fullLoad();
        if (newerFails)
            QTest::ignoreMessage(QtWarningMsg, "Failed to load channels: offline");
        // The result tells whether the load's answer was used. The two loads therefore give
        // opposite results: the older one reports true only when the newer one failed.
        QCOMPARE(QCoro::waitFor(loader.fullLoad()), !newerFails);
        Q_EMIT gate.released();
        QCOMPARE(QCoro::waitFor(std::move(first)), newerFails);
        QCOMPARE(ids(chat.channels()), shown);
    }

    void loaderReloadsOnRecovery()
    {
        // Declared first, so that the cable outlives the loader that is given a plain pointer to
        // it. The loader also shares the rig's clock.
        ScriptedCable rig;
        ChatStore chat;
        FakeServer server;
        ChannelsLoader loader(server.options(&chat, nullptr, rig.clock));
        loader.start(rig.cable.get());
        // Starting loads at once, before the cable is up. The first connection that follows is not
        // a recovery and adds no load.
        QCOMPARE(server.fullCalls, 1);
        rig.up();
        QCOMPARE(server.fullCalls, 1);
        rig.last()->serverClose();
        rig.clock->advance(1000);
        rig.last()->serverOpen();
        // Announced before the welcome message, because handling that message logs it and starts
        // the reload straight away: the count is checked with no waiting in between.
        QTest::ignoreMessage(QtInfoMsg, "[ELVENT-RT] connection reestablished -> refetching channels + counts");
        rig.last()->serverSend({{"type", "welcome"}});
        QCOMPARE(server.fullCalls, 2);
    }
};

// Supplies main() with an application object, which the awaited coroutines need for their event
// loop. The moc include after it is required because classes with Q_OBJECT are defined in this
// source file.
QTEST_MAIN(TestChatStore)
#include "tst_chatstore.moc"
