// A long-running session against the dev instance: the signed-in
// application (start-up flow, session, HTTP client, realtime link) with the
// real host, after its access token has expired under it.
#include "SignedInSession.h"
#include "AuthStore.h"
#include "DevInstance.h"
#include "NativeHost.h"
#include "Session.h"
#include "StartupFlow.h"
#include "VaultFacility.h"
#include "realtime/ApplicationConnection.h"
#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSessionEndToEnd : public QObject {
    Q_OBJECT
    DevInstance m_dev;
    QString m_base;
    QTemporaryDir m_dataDir;
    QNetworkAccessManager m_net;
    std::unique_ptr<NativeHost> m_host;

    void control(const QString &path, const QJsonObject &body = {}) { QVERIFY(m_dev.control(path, body)); }
    QJsonObject state() { return m_dev.state(); }
    int tokenCalls() { return m_dev.requestsTo(QStringLiteral("/oauth/token"), QStringLiteral("POST")); }
    QString publicChannel() { return m_dev.channelOfType(QStringLiteral("public")).value("id").toString(); }
    QString otherUser() { return m_dev.otherUser(); }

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
        if (flow->page() != StartupFlow::Page::SignedIn) {
            flow->setInstanceField(m_base);
            QCoro::waitFor(flow->signIn());
        }
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignedIn, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(flow->signedIn(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(flow->signedIn()->connection()->connection()->getState(), CableState::Connected, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!flow->chatStore()->channels().isEmpty(), 10000);
        }();
        return flow;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_base = m_dev.baseUrl();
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
        m_dev.stop();
    }

    // The token expires while the link is up, then the link drops: the
    // reopened link is refused as unauthorized, the session refreshes and the
    // link comes back, so later messages still arrive.
    void linkRecoversAfterTokenExpiry()
    {
        auto flow = signedIn();
        if (QTest::currentTestFailed())
            return;
        ApplicationConnection *app = flow->signedIn()->connection();
        const QString tokenBefore = flow->authStore()->accessToken();
        const int refreshesBefore = tokenCalls();

        control("tokens/expire");
        control("cable/drop");
        QTRY_VERIFY_WITH_TIMEOUT(app->connection()->getState() != CableState::Connected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(app->connection()->getState(), CableState::Connected, 15000);
        QVERIFY(flow->authStore()->accessToken() != tokenBefore);
        QCOMPARE(tokenCalls(), refreshesBefore + 1);
        QCOMPARE(flow->page(), StartupFlow::Page::SignedIn);
        QCOMPARE(flow->signedIn()->connection(), app);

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
        QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignIn, 15000);
        QVERIFY(!flow->signedIn());
        QCOMPARE(flow->instanceField(), m_base);
        QTRY_VERIFY(!QCoro::waitFor(flow->session()->readStoredTokens()));
        QTest::qWait(200); // the retired services go after this event: nothing may touch them
    }
};

QTEST_MAIN(TestSessionEndToEnd)
#include "tst_session_e2e.moc"
