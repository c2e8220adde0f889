// Sign-in end to end: the real loopback listener, vault and local storage,
// the start-up flow and session, against the dev instance over loopback. The
// test host's link opener behaves like a browser: it fetches the authorisation
// page and follows its redirect to the listener.
#include "AuthStore.h"
#include "DevInstance.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "realtime/ApplicationConnection.h"
#include "StartupFlow.h"
#include "stores/ChatStore.h"
#include "VaultFacility.h"

#include <QCoroTask>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the emulated browser saw.
struct BrowserVisit {
    QUrl authorizeUrl;
    QByteArray redirect;
    int callbackStatus = 0;
    QByteArray callbackPage;
    bool done = false;
};

} // namespace

// The slot starts the application twice over the same data directory, so what the first start
// saves is what the second restores. The members outlive both starts: the instance, the folder,
// the browser's network manager and the count of opened links are shared between them.
class TestSignInEndToEnd : public QObject {
    Q_OBJECT
    DevInstance m_instance{{QStringLiteral("--test-control")}};
    QString m_base;
    QTemporaryDir m_dataDir;
    QNetworkAccessManager m_browser;
    BrowserVisit m_visit;
    QElapsedTimer m_sinceCallback;
    // Counts links over both starts and is not reset, so a value still at 1 after the second start
    // shows that no page was opened again.
    int m_opened = 0;

    // Each host gets a vault of its own, but over the same folder and salt file, which lets a
    // later host open what an earlier one wrote. HostBridge receives a bare pointer; the caller
    // owns the host and must keep it alive while the flow runs.
    std::unique_ptr<NativeHost> makeHost()
    {
        auto host = std::make_unique<NativeHost>(
            m_dataDir.path(), std::make_unique<VaultFacility>(m_dataDir.filePath(QStringLiteral("salt.txt"))),
            [this](const QUrl &url) {
                ++m_opened;
                browse(url);
                return true;
            });
        HostBridge::setCurrent(host.get());
        return host;
    }

