// The client's realtime core against the dev instance over real sockets:
// application connection, user stream, recovery after a dropped link, and
// the channel stream filling a sequence gap.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "DevInstance.h"
#include "SignedInClient.h"
#include "TestWait.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "realtime/ChannelStream.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every line written to the log while one is installed.
QStringList *g_logLines = nullptr;
// Handler that was active before the capture. captureLog passes every message on to it, so the
// test output stays complete while lines are being collected.
QtMessageHandler g_previousHandler = nullptr;

// Installed through qInstallMessageHandler, so it sees each message of the process. The line is
// stored before it is forwarded.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_logLines)
        g_logLines->append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Collects the log for as long as it lives. Only one may exist at a time: a second one would save
// captureLog as the previous handler, and captureLog would then call itself without end.
struct LogCapture {
    QStringList lines;
    LogCapture()
    {
        // The list is set before the handler goes in, so the first message captured already has a
        // place to go.
        g_logLines = &lines;
        g_previousHandler = qInstallMessageHandler(captureLog);
    }
    ~LogCapture()
    {
        // The reverse order of the constructor: messages stop coming here before the list is let
        // go, and the list itself is destroyed after this body.
        qInstallMessageHandler(g_previousHandler);
        g_logLines = nullptr;
    }
    QString all() const { return lines.join(u'\n'); }
};

} // namespace

