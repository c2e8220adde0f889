// The mission feed against a scripted backend: stream answers held until the
// test releases them, live links the test feeds and watches close.
#include "ElventError.h"
#include "MissionDeliverablesState.h"
#include "MissionChannel.h"
#include "MissionFeed.h"
#include "MissionRules.h"
#include "MissionSendTarget.h"
#include "ScriptedMissionBackend.h"
#include "models/MessageListModel.h"
#include "stores/ChatStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

using ScriptedBackend = ScriptedMissionBackend;

// Parses one event literal. Malformed JSON does not fail here: QJsonDocument gives a null
// document, whose object() is empty, so a typo in a literal turns into an event with no type and
// shows up as a wrong count later in the test.
static QJsonObject ev(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Builds the answer to a stream request from event literals. An empty status leaves the field out
// altogether, so a test can make the feed take its status from the events alone, or have no status
// at all.
static QJsonObject streamOf(std::initializer_list<const char *> events, const QString &status = {}, bool live = true)
{
    QJsonArray list;
    for (const char *e : events)
        list.append(ev(e));
    QJsonObject o{{u"events"_s, list}};
    if (!status.isEmpty())
        o.insert(u"status"_s, status);
    // The address and the signed name go in together. Tests that read backend->links after an
    // answer depend on them: streamFailure shows that a request without a usable answer opens no
    // link.
    if (live) {
        o.insert(u"ws_url"_s, u"ws://127.0.0.1:9/cable/live"_s);
        o.insert(u"signed_stream_name"_s, u"signed--abc"_s);
    }
    return o;
}

// Runs the event loop in five short rounds, because one callback can queue the next: a wake's
// result leads to a new stream request, for example. It is also what gives a "nothing more
// happened" check its meaning, since a QTRY_ macro would pass at once on a value that has not
// changed yet.
static void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row. The class has no fields, so tests that need a backend build their own and start with empty
// request, link and wake records.
class TestMissionFeed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusRules_data();
    void statusRules();
    void feedStatus_data();
    void feedStatus();
    void seqRepeatsAcrossStreamAndLive();
    void liveEventsInsertRows();
    void resolvedInteractionRemovesCard();
    void dormantHidesCards();
    void fallbackNarrative();
    void channelMessagesAsNarrativeAndPrompts();
    void missionChannelFollowsTheModel();
    void onlyLastResultHighlighted();
    void automaticWakeOnceAtOpening();
    void automaticWakeWhenMissionEndsLive();
    void automaticWakeOncePerMissionAndNeverAfterCancel();
    void supersededAnswerIgnoredAndLinksClosed();
    void streamFailure_data();
    void streamFailure();
    void interactionAnswers();
    void stepLabel_data();
    void stepLabel();
    void planProgress_data();
    void planProgress();
    void toolCountText();
    void sizes_data();
    void sizes();
    void fileIcons_data();
    void fileIcons();
    void activityRows_data();
    void activityRows();
    void activityToggle();
    void sendTarget();
    void deliverables();
};

void TestMissionFeed::statusRules_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("dormant");
    // A mission with no status yet counts as active, with an ellipsis for a label. streamFailure
    // and stepLabel rely on this rule too.
    QTest::newRow("none") << "" << u"…"_s << "indigo" << true << false;
    QTest::newRow("needs_input") << "needs_input" << u"En attente de vous"_s << "amber" << true << false;
    QTest::newRow("harvested") << "harvested" << u"Finalisation"_s << "indigo" << true << false;
    QTest::newRow("done") << "done" << u"Terminé"_s << "green" << false << true;
    QTest::newRow("failed") << "failed" << u"Échec"_s << "red" << false << true;
    QTest::newRow("cancelled") << "cancelled" << u"Annulé"_s << "grey" << false << true;
    // A status outside the known set is shown as it came, and is neither active nor dormant. The
    // two rules are therefore not opposites, and code must not derive one by negating the other.
    QTest::newRow("unknown") << "paused" << u"paused"_s << "indigo" << false << false;
}

void TestMissionFeed::statusRules()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QString, tone);
    QFETCH(bool, active);
    QFETCH(bool, dormant);
    QCOMPARE(MissionRules::statusLabel(status), label);
    QCOMPARE(MissionRules::statusTone(status), tone);
    QCOMPARE(MissionRules::isActive(status), active);
    QCOMPARE(MissionRules::isDormant(status), dormant);
}

// The woken column is used twice by the test: as the number of automatic wakes, 0 or 1, and as the
// expected dormant(). That works because no row uses "cancelled", which is dormant yet does not
// wake by itself.
void TestMissionFeed::feedStatus_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("woken");
    QTest::newRow("no status anywhere") << streamOf({R"({"seq":1,"type":"tool","name":"grep"})"}) << "" << false;
    QTest::newRow("answer field") << streamOf({R"({"seq":1,"type":"thinking"})"}, u"running"_s) << "running" << false;
    // The field says queued, the events say running, then needs_input, then a status event that
    // carries no value. The last one is passed over rather than clearing the status, so
    // needs_input stands.
    QTest::newRow("last status event wins over the field")
        << streamOf({R"({"seq":1,"type":"status","status":"running"})",
                     R"({"seq":2,"type":"status","status":"needs_input"})", R"({"seq":3,"type":"status"})"},
                    u"queued"_s)
        << "needs_input" << false;
    QTest::newRow("unknown value: neither cancel nor wake")
        << streamOf({R"({"seq":1,"type":"status","status":"paused"})"}) << "paused" << false;
    QTest::newRow("final status wakes") << streamOf({}, u"failed"_s) << "failed" << true;
}

void TestMissionFeed::feedStatus()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, status);
    QFETCH(bool, woken);
    auto backend = std::make_shared<ScriptedBackend>();
    // The wake reports that nothing was woken and repeats the row's own status. The final row can
    // then still compare dormant() after the wake has run, because the wake's answer leaves the
    // status as it was.
    backend->wakeResult = {{u"woken"_s, false}, {u"status"_s, status}};
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    QVERIFY(feed.loading());
    backend->answer(0, answer);
    QVERIFY(!feed.loading());
    // Checked before settle(), so the status must come from the stream answer itself and not from
    // the wake that may follow it.
    QCOMPARE(feed.status(), status);
    settle();
    QCOMPARE(backend->wakes, woken ? 1 : 0);
    // Cancel is offered while active, wake while dormant: an unknown value gets neither.
    QCOMPARE(feed.active(), MissionRules::isActive(status));
    QCOMPARE(feed.dormant(), woken);
}

