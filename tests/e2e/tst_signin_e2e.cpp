// Sign-in end to end: the real loopback listener, vault and local storage,
// the start-up flow and session, against the dev instance over loopback. The
// test host's link opener behaves like a browser: it fetches the authorisation
// page and follows its redirect to the listener.
#include "SignedInSession.h"
#include "AuthStore.h"
#include "DevInstance.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "realtime/ApplicationConnection.h"
#include "StartupFlow.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "VaultFacility.h"

#include <QCoroTask>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace {

// What the emulated browser saw.
struct BrowserVisit {
    // The address handed to the link opener, kept to check where the sign-in sends the browser.
    QUrl authorizeUrl;
    QByteArray redirect;
    // Stays 0 until the listener has answered the callback.
    int callbackStatus = 0;
    QByteArray callbackPage;
    // Set after all the other fields, so a test that has waited for it can read them as complete.
    bool done = false;
};

} // namespace

// Each test builds a host and a StartupFlow, and the host's link opener leads back to browse()
// here. The instance is shared by all tests; the visit, the hook and the counter are the state
// that links the opener to the checks.
class TestSignInEndToEnd : public QObject {
    Q_OBJECT
    DevInstance m_instance{{QStringLiteral("--test-control")}};
    QString m_base;
    // Used by both halves of the restore test, which need the same files. The other tests take
    // directories of their own.
    QTemporaryDir m_dataDir;
    QNetworkAccessManager m_browser;
    BrowserVisit m_visit;
    // Started just before the callback is requested, so times read from it leave out the
    // authorisation page.
    QElapsedTimer m_sinceCallback;
    // Never reset, so a later start that opens no browser leaves it unchanged.
    int m_opened = 0;
    // Runs when the authorisation page is opened, before the browser goes there.
    std::function<void(const QUrl &)> m_beforeBrowser;

    // Also makes the new host the current one, by plain pointer. The caller owns it and declares
    // it before the flow, so that it outlives the flow.
    std::unique_ptr<NativeHost> makeHost(const QTemporaryDir &dir)
    {
        auto host = std::make_unique<NativeHost>(
            dir.path(), std::make_unique<VaultFacility>(dir.filePath(QStringLiteral("salt.txt"))),
            [this](const QUrl &url) {
                ++m_opened;
                if (m_beforeBrowser)
                    m_beforeBrowser(url);
                // Only starts the requests; the visit goes on in the event loop after the opener
                // has returned.
                browse(url);
                return true;
            });
        HostBridge::setCurrent(host.get());
        return host;
    }