    // Returns as soon as the first request is sent. The rest happens in the two finished handlers,
    // so a test has to let the event loop run and wait for `done` before it reads the other
    // fields.
    void browse(const QUrl &url)
    {
        // Cleared first, so that `done` from an earlier visit cannot end a wait for this one.
        m_visit = BrowserVisit();
        m_visit.authorizeUrl = url;
        QNetworkRequest authorize(url);
        // With automatic redirects the two requests would melt into one reply. Stopping at the
        // first keeps the Location header for the checks and gives the moment at which the
        // callback is sent.
        authorize.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *page = m_browser.get(authorize);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            page->deleteLater();
            m_visit.redirect = page->rawHeader("Location");
            m_sinceCallback.start();
            // The header holds percent-encoded bytes. fromEncoded takes them as they are, so the
            // query reaches the listener as the instance wrote it.
            QNetworkReply *callback = m_browser.get(QNetworkRequest(QUrl::fromEncoded(m_visit.redirect)));
            connect(callback, &QNetworkReply::finished, this, [this, callback] {
                callback->deleteLater();
                m_visit.callbackStatus = callback->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                m_visit.callbackPage = callback->readAll();
                m_visit.done = true;
            });
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_instance.start(&error), qPrintable(error));
        m_base = m_instance.baseUrl();
        QVERIFY2(m_base.startsWith(u"http://127.0.0.1:"), qPrintable(m_base));
    }

    void cleanupTestCase()
    {
        // The hosts belong to blocks inside the test, so the bridge must not keep a pointer to one
        // beyond them.
        HostBridge::setCurrent(nullptr);
        m_instance.stop();
    }

    void signInThenRestoreWithoutBrowser()
    {
        {
            auto host = makeHost();
            // Declared after the host and so destroyed before it, because the options hold the
            // host's bare pointer.
            StartupFlow flow(StartupFlow::Options{host.get()}, nullptr);
            QCoro::waitFor(flow.run());
            QCOMPARE(flow.page(), QStringLiteral("signin"));
            QCOMPARE(flow.instanceField(), QString());

            // -1 stands for "not signalled yet". The handlers write only while the value is
            // negative: signals at 480 ms and 900 ms leave 480.
            qint64 authenticatedAfter = -1;
            qint64 profileAfter = -1;
            connect(flow.authStore(), &AuthStore::authenticatedChanged, this, [&] {
                if (authenticatedAfter < 0)
                    authenticatedAfter = m_sinceCallback.elapsed();
            });
            connect(flow.authStore(), &AuthStore::userChanged, this, [&] {
                if (profileAfter < 0)
                    profileAfter = m_sinceCallback.elapsed();
            });

            // The first run left the field empty, and the authorisation address checked below is
            // built on what is entered here.
            flow.setInstanceField(m_base);
            QCoro::waitFor(flow.signIn());
            QCOMPARE(flow.error(), QString());
            QCOMPARE(m_opened, 1);
            QVERIFY(m_visit.authorizeUrl.toString().startsWith(m_base + QStringLiteral("/oauth/authorize?")));

            // The end of signIn() does not mean that the browser's requests have ended, so the
            // visit is waited for separately.
            QTRY_VERIFY_WITH_TIMEOUT(m_visit.done, 10000);
            QVERIFY2(m_visit.redirect.startsWith("http://127.0.0.1:"), m_visit.redirect.constData());
            QCOMPARE(m_visit.callbackStatus, 200);
            QVERIFY(m_visit.callbackPage.contains("Connexion réussie"));

            QTRY_COMPARE_WITH_TIMEOUT(flow.page(), QStringLiteral("app"), 10000);
            // The page can change to "app" before the profile has arrived, hence a second wait
            // before the name is read.
            QTRY_VERIFY_WITH_TIMEOUT(flow.authStore()->hasUser(), 10000);
            qInfo("callback at the listener -> signed in: %lld ms, -> profile shown: %lld ms (500 ms poll)",
                  authenticatedAfter, profileAfter);
            QVERIFY(!flow.signingIn());
            QVERIFY(!flow.authStore()->displayName().isEmpty());
            QCOMPARE(flow.authStore()->instanceUrl(), m_base);

            // Tokens only in the encrypted vault; the mirror keeps the rest.
            QTRY_VERIFY(QFile::exists(m_dataDir.filePath(QStringLiteral("vault.hold"))));
            QFile vault(m_dataDir.filePath(QStringLiteral("vault.hold")));
            QVERIFY(vault.open(QIODevice::ReadOnly));
            // Looks for the token's plain bytes. An empty token would fail here too, as an empty
            // sequence is found in any array.
            QVERIFY(!vault.readAll().contains(flow.authStore()->accessToken().toUtf8()));
            QVERIFY(LocalStorage::shared());
            QCOMPARE(LocalStorage::shared()->get(QStringLiteral("elvent:elvent_instance_url")), m_base);
            // nullopt means that the key is absent, which is stricter than an empty value.
            QCOMPARE(LocalStorage::shared()->get(QStringLiteral("elvent:elvent_tokens")), std::nullopt);
        }
        // A new start of the application: storage and session restore, no browser.
        {
            auto host = makeHost();
            StartupFlow flow(StartupFlow::Options{host.get()}, nullptr);
            QElapsedTimer timer;
            timer.start();
            QCoro::waitFor(flow.run());
            qInfo("start-up with session restore (vault open with key derivation included): %lld ms",
                  timer.elapsed());
            // Compared without a wait: once run() has finished, the restored session must already
            // have led to the application page and its user.
            QCOMPARE(flow.page(), QStringLiteral("app"));
            QVERIFY(flow.authStore()->hasUser());
            QCOMPARE(flow.sessionUrl(), m_base);
            QCOMPARE(flow.serverHistory(), QStringList{m_base});
            QCOMPARE(m_opened, 1);
            // The signed-in application's realtime connection comes up on its own.
            QVERIFY(flow.connection());
            // Connecting goes on after run() has returned, so this state is polled, and the chat
            // store after it.
            QTRY_COMPARE_WITH_TIMEOUT(flow.connection()->connection()->stateName(), QStringLiteral("connected"), 10000);
            // And it fills the chat store with the instance's channels and directs.
            QTRY_VERIFY_WITH_TIMEOUT(flow.chatStore()->channels().size() > 3, 10000);
        }
    }
};

QTEST_MAIN(TestSignInEndToEnd)
#include "tst_signin_e2e.moc"