// Events are told apart by seq, whether they come from the stream answer or from the live link.
// Events without a seq cannot be matched, so they are added again each time they arrive.
void TestMissionFeed::seqRepeatsAcrossStreamAndLive()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"thinking"})", R"({"seq":2,"type":"tool","name":"ls"})",
                                 R"({"type":"thinking","text":"sans seq"})"},
                                u"running"_s));
    QCOMPARE(backend->links.size(), 1);
    QCOMPARE(backend->links[0].wsUrl, u"ws://127.0.0.1:9/cable/live"_s);
    QCOMPARE(backend->links[0].name, u"signed--abc"_s);
    // The link reports its state through this callback, and the feed exposes it as text.
    backend->links[0].onState(CableState::Connected);
    QCOMPARE(feed.connection(), u"connected"_s);

    // A reference to the first link's callback. It is used only before the refresh below, which
    // closes that link.
    auto &live = backend->links[0].onValue;
    live(ev(R"({"seq":2,"type":"tool","name":"ls"})"));        // repeat of the stream
    live(ev(R"({"seq":3,"type":"tool","name":"cat"})"));
    live(ev(R"({"seq":"3","type":"tool","name":"cat"})"));     // same seq written as text
    live(ev(R"({"type":"thinking","text":"sans seq"})"));      // no seq: listed again
    live(QJsonValue(u"not an event"_s));
    // The stream gave three events: seq 1, seq 2 and one without seq. Live, the repeated 2 is
    // dropped, 3 is added, "3" as text counts as the same seq and is dropped, the one without seq
    // is added, and the plain string is ignored: 3 + 2 = 5. The tools are ls and cat, so 2.
    QCOMPARE(feed.eventCount(), 5);
    QCOMPARE(feed.toolCount(), 2);

    // A refresh brings the live events again: nothing doubles.
    feed.refresh();
    // The old link is closed when the refresh starts, before the new answer has come in.
    QVERIFY(*backend->links[0].closed);
    backend->answer(1, streamOf({R"({"seq":1,"type":"thinking"})", R"({"seq":3,"type":"tool","name":"cat"})",
                                 R"({"seq":4,"type":"status","status":"needs_input"})"}));
    // The second answer is merged into the known events, not put in their place. It lacks seq 2
    // and the two events without seq, yet they stay: of its 1, 3 and 4 only 4 is new, so 5 + 1 =
    // 6.
    QCOMPARE(feed.eventCount(), 6);
    QCOMPARE(feed.status(), u"needs_input"_s);
    QCOMPARE(feed.activity()->rowCount(), 6);
}

// A live event must reach the models as a row insertion. A model reset would make an attached view
// rebuild its rows and lose its place in the list.
void TestMissionFeed::liveEventsInsertRows()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"message","text":"Je commence."})"}, u"running"_s));
    // The spies are created after the stream answer, so the rows it filled in are not counted,
    // just those of the live events.
    QSignalSpy narrativeInserted(feed.narrative(), &QAbstractItemModel::rowsInserted);
    QSignalSpy narrativeReset(feed.narrative(), &QAbstractItemModel::modelReset);
    QSignalSpy activityInserted(feed.activity(), &QAbstractItemModel::rowsInserted);
    QSignalSpy activityReset(feed.activity(), &QAbstractItemModel::modelReset);
    backend->links[0].onValue(ev(R"({"seq":2,"type":"message","role":"user","text":"Vu @[Léa](0a-1f) ?"})"));
    backend->links[0].onValue(ev(R"({"seq":3,"type":"tool","title":"Lecture"})"));
    backend->links[0].onValue(ev(R"({"seq":4,"type":"message"})")); // no text: nothing drawn
    // One insertion in each model out of three events: the user message goes to the narrative
    // alone, the tool to the activity alone, and the message without text to neither.
    QCOMPARE(narrativeInserted.size(), 1);
    QCOMPARE(activityInserted.size(), 1);
    QCOMPARE(narrativeReset.size() + activityReset.size(), 0);
    const QModelIndex user = feed.narrative()->index(1);
    QCOMPARE(user.data(MissionNarrativeModel::KindRole).toString(), u"user"_s);
    // The mention markup @[name](id) is reduced to @name for display.
    QCOMPARE(user.data(MissionNarrativeModel::TextRole).toString(), u"Vu @Léa ?"_s);
}

// Pending cards are worked out from the whole run of interaction events, keyed by the
// interaction's id and not by seq.
void TestMissionFeed::resolvedInteractionRemovesCard()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"interaction","interaction":{"id":"i1","kind":"confirm","prompt":"Ancien ?"}})",
                                 R"({"seq":2,"type":"interaction","interaction":{"id":"i2","kind":"question","prompt":"Nom ?"}})",
                                 R"({"seq":3,"type":"interaction","interaction":{"id":"i1","kind":"confirm","prompt":"Continuer ?"}})",
                                 R"({"seq":4,"type":"interaction","interaction":{"id":"i3","status":"expired"}})",
                                 R"({"seq":5,"type":"interaction","interaction":{"prompt":"sans id"}})"},
                                u"needs_input"_s));
    QVariantList cards = feed.interactions();
    // Five records give two cards: seq 3 reuses i1 and replaces seq 1, i3 is expired and so not
    // pending, and the record without an id is dropped, as nothing could answer or resolve it.
    QCOMPARE(cards.size(), 2);
    // A later record replaces the earlier one in its first place.
    QCOMPARE(cards[0].toMap()[u"prompt"_s].toString(), u"Continuer ?"_s);
    QCOMPARE(cards[1].toMap()[u"id"_s].toString(), u"i2"_s);

    backend->links[0].onValue(ev(R"({"seq":6,"type":"interaction_resolved","id":"i1"})"));
    cards = feed.interactions();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0].toMap()[u"id"_s].toString(), u"i2"_s);
    // The resolution takes the card away and leaves one "resolved" row in the narrative. The five
    // interaction records themselves add no narrative row, hence exactly 1.
    QCOMPARE(feed.narrative()->rowCount(), 1);
    QCOMPARE(feed.narrative()->index(0).data(MissionNarrativeModel::KindRole).toString(), u"resolved"_s);
}

