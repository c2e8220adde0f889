// The sidebar against the dev instance over real sockets: after sign-in it
// lists the seed's channels with their counts; when another member posts,
// that channel's row changes and no other row is touched.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "Pkce.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "SidebarModel.h"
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

class TestSidebarE2e : public QObject {
    Q_OBJECT
private:
    QProcess m_server;
    QString m_base;
    QString m_token;
    QString m_demoUser;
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

    // The row of a channel in whichever group holds it (favourites aside).
    static QPair<ChannelRowsModel *, int> rowOf(SidebarModel &s, const QString &id)
    {
        for (ChannelRowsModel *m : {s.channels(), s.projects(), s.missions(), s.dms()})
            for (int i = 0; i < m->rowCount(); ++i)
                if (m->index(i).data(ChannelRowsModel::ChannelIdRole).toString() == id)
                    return {m, i};
        return {nullptr, -1};
    }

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

    void unreadPillFollowsAnotherMembersPost()
    {
        Client client(m_base, m_token, &m_net);
        SidebarModel sidebar;
        sidebar.setStores(&client.chat, &client.presence);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);

        // Every channel the demo user belongs to is listed once in its group.
        QStringList seeded;
        for (const QJsonValue &v : call("GET", "/__test/state").value("channels").toArray()) {
            const QJsonObject c = v.toObject();
            if (c.value("member").toBool() && !c.value("archived").toBool())
                seeded << c.value("id").toString();
        }
        QVERIFY(seeded.size() > 3);
        QTRY_VERIFY_WITH_TIMEOUT(sidebar.channels()->rowCount() + sidebar.projects()->rowCount()
                                         + sidebar.missions()->rowCount() + sidebar.dms()->rowCount()
                                     == seeded.size(),
                                 10000);
        for (const QString &id : seeded)
            QVERIFY2(rowOf(sidebar, id).first, qPrintable(id));
        // Counts arrived with the channels: the unread row adds them all up.
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.unreadCounts().isEmpty(), 10000);
        QCOMPARE(sidebar.totalUnread(), client.chat.totalUnreadCount());

        const QString channelId = channelNamed("public").value("id").toString();
        QVERIFY(!channelId.isEmpty());
        const auto [model, row] = rowOf(sidebar, channelId);
        QVERIFY(model);
        const int before = client.chat.unreadCount(channelId);

        QList<QSignalSpy *> spies;
        for (ChannelRowsModel *m : {sidebar.favorites(), sidebar.channels(), sidebar.projects(), sidebar.missions(),
                                    sidebar.dms()})
            spies << new QSignalSpy(m, &QAbstractItemModel::dataChanged) << new QSignalSpy(m, &QAbstractItemModel::modelReset)
                  << new QSignalSpy(m, &QAbstractItemModel::rowsInserted) << new QSignalSpy(m, &QAbstractItemModel::rowsRemoved);

        control("messages", {{"channel_id", channelId}, {"sender_id", otherUser()}, {"content", "Du nouveau"}});
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.unreadCount(channelId), before + 1, 5000);
        const QString expected = before + 1 > 9 ? QStringLiteral("9+") : QString::number(before + 1);
        QCOMPARE(model->index(row).data(ChannelRowsModel::UnreadPillRole).toString(), expected);

        // Only that channel's row was announced (in each group that lists it).
        QSet<QString> touched;
        int structural = 0;
        for (int i = 0; i < spies.size(); i += 4) {
            for (const auto &args : *spies.at(i)) {
                const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
                for (int r = from.row(); r <= to.row(); ++r)
                    touched.insert(from.model()->index(r, 0).data(ChannelRowsModel::ChannelIdRole).toString());
            }
            structural += spies.at(i + 1)->count() + spies.at(i + 2)->count() + spies.at(i + 3)->count();
        }
        qDeleteAll(spies);
        QCOMPARE(touched, QSet<QString>{channelId});
        QCOMPARE(structural, 0);
    }
};

QTEST_MAIN(TestSidebarE2e)
#include "tst_sidebar_e2e.moc"
