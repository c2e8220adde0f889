// A long-running session against the dev instance: the signed-in
// application (start-up flow, session, HTTP client, realtime link) with the
// real host, after its access token has expired under it.
#include "AuthStore.h"
#include "NativeHost.h"
#include "Session.h"
#include "StartupFlow.h"
#include "VaultFacility.h"
#include "realtime/ApplicationConnection.h"
#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSessionEndToEnd : public QObject {
    Q_OBJECT
    QProcess m_instance;
    QString m_base;
    QTemporaryDir m_dataDir;
    QNetworkAccessManager m_net;
    std::unique_ptr<NativeHost> m_host;

    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {}, int *status = nullptr)
    {
        QNetworkRequest req(QUrl(m_base + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r = m_net.sendCustomRequest(req, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson());
        QSignalSpy done(r, &QNetworkReply::finished);
        if (!r->isFinished())
            done.wait(20000);
        if (status)
            *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return out;
    }
    void control(const QString &path, const QJsonObject &body = {})
    {
        int status = 0;
        call("POST", "/__test/" + path, body, &status);
        QVERIFY2(status >= 200 && status < 300, qPrintable(path + u' ' + QString::number(status)));
    }
    int tokenCalls()
    {
        int n = 0;
        for (const QJsonValue &r : call("GET", "/__test/log").value("requests").toArray())
            if (r.toObject().value("path").toString() == u"/oauth/token")
                ++n;
        return n;
    }
    QJsonObject state() { return call("GET", "/__test/state"); }
    QString publicChannel()
    {
        for (const QJsonValue &v : state().value("channels").toArray()) {
            const QJsonObject c = v.toObject();
            if (c.value("channelType").toString() == u"public" && c.value("member").toBool())
                return c.value("id").toString();
        }
        return {};
    }
    QString otherUser()
    {
        const QString me = state().value("demoUserId").toString();
        for (const QJsonValue &v : state().value("actors").toArray()) {
            const QJsonObject a = v.toObject();
            if (a.value("id").toString() != me && a.value("type").toString() == u"User")
                return a.value("id").toString();
        }
        return {};
    }

    // The system browser: fetches the authorisation page (which approves at
    // once) and follows its redirect to the loopback listener.
    void browse(const QUrl &url)
    {
        QNetworkRequest authorize(url);
        authorize.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *page = m_net.get(authorize);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            page->deleteLater();
            QNetworkReply *callback = m_net.get(QNetworkRequest(QUrl::fromEncoded(page->rawHeader("Location"))));
            connect(callback, &QNetworkReply::finished, callback, &QObject::deleteLater);
        });
    }

    // Signed in (through the browser, or restored from an earlier test), the
    // link up and the channels loaded.
    std::unique_ptr<StartupFlow> signedIn()
    {
        auto flow = std::make_unique<StartupFlow>(StartupFlow::Options{m_host.get()}, nullptr);
        QCoro::waitFor(flow->run());
        if (flow->page() != u"app") {
            flow->setInstanceField(m_base);
            QCoro::waitFor(flow->signIn());
        }
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(flow->page(), QStringLiteral("app"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(flow->connection(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(flow->connection()->connection()->getState(), CableState::Connected, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!flow->chatStore()->channels().isEmpty(), 10000);
        }();
        return flow;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString exe = qEnvironmentVariable("ELVENT_DEVINSTANCE");
        QVERIFY2(!exe.isEmpty(), "ELVENT_DEVINSTANCE is not set");
        m_instance.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_instance.start(exe, {"--port", "0", "--test-control", "--no-agent"});
        QVERIFY(m_instance.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_instance.canReadLine(), 30000);
        m_base = QString::fromUtf8(m_instance.readLine()).trimmed();
        m_host = std::make_unique<NativeHost>(
            m_dataDir.path(), std::make_unique<VaultFacility>(m_dataDir.filePath(QStringLiteral("salt.txt"))),
            [this](const QUrl &url) {
                browse(url);
                return true;
            });
        HostBridge::setCurrent(m_host.get());
    }

    void cleanupTestCase()
    {
        HostBridge::setCurrent(nullptr);
        m_host.reset();
        m_instance.terminate();
        m_instance.waitForFinished(5000);
    }

    // The token expires while the link is up, then the link drops: the
    // reopened link is refused as unauthorized, the session refreshes and the
    // link comes back, so later messages still arrive.
    void linkRecoversAfterTokenExpiry()
    {
        auto flow = signedIn();
        if (QTest::currentTestFailed())
            return;
        ApplicationConnection *app = flow->connection();
        const QString tokenBefore = flow->authStore()->accessToken();
        const int refreshesBefore = tokenCalls();

        control("tokens/expire");
        control("cable/drop");
        QTRY_VERIFY_WITH_TIMEOUT(app->connection()->getState() != CableState::Connected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(app->connection()->getState(), CableState::Connected, 15000);
        QVERIFY(flow->authStore()->accessToken() != tokenBefore);
        QCOMPARE(tokenCalls(), refreshesBefore + 1);
        QCOMPARE(flow->page(), QStringLiteral("app"));
        QCOMPARE(flow->connection(), app);

        const QString channelId = publicChannel();
        QVERIFY(!channelId.isEmpty());
        control("messages", {{"channel_id", channelId}, {"sender_id", otherUser()}, {"content", "Toujours là après l'expiration"}});
        QTRY_VERIFY_WITH_TIMEOUT(flow->chatStore()->channel(channelId)
                                     && flow->chatStore()->channel(channelId)->lastMessagePreview
                                            == u"Toujours là après l'expiration",
                                 5000);
        // The refreshed tokens are the ones kept for the next start.
        const auto stored = QCoro::waitFor(flow->session()->readStoredTokens());
        QVERIFY(stored);
        QCOMPARE(stored->accessToken, flow->authStore()->accessToken());
    }

    // The refresh token is refused too: the session ends as on any refused
    // refresh, back to the sign-in screen with nothing kept.
    void refusedRefreshOnTheLinkSignsOut()
    {
        auto flow = signedIn();
        if (QTest::currentTestFailed())
            return;
        control("tokens/revoke");
        control("cable/drop");
        QTRY_COMPARE_WITH_TIMEOUT(flow->page(), QStringLiteral("signin"), 15000);
        QVERIFY(!flow->connection());
        QVERIFY(!flow->apiClient());
        QCOMPARE(flow->instanceField(), m_base);
        QTRY_VERIFY(!QCoro::waitFor(flow->session()->readStoredTokens()));
        QTest::qWait(200); // the retired services go after this event: nothing may touch them
    }
};

QTEST_MAIN(TestSessionEndToEnd)
#include "tst_session_e2e.moc"