// Cards depend on the mission's status as well as on the events: i1 is never resolved here, yet it
// must go once the mission is cancelled, and the change must be signalled even though no
// interaction event came.
void TestMissionFeed::dormantHidesCards()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"interaction","interaction":{"id":"i1","kind":"confirm"}})"},
                                u"needs_input"_s));
    QCOMPARE(feed.interactions().size(), 1);
    QSignalSpy changed(&feed, &MissionFeed::interactionsChanged);
    backend->links[0].onValue(ev(R"({"seq":2,"type":"status","status":"cancelled"})"));
    QVERIFY(feed.dormant());
    // At least one signal is asked for, not an exact number, so the feed may announce the same
    // change more than once.
    QVERIFY(changed.size() >= 1);
    QCOMPARE(feed.interactions().size(), 0);
}

void TestMissionFeed::fallbackNarrative()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"tool","name":"ls"})"}, u"running"_s));
    // A tool event belongs to the activity, so the narrative is still empty and there is room for
    // the fallback.
    QVERIFY(feed.narrativeEmpty());

    // The mirrored entries have text for a seq, unlike the numbers used by stream events.
    const QList<QJsonObject> mirror{ev(R"({"type":"message","seq":"mirror-a","text":"Bonjour","role":"user"})"),
                                    ev(R"({"type":"message","seq":"mirror-b","text":"**Salut**","role":"assistant"})")};
    feed.setFallbackNarrative(mirror);
    QVERIFY(!feed.narrativeEmpty());
    QCOMPARE(feed.narrative()->rowCount(), 2);
    // The role "assistant" of the entry becomes the row kind "agent".
    QCOMPARE(feed.narrative()->index(1).data(MissionNarrativeModel::KindRole).toString(), u"agent"_s);

    // The stream's own narrative takes the place of the mirror.
    backend->links[0].onValue(ev(R"({"seq":2,"type":"message","text":"Analyse en cours"})"));
    // One message from the stream is enough to drop both mirrored rows, from 2 to 1. The two
    // sources are not mixed, since the same exchange could then appear twice.
    QCOMPARE(feed.narrative()->rowCount(), 1);
    QCOMPARE(feed.narrative()->index(0).data(MissionNarrativeModel::TextRole).toString(), u"Analyse en cours"_s);
    // Setting the fallback again later must not bring it back once the stream has a narrative of
    // its own.
    feed.setFallbackNarrative({mirror[0]});
    QCOMPARE(feed.narrative()->rowCount(), 1);
}

// Builds a channel message through Message::fromJson, from the same JSON keys a test can override.
// The minute must have two digits, as it is pasted into an ISO timestamp, and growing minutes keep
// the messages in order.
static Message channelMessage(const QString &id, const QString &sender, const QString &type, const QString &minute,
                                 QJsonObject extra = {})
{
    QJsonObject o{{u"id"_s, id},
                  {u"channelId"_s, u"c1"_s},
                  {u"senderId"_s, sender},
                  {u"content"_s, QString(u"texte "_s + id)},
                  {u"messageType"_s, type},
                  {u"createdAt"_s, QString(u"2026-03-02T10:"_s + minute + u":00Z"_s)}};
    // QJsonObject::insert replaces the value of an existing key, so extra can override a default
    // as well as add a field. The "blank" message below gets its whitespace content this way.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return Message::fromJson(o);
}

// Makes the extra fields of an invitation prompt: a mention_invite block, and the person it is
// meant for under either spelling of the key. With no argument the metadata is empty, which means
// the prompt is for everyone.
static QJsonObject invite(const QString &visibleTo = {}, const QString &visibleToCamel = {})
{
    QJsonObject meta;
    if (!visibleTo.isEmpty())
        meta.insert(u"visible_to"_s, visibleTo);
    if (!visibleToCamel.isEmpty())
        meta.insert(u"visibleTo"_s, visibleToCamel);
    return {{u"blocks"_s, QJsonArray{QJsonObject{{u"type"_s, u"mention_invite"_s}}}}, {u"metadata"_s, meta}};
}

void TestMissionFeed::channelMessagesAsNarrativeAndPrompts()
{
    QJsonObject deleted{{u"deletedAt"_s, u"2026-03-02T11:00:00Z"_s}};
    MessageList messages;
    // One message per rule: o1 and a1 tell the story; d1 is deleted and "blank" has nothing but
    // whitespace, so both are left out; the p- messages carry an invitation for different readers;
    // "notice" is a system message without an invitation block, so it is neither narrative nor
    // prompt.
    for (const Message &m : {
        channelMessage(u"o1"_s, u"me"_s, u"text"_s, u"01"_s),
        channelMessage(u"d1"_s, u"me"_s, u"text"_s, u"02"_s, deleted),
        channelMessage(u"blank"_s, u"me"_s, u"text"_s, u"03"_s, {{u"content"_s, u"  \n"_s}}),
        channelMessage(u"a1"_s, u"bot"_s, u"agent_response"_s, u"04"_s),
        channelMessage(u"p-all"_s, u"bot"_s, u"system"_s, u"05"_s, invite()),
        channelMessage(u"p-other"_s, u"bot"_s, u"system"_s, u"06"_s, invite(u"other"_s, u"me"_s)),
        channelMessage(u"p-me"_s, u"bot"_s, u"system"_s, u"07"_s, invite({}, u"me"_s)),
        channelMessage(u"notice"_s, u"bot"_s, u"system"_s, u"08"_s)})
        messages.append(std::make_shared<const Message>(m));
    const QList<QJsonObject> narrative = MissionRules::fallbackNarrative(messages);
    QCOMPARE(narrative.size(), 2);
    // The seq is made from the message id behind a "mirror-" prefix, which keeps it clear of the
    // stream's numbers.
    QCOMPARE(narrative[0].value("seq"_L1).toString(), u"mirror-o1"_s);
    // No user id is passed to fallbackNarrative, so the role has to come from the message itself:
    // a text message gives "user", an agent_response gives "assistant".
    QCOMPARE(narrative[0].value("role"_L1).toString(), u"user"_s);
    QCOMPARE(narrative[1].value("role"_L1).toString(), u"assistant"_s);
    QCOMPARE(narrative[1].value("message"_L1).toString(), u"texte a1"_s);
    QStringList prompts;
    for (const MessagePtr &m : MissionRules::systemPrompts(messages, u"me"_s))
        prompts << m->id;
    // visible_to is read before visibleTo.
    QCOMPARE(prompts, (QStringList{u"p-all"_s, u"p-me"_s}));
}

