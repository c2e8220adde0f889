// The client's realtime core against the dev instance over real sockets:
// application connection, user stream, recovery after a dropped link, and
// the channel stream filling a sequence gap.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "Pkce.h"
#include "TestWait.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "realtime/ChannelStream.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

class TestRealtimeE2e : public QObject {
    Q_OBJECT
private:
    QProcess m_server;
    QString m_base;
    QString m_token;
    QString m_demoUser;
    QJsonArray m_channels;
    QNetworkAccessManager m_net;

    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {}, int *status = nullptr,
                     QByteArray *location = nullptr)
    {
        QNetworkRequest req(QUrl(m_base + path));
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r = m_net.sendCustomRequest(req, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson());
        QSignalSpy done(r, &QNetworkReply::finished);
        if (!r->isFinished())
            done.wait(20000);
        if (status)
            *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (location)
            *location = r->rawHeader("Location");
        const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return out;
    }
    void control(const QString &path, const QJsonObject &body = {})
    {
        int status = 0;
        call("POST", "/__test/" + path, body, &status);
        QVERIFY2(status >= 200 && status < 300, qPrintable(QString::number(status)));
    }
    QJsonObject testLog() { return call("GET", "/__test/log"); }
    int requestsTo(const QString &path)
    {
        int n = 0;
        for (const QJsonValue &r : testLog().value("requests").toArray())
            if (r.toObject().value("path").toString() == path && r.toObject().value("method").toString() == "GET")
                ++n;
        return n;
    }
    int countCommands(const QString &command, const QString &identifier, const QString &dataPart = QString())
    {
        int n = 0;
        for (const QJsonValue &v : testLog().value("cable").toArray()) {
            const QJsonObject c = v.toObject();
            if (c.value("command").toString() == command && c.value("identifier").toString() == identifier
                && c.value("data").toString().contains(dataPart))
                ++n;
        }
        return n;
    }
    QJsonObject channelNamed(const QString &type, bool member = true)
    {
        const QJsonArray channels = call("GET", "/__test/state").value("channels").toArray();
        for (const QJsonValue &v : channels) {
            const QJsonObject c = v.toObject();
            if (c.value("channelType").toString() == type && c.value("member").toBool() == member && !c.value("archived").toBool())
                return c;
        }
        return {};
    }
    QString otherUser()
    {
        for (const QJsonValue &v : call("GET", "/__test/state").value("actors").toArray()) {
            const QJsonObject a = v.toObject();
            if (a.value("id").toString() != m_demoUser && a.value("type").toString() == "User")
                return a.value("id").toString();
        }
        return {};
    }

    // Everything the signed-in application builds for realtime.
    struct Client {
        ApiClient api;
        ApiCatalogue catalogue{&api};
        ChatStore chat;
        PresenceStore presence;
        std::unique_ptr<ApplicationConnection> app;
        std::unique_ptr<ChannelsLoader> loader;

        Client(const QString &base, const QString &token, QNetworkAccessManager *net)
            : api(ApiClientOptions{base, [token]() -> QCoro::Task<QString> { co_return token; }, {}, {}, {}, 30000, 120000})
        {
            ApplicationConnection::Options o;
            o.baseUrl = base;
            o.accessToken = [token] { return token; };
            o.fetchCableUrl = CatalogueWiring::fetchCableUrl(net, base);
            o.showChannel = CatalogueWiring::showChannel(&catalogue);
            o.chat = &chat;
            o.presence = &presence;
            o.heartbeatMs = 400;
            app = std::make_unique<ApplicationConnection>(o);
            loader = std::make_unique<ChannelsLoader>(CatalogueWiring::channelsLoader(&catalogue, &chat, &presence));
        }
        void start()
        {
            app->start();
            loader->start(app->connection());
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        const QString exe = qEnvironmentVariable("ELVENT_DEVINSTANCE");
        QVERIFY2(!exe.isEmpty(), "ELVENT_DEVINSTANCE is not set");
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(exe, {"--port", "0", "--test-control", "--no-agent"});
        QVERIFY(m_server.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 30000);
        m_base = QString::fromUtf8(m_server.readLine()).trimmed();
        m_demoUser = call("GET", "/__test/state").value("demoUserId").toString();

        // Sign in as the demo user (the authorisation page approves at once).
        const QString verifier = Pkce::codeVerifier();
        QUrlQuery q;
        q.addQueryItem("client_id", "elvent-desktop-dev");
        q.addQueryItem("redirect_uri", QString::fromLatin1(QUrl::toPercentEncoding("http://127.0.0.1:4567/callback")));
        q.addQueryItem("response_type", "code");
        q.addQueryItem("scope", "read+write");
        q.addQueryItem("code_challenge", Pkce::codeChallenge(verifier));
        q.addQueryItem("code_challenge_method", "S256");
        q.addQueryItem("state", "s1");
        QByteArray location;
        int status = 0;
        call("GET", "/oauth/authorize?" + q.toString(QUrl::FullyEncoded), {}, &status, &location);
        QCOMPARE(status, 302);
        const QString code = QUrlQuery(QUrl(QString::fromUtf8(location))).queryItemValue("code", QUrl::FullyDecoded);
        const QJsonObject tokens = call("POST", "/oauth/token",
                                        {{"grant_type", "authorization_code"}, {"code", code}, {"client_id", "elvent-desktop-dev"},
                                         {"redirect_uri", "http://127.0.0.1:4567/callback"}, {"code_verifier", verifier}});
        m_token = tokens.value("access_token").toString();
        if (m_token.isEmpty())
            qWarning() << "sign-in answer" << location << tokens;
        QVERIFY(!m_token.isEmpty());
    }

    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    void userStreamLiveAndRecovery()
    {
        call("DELETE", "/__test/log");
        Client client(m_base, m_token, &m_net);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.channels().isEmpty(), 10000);
        QCOMPARE(client.app->connection()->url(), "ws" + m_base.mid(4) + "/cable"); // the instance names "/cable"

        // Subscribed to the user stream, and the heartbeat goes out on it.
        const QString presenceId = CableJson::identifier("Elvent::PresenceChannel", {});
        QTRY_VERIFY_WITH_TIMEOUT(countCommands("subscribe", presenceId) > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(countCommands("message", presenceId, "heartbeat") > 0, 5000);

        // A message posted by another member reaches the store through the user stream.
        const QJsonObject channel = channelNamed("public");
        const QString channelId = channel.value("id").toString();
        QVERIFY(!channelId.isEmpty());
        const QString sender = otherUser();
        control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "Bonjour depuis l'autre poste"}});
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.channel(channelId)
                                     && client.chat.channel(channelId)->lastMessagePreview == "Bonjour depuis l'autre poste",
                                 5000);

        // The server drops every link: reconnect, resubscribe, reload channels and counts.
        const int loadsBefore = requestsTo("/elvent/api/v1/channels");
        const int subscribesBefore = countCommands("subscribe", presenceId);
        control("cable/drop");
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Reconnecting, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("/elvent/api/v1/channels") > loadsBefore, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(countCommands("subscribe", presenceId) > subscribesBefore, 5000);
        client.app->stop();
    }

    void channelStreamFillsAGap()
    {
        Client client(m_base, m_token, &m_net);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        const QJsonObject channel = channelNamed("public");
        const QString channelId = channel.value("id").toString();
        const qint64 seqBefore = qint64(channel.value("seq").toDouble());
        const QString sender = otherUser();

        // Two messages the channel view misses, then it opens with the older number.
        control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "manqué 1"}});
        control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "manqué 2"}});
        client.chat.setMessages(channelId, {});
        ChannelStream stream(client.app->connection(), client.app->dispatcher(), nullptr,
                             CatalogueWiring::fetchEvents(&client.catalogue));
        stream.setInitialSeq(channelId, seqBefore);
        stream.configure(channelId, m_demoUser, true);
        const QString streamId = CableJson::identifier(ChannelStream::ChannelClass, {{"channel_id", channelId}});
        QTRY_VERIFY_WITH_TIMEOUT(countCommands("subscribe", streamId) > 0, 5000);
        QTest::qWait(200); // let the subscription settle on the server

        control("messages", {{"channel_id", channelId}, {"sender_id", sender}, {"content", "en direct"}});
        const auto contents = [&] {
            QStringList out;
            for (const auto &m : client.chat.messages(channelId))
                out << m->content;
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(contents(), (QStringList{"manqué 1", "manqué 2", "en direct"}), 5000);
        QVERIFY(stream.controller()->highestSeen() >= seqBefore + 3);
        QTest::qWait(300);
        QCOMPARE(contents().size(), 3); // each landed once
        stream.configure(channelId, m_demoUser, false);
        client.app->stop();
    }
};

QTEST_MAIN(TestRealtimeE2e)
#include "tst_realtime_e2e.moc"
