/*
 * Builds JSON values from fixed seeds and hands them to a list of lambdas, each of which reads the
 * value as one or more record types and discards the result. Gen makes the values, either from
 * nothing or by changing well-formed samples, while nested() makes deep ones without chance. The
 * test object builds the reader list once, and feed() runs a document through the whole list in
 * order. There are no checks on what the readers return, so a run fails through a crash, an
 * uncaught exception or a sanitizer report.
 */
#include "ApiCatalogue.h"
#include "records/Activity.h"
#include "records/Channel.h"
#include "records/Document.h"
#include "records/Envelopes.h"
#include "records/JsonRead.h"
#include "records/Message.h"
#include "records/MessagePatch.h"
#include "records/Mission.h"
#include "records/Participants.h"
#include "records/Project.h"
#include "records/Search.h"
#include "records/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// Random and mutated JSON documents fed to every reader: none may crash,
// throw or trip the sanitizers, whatever the types, absences or nesting.
namespace {

// Keys the readers look for, so random documents hit the typed paths.
const QStringList kKeys = {
    u"id"_s, u"name"_s, u"channelType"_s, u"description"_s, u"topic"_s, u"createdAt"_s, u"creatorName"_s,
    u"membershipsCount"_s, u"memberRole"_s, u"isFavorite"_s, u"notificationPreference"_s, u"lastMessageAt"_s,
    u"lastMessagePreview"_s, u"lastMessageSenderName"_s, u"otherMemberId"_s, u"otherMemberType"_s, u"metadata"_s,
    u"mission"_s, u"mission_id"_s, u"agent_name"_s, u"site_url"_s, u"tarsel_status"_s, u"channelId"_s,
    u"senderId"_s, u"senderType"_s, u"senderName"_s, u"content"_s, u"messageType"_s, u"parentId"_s,
    u"threadRepliesCount"_s, u"clientId"_s, u"editedAt"_s, u"deletedAt"_s, u"pinned"_s, u"attachments"_s,
    u"reactions"_s, u"blocks"_s, u"visibleTo"_s, u"visible_to"_s, u"pendingAttachmentIds"_s,
    u"mentionedActorIds"_s, u"sendStatus"_s, u"url"_s, u"previewUrl"_s, u"contentType"_s, u"size"_s,
    u"attachableId"_s, u"sharedBy"_s, u"emoji"_s, u"count"_s, u"actorIds"_s, u"type"_s, u"blockId"_s,
    u"block_id"_s, u"actionId"_s, u"action_id"_s, u"firstName"_s, u"lastName"_s, u"displayName"_s, u"email"_s,
    u"avatarUrl"_s, u"label"_s, u"isMember"_s, u"role"_s, u"online"_s, u"model"_s, u"tools"_s, u"status"_s,
    u"progress"_s, u"done"_s, u"total"_s, u"completedAt"_s, u"title"_s, u"assigneeType"_s, u"subtasks"_s,
    u"events"_s, u"seq"_s, u"ws_url"_s, u"signed_stream_name"_s, u"woken"_s, u"files"_s, u"path"_s,
    u"breadcrumb"_s, u"entries"_s, u"kind"_s, u"actorName"_s, u"channelName"_s, u"preview"_s,
    u"unreadCounts"_s, u"mentionCounts"_s, u"emailDigestEnabled"_s, u"emailDigestInterval"_s, u"dndStart"_s,
    u"dndEnd"_s, u"channel"_s, u"messages"_s, u"hasMore"_s, u"lastReadMessageId"_s, u"eventsSeq"_s,
    u"activeProject"_s, u"activeTickets"_s, u"completedProjects"_s, u"project"_s, u"tickets"_s,
    u"resetRequired"_s, u"member"_s, u"members"_s, u"pins"_s, u"message"_s, u"items"_s, u"channels"_s,
    u"cableUrl"_s};

// One random sequence drives every choice, so a seed fixes the whole run of documents. Adding,
// removing or reordering a call to below() changes every document that comes after it, including
// those a past failure was seen with.
class Gen {
public:
    explicit Gen(quint32 seed) : m_rng(seed) {}
    // Gives 0 to n - 1. The count must be positive, since a negative one would become a huge
    // unsigned bound.
    int below(int n) { return int(m_rng.bounded(quint32(n))); }

    QString text()
    {
        // The last samples are awkward on purpose: an emoji joined from several code points, a
        // text with a null character inside, which the literal's known length keeps, and half of a
        // surrogate pair, which is not valid UTF-16 on its own.
        static const QStringList samples = {u""_s, u"x"_s, u"User"_s, u"Agents::Agent"_s, u"muted"_s,
                                            u"mission"_s, u"temp-1"_s, u"👨‍👩‍👧"_s, u"\u0000nul"_s,
                                            u"2026-01-01T00:00:00Z"_s, u"\xD800"_s};
        return samples[below(samples.size())];
    }