// One instance and one access token serve all the tests, while each test builds its own client.
// What the instance has recorded and stored therefore carries over from test to test, and checks
// work from a baseline taken in the test.
class TestRealtimeE2e : public QObject {
    Q_OBJECT
private:
    DevInstance m_dev;
    QString m_base;
    QString m_token;
    QString m_demoUser;
    QJsonArray m_channels;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_base = m_dev.baseUrl();
        m_demoUser = m_dev.demoUserId();
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
    }

    void userStreamLiveAndRecovery()
    {
        // The checks below ask for counts above zero, so the log must not still hold entries from
        // earlier use of the instance.
        m_dev.call("DELETE", "/__test/log");
        SignedInClient client(m_base, m_token, m_dev.network());
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.channels().isEmpty(), 10000);
        QCOMPARE(client.app->connection()->url(), "ws" + m_base.mid(4) + "/cable"); // the instance names "/cable"

        // Subscribed to the user stream, and the heartbeat goes out on it.
        const QString presenceId = CableJson::identifier("Elvent::PresenceChannel", {});
        QTRY_VERIFY_WITH_TIMEOUT(m_dev.cableCommands("subscribe", presenceId) > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_dev.cableCommands("message", presenceId, "heartbeat") > 0, 5000);

        // A message posted by another member reaches the store through the user stream.
        const QJsonObject channel = m_dev.channelOfType("public");
        const QString channelId = channel.value("id").toString();
        QVERIFY(!channelId.isEmpty());
        const QString sender = m_dev.otherUser();
        QVERIFY(m_dev.control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "Bonjour depuis l'autre poste"}}));
        // The condition is evaluated again at each poll, so the channel is tested for null before
        // its preview is read.
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.channel(channelId)
                                     && client.chat.channel(channelId)->lastMessagePreview == "Bonjour depuis l'autre poste",
                                 5000);

        // The server drops every link: reconnect, resubscribe, reload channels and counts.
        const int loadsBefore = m_dev.requestsTo("/elvent/api/v1/channels");
        // Both counts are already above zero by now. Only growth past these baselines shows work
        // done after the drop.
        const int subscribesBefore = m_dev.cableCommands("subscribe", presenceId);
        QVERIFY(m_dev.control("cable/drop"));
        // The loss has to be seen first. Without this wait the Connected check could pass at once
        // on the link that is about to go.
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Reconnecting, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        // A higher count is enough; the test does not fix how many loads a reconnection makes.
        QTRY_VERIFY_WITH_TIMEOUT(m_dev.requestsTo("/elvent/api/v1/channels") > loadsBefore, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_dev.cableCommands("subscribe", presenceId) > subscribesBefore, 5000);
        client.app->stop();
    }

    // What arrives on the user stream (messages, names, previews, statuses)
    // is logged by type and ids only.
    void eventLogHoldsIdsNotTexts()
    {
        SignedInClient client(m_base, m_token, m_dev.network());
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.channels().isEmpty(), 10000);
        const QString channelId = m_dev.channelOfType("public").value("id").toString();
        const QString sender = m_dev.otherUser();

        // Starts once the channels are loaded, which keeps the sign-in out of the searched text.
        // Declared after the client, it is destroyed first, so the earlier handler is back when
        // the client is torn down.
        LogCapture log;
        const QString posted = QStringLiteral("Rendez-vous secret jeudi 14h");
        QVERIFY(m_dev.control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", posted}}));
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.channel(channelId) && client.chat.channel(channelId)->lastMessagePreview == posted,
                                 5000);
        // An event written by hand, with a known message id and sender name, so that its exact log
        // line can be looked up below.
        QVERIFY(m_dev.control("user_events",
                              {{"event", QJsonObject{{"type", "new_message"},
                                                     {"message", QJsonObject{{"id", "m-log-1"},
                                                                             {"channelId", channelId},
                                                                             {"senderId", sender},
                                                                             {"senderName", "Zoé Confidentielle"},
                                                                             {"content", "Mon mot de passe est hibou42"}}}}}}));
        // Sent last: once its line is in the log, the earlier events have had their turn and the
        // text can be searched.
        QVERIFY(m_dev.control("user_events", {{"event", QJsonObject{{"type", "user_status_changed"},
                                                                    {"userId", sender},
                                                                    {"statusText", "En rendez-vous médical"},
                                                                    {"statusEmoji", "🏥"}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(log.all().contains(u"user_status_changed userId=" + sender), 5000);

        const QString text = log.all();
        // Fragments are searched where a log might cut or change the text: "hibou42" is found even
        // without the words before it, and a change of case hides nothing.
        for (const QString &secret : {posted, QStringLiteral("Zoé Confidentielle"), QStringLiteral("hibou42"),
                                      QStringLiteral("rendez-vous médical"), QStringLiteral("🏥")})
            QVERIFY2(!text.contains(secret, Qt::CaseInsensitive), qPrintable(secret));
        // This check and the next overlap on "message.id=m-log-1", and together they cover the
        // channel, message and sender ids.
        QVERIFY2(text.contains(u"new_message message.channelId=" + channelId + u" message.id=m-log-1"), qPrintable(text));
        QVERIFY2(text.contains(u"message.id=m-log-1 message.senderId=" + sender), qPrintable(text));
        // The test injects no unread_update itself, so this line has to follow from the messages
        // above.
        QVERIFY2(text.contains(u"unread_update channelId=" + channelId), qPrintable(text));
        client.app->stop();
    }

    void channelStreamFillsAGap()
    {
        SignedInClient client(m_base, m_token, m_dev.network());
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        const QJsonObject channel = m_dev.channelOfType("public");
        const QString channelId = channel.value("id").toString();
        // Read before the posts below. JSON numbers arrive as doubles, hence the conversion.
        const qint64 seqBefore = qint64(channel.value("seq").toDouble());
        const QString sender = m_dev.otherUser();

        // Two messages the channel view misses, then it opens with the older number.
        QVERIFY(m_dev.control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "manqué 1"}}));
        QVERIFY(m_dev.control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "manqué 2"}}));
        // Starts from an empty list, so the final comparison can name the whole content.
        client.chat.setMessages(channelId, {});
        ChannelStream stream(client.app->connection(), client.app->dispatcher(), nullptr,
                             CatalogueWiring::fetchEvents(&client.catalogue));
        // Set before configure() opens the stream. With seqBefore at 10, the missed messages are
        // 11 and 12 and the live one is 13.
        stream.setInitialSeq(channelId, seqBefore);
        stream.configure(channelId, m_demoUser, true);
        const QString streamId = CableJson::identifier(ChannelStream::ChannelClass, {{"channel_id", channelId}});
        QTRY_VERIFY_WITH_TIMEOUT(m_dev.cableCommands("subscribe", streamId) > 0, 5000);
        QTest::qWait(200); // let the subscription settle on the server

        QVERIFY(m_dev.control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "en direct"}}));
        // Reads the store afresh on each call, which lets the polling comparison below see
        // messages as they land.
        const auto contents = [&] {
            QStringList out;
            for (const auto &m : client.chat.messages(channelId))
                out << m->content;
            return out;
        };
        // Order counts too: the missed messages must stand before the live one. The extra
        // parentheses keep the commas of the list from splitting the macro's arguments.
        QTRY_COMPARE_WITH_TIMEOUT(contents(), (QStringList{"manqué 1", "manqué 2", "en direct"}), 5000);
        // At least three numbers were used by the three posts; a higher value is accepted.
        QVERIFY(stream.controller()->highestSeen() >= seqBefore + 3);
        // Leaves time for a second copy to show up, since a message could come both from the fetch
        // and from the stream.
        QTest::qWait(300);
        QCOMPARE(contents().size(), 3); // each landed once
        stream.configure(channelId, m_demoUser, false);
        client.app->stop();
    }
};

QTEST_MAIN(TestRealtimeE2e)
#include "tst_realtime_e2e.moc"
