/*
 * Checks how the client's records are read from JSON, merged and written back. The tests build
 * their input from literals through json(), pass it to a record's fromJson() and compare the
 * fields; the merge tests then lay a second, partial record over the first. The thread through
 * them is tolerance: a null, a wrong type or a bad list item should fall back to a default, or to
 * what is already held, without spoiling the rest of the record. The slots share no state and can
 * run alone or in any order.
 */
#include "records/Channel.h"
#include "records/Document.h"
#include "records/Envelopes.h"
#include "records/JsonRead.h"
#include "records/Message.h"
#include "records/MessagePatch.h"
#include "records/Mission.h"
#include "records/Participants.h"
#include "records/Search.h"
#include "records/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Fixtures are written with single quotes, which stand for double quotes.
QJsonValue json(QByteArray text)
{
    // The swap hits each apostrophe in the text, so a fixture value cannot contain one: it would
    // end the JSON string early. The parameter is taken by value because replace() edits it in
    // place.
    const QJsonDocument doc = QJsonDocument::fromJson(text.replace('\'', '"'));
    if (doc.isObject())
        return doc.object();
    // Text that does not parse also ends up here, as an empty array. A typo in a fixture therefore
    // shows as missing fields in the test, not as a parse error.
    return doc.array();
}
} // namespace

class TstRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The camelCase key wins when it holds a text; otherwise the snake_case key is tried.
    void visibleToBothForms_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("camel") << QByteArray("{'metadata':{'visibleTo':'u1'}}") << u"u1"_s;
        QTest::newRow("snake") << QByteArray("{'metadata':{'visible_to':'u1'}}") << u"u1"_s;
        // Finding the camelCase key is not enough to stop the lookup: its null has to be passed
        // over to reach u2.
        QTest::newRow("camel null, snake set") << QByteArray("{'metadata':{'visibleTo':null,'visible_to':'u2'}}")
                                               << u"u2"_s;
        // A number is not turned into text, so 7 must not come back as "7".
        QTest::newRow("camel wrong type") << QByteArray("{'metadata':{'visibleTo':7,'visible_to':'u2'}}") << u"u2"_s;
        // QCOMPARE treats a null and an empty QString as equal, so this row and the next accept
        // either.
        QTest::newRow("none") << QByteArray("{'metadata':{}}") << QString();
        QTest::newRow("metadata not an object") << QByteArray("{'metadata':'u1'}") << QString();
    }
    void visibleToBothForms()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, expected);
        QCOMPARE(Message::fromJson(json(message)).visibleTo(), expected);
    }

    // The BlockFields helpers take a block and find a field under either spelling, so their
    // callers need not know which form arrived.
    void blockFieldsBothForms()
    {
        const Message m = Message::fromJson(json("{'blocks':["
            " {'type':'actions','blockId':'b1','actionId':'a1','actorName':'Ana'},"
            " {'type':'form','block_id':'b2','action_id':'a2','actor_name':'Bo'},"
            " 'not a block', 3, null]}"));
        // Five items go in and two stay: the text, the number and the null are dropped, and the
        // kept blocks move up to indexes 0 and 1.
        QCOMPARE(m.blocks.size(), 2);
        QCOMPARE(BlockFields::blockId(m.blocks[0]), u"b1"_s);
        QCOMPARE(BlockFields::blockId(m.blocks[1]), u"b2"_s);
        QCOMPARE(BlockFields::actionId(m.blocks[1]), u"a2"_s);
        QCOMPARE(BlockFields::actorName(m.blocks[0]), u"Ana"_s);
        QCOMPARE(BlockFields::actorName(m.blocks[1]), u"Bo"_s);
        QCOMPARE(BlockFields::type(m.blocks[1]), u"form"_s);
    }

    // A channel update lacking the last-message fields keeps what is held;
    // null and wrong types count as lacking, a text (even empty) overwrites.
    void channelUpdateKeepsLastMessage_data()
    {
        QTest::addColumn<QByteArray>("update");
        // Both expected columns describe the channel after the merge. The name shows that the rest
        // of an update still applies while the preview is kept.
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("name");
        QTest::newRow("fields absent") << QByteArray("{'name':'renamed'}") << u"hello"_s << u"renamed"_s;
        QTest::newRow("preview null") << QByteArray("{'lastMessagePreview':null}") << u"hello"_s << u"general"_s;
        QTest::newRow("preview wrong type") << QByteArray("{'lastMessagePreview':5}") << u"hello"_s << u"general"_s;
        QTest::newRow("preview given") << QByteArray("{'lastMessagePreview':'new'}") << u"new"_s << u"general"_s;
        // An empty text is a value and clears "hello", whereas null in the row above leaves it.
        QTest::newRow("preview empty") << QByteArray("{'lastMessagePreview':''}") << QString() << u"general"_s;
    }
    void channelUpdateKeepsLastMessage()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, preview);
        QFETCH(QString, name);
        // The held channel has non-default values in the fields the updates leave out. A merge
        // that copied blanks over them would fail the checks below.
        Channel held = Channel::fromJson(json("{'id':'c1','name':'general','channelType':'public',"
            " 'lastMessageAt':'2026-01-01T10:00:00Z','lastMessagePreview':'hello','lastMessageSenderName':'Ana',"
            " 'isFavorite':true,'metadata':{'k':1}}"));
        // The update is itself parsed into a whole Channel, where an absent preview and an empty
        // one look alike by value. The merge needs to know which fields were given.
        held.merge(Channel::fromJson(json(update)));
        QCOMPARE(held.lastMessagePreview, preview);
        QCOMPARE(held.name, name);
        QCOMPARE(held.lastMessageAt, u"2026-01-01T10:00:00Z"_s);
        QCOMPARE(held.lastMessageSenderName, u"Ana"_s);
        QVERIFY(held.isFavorite);
        QCOMPARE(held.metadata.value("k"_L1).toInt(), 1);
        QCOMPARE(held.id, u"c1"_s);
    }

    void newerListCopyKeepsLastMessage()
    {
        const Channel held = Channel::fromJson(json("{'id':'c1','lastMessagePreview':'old',"
            " 'lastMessageAt':'t1','lastMessageSenderName':'Ana'}"));
        Channel fresh = Channel::fromJson(json("{'id':'c1','name':'n','lastMessageAt':'t2'}"));
        // This is the other direction from merge(): the new copy keeps what it has, and the held
        // one fills the gaps. So t2 stays, while "old" and "Ana" are carried over.
        fresh.keepLastMessageFrom(held);
        QCOMPARE(fresh.lastMessageAt, u"t2"_s);
        QCOMPARE(fresh.lastMessagePreview, u"old"_s);
        QCOMPARE(fresh.lastMessageSenderName, u"Ana"_s);
        // A field filled in this way must also count as present, although the JSON of the new copy
        // lacked it.
        QVERIFY(fresh.has(Channel::LastMessagePreview));
    }

    void channelDefaultsAndWrongTypes()
    {
        const Channel c = Channel::fromJson(json("{'id':'c1','isFavorite':'yes','notificationPreference':'',"
            " 'membershipsCount':'3','channelType':5,'otherMemberType':'Agents::Agent','metadata':[1]}"));
        QCOMPARE(c.isFavorite, false);
        // Here an empty text does give way to the default, unlike an empty last-message preview,
        // which is kept as a value.
        QCOMPARE(c.notificationPreference, u"all_messages"_s);
        QCOMPARE(c.membershipsCount, 0);
        // The text "3" is not converted. The count stays 0, and has() tells that no usable count
        // came.
        QVERIFY(!c.has(Channel::MembershipsCount));
        QVERIFY(!c.has(Channel::ChannelType));
        QVERIFY(!c.has(Channel::Metadata));
        QVERIFY(c.otherMemberIsAgent());
        QVERIFY(!c.isMuted());

        // Converting a double this large straight to an integer is undefined in C++, so the reader
        // must check the range first and fall back to 0.
        const Channel huge = Channel::fromJson(json("{'membershipsCount':1e300}"));
        QCOMPARE(huge.membershipsCount, 0);
        // Fractions are cut off, not rounded: 12.9 gives 12, not 13.
        QCOMPARE(Channel::fromJson(json("{'membershipsCount':12.9}")).membershipsCount, 12);
        QCOMPARE(Channel::fromJson(json("{'otherMemberType':'User'}")).otherMemberIsAgent(), false);
    }

    void missionMetadata()
    {
        const Channel c = Channel::fromJson(json("{'channelType':'mission','metadata':{'mission':"
            " {'mission_id':'m1','agent_name':'Scout','site_url':'https://s','tarsel_status':'needs_input'}}}"));
        // mission() builds its result from the nested metadata.mission object, whose keys are in
        // snake_case.
        const MissionMeta m = c.mission();
        QCOMPARE(m.missionId, u"m1"_s);
        QCOMPARE(m.agentName, u"Scout"_s);
        QCOMPARE(m.siteUrl, u"https://s"_s);
        QVERIFY(m.isActive());
        QVERIFY(!m.isFinal());
        // A mission that is not an object gives an empty MissionMeta, so callers can test
        // missionId.
        QVERIFY(Channel::fromJson(json("{'metadata':{'mission':'x'}}")).mission().missionId.isEmpty());
    }

    // A message update carrying some fields changes those only.
    void messageMergeTouchesOnlyGivenFields()
    {
        Message held = Message::fromJson(json("{'id':'m1','channelId':'c1','content':'hi','senderName':'Ana',"
            " 'threadRepliesCount':2,'reactions':[{'emoji':'👍','count':1,'actorIds':['u1']}],"
            " 'attachments':[{'id':'a1','url':'/f'}],'pinned':true}"));
        // Of these five fields only content and editedAt may take effect: the id is ignored, and
        // the null and the wrongly typed list count as not given.
        MessagePatch::fromJson(json("{'id':'m2','content':'edited','editedAt':'t9','pinned':null,"
            " 'reactions':'bad'}")).applyTo(held);
        QCOMPARE(held.id, u"m1"_s); // never renamed by a patch
        QCOMPARE(held.content, u"edited"_s);
        QCOMPARE(held.editedAt, u"t9"_s);
        QCOMPARE(held.senderName, u"Ana"_s);
        QCOMPARE(held.threadRepliesCount, 2);
        QCOMPARE(held.reactions.size(), 1);
        QCOMPARE(held.attachments.size(), 1);
        QVERIFY(held.pinned);

        // An empty list is a real value and clears the reactions, whereas the text "bad" above
        // left the one reaction in place.
        MessagePatch::fromJson(json("{'reactions':[],'threadRepliesCount':3}")).applyTo(held);
        QVERIFY(held.reactions.isEmpty());
        QCOMPARE(held.threadRepliesCount, 3);
    }

    // createdAt is read once: the text goes back as it came, the time is
    // what orders messages (an offset form of the same moment is the same
    // time; an unreadable text has none and comes first).
    void createdAtReadOnce()
    {
        const Message m = Message::fromJson(json("{'id':'m1','createdAt':'2026-03-02T11:00:00.250+01:00'}"));
        QCOMPARE(m.createdAt.ms(), IsoTime::parseMs(u"2026-03-02T10:00:00.250Z"));
        QCOMPARE(m.toJson().value("createdAt"_L1).toString(), u"2026-03-02T11:00:00.250+01:00"_s);
        Message same = m;
        same.createdAt = u"2026-03-02T10:00:00.250Z"_s;
        QVERIFY(same.createdAt != m.createdAt); // another text
        // Equality looks at the text and ordering at the time. Two instants can thus differ
        // although neither comes before the other, so code must not take an equal order for
        // equality.
        QVERIFY(std::is_eq(same.createdAt <=> m.createdAt));
        Message held = m;
        MessagePatch::fromJson(json("{'createdAt':'2026-03-02T10:00:01Z'}")).applyTo(held);
        // The patch moves the time along with the text: 10:00:01.000 less 10:00:00.250 is 750 ms.
        QCOMPARE(held.createdAt.ms(), m.createdAt.ms() + 750);
        const Instant unreadable(u"hier"_s);
        QVERIFY(!unreadable.isValid());
        QVERIFY(unreadable < m.createdAt);
        QVERIFY(!Message().createdAt.isValid());
        // An instant made from milliseconds has no original text to return, so it is written in
        // UTC and the +01:00 offset is gone.
        QCOMPARE(Instant::fromMs(m.createdAt.ms()).text(), u"2026-03-02T10:00:00.250Z"_s);
    }

    void messageListsSkipBadItems()
    {
        const Message m = Message::fromJson(json("{'id':'m1','senderType':'User',"
            " 'attachments':[{'id':'a1','url':'/x','size':-4},{'id':'a2','url':'https://h/y','size':2048,'name':null},7],"
            " 'reactions':[{'emoji':'🎉','count':'2','actorIds':['u1',3,null,'u2']}],"
            " 'mentionedActorIds':'u1'}"));
        // Only the 7 is dropped. An attachment with a bad size or name stays, and just that field
        // falls back.
        QCOMPARE(m.attachments.size(), 2);
        // A negative size counts as unknown.
        QVERIFY(!m.attachments[0].hasSize());
        QCOMPARE(m.attachments[1].size, 2048);
        QVERIFY(m.attachments[1].name.isEmpty());
        // The count is not worked out from the actor list: the text "2" gives 0 even though two
        // valid ids remain.
        QCOMPARE(m.reactions[0].count, 0);
        QCOMPARE(m.reactions[0].actorIds, (QStringList{u"u1"_s, u"u2"_s}));
        QVERIFY(m.mentionedActorIds.isEmpty());
        // In a message a wrongly typed list reads as empty, but in a patch it must read as not
        // given, or applying the patch would wipe the held mentions.
        QVERIFY(!MessagePatch::fromJson(json("{'mentionedActorIds':'u1'}")).mentionedActorIds);
        QVERIFY(!m.isAgent());
        QVERIFY(Message::fromJson(json("{'senderType':'Agents::Agent'}")).isAgent());
    }

    void clientOnlyFields()
    {
        Message m;
        m.id = u"temp-1700000000000"_s;
        m.sendState = SendState::Pending;
        m.setPendingAttachmentIds({u"a1"_s, u"a2"_s});
        QVERIFY(m.isTemporary());
        // The send state and the pending ids must survive being written out and read back.
        const Message back = Message::fromJson(m.toJson());
        QCOMPARE(back.sendState, SendState::Pending);
        QCOMPARE(back.pendingAttachmentIds(), (QStringList{u"a1"_s, u"a2"_s}));
        m.setPendingAttachmentIds({});
        // Setting an empty list removes the key from the metadata, leaving no empty array behind.
        QVERIFY(!m.metadata.contains("pendingAttachmentIds"_L1));
        // A server copy without sendStatus leaves the client's status alone on merge.
        Message held = back;
        MessagePatch::fromJson(json("{'content':'x'}")).applyTo(held);
        QCOMPARE(held.sendState, SendState::Pending);
        // The stored word reads back as the same state; a word this version
        // does not know never passes as delivered.
        for (SendState::State state : {SendState::Delivered, SendState::Pending, SendState::Waiting, SendState::Failed})
            QCOMPARE(SendState::fromText(SendState::text(state)), state);
        // Delivered is written as the empty text, so an empty status reads back as Delivered,
        // while an unknown word such as "queued" becomes Failed.
        QVERIFY(SendState::text(SendState::Delivered).isEmpty());
        QCOMPARE(Message::fromJson(json("{'sendStatus':'queued'}")).sendState, SendState::Failed);
    }

    void currentUserDisplayName_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name") << QByteArray("{'displayName':'Ana B','email':'a@x'}") << u"Ana B"_s;
        QTest::newRow("email fallback") << QByteArray("{'displayName':'','email':'a@x'}") << u"a@x"_s;
        QTest::newRow("null display name") << QByteArray("{'displayName':null,'email':'a@x'}") << u"a@x"_s;
        // With neither a usable name nor an email, the fixed word is the last resort; the number 3
        // is not taken as a name.
        QTest::newRow("nothing") << QByteArray("{'displayName':3}") << u"Utilisateur"_s;
    }
    void currentUserDisplayName()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, expected);
        const CurrentUser raw = CurrentUser::fromJson(json(profile));
        QCOMPARE(raw.derived().displayName, expected);
        // The derived name is written into the JSON, so a plain read gives it back without calling
        // derived() again.
        QCOMPARE(CurrentUser::fromJson(raw.derived().toJson()).displayName, expected);
    }

    void participants()
    {
        const auto actors = JsonRead::list<MentionableActor>(json("["
            " {'id':'1','displayName':'D','label':'L','type':'Agents::Agent'},"
            " {'id':'2','name':'','label':'L2','isMember':false},"
            " {'id':'3','name':'N','isMember':'no'}]"));
        QCOMPARE(actors.size(), 3);
        // The label is chosen in order: displayName beats the label that was sent, and an empty
        // name, as in the second actor, gives way to it.
        QCOMPARE(actors[0].label, u"D"_s);
        QVERIFY(actors[0].isAgent());
        QCOMPARE(actors[1].label, u"L2"_s);
        QVERIFY(!actors[1].isMember);
        // "no" is a text, not a boolean, so the default of true holds; only a real false clears
        // membership.
        QVERIFY(actors[2].isMember);

        const auto members = Envelope::members(json("{'members':[{'id':'a','type':'User','online':false},"
            " {'id':'b','type':'Agents::Agent','online':false}]}"));
        QVERIFY(!members[0].shownOnline());
        // An agent is shown online even when its online field is false; a user is not.
        QVERIFY(members[1].shownOnline());
        // The count is the length of the tools list, whatever its items are.
        QCOMPARE(Agent::fromJson(json("{'tools':[1,2,3]}")).toolCount, 3);
    }

    void settingsAndCounts()
    {
        const Settings s = Settings::fromJson(json("{'dndEnabled':true,'dndStart':null,'dndEnd':'',"
            " 'emailDigestInterval':'7'}"));
        QVERIFY(s.dndEnabled);
        // For these times both null and an empty text lead to the default.
        QCOMPARE(s.dndStart, u"22:00"_s);
        QCOMPARE(s.dndEnd, u"08:00"_s);
        QCOMPARE(s.emailDigestInterval, 0.0);
        QCOMPARE(settingsKeyToSnakeCase(u"mentionsBypassDnd"_s), u"mentions_bypass_dnd"_s);

        const UnreadCounts c = UnreadCounts::fromJson(json("{'unreadCounts':{'c1':3,'c2':'4','c3':null}}"));
        QCOMPARE(c.unreadCounts.value(u"c1"_s), 3);
        // A count of the wrong type is left out of the map, not stored as 0.
        QVERIFY(!c.unreadCounts.contains(u"c2"_s));
        QVERIFY(!c.hasMentionCounts);
    }

    void envelopes()
    {
        const ChannelPage page = ChannelPage::fromJson(json("{'channel':{'id':'c'},'messages':[{'id':'1'},{'id':'2'}],"
            " 'hasMore':'true','lastReadMessageId':null}"));
        QCOMPARE(page.messages.size(), 2);
        // The text "true" is not a boolean, so it does not announce more pages.
        QVERIFY(!page.hasMore);
        QVERIFY(!page.eventsSeq.has_value());
        // Sequence 0 is a real position and must stay distinct from an absent one, hence the
        // optional.
        QCOMPARE(ChannelPage::fromJson(json("{'eventsSeq':0}")).eventsSeq, std::optional<qint64>(0));

        const ChannelProjects projects = ChannelProjects::fromJson(json("{'activeProject':null,"
            " 'completedProjects':[{'id':'p','progress':{'done':2,'total':5}}],"
            " 'activeTickets':[{'id':'t','assigneeType':'human','subtasks':[{'id':'s'},'x']}]}"));
        QVERIFY(!projects.activeProject);
        QCOMPARE(projects.completedProjects[0].progressTotal, 5);
        QVERIFY(projects.activeTickets[0].assignedToHuman());
        QCOMPARE(projects.activeTickets[0].subtasks.size(), 1);

        const EventsPage events = EventsPage::fromJson(json("{'events':[{'seq':4,'type':'x'},[]],'resetRequired':true}"));
        // The empty array is not an object, so it is skipped and one event remains.
        QCOMPARE(events.events.size(), 1);
        QCOMPARE(EventsPage::seqOf(events.events[0]), std::optional<qint64>(4));
        QVERIFY(events.resetRequired);

        const MembershipChange change = MembershipChange::fromJson(json("{'isFavorite':false}"));
        // The optional holds false, which means a change to false. Testing the optional itself
        // only tells whether the field came.
        QCOMPARE(change.isFavorite, std::optional<bool>(false));
        QVERIFY(!change.notificationPreference);

        const MissionStream stream = MissionStream::fromJson(json("{'events':[{'seq':1,'type':'status'},{'type':'tool'}],"
            " 'status':'running','ws_url':'wss://h/cable','signed_stream_name':'abc'}"));
        QCOMPARE(stream.events[0].seq, std::optional<qint64>(1));
        // An event without a sequence number is kept, with seq unset.
        QVERIFY(!stream.events[1].seq);
        QVERIFY(stream.offersLiveUpdates());
    }

    // Views read records as gadgets: properties, derived ones and lists.
    void gadgetsReadableFromQml()
    {
        QQmlEngine engine;
        const Channel c = Channel::fromJson(json("{'name':'g','notificationPreference':'muted'}"));
        const Message m = Message::fromJson(json("{'content':'hi','attachments':[{'name':'a.png'}],"
                                                 " 'metadata':{'visible_to':'u9'}}"));
        // The script reads isMuted and visibleTo without calling them, so they must be exposed as
        // properties. One that is missing would be undefined, which join() writes as an empty
        // piece between the bars.
        QJSValue f = engine.evaluate(u"(function(c, m) { return [c.name, c.isMuted, m.content,"
                                     u" m.attachments[0].name, m.visibleTo].join('|') })"_s);
        const QJSValue out = f.call({engine.toScriptValue(c), engine.toScriptValue(m)});
        QCOMPARE(out.toString(), u"g|true|hi|a.png|u9"_s);
    }
};

// The QQmlEngine in the last test needs an application object, which this macro creates without
// needing a display.
QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