    QJsonValue scalar()
    {
        // Five of the nine draws have their own case and the other four fall to text, so strings
        // are the commonest scalar.
        switch (below(9)) {
        case 0: return QJsonValue();
        // An undefined value is not stored in an object: inserting it removes the key. It can also
        // reach a reader directly as the whole document.
        case 1: return QJsonValue(QJsonValue::Undefined);
        case 2: return below(2) == 0;
        case 3: return below(1000) - 500;
        case 4: {
            // Values that do not survive a careless conversion to an integer: 2147483648 and
            // -2147483649 lie one past each end of a 32-bit int, 9.3e18 is above the 64-bit
            // maximum of about 9.22e18, and 0.5 has no whole form.
            static const double odd[] = {1e300, -1e300, 2147483648.0, -2147483649.0, 9.3e18, 0.5, -0.0, 1e-300};
            return odd[below(8)];
        }
        default: return text();
        }
    }

    QJsonValue value(int depth)
    {
        // The depth falls by one with each container, which ends the recursion: value(5) holds at
        // most five containers inside one another. A third of the draws stop earlier with a
        // scalar.
        if (depth <= 0 || below(3) == 0)
            return scalar();
        if (below(2) == 0) {
            QJsonArray a;
            // The count is drawn once, when the loop starts, and gives zero to four elements, so
            // empty arrays come up too.
            for (int i = below(5); i > 0; --i)
                a.append(value(depth - 1));
            return a;
        }
        QJsonObject o;
        // Up to seven inserts, but the object can end up smaller: a key drawn twice keeps its last
        // value, and an undefined value removes it.
        for (int i = below(8); i > 0; --i)
            o.insert(kKeys[below(kKeys.size())], value(depth - 1));
        return o;
    }

    // Replaces, removes or wraps random nodes of a document.
    QJsonValue mutate(const QJsonValue &v, int depth)
    {
        // One node in six is replaced outright, whatever it was. This applies to the root as well,
        // so a mutated sample may arrive as a bare scalar or an array.
        if (below(6) == 0)
            return value(2);
        if (v.isObject() && depth > 0) {
            QJsonObject o = v.toObject();
            // The key list is taken before the loop because the loop removes and inserts members
            // of the same object.
            const QStringList keys = o.keys();
            for (const QString &k : keys) {
                // Of eight draws, one drops the member, one wraps it in an array of one element
                // and six go down into it. A wrapped value is not changed any further.
                const int r = below(8);
                if (r == 0)
                    o.remove(k);
                else if (r == 1)
                    o.insert(k, QJsonArray{o.value(k)});
                else
                    o.insert(k, mutate(o.value(k), depth - 1));
            }
            // The drawn key may already be present, in which case the new value takes the place of
            // the old one.
            if (below(3) == 0)
                o.insert(kKeys[below(kKeys.size())], value(2));
            return o;
        }
        if (v.isArray() && depth > 0) {
            QJsonArray a = v.toArray();
            // Elements are replaced in place and none is removed, so the size holds still during
            // the loop. The array can only grow afterwards, by one element.
            for (qsizetype i = 0; i < a.size(); ++i)
                a[i] = mutate(a.at(i), depth - 1);
            if (below(3) == 0)
                a.append(value(2));
            return a;
        }
        // Scalars end up here, and so do containers met once the depth is used up. Both stay as
        // they are.
        return v;
    }

private:
    QRandomGenerator m_rng;
};

// Well-formed samples to mutate.
const char *kSamples[] = {
    R"({"id":"c1","name":"g","channelType":"mission","membershipsCount":3,"isFavorite":true,
        "metadata":{"mission":{"mission_id":"m","agent_name":"a","tarsel_status":"running"}},
        "lastMessageAt":"t","lastMessagePreview":"p","lastMessageSenderName":"s"})",
    R"({"id":"m1","channelId":"c1","senderType":"User","content":"hi","threadRepliesCount":1,
        "attachments":[{"id":"a","url":"/u","size":3}],"reactions":[{"emoji":"👍","count":1,"actorIds":["u"]}],
        "blocks":[{"type":"actions","block_id":"b","elements":[{"action_id":"x"}]}],
        "metadata":{"visible_to":"u","pendingAttachmentIds":["a"]},"sendStatus":"failed"})",
    R"({"channel":{"id":"c"},"messages":[{"id":"1"}],"hasMore":true,"eventsSeq":4,"lastReadMessageId":"1"})",
    R"({"activeProject":{"id":"p","progress":{"done":1,"total":2}},"activeTickets":[{"id":"t","subtasks":[{"id":"s"}]}],
        "completedProjects":[{"id":"q"}],"project":{"id":"p"},"tickets":[]})",
    R"({"events":[{"seq":1,"type":"status"}],"status":"running","ws_url":"w","signed_stream_name":"n",
        "woken":true,"files":[{"id":"d","name":"n","path":"/p"}],"site_url":"s"})",
    R"({"breadcrumb":[{"id":"r","name":"root","kind":"workspace"}],"entries":[],"files":[{"id":"f"}],
        "unreadCounts":{"c":1},"mentionCounts":{"c":2},"dndStart":"21:00","emailDigestInterval":3})",
    R"({"pins":[{"id":"p","message":{"id":"m"}}],"members":[{"id":"u","online":true}],"items":[{"id":"i"}],
        "member":{"id":"u"},"channels":[{"id":"c"}],"attachments":[{"id":"a"}],"notificationPreference":"muted"})",
};