// The workspace's view of the channel follows the page's message model: the
// narrative stands in while the stream tells none, the prompts change only
// when they do.
void TestMissionFeed::missionChannelFollowsTheModel()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    // The stream holds a tool event and no message, so the channel's messages are what fills the
    // narrative.
    backend->answer(0, streamOf({R"({"seq":1,"type":"tool","name":"ls"})"}, u"running"_s));
    ChatStore chat;
    chat.setMessages(u"c1"_s, {channelMessage(u"o1"_s, u"me"_s, u"text"_s, u"01"_s)});
    MessageListModel model(&chat, u"c1"_s);
    MissionChannel channel;
    QSignalSpy prompts(&channel, &MissionChannel::promptsChanged);
    // The prompts are filtered by reader, so the channel needs the user's id to tell whom an
    // invitation is for.
    channel.setCurrentUserId(u"me"_s);
    channel.setFeed(&feed);
    channel.setMessages(&model);
    QCOMPARE(feed.narrative()->rowCount(), 1);
    QVERIFY(channel.prompts().isEmpty());

    chat.addMessage(u"c1"_s, channelMessage(u"a1"_s, u"bot"_s, u"agent_response"_s, u"02"_s));
    chat.addMessage(u"c1"_s, channelMessage(u"p1"_s, u"bot"_s, u"system"_s, u"03"_s, invite(u"me"_s)));
    // The channel may pass a model change on in a later turn of the event loop, so these checks
    // wait. The count is 2, o1 and a1: the system message p1 becomes a prompt and no narrative
    // row.
    QTRY_COMPARE(feed.narrative()->rowCount(), 2);
    QTRY_COMPARE(channel.prompts().size(), 1);
    QCOMPARE(channel.prompts().first().value<Message>().id, u"p1"_s);
    // The number of signals so far is kept as a base line. How many it took to get here does not
    // matter, just that the next message adds none.
    const int told = int(prompts.size());

    // Another message leaves the prompts as they were.
    chat.addMessage(u"c1"_s, channelMessage(u"o2"_s, u"me"_s, u"text"_s, u"04"_s));
    // Waiting for the third row first proves that the new message has been handled. Without this
    // wait the signal count below could be compared too early and pass for nothing.
    QTRY_COMPARE(feed.narrative()->rowCount(), 3);
    QCOMPARE(prompts.size(), told);

    // An answered prompt goes (the page removes its message).
    chat.removeMessage(u"c1"_s, u"p1"_s);
    QTRY_VERIFY(channel.prompts().isEmpty());

    // The stream's own story takes the place of the channel's.
    backend->links[0].onValue(ev(R"({"seq":2,"type":"message","text":"Analyse en cours"})"));
    QCOMPARE(feed.narrative()->rowCount(), 1);
    chat.addMessage(u"c1"_s, channelMessage(u"o3"_s, u"me"_s, u"text"_s, u"05"_s));
    // The row count is expected to stay at 1, so the events are run first. QTRY_COMPARE would
    // succeed at once without giving o3 a chance to appear.
    settle();
    QCOMPARE(feed.narrative()->rowCount(), 1);
}

void TestMissionFeed::onlyLastResultHighlighted()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"result","text":"Premier jet"})",
                                 R"({"seq":2,"type":"message","text":"Je reprends"})",
                                 R"({"seq":3,"type":"result","text":"Version finale"})",
                                 R"({"seq":4,"type":"message","text":"Fini"})"},
                                u"running"_s));
    // Collects the numbers of the highlighted rows, so that one comparison checks both which row
    // is lit and that no other is.
    auto highlighted = [&feed]() {
        QList<int> rows;
        for (int r = 0; r < feed.narrative()->rowCount(); ++r)
            if (feed.narrative()->index(r).data(MissionNarrativeModel::HighlightedRole).toBool())
                rows << r;
        return rows;
    };
    // While the mission runs no result is highlighted, since a later one may still replace it.
    QCOMPARE(highlighted(), QList<int>{});
    QSignalSpy changed(feed.narrative(), &QAbstractItemModel::dataChanged);
    backend->links[0].onValue(ev(R"({"seq":5,"type":"status","status":"done"})"));
    // The results are in rows 0 and 2. When the mission is done the last result is lit, although a
    // message follows it in row 3. The change is told with dataChanged for existing rows, once.
    QCOMPARE(highlighted(), QList<int>{2});
    QCOMPARE(changed.size(), 1);
}

// A mission found ended at opening is woken once. The wake is followed by a reload even if nothing
// woke, and that reload finds "done" again, so without the once-only rule wake and reload would go
// round for ever.
void TestMissionFeed::automaticWakeOnceAtOpening()
{
    auto backend = std::make_shared<ScriptedBackend>();
    backend->wakeResult = {{u"woken"_s, false}, {u"status"_s, u"done"_s}};
    MissionFeed feed(backend);
    QSignalSpy waking(&feed, &MissionFeed::wakingChanged);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"status","status":"done"})"}));
    settle();
    QCOMPARE(waking.size(), 2); // set while the call runs, then cleared
    QVERIFY(!feed.waking());
    QCOMPARE(backend->wakes, 1);
    // The first load is not counted as a refresh: two stream requests were made, but
    // refreshCount() is 1.
    QCOMPARE(feed.refreshCount(), 1);
    QCOMPARE(backend->streams.size(), 2);
    QVERIFY(*backend->links[0].closed);
    backend->answer(1, streamOf({R"({"seq":1,"type":"status","status":"done"})"}));
    settle();
    // The reloaded stream still says "done", and neither a second wake nor a third request
    // follows.
    QCOMPARE(backend->wakes, 1);
    QCOMPARE(backend->streams.size(), 2);
    QVERIFY(feed.dormant());

    // Woken: the answer's status (queued without one), then a reload.
    backend->wakeResult = {{u"woken"_s, true}};
    // An explicit wake() is not bound by the once-only rule, so the count goes to 2.
    feed.wake();
    settle();
    QCOMPARE(backend->wakes, 2);
    // The reload has been requested but not answered, so "queued" can come only from the handling
    // of the wake's result.
    QCOMPARE(feed.status(), u"queued"_s);
    QCOMPARE(backend->streams.size(), 3);
}