    void browse(const QUrl &url)
    {
        // Clears the done flag of an earlier visit, which would otherwise satisfy the next wait at
        // once.
        m_visit = BrowserVisit();
        m_visit.authorizeUrl = url;
        QNetworkRequest authorize(url);
        // With automatic redirects the Location header would be used up before it could be
        // recorded. Here the redirect is kept and then followed by hand.
        authorize.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *page = m_browser.get(authorize);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            page->deleteLater();
            m_visit.redirect = page->rawHeader("Location");
            m_sinceCallback.start();
            // The header holds an already encoded address, so it is parsed as such and its escapes
            // are not encoded a second time.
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

    void cleanup()
    {
        // The hook may hold references to locals of the test that has just ended. cleanup() runs
        // after a failed test too.
        m_beforeBrowser = nullptr;
        m_instance.call("DELETE", QStringLiteral("/__test/faults"));
    }

    void cleanupTestCase()
    {
        HostBridge::setCurrent(nullptr);
        m_instance.stop();
    }

    // Two starts over the same directory, each in its own block. Leaving the first block destroys
    // the flow and the host, so the second start has only the stored files to work from.
    void signInThenRestoreWithoutBrowser()
    {
        {
            auto host = makeHost(m_dataDir);
            StartupFlow flow(StartupFlow::Options{host.get()}, nullptr);
            QCoro::waitFor(flow.run());
            QCOMPARE(flow.page(), StartupFlow::Page::SignIn);
            QCOMPARE(flow.instanceField(), QString());

            // -1 means not seen yet. Only the first signal is timed, as later ones would overwrite
            // the figure of interest.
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

            flow.setInstanceField(m_base);
            // waitFor() runs the event loop until the coroutine ends. The visit and the signed-in
            // page are still awaited separately below.
            QCoro::waitFor(flow.signIn());
            QCOMPARE(flow.error(), QString());
            QCOMPARE(m_opened, 1);
            QVERIFY(m_visit.authorizeUrl.toString().startsWith(m_base + QStringLiteral("/oauth/authorize?")));

            QTRY_VERIFY_WITH_TIMEOUT(m_visit.done, 10000);
            QVERIFY2(m_visit.redirect.startsWith("http://127.0.0.1:"), m_visit.redirect.constData());
            QCOMPARE(m_visit.callbackStatus, 200);
            QVERIFY(m_visit.callbackPage.contains("Connexion réussie"));

            QTRY_COMPARE_WITH_TIMEOUT(flow.page(), StartupFlow::Page::SignedIn, 10000);
            // The page can change before the user's profile is there, so the profile has its own
            // wait.
            QTRY_VERIFY_WITH_TIMEOUT(flow.authStore()->hasUser(), 10000);
            // The times are reported only; no check depends on them.
            qInfo("callback at the listener -> signed in: %lld ms, -> profile shown: %lld ms (500 ms poll)",
                  authenticatedAfter, profileAfter);
            QVERIFY(!flow.signingIn());
            QVERIFY(!flow.authStore()->displayName().isEmpty());
            QCOMPARE(flow.authStore()->instanceUrl(), m_base);

            // Tokens only in the encrypted vault; the mirror keeps the rest.
            QTRY_VERIFY(QFile::exists(m_dataDir.filePath(QStringLiteral("vault.hold"))));
            // Reads the raw bytes of the file, so an access token written as plain text would be
            // found.
            QFile vault(m_dataDir.filePath(QStringLiteral("vault.hold")));
            QVERIFY(vault.open(QIODevice::ReadOnly));
            QVERIFY(!vault.readAll().contains(flow.authStore()->accessToken().toUtf8()));
            QVERIFY(LocalStorage::shared());
            QCOMPARE(LocalStorage::shared()->get(QStringLiteral("elvent:elvent_instance_url")), m_base);
            // nullopt means the key is absent, which is stricter than an empty value.
            QCOMPARE(LocalStorage::shared()->get(QStringLiteral("elvent:elvent_tokens")), std::nullopt);
        }
        // A new start of the application: storage and session restore, no browser.
        {
            auto host = makeHost(m_dataDir);
            StartupFlow flow(StartupFlow::Options{host.get()}, nullptr);
            QElapsedTimer timer;
            timer.start();
            QCoro::waitFor(flow.run());
            qInfo("start-up with session restore (vault open with key derivation included): %lld ms",
                  timer.elapsed());
            // Checked without waiting, as the restore must be complete when run() ends.
            QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
            QVERIFY(flow.authStore()->hasUser());
            QCOMPARE(flow.sessionUrl(), m_base);
            QCOMPARE(flow.serverHistory(), QStringList{m_base});
            // Still 1 from the first block: this start opened no browser.
            QCOMPARE(m_opened, 1);
            // The signed-in application's realtime connection comes up on its own.
            QVERIFY(flow.signedIn());
            QTRY_COMPARE_WITH_TIMEOUT(flow.signedIn()->connection()->connection()->stateName(), QStringLiteral("connected"), 10000);
            // And it fills the chat store with the instance's channels and directs.
            QTRY_VERIFY_WITH_TIMEOUT(flow.chatStore()->channels().size() > 3, 10000);
        }
    }

    // Another account of this machine finds the listener's port while the
    // browser is on the authorisation page: it guesses a callback and opens
    // silent connections. The browser's redirect is still the one taken.
    void guessedCallbackAndSilentClientsLeaveTheSignInAlone()
    {
        // An empty directory holds no session to restore, so the flow has to go through the
        // browser.
        QTemporaryDir dir;
        auto host = makeHost(dir);
        StartupFlow flow(StartupFlow::Options{host.get()}, nullptr);
        QCoro::waitFor(flow.run());
        QByteArray guessAnswer;
        // Owns the silent sockets until the test ends. Destroying them earlier would close the
        // connections while the real callback is on its way.
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        // Runs inside the link opener, ahead of the real visit. The listener's port is read from
        // the redirect_uri parameter of the authorisation address.
        m_beforeBrowser = [&](const QUrl &authorize) {
            const QUrl redirect(QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            // These clients connect and send nothing, so the listener has to serve others while
            // they stay open.
            for (int i = 0; i < 15; ++i) {
                silent.push_back(std::make_unique<QTcpSocket>());
                silent.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
                silent.back()->waitForConnected(3000);
            }
            // The waits on this socket block the calling thread without running its event loop, so
            // the listener must answer independently of it.
            QTcpSocket guess;
            guess.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
            // Giving up here leaves guessAnswer empty, and the check for status 400 then fails.
            if (!guess.waitForConnected(3000))
                return;
            // A well-formed callback whose state value is made up rather than taken from the
            // authorisation address.
            guess.write("GET /callback?code=x&state=guess HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            // Reads until the listener closes the connection or stays quiet for three seconds.
            while (guess.waitForReadyRead(3000))
                guessAnswer += guess.readAll();
        };
        flow.setInstanceField(m_base);
        QCoro::waitFor(flow.signIn());
        // The guess is turned down, and the checks below show that the same sign-in still
        // completes.
        QVERIFY2(guessAnswer.startsWith("HTTP/1.1 400 "), guessAnswer.left(40).constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_visit.done, 10000);
        QCOMPARE(m_visit.callbackStatus, 200);
        QVERIFY(m_visit.callbackPage.contains("Connexion réussie"));
        QTRY_COMPARE_WITH_TIMEOUT(flow.page(), StartupFlow::Page::SignedIn, 10000);
        QCOMPARE(flow.error(), QString());
    }

    // The sign-in screen says why a sign-in did not go through.
    void failuresSayWhy()
    {
        TestHttpServer plain; // a web server, not an instance
        QVERIFY(plain.listen());
        // Answers every path alike, so the address can be reached but offers nothing an instance
        // would.
        plain.setHandler([](const RecordedRequest &) {
            return CannedResponse{404, "<!DOCTYPE html><p>Not found</p>", "text/html"};
        });
        quint16 closedPort = 0;
        {
            // The system picks a free port and the probe closes at the end of the block. Nothing
            // listens there afterwards, so a connection to it is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        struct Case {
            QString address;
            // Empty when the address alone is enough to cause the failure.
            QJsonObject fault; // injected into the dev instance first
            QString error;
        };
        // The cases fail at successive stages: no connection, a server of another kind, a refused
        // configuration request, then a refused code exchange. The two refusals share one text and
        // differ only in the status it quotes.
        const QList<Case> cases{
            {QStringLiteral("http://127.0.0.1:%1").arg(closedPort), {},
             QStringLiteral("Impossible de joindre cette adresse : vérifiez l'URL et votre connexion")},
            {plain.baseUrl(), {}, QStringLiteral("Cette adresse ne correspond pas à une instance elvent")},
            {m_base, QJsonObject{{"path", "/elvent/api/v1/oauth_config"}, {"status", 403}},
             QStringLiteral("L'instance a refusé la connexion (erreur 403)")},
            // Refused after the browser: the code exchange.
            {m_base, QJsonObject{{"path", "/oauth/token"}, {"status", 400}},
             QStringLiteral("L'instance a refusé la connexion (erreur 400)")},
        };
        for (const Case &c : cases) {
            // New for each case, so nothing kept by one can change the start of the next.
            QTemporaryDir dir;
            auto host = makeHost(dir);
            StartupFlow flow(StartupFlow::Options{host.get()}, nullptr);
            QCoro::waitFor(flow.run());
            if (!c.fault.isEmpty())
                QVERIFY(m_instance.control(QStringLiteral("faults"), c.fault));
            flow.setInstanceField(c.address);
            QCoro::waitFor(flow.signIn());
            // Polled because the code exchange fails only after the browser's visit, which can
            // outlast signIn().
            QTRY_COMPARE_WITH_TIMEOUT(flow.error(), c.error, 10000);
            QVERIFY(!flow.signingIn());
            // A failure leaves the user on the sign-in screen, no longer busy and able to try
            // again.
            QCOMPARE(flow.page(), StartupFlow::Page::SignIn);
        }
    }
};

QTEST_MAIN(TestSignInEndToEnd)
#include "tst_signin_e2e.moc"