// Every reader, with the derived operations views call on the results.
QList<std::function<void(const QJsonValue &)>> readers()
{
    // A new record type is covered by adding a lambda here. Each one gets the raw value and must
    // accept any JSON type, since the root is often not an object.
    return {
        [](const QJsonValue &v) {
            Channel c = Channel::fromJson(v);
            // The channel is merged with a second reading of the same document, so both sides
            // carry the same odd fields.
            c.merge(Channel::fromJson(v));
            c.keepLastMessageFrom(Channel::fromJson(v));
            c.mission().isActive();
            c.otherMemberIsAgent();
        },
        [](const QJsonValue &v) {
            Message m = Message::fromJson(v);
            MessagePatch::fromJson(v).applyTo(m);
            m.visibleTo();
            m.pendingAttachmentIds();
            // The patched message is written out and read again, which checks that the writer
            // copes with whatever the reader and the patch let through.
            Message::fromJson(m.toJson());
            m.attachmentsVariant();
            m.reactionsVariant();
            m.blocksVariant();
            for (const Block &b : m.blocks) {
                BlockFields::blockId(b);
                BlockFields::actionId(b);
                BlockFields::actorName(b);
            }
        },
        [](const QJsonValue &v) { Attachment::fromJson(v).toJson(); },
        [](const QJsonValue &v) { Reaction::fromJson(v).toJson(); },
        [](const QJsonValue &v) { Pin::fromJson(v); },
        [](const QJsonValue &v) { MissionMeta::fromJson(v); },
        [](const QJsonValue &v) {
            const CurrentUser u = CurrentUser::fromJson(v);
            CurrentUser::fromJson(u.derived().toJson());
        },
        [](const QJsonValue &v) { ActorSearchHit::fromJson(v); },
        [](const QJsonValue &v) { MentionableActor::fromJson(v); },
        [](const QJsonValue &v) { Member::fromJson(v).shownOnline(); },
        [](const QJsonValue &v) { Agent::fromJson(v); },
        [](const QJsonValue &v) { Project::fromJson(v); },
        [](const QJsonValue &v) { Ticket::fromJson(v).subtasksVariant(); },
        [](const QJsonValue &v) { Subtask::fromJson(v); },
        [](const QJsonValue &v) { MissionStream::fromJson(v).offersLiveUpdates(); },
        [](const QJsonValue &v) { MissionEvent::fromJson(v); },
        [](const QJsonValue &v) { WakeResult::fromJson(v); },
        [](const QJsonValue &v) { MissionDeliverables::fromJson(v); },
        [](const QJsonValue &v) { Document::fromJson(v); },
        [](const QJsonValue &v) { BrowseEntry::fromJson(v); },
        [](const QJsonValue &v) { BrowseResult::fromJson(v); },
        [](const QJsonValue &v) { ActivityItem::fromJson(v); },
        [](const QJsonValue &v) { MessageSearchHit::fromJson(v); },
        [](const QJsonValue &v) { MentionableChannel::fromJson(v); },
        [](const QJsonValue &v) { SlashCommand::fromJson(v); },
        [](const QJsonValue &v) { UploadResult::fromJson(v); },
        [](const QJsonValue &v) { Settings::fromJson(v); },
        [](const QJsonValue &v) { settingsToSnakeCase(JsonRead::object(v)); },
        [](const QJsonValue &v) { UnreadCounts::fromJson(v); },
        [](const QJsonValue &v) { ChannelPage::fromJson(v); },
        [](const QJsonValue &v) { MessagePage::fromJson(v); },
        [](const QJsonValue &v) { ChannelProjects::fromJson(v); },
        [](const QJsonValue &v) { ActiveProject::fromJson(v); },
        [](const QJsonValue &v) {
            // The loop walks a member of a temporary page. Naming the data member directly keeps
            // the page alive until the loop ends; a function returning a reference to it would not
            // give that guarantee in older C++ standards.
            for (const QJsonObject &e : EventsPage::fromJson(v).events)
                EventsPage::seqOf(e);
        },
        [](const QJsonValue &v) { MembershipChange::fromJson(v); },
        [](const QJsonValue &v) {
            // The same document goes through each unwrapping function, so most of them see an
            // envelope meant for something else.
            Envelope::channels(v);
            Envelope::members(v);
            Envelope::pins(v);
            Envelope::attachments(v);
            Envelope::activity(v);
            Envelope::addedMember(v);
        },
        [](const QJsonValue &v) {
            JsonRead::list<Channel>(v);
            JsonRead::list<Message>(v);
            JsonRead::list<ActorSearchHit>(v);
            JsonRead::list<Agent>(v);
            JsonRead::list<Document>(v);
        },
        [](const QJsonValue &v) { ServerOAuthConfig::fromJson(v); },
    };
}