// The automatic wake also applies to a mission that was running at opening and ends while it is
// watched. It too happens once for the feed: a second ending leaves the mission dormant.
void TestMissionFeed::automaticWakeWhenMissionEndsLive()
{
    auto backend = std::make_shared<ScriptedBackend>();
    backend->wakeResult = {{u"woken"_s, true}, {u"status"_s, u"running"_s}};
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"status","status":"running"})"}));
    QCOMPARE(backend->wakes, 0);
    backend->links[0].onValue(ev(R"({"seq":2,"type":"status","status":"done"})"));
    settle();
    QCOMPARE(backend->wakes, 1);
    // The status is taken from the wake's answer at once, in place of the "done" event that set
    // off the wake. The reload is not answered until the next line.
    QCOMPARE(feed.status(), u"running"_s);
    backend->answer(1, streamOf({R"({"seq":3,"type":"status","status":"running"})"}));
    // The answer to the reload opened a second link, so the next ending has to come in through
    // links[1].
    backend->links[1].onValue(ev(R"({"seq":4,"type":"status","status":"done"})"));
    settle();
    QCOMPARE(backend->wakes, 1);
    QVERIFY(feed.dormant());
}

// Reopening a mission's channel builds a new feed: the mission that woke by
// itself once does not wake again, and one the person cancelled never wakes
// by itself, whatever status it ends with; a reported cancel is no reason
// to wake either. The wake button stays offered.
void TestMissionFeed::automaticWakeOncePerMissionAndNeverAfterCancel()
{
    auto backend = std::make_shared<ScriptedBackend>();
    backend->wakeResult = {{u"woken"_s, false}, {u"status"_s, u"done"_s}};
    // Opens a mission in a new feed and answers its request. The index is taken from the end
    // because all feeds here share one backend, and a wake adds a reload request that is left
    // unanswered, so the position of a new request is not fixed.
    const auto open = [&](const QString &missionId, const QString &status) {
        auto feed = std::make_unique<MissionFeed>(backend);
        feed->setMissionId(missionId);
        backend->answer(int(backend->streams.size()) - 1, streamOf({}, status));
        settle();
        return feed;
    };
    // The returned feed is not kept, so it is destroyed at the end of the statement, as when the
    // channel is closed.
    open(u"m1"_s, u"done"_s);
    QCOMPARE(backend->wakes, 1);
    // These are new feed objects, so the memory of the first wake must outlive the feed. Other
    // tests use m1 with a backend of their own and still expect a wake, so it cannot depend on the
    // mission id alone.
    for (int i = 0; i < 2; ++i) {
        auto again = open(u"m1"_s, u"done"_s);
        QCOMPARE(backend->wakes, 1);
        QVERIFY(again->dormant());
    }

    auto running = open(u"m2"_s, u"running"_s);
    running->cancel();
    settle();
    QCOMPARE(backend->cancels, 1);
    // The mission ends as "failed", a status that would normally wake it. What holds the wake back
    // is the cancel made through this feed.
    backend->links.back().onValue(ev(R"({"seq":1,"type":"status","status":"failed"})"));
    settle();
    QVERIFY(running->dormant());
    QCOMPARE(backend->wakes, 1);
    // The first feed is destroyed before the mission is opened again, so the new one cannot draw
    // on any state the old one held.
    running.reset();
    open(u"m2"_s, u"cancelled"_s);
    QCOMPARE(backend->wakes, 1);

    // m3 was not cancelled from here. The reported status by itself is enough to stop the
    // automatic wake, while the explicit wake() below still goes through.
    auto cancelledElsewhere = open(u"m3"_s, u"cancelled"_s);
    QCOMPARE(backend->wakes, 1);
    QVERIFY(cancelledElsewhere->dormant());
    cancelledElsewhere->wake();
    settle();
    QCOMPARE(backend->wakes, 2);
}

// Two things that end a request's or a link's say are covered: a newer refresh, and the
// destruction of the feed.
void TestMissionFeed::supersededAnswerIgnoredAndLinksClosed()
{
    auto backend = std::make_shared<ScriptedBackend>();
    {
        MissionFeed feed(backend);
        feed.setMissionId(u"m1"_s);
        feed.refresh(); // overlaps the first request
        QCOMPARE(backend->streams.size(), 2);
        // The newer request is answered first and the older one after it. The late answer is
        // dropped whole: it adds no event, which leaves 1, and it opens no second link.
        backend->answer(1, streamOf({R"({"seq":2,"type":"tool","name":"new"})"}, u"running"_s));
        backend->answer(0, streamOf({R"({"seq":1,"type":"tool","name":"old"})"}, u"running"_s));
        QCOMPARE(feed.eventCount(), 1);
        QCOMPARE(backend->links.size(), 1);
        QVERIFY(!*backend->links[0].closed);
        // A live message of a closed link changes nothing.
        feed.refresh();
        QVERIFY(*backend->links[0].closed);
        // The callback of a closed link can still be called, for instance by a message already on
        // its way, so the feed itself has to ignore it.
        backend->links[0].onValue(ev(R"({"seq":9,"type":"tool"})"));
        QCOMPARE(feed.eventCount(), 1);
        backend->answer(2, streamOf({}, u"running"_s));
        QCOMPARE(backend->links.size(), 2);
    }
    // Closing the workspace closes its link; a late answer opens none.
    QVERIFY(*backend->links[1].closed);
    // Made with new so that it can be deleted while its request is pending. Requests 0 to 2 belong
    // to the feed above, so this one is number 3. The late answer must not reach the deleted feed.
    MissionFeed *feed = new MissionFeed(backend);
    feed->setMissionId(u"m2"_s);
    delete feed;
    backend->answer(3, streamOf({}, u"running"_s));
    QCOMPARE(backend->links.size(), 2);
}