// Builds from the inside out: the text leaf is wrapped once per turn, with no recursion here, so
// the depth is not limited by this function's own stack use.
QJsonValue nested(int depth, bool arrays)
{
    QJsonValue v = u"leaf"_s;
    for (int i = 0; i < depth; ++i) {
        // In the object form, metadata takes the inner value only while that is not an object, as
        // with the leaf on the first turn, and the number 1 after that. Putting the subtree under
        // both keys would double the document at each level.
        if (arrays)
            v = QJsonArray{v};
        else
            v = QJsonObject{{kKeys[i % kKeys.size()], v}, {u"metadata"_s, v.isObject() ? QJsonValue(1) : v}};
    }
    return v;
}

} // namespace

class TstRecordsFuzz : public QObject {
    Q_OBJECT

    void feed(const QJsonValue &doc)
    {
        // Readers run one after the other in this process, so a crash in one hides what the later
        // ones would have done.
        for (const auto &read : m_readers)
            read(doc);
    }

    QList<std::function<void(const QJsonValue &)>> m_readers = readers();

private Q_SLOTS:
    void randomDocuments()
    {
        // The seed is a constant, so a failing run can be repeated exactly.
        Gen gen(20261214u);
        for (int i = 0; i < 3000; ++i)
            feed(gen.value(5));
    }

    void mutatedSamples()
    {
        Gen gen(424242u);
        for (const char *sample : kSamples) {
            const QJsonValue base = QJsonDocument::fromJson(sample).object();
            QVERIFY(base.isObject());
            // Each round starts again from the untouched sample, so changes do not pile up and the
            // documents stay close to the real shape. Seven samples give 2800 documents.
            for (int i = 0; i < 400; ++i)
                feed(gen.mutate(base, 6));
        }
    }

    // Byte-level damage to the JSON text; whatever still parses is read.
    void damagedText()
    {
        Gen gen(777u);
        for (const char *sample : kSamples) {
            const QByteArray text(sample);
            for (int i = 0; i < 400; ++i) {
                QByteArray t = text;
                // One to four edits. Together they remove at most 32 bytes, less than the shortest
                // sample holds, so the text never becomes empty and the position below is always
                // drawn from a positive size.
                for (int k = gen.below(4) + 1; k > 0; --k) {
                    const int at = gen.below(int(t.size()));
                    switch (gen.below(3)) {
                    // Any byte value may land here, including zero and bytes that break the UTF-8
                    // encoding.
                    case 0: t[at] = char(gen.below(256)); break;
                    case 1: t.remove(at, gen.below(8) + 1); break;
                    // Opens an array and an object without closing them, in the middle of whatever
                    // stood there.
                    default: t.insert(at, "[{\"id\":null,"); break;
                    }
                }
                const QJsonDocument doc = QJsonDocument::fromJson(t);
                // Text that does not parse gives a null document, whose object() is empty, so the
                // readers then get an empty object.
                feed(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
            }
        }
    }

    void deepNesting()
    {
        for (bool arrays : {true, false}) {
            // The bare value tests readers given an unexpected root. The loop below then puts it
            // under each known key, where a typed reader will look for a string, a number or a
            // list.
            const QJsonValue deep = nested(arrays ? 2000 : 200, arrays);
            feed(deep);
            for (const QString &key : kKeys)
                feed(QJsonObject{{key, deep}});
        }
    }
};

// The readers need no window, so the test runs with a core application and no display.
QTEST_GUILESS_MAIN(TstRecordsFuzz)
#include "tst_records_fuzz.moc"