void TestMissionFeed::streamFailure_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("message") << u"API Error 404: introuvable"_s << u"API Error 404: introuvable"_s;
    // A failure without a message still has to show something, so a fixed text takes its place.
    QTest::newRow("no message") << QString() << u"Flux indisponible"_s;
}

void TestMissionFeed::streamFailure()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->fail(0, message);
    QCOMPARE(feed.error(), shown);
    QVERIFY(!feed.loading());
    QVERIFY(feed.active()); // no status: counts as active
    // The narrative is not reported as empty after a failure, so a page would not claim there is
    // nothing to read when the stream could not be loaded.
    QVERIFY(!feed.narrativeEmpty());
    QCOMPARE(backend->links.size(), 0);
    settle();
    // With no status known the mission is not taken for ended, so a failed load does not wake it.
    QCOMPARE(backend->wakes, 0);
}

void TestMissionFeed::interactionAnswers()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    // Without a mission there is nothing to address the answer to. The total of 5 answers below
    // proves that this call was dropped.
    feed.answerConfirm(u"i0"_s, true); // no mission yet: nothing sent
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({}, u"needs_input"_s));
    feed.answerConfirm(u"i1"_s, true);
    QCOMPARE(feed.answering(), QStringList{u"i1"_s});
    // While the answer to i1 is on its way a second one for the same card is refused, so the
    // opposite choice cannot follow the first.
    feed.answerConfirm(u"i1"_s, false); // already being sent
    settle();
    QCOMPARE(feed.answering(), QStringList());
    feed.answerConfirm(u"i2"_s, false);
    // Picks keep the order in which they were made: b, then b a, then b a c, and the second toggle
    // of a removes it, leaving b c. The list is not sorted, and the input list is not changed in
    // place but returned anew.
    QStringList picked = feed.togglePick({}, u"b"_s);
    picked = feed.togglePick(picked, u"a"_s);
    picked = feed.togglePick(picked, u"c"_s);
    picked = feed.togglePick(picked, u"a"_s);
    feed.answerChoice(u"i3"_s, picked);
    // Text that is blank once trimmed is not sent. The next one is sent with its outer spaces and
    // line break intact, so trimming serves the test for blankness and not the content.
    feed.answerText(u"i4"_s, u"  "_s);
    feed.answerText(u"i4"_s, u" Oui, le PDF \n"_s);
    backend->failCalls = true;
    feed.answerChoice(u"i5"_s, {u"x"_s});
    settle();
    QCOMPARE(feed.answering(), QStringList()); // usable again after a failure

    // QJsonObject keeps its keys sorted, so the compact text is the same on every run and can be
    // compared as a whole.
    const auto body = [](const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
    // Five calls reached the backend: i1, i2, i3, i4 and i5. The scripted backend records the
    // failing one as well. Not among them are i0, the second i1 and the blank i4.
    QCOMPARE(backend->answers.size(), 5);
    QCOMPARE(body(backend->answers[0].second), uR"({"selected":["yes"],"text":"oui"})"_s);
    QCOMPARE(body(backend->answers[1].second), uR"({"selected":["no"],"text":"non"})"_s);
    QCOMPARE(body(backend->answers[2].second), uR"({"selected":["b","c"]})"_s);
    QCOMPARE(body(backend->answers[3].second), uR"({"text":" Oui, le PDF \n"})"_s);
    // The card stays until the stream resolves it.
    QCOMPARE(feed.interactions().size(), 0);
}

// The last event that is a step decides the label: a tool, thinking or a subagent. For a tool the
// title comes before the name, and a fixed word stands in when both are missing.
void TestMissionFeed::stepLabel_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << QStringList{uR"({"type":"message","text":"x"})"_s} << QString();
    QTest::newRow("tool title") << QStringList{uR"({"type":"tool","title":"Recherche","name":"grep"})"_s} << u"Recherche"_s;
    QTest::newRow("tool name") << QStringList{uR"({"type":"tool","name":"grep"})"_s} << u"grep"_s;
    QTest::newRow("tool bare") << QStringList{uR"({"type":"tool"})"_s} << u"Outil"_s;
    // Thinking replaces the tool before it, and the status event after it is not a step, so it
    // does not hide the label.
    QTest::newRow("thinking after tool")
        << QStringList{uR"({"type":"tool"})"_s, uR"({"type":"thinking"})"_s, uR"({"type":"status","status":"running"})"_s}
        << u"Réflexion…"_s;
    QTest::newRow("subagent") << QStringList{uR"({"type":"subagent","subagent_type":"web"})"_s} << u"Sous-agent web"_s;
    QTest::newRow("subagent without type") << QStringList{uR"({"type":"subagent"})"_s} << u"Sous-agent"_s;
}

void TestMissionFeed::stepLabel()
{
    QFETCH(QStringList, events);
    QFETCH(QString, label);
    QList<QJsonObject> list;
    for (const QString &e : events)
        list << ev(e.toUtf8().constData());
    QCOMPARE(MissionRules::currentStepLabel(list), label);

    // The feed gives the same label while active, and none once the mission ended.
    auto backend = std::make_shared<ScriptedBackend>();
    backend->wakeResult = {{u"woken"_s, false}};
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    QJsonArray arr;
    for (const QJsonObject &e : list)
        arr << e;
    // This answer has neither a status nor the link fields. The missing status counts as active,
    // so the label is shown, and since no link is opened the next event is handed to receiveLive()
    // directly.
    backend->answer(0, QJsonObject{{u"events"_s, arr}});
    QCOMPARE(feed.stepLabel(), label);
    feed.receiveLive(ev(R"({"type":"status","status":"failed"})"));
    QCOMPARE(feed.stepLabel(), QString());
}

// The percentage is rounded to the nearest whole number: 3 of 8 is 37.5 and gives 38, 2 of 3 is
// 66.7 and gives 67. An empty plan gives 0 and must not divide by zero.
void TestMissionFeed::planProgress_data()
{
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("percent");
    QTest::newRow("empty") << QStringList{} << 0 << 0;
    QTest::newRow("1 of 3") << QStringList{"completed", "in_progress", "pending"} << 1 << 33;
    QTest::newRow("3 of 8") << QStringList{"completed", "completed", "completed", "x", "x", "x", "x", "x"} << 3 << 38;
    // 12.5 becomes 13. Rounding halves to the even neighbour would give 12 here, while it would
    // give the same 38 for the 3 of 8 row, so this is the row that settles the rule.
    QTest::newRow("1 of 8 rounds half up") << QStringList{"completed", "x", "x", "x", "x", "x", "x", "x"} << 1 << 13;
    QTest::newRow("2 of 3") << QStringList{"completed", "completed", ""} << 2 << 67;
    QTest::newRow("all") << QStringList{"completed", "completed"} << 2 << 100;
}

void TestMissionFeed::planProgress()
{
    QFETCH(QStringList, states);
    QFETCH(int, done);
    QFETCH(int, percent);
    QJsonArray todos;
    for (const QString &s : states)
        todos << QJsonObject{{u"content"_s, u"Tâche"_s}, {u"status"_s, s}};
    // Only "completed" adds to done, while the total takes in every item, whatever its state:
    // unknown "x" and empty ones lower the percentage.
    const MissionRules::PlanProgress p = MissionRules::planProgress(todos);
    QCOMPARE(p.done, done);
    QCOMPARE(p.total, int(states.size()));
    QCOMPARE(p.percent, percent);
}

void TestMissionFeed::toolCountText()
{
    // French uses the singular for zero, so the plural starts at 2.
    QCOMPARE(MissionRules::toolCountText(0), u"0 outil"_s);
    QCOMPARE(MissionRules::toolCountText(1), u"1 outil"_s);
    QCOMPARE(MissionRules::toolCountText(2), u"2 outils"_s);

    // Plan items and summary from the latest todos list that is a list.
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"todos","todos":[{"content":"Vieux"}]})",
                                 R"({"seq":2,"type":"todos","todos":[{"content":"Lire","status":"completed"},{"content":"Écrire","activeForm":"Écriture","status":"in_progress"},{"content":"Relire"}]})",
                                 R"({"seq":3,"type":"todos","todos":"cassé"})"},
                                u"running"_s));
    QCOMPARE(feed.planTotal(), 3);
    QCOMPARE(feed.planDone(), 1);
    // The summary is the activeForm of the item in progress, not its content. With no item in
    // progress, as in the last check of this test, a general title is used.
    QCOMPARE(feed.planSummary(), u"Écriture"_s);
    QCOMPARE(feed.planCount(), u"1/3"_s);
    QCOMPARE(feed.plan()[1].toMap()[u"state"_s].toString(), u"in_progress"_s);
    QCOMPARE(feed.plan()[2].toMap()[u"text"_s].toString(), u"Relire"_s);
    QCOMPARE(MissionRules::planSummaryText(QJsonArray{QJsonObject{{u"content"_s, u"a"_s}}}), u"Plan de la mission"_s);
}

// Units are steps of 1024, bytes and KB are whole numbers, and MB has one decimal: 1536 / 1024 =
// 1.5 gives 2 KB, and 3000000 / 1048576 = 2.86 gives 2.9 MB.
void TestMissionFeed::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"2 KB"_s;
    // The unit is chosen from the byte count before rounding. 1048575 is below 1048576, so it
    // stays in KB, and 1023.999 then rounds up to 1024 KB.
    QTest::newRow("just under a megabyte") << qint64(1048575) << u"1024 KB"_s;
    QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("3000000") << qint64(3000000) << u"2.9 MB"_s;
}

void TestMissionFeed::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(MissionRules::sizeText(bytes), text);
}

void TestMissionFeed::fileIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");
    // An image type wins over the file's extension, and the comparison ignores case.
    QTest::newRow("image type") << "photo.pdf" << "IMAGE/png" << "image";
    QTest::newRow("pdf type") << "rapport" << "application/pdf" << "file-type";
    QTest::newRow("pdf extension") << "Rapport.PDF" << "" << "file-type";
    // Here the extension wins over the general text type; otherwise a CSV file would get the plain
    // text icon.
    QTest::newRow("csv") << "data.csv" << "text/plain" << "file-spreadsheet";
    QTest::newRow("spreadsheet type") << "budget" << "application/vnd.oasis.opendocument.spreadsheet" << "file-spreadsheet";
    // A name without a point is taken as the extension itself, so "xlsx" is seen as a spreadsheet
    // even with no type given.
    QTest::newRow("name without point") << "xlsx" << "" << "file-spreadsheet";
    QTest::newRow("text") << "notes.md" << "text/markdown" << "file-text";
}

void TestMissionFeed::fileIcons()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, icon);
    QCOMPARE(MissionRules::fileIcon(name, type), icon);
}

// An empty kind means that the event gets no row in the activity list. A muted row is one of
// secondary interest, such as thinking and tool results.
void TestMissionFeed::activityRows_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("muted");
    QTest::newRow("status") << R"({"type":"status","status":"running"})" << "status" << u"En cours"_s << "" << false;
    QTest::newRow("status raw") << R"({"type":"status","status":"paused"})" << "status" << "paused" << "" << false;
    QTest::newRow("status empty") << R"({"type":"status"})" << "" << "" << "" << false;
    // With both fields present, "message" is read before "text".
    QTest::newRow("thinking") << R"({"type":"thinking","text":"hmm","message":"Je lis"})" << "row" << u"Réflexion"_s << "Je lis" << true;
    QTest::newRow("thinking without text") << R"({"type":"thinking"})" << "row" << u"Réflexion"_s << "" << true;
    // The input is JSON written inside a string, and it is laid out for reading. The keys stay in
    // their written order q, a, b, which a pass through QJsonObject would sort. An empty {} stays
    // on one line, and the brace inside the string "}" must not change the indentation.
    QTest::newRow("tool json")
        << R"({"type":"tool","name":"grep","input":"{\"q\":\"x\",\"a\":[1,{}],\"b\":{\"c\":\"}\"}}"})" << "row" << "grep"
        << "{\n  \"q\": \"x\",\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": \"}\"\n  }\n}" << false;
    // Input that is not valid JSON is shown unchanged, so a plain shell command ending in a brace
    // is not lost or reshaped.
    QTest::newRow("tool raw") << R"({"type":"tool","input":"ls -la {"})" << "row" << "Outil" << "ls -la {" << false;
    QTest::newRow("tool scalar") << R"({"type":"tool","input":"42"})" << "row" << "Outil" << "42" << false;
    QTest::newRow("tool result error") << R"({"type":"tool_result","is_error":true,"summary":"404"})" << "row"
                                       << "Résultat (erreur)" << "404" << true;
    QTest::newRow("tool result") << R"({"type":"tool_result","summary":"ok"})" << "row" << u"Résultat d'outil"_s << "ok" << true;
    QTest::newRow("subagent") << R"({"type":"subagent","subagent_type":"web","description":"prix","prompt":"Cherche"})"
                              << "row" << u"Sous-agent · web prix"_s << "Cherche" << false;
    // With no type and no description the separator stays, but without a space after it.
    QTest::newRow("subagent bare") << R"({"type":"subagent"})" << "row" << u"Sous-agent ·"_s << "" << false;
    // An event of another type is listed if it has a summary. The next row has none and is left
    // out.
    QTest::newRow("other with summary") << R"({"type":"todos","summary":"Plan revu"})" << "line" << "Plan revu" << "" << true;
    QTest::newRow("other silent") << R"({"type":"interaction","interaction":{"id":"i"}})" << "" << "" << "" << false;
}

void TestMissionFeed::activityRows()
{
    QFETCH(QString, event);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, muted);
    const MissionRules::ActivityRow r = MissionRules::activityRow(ev(event.toUtf8().constData()));
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.title, title);
    QCOMPARE(r.body, body);
    QCOMPARE(r.muted, muted);
}

void TestMissionFeed::activityToggle()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionFeed feed(backend);
    feed.setMissionId(u"m1"_s);
    backend->answer(0, streamOf({R"({"seq":1,"type":"thinking"})", R"({"seq":2,"type":"tool","input":"{}"})"}, u"running"_s));
    MissionActivityModel *m = feed.activity();
    // The thinking event has no text, so its row has no body and toggling it does nothing. The
    // tool's input "{}" is short but is still a body, so row 1 opens and closes.
    QVERIFY(!m->index(0).data(MissionActivityModel::HasBodyRole).toBool());
    m->toggle(0);
    QVERIFY(!m->index(0).data(MissionActivityModel::ExpandedRole).toBool());
    m->toggle(1);
    QVERIFY(m->index(1).data(MissionActivityModel::ExpandedRole).toBool());
    m->toggle(1);
    QVERIFY(!m->index(1).data(MissionActivityModel::ExpandedRole).toBool());
}

void TestMissionFeed::sendTarget()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionSendTarget target(backend);
    target.setChannelId(u"c1"_s);
    // Blank text is refused even with a file attached, and the return value tells the caller so.
    // The two entries in backend->sent below show that it did not reach the backend.
    QVERIFY(!target.send(u"  \n"_s, {u"f1"_s}));
    QVERIFY(target.send(u"Bonjour"_s));
    QVERIFY(target.sending());
    // A second message is accepted while the first is still on its way. sending() turns false once
    // both are finished.
    QVERIFY(target.send(u"Et ceci"_s, {u"f1"_s}));
    settle();
    QVERIFY(!target.sending());
    QCOMPARE(backend->sent.size(), 2);
    QCOMPARE(backend->sent[0].channel, u"c1"_s);
    QCOMPARE(backend->sent[1].ids, QStringList{u"f1"_s});
    // Every send gets its own random (version 4) UUID as client id, so two messages can be told
    // apart even if their content is the same.
    QCOMPARE(QUuid::fromString(backend->sent[0].clientId).version(), QUuid::Random);
    QVERIFY(backend->sent[0].clientId != backend->sent[1].clientId);
}

void TestMissionFeed::deliverables()
{
    auto backend = std::make_shared<ScriptedBackend>();
    MissionDeliverablesState state(backend);
    state.setMissionId(u"m1"_s);
    // With neither files nor a site link there is nothing to show. Either one is enough: the
    // channel's link alone shows the section, with no number in the heading.
    QVERIFY(!state.shown());
    state.setChannelSiteUrl(u"https://site.example/"_s);
    QVERIFY(state.shown());
    QCOMPARE(state.heading(), u" Livrables"_s);

    // The two files give their fields under different spellings and leave some out: d1 has
    // byte_size and content_type, d2 has contentType, a path and no size.
    backend->deliverablesResult = QJsonDocument::fromJson(
        R"({"files":[{"id":"d1","name":"a.csv","byte_size":1536,"content_type":"text/csv"},
                     {"id":"d2","name":"b.png","path":"Images/b.png","contentType":"image/png"}],
            "site_url":"https://autre.example/"})").object();
    state.load();
    settle();
    QCOMPARE(state.heading(), u" Livrables (2)"_s);
    // The site link in the answer takes the place of the one set from the channel.
    QCOMPARE(state.siteUrl(), u"https://autre.example/"_s);
    const QVariantMap first = state.files()[0].toMap();
    QCOMPARE(first[u"name"_s].toString(), u"a.csv"_s);
    QCOMPARE(first[u"size"_s].toString(), u"2 KB"_s);
    QCOMPARE(first[u"icon"_s].toString(), u"file-spreadsheet"_s);
    // The answer holds no file address, so the link is built from the file's id.
    QCOMPARE(first[u"url"_s].toString(), u"http://127.0.0.1:9/documents/files/d1"_s);
    const QVariantMap second = state.files()[1].toMap();
    // The path is shown in preference to the bare name, which keeps the folder visible. A missing
    // size gives an empty text, not "0 B".
    QCOMPARE(second[u"name"_s].toString(), u"Images/b.png"_s);
    QCOMPARE(second[u"size"_s].toString(), QString());

    // A status change loads again; a failure keeps what was shown.
    backend->failCalls = true;
    state.setStatus(u"done"_s);
    settle();
    // The failed load leaves both files in the list instead of emptying it.
    QCOMPARE(state.files().size(), 2);
    backend->failCalls = false;
    // A successful answer with an empty list is different from a failure: it does clear the files,
    // and the number goes from the heading.
    backend->deliverablesResult = QJsonObject{{u"files"_s, QJsonArray{}}};
    state.setStatus(u"running"_s);
    settle();
    QCOMPARE(state.heading(), u" Livrables"_s);
    QVERIFY(state.shown()); // the site link alone
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMissionFeed)
#include "tst_missionfeed.moc"
