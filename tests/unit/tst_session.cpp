/*
 * Exercises signing in, restoring, refreshing and signing out against a local HTTP server, with a
 * fake host in place of the browser, the callback listener and the vault. A test seeds the vault
 * or sets the server's answers, drives Session or the whole StartupFlow, then compares the auth
 * store, the stored records and the requests the server recorded. A browser callback is simulated
 * by filling the host's callback slot, which the session polls. The server reads its settings from
 * the fixture at each request, so a test can change them midway.
 */
#include "ApiError.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "Pkce.h"
#include "SecureStore.h"
#include "Session.h"
#include "SignedInSession.h"
#include "StartupFlow.h"
#include "offline/LocalCopy.h"
#include "stores/ChatStore.h"
#include "TestHttpServer.h"
#include "TestWait.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <QElapsedTimer>
#include "ApiClient.h"

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The refresh token is built from the access token, "fresh" giving "fresh-refresh", so either one
// tells which answer it came from. created_at is the current time, so the default expiry lies 7200
// s ahead.
QJsonObject tokenAnswer(const QString &access, qint64 expiresIn = 7200)
{
    return {{"access_token", access},
            {"refresh_token", QString(access + QStringLiteral("-refresh"))},
            {"token_type", "Bearer"},
            {"created_at", double(QDateTime::currentSecsSinceEpoch())},
            {"expires_in", double(expiresIn)}};
}

// Served as the profile and also used to fill the local copy, so tests that must tell the two
// apart change the display name in the copy.
const QJsonObject kProfile{{"id", "3f0c6a51-8b8e-4c35-9b43-0d1c6d3e2a10"}, {"displayName", "Camille Martin"},
                           {"email", "camille@example.org"}};

} // namespace

class TestSession : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The storage borrows the host and the mirror, and the session borrows the host and the
    // storage. Members are destroyed in reverse order of declaration, so keep each one below those
    // it points to.
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<LocalStorage> m_mirror;
    std::unique_ptr<SecureStore> m_storage;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<TestHttpServer> m_server;
    // Never deleted here: the session is passed to it as parent and takes it along when it is
    // reset, so the pointer is stale between cleanup() and the next init().
    AuthStore *m_auth = nullptr;
    // Answers of the test server by path; the token endpoint can be changed per test.
    int m_tokenStatus = 200;
    // With 200 the server sends the profile, with another status an empty object. A test may
    // change it after start-up to make a working session fail later.
    int m_profileStatus = 200;
    // Holds back the token answer so that a test can sign out or cancel while the request is under
    // way.
    int m_tokenDelayMs = 0;
    int m_configDelayMs = 0;
    bool m_rotateRefresh = true; // the refresh answer carries a new refresh_token
    QString m_vaultPath;

    // Keeps the server's order, so first() is the earliest request to that path and last() the
    // latest. The tests use this to see which token a given call carried.
    QList<RecordedRequest> requestsTo(const QByteArray &path) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : m_server->requests())
            if (r.path == path)
                out << r;
        return out;
    }
    // Writes straight into the fake vault, as if an earlier run had left the records, and so goes
    // round the SecureStore. expiresAt is an absolute time in seconds since the epoch, not a
    // duration.
    void storeTokens(qint64 expiresAt)
    {
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][QStringLiteral("elvent_tokens")] =
            json({{"accessToken", "stored-access"}, {"refreshToken", "stored-refresh"}, {"expiresAt", double(expiresAt)}});
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][QStringLiteral("elvent_client_id")] = "client-1";
    }
    // Uses value() and not operator[], so that asking creates no vault or client entry. It looks
    // at the vault alone, not at the mirror.
    bool tokensStored() const
    {
        return m_host->vault.value(m_vaultPath).value(QStringLiteral("elvent")).contains(QStringLiteral("elvent_tokens"));
    }

private Q_SLOTS:
    void init()
    {
        m_host = std::make_unique<FakeHost>();
        m_host->dataDir = m_dir.path();
        // This port must agree with the redirect_uri and the callback addresses written out in the
        // tests.
        m_host->oauthPort = 51234;
        m_vaultPath = m_dir.filePath(QStringLiteral("vault.hold"));
        // The directory is shared by all tests of the class. A database, local copy or set-aside
        // file left by one would otherwise be picked up by the next StartupFlow, which works in
        // the same directory.
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
        m_mirror = std::make_unique<LocalStorage>(m_dir.filePath(QStringLiteral("m.sqlite3")));
        m_storage = std::make_unique<SecureStore>(SecureStore::Options{m_host.get(), m_mirror.get(), "p", 2000});
        m_session = std::make_unique<Session>(Session::Options{m_host.get(), m_storage.get(), 20, 5000});
        m_auth = new AuthStore(m_session.get());
        m_tokenStatus = 200;
        m_profileStatus = 200;
        m_tokenDelayMs = 0;
        m_configDelayMs = 0;
        m_rotateRefresh = true;
        // A new server for each test starts with an empty list of requests, which the exact
        // request counts rely on.
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        // The handler captures the fixture and not the values, so a status or delay set in the
        // middle of a test counts from the next request on.
        m_server->setHandler([this](const RecordedRequest &r) -> CannedResponse {
            if (r.path == "/elvent/api/v1/oauth_config")
                return {200, json({{"clientId", "client-1"}, {"cableUrl", "ws://127.0.0.1:1/cable"}}),
                        "application/json", m_configDelayMs};
            if (r.path == "/oauth/token") {
                if (m_tokenStatus != 200)
                    return {m_tokenStatus, "{\"error\":\"nope\"}", "application/json", m_tokenDelayMs};
                const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                // The grant type picks the token's name: "refreshed" after a refresh, "fresh"
                // after a code exchange. A test can then tell from the access token alone which of
                // the two took place.
                const bool refresh = body.value(u"grant_type").toString() == u"refresh_token";
                QJsonObject answer = tokenAnswer(refresh ? QStringLiteral("refreshed") : QStringLiteral("fresh"));
                if (refresh && !m_rotateRefresh)
                    answer.remove(QStringLiteral("refresh_token"));
                return {200, json(answer), "application/json", m_tokenDelayMs};
            }
            if (r.path == "/elvent/api/v1/me")
                return m_profileStatus == 200 ? CannedResponse{200, json(kProfile)}
                                              : CannedResponse{m_profileStatus, "{}"};
            // Other paths get a 404, so the signed-in services' further requests find nothing
            // without disturbing the test.
            return {404, "{}"};
        });
    }
    void cleanup()
    {
        // The session goes before the storage it points to, and the server last, when no session
        // of the fixture is left to call it.
        m_session.reset();
        m_storage.reset();
        m_server.reset();
    }

    void normalisesInstanceUrl_data()
    {
        // A typed scheme is kept. Without one, localhost and the local address ranges listed here
        // get http, and anything else gets https. Nothing else in the text is changed, not even a
        // trailing slash.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("localhost with port") << "localhost:3000" << "http://localhost:3000";
        QTest::newRow("loopback") << "127.0.0.1:8080" << "http://127.0.0.1:8080";
        QTest::newRow("any address") << "0.0.0.0:3000" << "http://0.0.0.0:3000";
        QTest::newRow("192.168/16") << "192.168.1.20" << "http://192.168.1.20";
        QTest::newRow("10/8") << "10.0.0.5:3000" << "http://10.0.0.5:3000";
        QTest::newRow("public host") << "chat.example.org" << "https://chat.example.org";
        QTest::newRow("public host, trailing slash kept") << "chat.example.org/" << "https://chat.example.org/";
        QTest::newRow("scheme kept, trailing slash kept") << "https://chat.example.org/" << "https://chat.example.org/";
        QTest::newRow("http scheme kept") << "http://chat.example.org" << "http://chat.example.org";
        // Trimming is not done at this level. signInStates() enters a padded address and checks
        // that it still reaches the server.
        QTest::newRow("not trimmed") << " chat.example.org" << "https:// chat.example.org";
        QTest::newRow("bare localhost") << "localhost" << "http://localhost";
        QTest::newRow("localhost with a path") << "localhost/x" << "http://localhost/x";
        QTest::newRow("loopback /8") << "127.1.2.3:80" << "http://127.1.2.3:80";
        // Names that merely begin like a local address are public hosts.
        QTest::newRow("localhost. prefix") << "localhost.example.com" << "https://localhost.example.com";
        QTest::newRow("10. prefix") << "10.example.org" << "https://10.example.org";
        QTest::newRow("127. prefix") << "127.0.0.1.example.net:3000" << "https://127.0.0.1.example.net:3000";
        QTest::newRow("192.168. prefix") << "192.168.example.org" << "https://192.168.example.org";
        // 256 does not fit in one byte of an IPv4 address, so this is taken for a host name
        // although it begins with "10.".
        QTest::newRow("not an address") << "10.0.0.256" << "https://10.0.0.256";
        // Private, but not among the ranges that get http, so it is treated like a public host.
        QTest::newRow("other private range") << "172.16.0.1" << "https://172.16.0.1";
        QTest::newRow("0.0.0.0 only") << "0.0.0.1" << "https://0.0.0.1";
    }
    void normalisesInstanceUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(Session::normaliseInstanceUrl(typed), expected);
    }

    void pkceValues()
    {
        const QString verifier = Pkce::codeVerifier();
        // In URL-safe base64 without padding, 32 bytes take 43 characters and 16 bytes take 22. 43
        // is also the shortest verifier that PKCE permits.
        QCOMPARE(verifier.size(), 43);
        QCOMPARE(Pkce::state().size(), 22);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(verifier).hasMatch());
        // A second call must give another value; a constant or cached verifier would pass the
        // checks of length and alphabet.
        QVERIFY(Pkce::codeVerifier() != verifier);
        // SHA-256 of "abc", URL-safe, no padding.
        QCOMPARE(Pkce::codeChallenge(QStringLiteral("abc")), QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));
    }

    void serverHistory_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        // The list runs from newest to oldest and holds no address twice. Adding "c" to a, b gives
        // c, a, b, and adding it to a, b, c gives the same list, because the old "c" is taken out
        // first.
        QTest::newRow("new entry first") << QStringList{"a", "b"} << "c" << QStringList{"c", "a", "b"};
        QTest::newRow("existing moves to front") << QStringList{"a", "b", "c"} << "c" << QStringList{"c", "a", "b"};
        // Five entries is the limit: f goes in front of a, b, c, d, e, which makes six, and e
        // falls off the end.
        QTest::newRow("sixth drops oldest")
            << QStringList{"a", "b", "c", "d", "e"} << "f" << QStringList{"f", "a", "b", "c", "d"};
    }
    void serverHistory()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        // The list is stored as the text of a JSON array, so the starting state is written in that
        // form through the storage and not through the session.
        QCoro::waitFor(m_storage->writeValue(QStringLiteral("elvent_server_history"),
                                             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(before)).toJson())));
        QCoro::waitFor(m_session->addToServerHistory(added));
        QCOMPARE(QCoro::waitFor(m_session->readServerHistory()), after);
    }

    void unreadableHistoryIsEmpty()
    {
        // Text that does not parse reads as an empty list and not as an error, so a spoilt record
        // cannot stop the screens that show the history.
        QCoro::waitFor(m_storage->writeValue(QStringLiteral("elvent_server_history"), QStringLiteral("{not json")));
        QCOMPARE(QCoro::waitFor(m_session->readServerHistory()), QStringList());
    }

    void signInFullFlow()
    {
        // signIn() returns once the browser has been opened. The outcome comes later, from the
        // polling of the callback, so it is reported by these signals and not by the awaited task.
        QSignalSpy failed(m_session.get(), &Session::signInFailed);
        QSignalSpy succeeded(m_session.get(), &Session::signInSucceeded);
        const QString typed = m_server->baseUrl();
        QCoro::waitFor(m_session->signIn(m_auth, typed));
        // The host records the address instead of starting a browser, which lets the test read the
        // state and the challenge from it.
        QCOMPARE(m_host->openedUrls.size(), 1);
        const QUrl authorize(m_host->openedUrls.first());
        QCOMPARE(authorize.toString(QUrl::RemoveQuery), m_server->baseUrl() + QStringLiteral("/oauth/authorize"));
        const QUrlQuery q(authorize);
        QStringList keys;
        for (const auto &item : q.queryItems())
            keys << item.first;
        QCOMPARE(keys, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                    "code_challenge_method", "state"}));
        // The space between the two scopes travels as "+". It is looked for in the encoded text
        // because QUrlQuery does not turn "+" back into a space.
        QVERIFY(authorize.query(QUrl::FullyEncoded).contains(u"scope=read+write"));
        QCOMPARE(q.queryItemValue("client_id"), "client-1");
        QCOMPARE(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://127.0.0.1:51234/callback");
        QCOMPARE(q.queryItemValue("code_challenge_method"), "S256");
        const QString state = q.queryItemValue("state");
        // The listener was told which state to wait for.
        QCOMPARE(m_host->oauthExpectedState, state);

        // A callback of another flow is rejected even though it carries a code.
        QTest::ignoreMessage(QtWarningMsg, "OAuth callback failed: OAuth state mismatch");
        // Filling the slot plays the part of the browser returning to the listener; the session
        // finds it at its next poll.
        m_host->callbackSlot = QStringLiteral("http://127.0.0.1:51234/callback?code=abc&state=other");
        QTRY_COMPARE(failed.size(), 1);
        // The state is compared before the code is used, so a mismatch costs no request to the
        // token endpoint.
        QVERIFY(requestsTo("/oauth/token").isEmpty());
        QVERIFY(!m_auth->isAuthenticated());

        // The next sign-in goes through.
        QCoro::waitFor(m_session->signIn(m_auth, typed));
        const QUrlQuery q2(QUrl(m_host->openedUrls.last()));
        // Each attempt draws its own state, so a late callback from the first attempt cannot
        // complete the second. last() is needed because the first address is still in the list.
        QVERIFY(q2.queryItemValue("state") != state);
        m_host->callbackSlot = QStringLiteral("http://127.0.0.1:51234/callback?code=the-code&state=")
            + q2.queryItemValue("state");
        QTRY_COMPARE(succeeded.size(), 1);
        QVERIFY(m_auth->isAuthenticated());
        QCOMPARE(m_auth->accessToken(), QStringLiteral("fresh"));
        QCOMPARE(m_auth->displayName(), QStringLiteral("Camille Martin"));
        QCOMPARE(m_auth->instanceUrl(), typed);

        const QList<RecordedRequest> exchanges = requestsTo("/oauth/token");
        // One exchange over both attempts, which confirms again that the rejected callback sent
        // none.
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges.first().headers.value("content-type"), "application/json");
        const QJsonObject body = QJsonDocument::fromJson(exchanges.first().body).object();
        QCOMPARE(body.value(u"grant_type").toString(), "authorization_code");
        QCOMPARE(body.value(u"code").toString(), "the-code");
        QCOMPARE(body.value(u"redirect_uri").toString(), "http://127.0.0.1:51234/callback");
        QCOMPARE(body.value(u"client_id").toString(), "client-1");
        // The verifier is not in the browser's address, only its hash is. Hashing the verifier
        // sent with the code must give the challenge of this same attempt, or a real server would
        // refuse the exchange.
        QCOMPARE(Pkce::codeChallenge(body.value(u"code_verifier").toString()), q2.queryItemValue("code_challenge"));
        QCOMPARE(requestsTo("/elvent/api/v1/me").first().headers.value("authorization"), "Bearer fresh");

        const auto stored = QCoro::waitFor(m_session->readStoredTokens());
        QVERIFY(stored);
        QCOMPARE(stored->accessToken, QStringLiteral("fresh"));
        // The answer lasts 7200 s from its created_at; comparing with 7000 leaves 200 s of slack
        // for a slow run.
        QVERIFY(stored->expiresAt && *stored->expiresAt > QDateTime::currentSecsSinceEpoch() + 7000);
        QCOMPARE(QCoro::waitFor(m_session->readInstanceUrl()), typed);
        QCOMPARE(QCoro::waitFor(m_session->readClientId()), QStringLiteral("client-1"));
        QCOMPARE(QCoro::waitFor(m_session->readServerHistory()), QStringList{typed});
        // The tokens read back above must come from the vault, since no copy of them may be in the
        // mirror.
        QVERIFY(!m_mirror->get(QStringLiteral("elvent:elvent_tokens")));
    }

    void callbackWithoutCodeFails()
    {
        QSignalSpy failed(m_session.get(), &Session::signInFailed);
        QCoro::waitFor(m_session->signIn(m_auth, m_server->baseUrl()));
        const QString state = QUrlQuery(QUrl(m_host->openedUrls.last())).queryItemValue("state");
        QTest::ignoreMessage(QtWarningMsg, "OAuth callback failed: No authorization code in callback");
        // The state is right here, so the callback passes that check and fails on the missing
        // code. The log gets the technical reason, while the signal carries the text meant for the
        // user.
        m_host->callbackSlot = QStringLiteral("http://127.0.0.1:51234/callback?error=access_denied&state=") + state;
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("La connexion a été refusée dans le navigateur"));
        QVERIFY(!m_auth->isAuthenticated());
    }

    void cancelStopsPolling()
    {
        QCoro::waitFor(m_session->signIn(m_auth, m_server->baseUrl()));
        QVERIFY(m_session->isSignInPending());
        m_session->cancelSignIn();
        QVERIFY(!m_session->isSignInPending());
        // Cancelling also stops the listener on its port, which would otherwise stay open with
        // nobody waiting for it.
        QCOMPARE(m_host->stoppedOauthPorts, QList<quint16>{m_host->oauthPort});
        m_host->callbackSlot = QStringLiteral("http://127.0.0.1:51234/callback?code=x&state=y");
        QTest::qWait(100);
        // A poll would have emptied the slot. With a poll each 20 ms, the 100 ms wait leaves room
        // for several, so a full slot shows that polling has ended.
        QVERIFY(m_host->callbackSlot.has_value());
    }

    // An address that does not answer, one that answers but is no instance,
    // and an instance that says no are three different texts.
    void signInFailureSaysWhy_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString unreachable = QStringLiteral("Impossible de joindre cette adresse : vérifiez l'URL et votre connexion");
        const QString notInstance = QStringLiteral("Cette adresse ne correspond pas à une instance elvent");
        QTest::newRow("nothing listens") << 0 << QByteArray() << unreachable;
        QTest::newRow("web page") << 200 << QByteArray("<!DOCTYPE html><p>Bienvenue</p>") << notInstance;
        // A 404 means that the address has no such endpoint, hence no instance. 403 and 500 are
        // read as an instance that refuses, and the text then names the code.
        QTest::newRow("not found") << 404 << QByteArray("<p>Not found</p>") << notInstance;
        QTest::newRow("JSON without client") << 200 << QByteArray("{\"name\":\"x\"}") << notInstance;
        QTest::newRow("forbidden") << 403 << QByteArray("{}") << QStringLiteral("L'instance a refusé la connexion (erreur 403)");
        QTest::newRow("server error") << 500 << QByteArray("{}") << QStringLiteral("L'instance a refusé la connexion (erreur 500)");
    }
    void signInFailureSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QString address = m_server->baseUrl();
        if (status == 0) {
            // Listening on a port chosen by the system and closing it at the end of this block
            // gives an address where, in all likelihood, nothing listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        } else {
            m_server->setHandler([status, body](const RecordedRequest &) { return CannedResponse{status, body}; });
        }
        QString shown;
        auto run = [&]() -> QCoro::Task<void> {
            // The exception is caught inside the coroutine, so the test keeps the message and the
            // task itself ends normally.
            try {
                co_await m_session->signIn(m_auth, address);
            } catch (const ElventError &e) {
                shown = e.message();
            }
        };
        QCoro::waitFor(run());
        QCOMPARE(shown, message);
        // The configuration is fetched first. When that fails, no listener may be left running and
        // no browser opened.
        QVERIFY(!m_host->calls.contains(QStringLiteral("start_oauth_server")));
    }

    void restoreRefreshesNearExpiry_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("refreshed");
        // The point at which a token is refreshed early lies between these two rows, 30 s and 120
        // s before expiry. A negative number puts the expiry in the past.
        QTest::newRow("30 s left: refreshed first") << 30 << true;
        QTest::newRow("2 min left: used as is") << 120 << false;
        QTest::newRow("expired: refreshed") << -3600 << true;
    }
    void restoreRefreshesNearExpiry()
    {
        QFETCH(int, secondsLeft);
        QFETCH(bool, refreshed);
        storeTokens(QDateTime::currentSecsSinceEpoch() + secondsLeft);
        QVERIFY(QCoro::waitFor(m_session->restoreSession(m_auth, m_server->baseUrl())));
        QCOMPARE(requestsTo("/oauth/token").size(), refreshed ? 1 : 0);
        const QString token = refreshed ? QStringLiteral("refreshed") : QStringLiteral("stored-access");
        QCOMPARE(m_auth->accessToken(), token);
        // The first profile request must already carry the new token, which proves that the
        // refresh comes before the profile and not after a failed try.
        QCOMPARE(requestsTo("/elvent/api/v1/me").first().headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(m_auth->displayName(), QStringLiteral("Camille Martin"));
        QCOMPARE(m_auth->instanceUrl(), m_server->baseUrl());
        if (refreshed) {
            const QJsonObject body = QJsonDocument::fromJson(requestsTo("/oauth/token").first().body).object();
            QCOMPARE(body.value(u"grant_type").toString(), "refresh_token");
            QCOMPARE(body.value(u"refresh_token").toString(), "stored-refresh");
            // The new tokens must also be stored. Otherwise the next start would send the old
            // refresh token, which the server may have replaced.
            QCOMPARE(QCoro::waitFor(m_session->readStoredTokens())->accessToken, QStringLiteral("refreshed"));
        }
    }

    void restoreWithFailingRefresh_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("tokensKept");
        // 400 and 401 say that the refresh token itself is refused, so keeping it is pointless.
        // 503 says nothing about the token, which may still work at the next start.
        QTest::newRow("401 refused: signed out, tokens cleared") << 401 << false;
        QTest::newRow("400 refused: signed out, tokens cleared") << 400 << false;
        QTest::newRow("503: tokens kept for next start") << 503 << true;
    }
    void restoreWithFailingRefresh()
    {
        QFETCH(int, status);
        QFETCH(bool, tokensKept);
        m_tokenStatus = status;
        // Ten seconds left is close enough to expiry to force the refresh, whose answer is then
        // the failure under test.
        storeTokens(QDateTime::currentSecsSinceEpoch() + 10);
        // Only the 503 row logs this warning. Qt Test fails a test whose announced message never
        // comes, so it cannot be announced for the other rows.
        if (tokensKept)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[restoreSession\\] token refresh failed")));
        QVERIFY(!QCoro::waitFor(m_session->restoreSession(m_auth, m_server->baseUrl())));
        QVERIFY(!m_auth->isAuthenticated());
        QCOMPARE(tokensStored(), tokensKept);
        // Without a usable token the profile is not asked for at all.
        QVERIFY(requestsTo("/elvent/api/v1/me").isEmpty());
    }

    void restoreWithRefusedProfile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("tokensKept");
        QTest::newRow("401: tokens cleared") << 401 << false;
        QTest::newRow("500: tokens kept") << 500 << true;
    }
    void restoreWithRefusedProfile()
    {
        QFETCH(int, status);
        QFETCH(bool, tokensKept);
        m_profileStatus = status;
        // With an hour left no refresh comes first, so the failure is that of the profile request.
        // A 401 clears the tokens, while a 500 leaves them for another try.
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        QVERIFY(!QCoro::waitFor(m_session->restoreSession(m_auth, m_server->baseUrl())));
        QVERIFY(!m_auth->isAuthenticated());
        QCOMPARE(tokensStored(), tokensKept);
    }

    void restoreWithoutTokens()
    {
        QTest::ignoreMessage(QtInfoMsg, "[restoreSession] no stored tokens");
        QVERIFY(!QCoro::waitFor(m_session->restoreSession(m_auth, m_server->baseUrl())));
        // With nothing to restore, the answer is given without touching the network.
        QVERIFY(m_server->requests().isEmpty());
    }

    void restoreRefetchesMissingClientId()
    {
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        // An hour of validity and stored tokens remain, so only the client id is missing. It is
        // fetched again and, as the last check shows, stored for later refreshes.
        m_host->vault[m_vaultPath][QStringLiteral("elvent")].remove(QStringLiteral("elvent_client_id"));
        QTest::ignoreMessage(QtInfoMsg, "[restoreSession] clientId missing, re-fetching from server");
        QVERIFY(QCoro::waitFor(m_session->restoreSession(m_auth, m_server->baseUrl())));
        QCOMPARE(QCoro::waitFor(m_session->readClientId()), QStringLiteral("client-1"));
    }

    void refreshForClient()
    {
        // Without a stored client id nothing is tried.
        m_auth->setTokens(QStringLiteral("a"), QStringLiteral("r"));
        // The result is a plain yes or no. Whether the session has ended must be read from the
        // auth store, as the 502 and the 401 further down both give false.
        QVERIFY(!QCoro::waitFor(m_session->refreshForClient(m_auth, m_server->baseUrl())));
        QVERIFY(requestsTo("/oauth/token").isEmpty());

        QCoro::waitFor(m_storage->writeValue(QStringLiteral("elvent_client_id"), QStringLiteral("client-1")));
        QVERIFY(QCoro::waitFor(m_session->refreshForClient(m_auth, m_server->baseUrl())));
        // The new token is in the auth store by the time the task ends, so the caller can repeat
        // its request straight away.
        QCOMPARE(m_auth->accessToken(), QStringLiteral("refreshed"));

        // A server failure is not thrown at the HTTP client; the session stays.
        m_tokenStatus = 502;
        QVERIFY(!QCoro::waitFor(m_session->refreshForClient(m_auth, m_server->baseUrl())));
        QVERIFY(m_auth->isAuthenticated());
        // A refusal ends it.
        m_tokenStatus = 401;
        QVERIFY(!QCoro::waitFor(m_session->refreshForClient(m_auth, m_server->baseUrl())));
        // The 502 above left the user signed in, and the 401 signs them out: only a refusal by the
        // server ends the session.
        QVERIFY(!m_auth->isAuthenticated());
    }

    void logoutKeepsInstance()
    {
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        QVERIFY(QCoro::waitFor(m_session->restoreSession(m_auth, m_server->baseUrl())));
        QCoro::waitFor(m_session->logout(m_auth));
        QVERIFY(!m_auth->isAuthenticated());
        QVERIFY(!m_auth->hasUser());
        // The address and the client id survive a sign-out so that the next sign-in to the same
        // instance can start from them; the tokens and the user do not.
        QCOMPARE(m_auth->instanceUrl(), m_server->baseUrl());
        QVERIFY(!tokensStored());
        QCOMPARE(QCoro::waitFor(m_session->readClientId()), QStringLiteral("client-1"));
    }

    void tokenAnswerNumbers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("hasExpiry");
        QTest::addColumn<qint64>("expiresAt");
        // The expiry is created_at plus expires_in, here 1000 + 7200 = 8200. Numbers written as
        // text are accepted too: "1000" and "60" give 1060.
        QTest::newRow("plain") << QByteArray("{\"created_at\":1000,\"expires_in\":7200}") << true << qint64(8200);
        QTest::newRow("numeric texts") << QByteArray("{\"created_at\":\"1000\",\"expires_in\":\"60\"}") << true
                                       << qint64(1060);
        // Far outside the 64-bit range. Converting such a double to an integer is undefined in
        // C++, so the range has to be checked first, and the result is no expiry.
        QTest::newRow("1e300") << QByteArray("{\"created_at\":1e300,\"expires_in\":7200}") << false << qint64(0);
        QTest::newRow("-1e300") << QByteArray("{\"created_at\":1000,\"expires_in\":-1e300}") << false << qint64(0);
        // Read as an integer this is the largest qint64, and adding 1 overflows. Read as a double
        // it rounds to 2^63, which is already too large. Both ways there is no expiry.
        QTest::newRow("2^63") << QByteArray("{\"created_at\":9223372036854775807,\"expires_in\":1}") << false
                              << qint64(0);
        // Each number fits by itself, but the sum of 1.8e19 is beyond the limit of about 9.22e18,
        // so the addition needs its own check.
        QTest::newRow("sum past the range")
            << QByteArray("{\"created_at\":9000000000000000000,\"expires_in\":9000000000000000000}") << false
            << qint64(0);
        // true and [1] must not be converted to 1; values of the wrong type count as missing.
        QTest::newRow("not a number") << QByteArray("{\"created_at\":true,\"expires_in\":[1]}") << false << qint64(0);
    }
    void tokenAnswerNumbers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, hasExpiry);
        QFETCH(qint64, expiresAt);
        // No server is involved: the answer is parsed and turned into the stored form directly,
        // through the same two steps for each row.
        const StoredTokens stored = StoredTokens::fromResponse(TokenResponse::fromJson(QJsonDocument::fromJson(answer).object()));
        QCOMPARE(stored.expiresAt.has_value(), hasExpiry);
        if (hasExpiry)
            QCOMPARE(*stored.expiresAt, expiresAt);
    }

    // What a refresh answer leaves in the store and in storage.
    void refreshAnswerApplied_data()
    {
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<bool>("signOutDuring");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::newRow("new pair") << true << false << "refreshed" << "refreshed-refresh";
        // When the server sends no new refresh token the old one stays valid, so "r-old" is kept
        // beside the new access token. Storing an empty one would end the session at the next
        // refresh.
        QTest::newRow("answer without refresh_token keeps the old one") << false << false << "refreshed" << "r-old";
        QTest::newRow("signed out meanwhile: dropped") << true << true << "" << "";
    }
    void refreshAnswerApplied()
    {
        QFETCH(bool, rotated);
        QFETCH(bool, signOutDuring);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        m_rotateRefresh = rotated;
        // The delay keeps the refresh under way long enough for the sign-out to fall in the middle
        // of it.
        m_tokenDelayMs = 200;
        QCoro::waitFor(m_storage->writeValue(QStringLiteral("elvent_client_id"), QStringLiteral("client-1")));
        m_auth->setTokens(QStringLiteral("a-old"), QStringLiteral("r-old"));
        // The task is started but not awaited yet, so the test can act while it is waiting for the
        // server.
        auto refreshing = m_session->refreshForClient(m_auth, m_server->baseUrl());
        if (signOutDuring) {
            // Waits until the server has the request. Signing out earlier could stop the refresh
            // before it was sent, and the late answer would go untested.
            QTRY_COMPARE(requestsTo("/oauth/token").size(), 1);
            QCoro::waitFor(m_session->logout(m_auth));
        }
        QCOMPARE(waitTask(std::move(refreshing)), !signOutDuring);
        QCOMPARE(m_auth->accessToken(), access);
        QCOMPARE(m_auth->refreshToken(), refresh);
        const auto stored = QCoro::waitFor(m_session->readStoredTokens());
        // The answer arrives after the sign-out with valid tokens. Writing them would sign the
        // user in again behind their back, so neither the auth store nor the storage may hold
        // them.
        QCOMPARE(stored.has_value(), !signOutDuring);
        if (stored) {
            QCOMPARE(stored->accessToken, access);
            QCOMPARE(stored->refreshToken, refresh);
        }
    }

    // A token call answered with a redirect to another origin does not send
    // the refresh token there.
    void refreshDoesNotFollowCrossOriginRedirect()
    {
        TestHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        // The other server would answer with valid tokens, so a followed redirect would also show
        // as the access token "stolen". It differs from the first server by its port, which is
        // enough to make another origin.
        elsewhere.setHandler([](const RecordedRequest &) { return CannedResponse{200, json(tokenAnswer("stolen"))}; });
        m_server->setHandler([&elsewhere](const RecordedRequest &) {
            // A 307 asks for the same method and body again, so following it would send the
            // refresh token along.
            CannedResponse moved{307, {}};
            moved.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/oauth/token")).toUtf8()});
            return moved;
        });
        QCoro::waitFor(m_storage->writeValue(QStringLiteral("elvent_client_id"), QStringLiteral("client-1")));
        m_auth->setTokens(QStringLiteral("a"), QStringLiteral("r"));
        QVERIFY(!waitTask(m_session->refreshForClient(m_auth, m_server->baseUrl())));
        QVERIFY(elsewhere.requests().isEmpty());
        // The refresh counts as failed, but not as refused: the current token stays in place.
        QCOMPARE(m_auth->accessToken(), QStringLiteral("a"));
    }

    // "Annuler" reaches every wait of a sign-in: nothing opens, nothing is kept.
    void cancelReachesEveryWait()
    {
        // While the instance's configuration is read.
        m_configDelayMs = 300;
        auto starting = m_session->signIn(m_auth, m_server->baseUrl());
        // Cancelling only once the request has arrived makes sure that the wait for the
        // configuration is the one being cancelled.
        QTRY_COMPARE(requestsTo("/elvent/api/v1/oauth_config").size(), 1);
        m_session->cancelSignIn();
        // The task is left to finish, so the checks below see what happens after the cancelled
        // wait and not just before its end.
        waitTask(std::move(starting));
        QVERIFY(!m_host->calls.contains(QStringLiteral("start_oauth_server")));
        QVERIFY(m_host->openedUrls.isEmpty());
        QVERIFY(!m_session->isSignInPending());

        // While the code is exchanged.
        m_configDelayMs = 0;
        m_tokenDelayMs = 300;
        QSignalSpy failed(m_session.get(), &Session::signInFailed);
        waitTask(m_session->signIn(m_auth, m_server->baseUrl()));
        const QString state = QUrlQuery(QUrl(m_host->openedUrls.last())).queryItemValue("state");
        m_host->callbackSlot = QStringLiteral("http://127.0.0.1:51234/callback?code=c&state=") + state;
        // The callback has been accepted and the code sent, so the cancel now falls in the 300 ms
        // before the tokens come back.
        QTRY_COMPARE(requestsTo("/oauth/token").size(), 1);
        m_session->cancelSignIn();
        // Longer than the 300 ms delay, so the token answer has had time to arrive and be ignored.
        QTest::qWait(500);
        QVERIFY(!m_auth->isAuthenticated());
        QVERIFY(!QCoro::waitFor(m_session->readStoredTokens()));
        // Cancelling is the user's own choice and not a failure, so no error is signalled.
        QCOMPARE(failed.size(), 0);
    }

    void configFetchHasATimeLimit()
    {
        // The last option limits the configuration request to 200 ms. This is a second session on
        // the fixture's host and storage, so the other tests keep their own limits.
        Session limited(Session::Options{m_host.get(), m_storage.get(), 20, 5000, 200});
        m_configDelayMs = 3000; // it would answer, but too late
        try {
            // Waiting 2500 ms at most, less than the server's 3000, keeps a late answer from
            // passing for the limit at work.
            waitTask(limited.fetchOAuthConfig(m_server->baseUrl()), 2500);
            QFAIL("expected a failure");
        } catch (const ElventError &e) {
            QCOMPARE(e.message(), QStringLiteral("Impossible de joindre cette adresse : vérifiez l'URL et votre connexion"));
        }
    }

    // --- start-up flow ---

    void startupWithoutStoredInstance()
    {
        const AccountScope account{QStringLiteral("https://elvent.example"), QStringLiteral("u1")};
        {
            // This is the database file that StartupFlow uses in the same directory. The inner
            // block closes it before the flow starts.
            LocalStorage earlier(m_host->dataDir + u'/' + LocalStorage::defaultFileName());
            // The account suffix in the key ties this draft to one user. The second draft has none
            // and so belongs to nobody.
            QVERIFY(earlier.set(ChatStore::draftKey(QStringLiteral("c1")) + account.keySuffix(), QStringLiteral("brouillon")));
            QVERIFY(earlier.set(ChatStore::draftKey(QStringLiteral("c2")), QStringLiteral("sans compte")));
        }
        StartupFlow flow(StartupFlow::Options{m_host.get()}, nullptr);
        QCOMPARE(flow.page(), StartupFlow::Page::Loading);
        QCoro::waitFor(flow.run());
        QCOMPARE(flow.page(), StartupFlow::Page::SignIn);
        QCOMPARE(flow.instanceField(), QString());
        QCOMPARE(flow.serverHistory(), QStringList());
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!flow.signedIn());
        // Drafts belong to their account: with no one signed in, none shows;
        // the store reads them once their account is known.
        QVERIFY(flow.chatStore()->drafts().isEmpty());
        // Now c1 appears, under its key without the suffix. c2 stays out, as it cannot be told
        // whose it is.
        flow.chatStore()->setAccount(account);
        QCOMPARE(flow.chatStore()->drafts(),
                 (QHash<QString, QString>{{ChatStore::draftKey(QStringLiteral("c1")), QStringLiteral("brouillon")}}));
    }

    void startupRestoresStoredSession()
    {
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        auto &records = m_host->vault[m_vaultPath][QStringLiteral("elvent")];
        records[QStringLiteral("elvent_instance_url")] = m_server->baseUrl().toUtf8();
        // The history is stored as a JSON array in text form, built by hand here to show the exact
        // record that is read.
        records[QStringLiteral("elvent_server_history")] = "[\"" + m_server->baseUrl().toUtf8() + "\",\"other.example\"]";
        // Copies moved aside by an earlier run hold this person's history.
        const QStringList aside{LocalStorage::defaultFileName() + QStringLiteral(".damaged-20261201100000000"),
                                LocalStorage::defaultFileName() + QStringLiteral(".damaged-20261201100000000-wal"),
                                LocalCopy::defaultFileName() + QStringLiteral(".damaged-20261201100000001")};
        for (const QString &name : aside) {
            QFile f(m_dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("historique");
        }
        StartupFlow flow(StartupFlow::Options{m_host.get()}, nullptr);
        QCoro::waitFor(flow.run());
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
        QCOMPARE(flow.sessionUrl(), m_server->baseUrl());
        QCOMPARE(flow.instanceField(), m_server->baseUrl());
        QCOMPARE(flow.serverHistory(), QStringList({m_server->baseUrl(), QStringLiteral("other.example")}));
        QCOMPARE(flow.authStore()->displayName(), QStringLiteral("Camille Martin"));
        QVERIFY(flow.signedIn());
        QCOMPARE(flow.baseUrl(), m_server->baseUrl());
        // Waited for, because the version may arrive after run() has returned.
        QTRY_COMPARE(flow.appVersion(), QStringLiteral("0.6.11"));
        // The main client asks with the session's token.
        auto me = flow.signedIn()->client()->get(QStringLiteral("/elvent/api/v1/me"));
        // Waits for the answer itself, so the request checked next is surely this one and not the
        // profile request of the restore.
        QCoro::waitFor(std::move(me));
        QCOMPARE(requestsTo("/elvent/api/v1/me").last().headers.value("authorization"), "Bearer stored-access");
        // Views find the same session's services.
        QCOMPARE(flow.context()->session(), flow.signedIn());
        QCOMPARE(flow.context()->catalogue(), flow.signedIn()->catalogue());
        QVERIFY(flow.context()->outbox() && flow.context()->localCopy() && flow.context()->connection());
        // Signing out keeps the instance for the next sign-in; the session
        // leaves the context in one change and goes whole after the event.
        QPointer<SignedInSession> going(flow.signedIn());
        QSignalSpy changes(flow.context(), &AppContext::sessionChanged);
        QCoro::waitFor(flow.signOut());
        // A single signal for the whole change means that views never see a context with some
        // services gone and others left.
        QCOMPARE(changes.count(), 1);
        QVERIFY(!flow.context()->session() && !flow.context()->catalogue());
        // The session is deleted from the event loop and not within signOut(), hence the wait. The
        // QPointer turns null when the object is destroyed.
        QTRY_VERIFY(!going);
        QCOMPARE(flow.page(), StartupFlow::Page::SignIn);
        QCOMPARE(flow.instanceField(), m_server->baseUrl());
        QVERIFY(!flow.signingIn());
        QVERIFY(!flow.signedIn());
        QVERIFY(!tokensStored());
        // Signing out must also remove the files set aside earlier, since they hold the same
        // person's data.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
    }

    // A start behind a gateway whose server is down (or one that answers
    // too late) keeps the session on the local copy, as the outbox treats
    // the same answers; the server's return needs no new sign-in.
    void gatewayAtStartKeepsSessionOnLocalCopy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("502") << 502 << 0;
        QTest::newRow("503") << 503 << 0;
        QTest::newRow("504") << 504 << 0;
        // The answer comes after 400 ms while the flow below allows the restore 200, so the time
        // limit is reached first and the 503 arrives afterwards.
        QTest::newRow("503 after the restore's time limit") << 503 << 400;
    }
    void gatewayAtStartKeepsSessionOnLocalCopy()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][QStringLiteral("elvent_instance_url")] =
            m_server->baseUrl().toUtf8();
        {
            LocalCopySnapshot s;
            s.instance = Session::normaliseInstanceUrl(m_server->baseUrl());
            s.user = CurrentUser::fromJson(kProfile);
            // The changed name shows where the profile came from: the server would give "Camille
            // Martin", the local copy gives this one.
            s.user.displayName = QStringLiteral("Camille (copie)");
            LocalCopy copy(m_dir.filePath(LocalCopy::defaultFileName()));
            copy.write(s);
            // Writing goes on in the background, so it must be finished before the flow opens the
            // same file.
            copy.waitForWrites();
        }
        bool down = true;
        // The lambda refers to the local variables, so setting down to false later brings the
        // server back without replacing the handler.
        m_server->setHandler([&](const RecordedRequest &r) -> CannedResponse {
            if (r.path == "/elvent/api/v1/me")
                return down ? CannedResponse{status, "<html>Service Unavailable</html>", "text/html", delayMs}
                            : CannedResponse{200, json(kProfile)};
            return {down ? status : 404, "{}"};
        });
        StartupFlow flow(StartupFlow::Options{m_host.get(), 5000, 200}, nullptr);
        // Only the delayed row reaches the time limit and logs it. In the others the gateway's
        // answer comes in time and ends the restore.
        if (delayMs > 0)
            QTest::ignoreMessage(QtWarningMsg, "[init] session restore failed: timeout");
        QCoro::waitFor(flow.run());
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
        QTRY_COMPARE(requestsTo("/elvent/api/v1/me").size(), 1);
        QTest::qWait(delayMs + 100); // the late answer, if any, has come
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
        QVERIFY(flow.authStore()->isAuthenticated());
        QCOMPARE(flow.authStore()->displayName(), QStringLiteral("Camille (copie)"));
        // An answer from a gateway says nothing about the tokens, so they must still be stored.
        QVERIFY(tokensStored());
        // The server is back: the same session asks it, no sign-in needed.
        down = false;
        QVERIFY(flow.signedIn());
        auto me = flow.signedIn()->client()->get(QStringLiteral("/elvent/api/v1/me"));
        // The client still carries the stored token, so the request succeeds with no new sign-in
        // and no refresh.
        QCOMPARE(waitTask(std::move(me)).toObject().value("id").toString(), kProfile.value("id").toString());
        QCOMPARE(requestsTo("/elvent/api/v1/me").last().headers.value("authorization"), "Bearer stored-access");
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
    }

    // The ordinary "session expired" path: a request gets 401, the refresh is
    // refused, the session ends and the signed-in services go while the
    // request and its refresh still wait on them.
    void refusedRefreshReturnsToSignIn()
    {
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][QStringLiteral("elvent_instance_url")] =
            m_server->baseUrl().toUtf8();
        StartupFlow flow(StartupFlow::Options{m_host.get()}, nullptr);
        QCoro::waitFor(flow.run());
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
        // Changed only after the start-up, which needed a working profile. From here on both the
        // access token and the refresh token are refused.
        m_profileStatus = 401;
        m_tokenStatus = 400;
        auto a = flow.signedIn()->client()->get(QStringLiteral("/elvent/api/v1/me"));
        // Two requests fail at about the same time and must share a single refresh, as the count
        // of one further down shows. Both callers still get their error.
        auto b = flow.signedIn()->client()->get(QStringLiteral("/elvent/api/v1/me"));
        QVERIFY_THROWS_EXCEPTION(ElventError, waitTask(std::move(a)));
        QVERIFY_THROWS_EXCEPTION(ElventError, waitTask(std::move(b)));
        QCOMPARE(flow.page(), StartupFlow::Page::SignIn);
        QVERIFY(!flow.signedIn());
        QCOMPARE(requestsTo("/oauth/token").size(), 1);
        // The page changes before the tokens have left the vault, so their removal is waited for.
        QTRY_VERIFY(!tokensStored());
        // Lets work that was put off to the event loop run while the flow still exists.
        QTest::qWait(50);
    }

    void startupStorageTimeout()
    {
        m_host->vault[m_vaultPath]; // a vault is kept, and its opening never answers
        m_host->vaultNeverAnswers = true;
        // The flow waits 100 ms for the storage as a whole, while the store itself gives the vault
        // 2000 ms. The flow therefore shows the sign-in page long before the store gives up.
        StartupFlow flow(StartupFlow::Options{m_host.get(), 100, 10000, 2000}, nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[init] storage error: timeout");
        QCoro::waitFor(flow.run());
        QCOMPARE(flow.page(), StartupFlow::Page::SignIn);
        QCOMPARE(flow.instanceField(), QString());
        QVERIFY(flow.historyChips().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[storage\\] .*mirror only")));
        // The store's own limit runs out only now, after 2000 ms. Staying until then keeps its
        // warning inside this test, which has announced it.
        QTest::qWait(2100);
    }

    void lateRestoreShowsApplicationThenProfile()
    {
        storeTokens(QDateTime::currentSecsSinceEpoch() + 3600);
        m_host->vault[m_vaultPath][QStringLiteral("elvent")][QStringLiteral("elvent_instance_url")] =
            m_server->baseUrl().toUtf8();
        m_server->setHandler([](const RecordedRequest &r) -> CannedResponse {
            CannedResponse answer{200, json(kProfile)};
            if (r.path == "/elvent/api/v1/me")
                answer.headDelayMs = 400;
            return answer;
        });
        StartupFlow flow(StartupFlow::Options{m_host.get(), 5000, 100}, nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[init] session restore failed: timeout");
        QCoro::waitFor(flow.run());
        // The stored tokens are in the store already: the application shows.
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
        // The application is shown without a name at first, so views must cope with a session that
        // has no user yet.
        QVERIFY(!flow.authStore()->hasUser());
        QCOMPARE(flow.baseUrl(), m_server->baseUrl());
        QTRY_VERIFY(flow.authStore()->hasUser());
        QCOMPARE(flow.page(), StartupFlow::Page::SignedIn);
    }

    void signInStates()
    {
        StartupFlow flow(StartupFlow::Options{m_host.get(), 5000, 10000, 2000, 20}, nullptr);
        QCoro::waitFor(flow.run());

        // Blank text counts as empty, so the user gets a message and no sign-in is started.
        flow.setInstanceField(QStringLiteral("   "));
        QCoro::waitFor(flow.signIn());
        QCOMPARE(flow.error(), QStringLiteral("Veuillez entrer l'URL de votre instance"));
        QVERIFY(!flow.signingIn());
        QVERIFY(m_host->calls.isEmpty() || !m_host->calls.contains(QStringLiteral("start_oauth_server")));

        // An instance without a usable configuration.
        m_server->setHandler([](const RecordedRequest &) { return CannedResponse{503, "{}"}; });
        // The flow trims the field. The error then comes from the server, which shows that the
        // padded address did reach it.
        flow.setInstanceField(QStringLiteral("  ") + m_server->baseUrl() + QStringLiteral(" "));
        QCoro::waitFor(flow.signIn());
        QCOMPARE(flow.error(), QStringLiteral("L'instance a refusé la connexion (erreur 503)"));
        QVERIFY(!flow.signingIn());

        // Also gives a new host, whose list of opened addresses is empty, so the count of one
        // below belongs to the new flow alone.
        init(); // a working instance again
        StartupFlow ok(StartupFlow::Options{m_host.get(), 5000, 10000, 2000, 20}, nullptr);
        QCoro::waitFor(ok.run());
        ok.setInstanceField(m_server->baseUrl());
        QCoro::waitFor(ok.signIn());
        // signIn() has returned, but the flow stays in this state while it waits for the browser's
        // callback.
        QVERIFY(ok.signingIn());
        QCOMPARE(ok.error(), QString());
        QCOMPARE(ok.sessionUrl(), m_server->baseUrl());
        // The address goes into the history as soon as the sign-in starts, before the user has
        // confirmed anything in the browser.
        QCOMPARE(QCoro::waitFor(ok.session()->readServerHistory()), QStringList{m_server->baseUrl()});
        // Enter again while waiting does nothing.
        QCoro::waitFor(ok.signIn());
        QCOMPARE(m_host->openedUrls.size(), 1);
        // Cancel returns to the idle screen; a new attempt then completes.
        ok.cancel();
        QVERIFY(!ok.signingIn());
        QCoro::waitFor(ok.signIn());
        // Taken from the last address, because the cancelled attempt left an older one with
        // another state in the list.
        const QString state = QUrlQuery(QUrl(m_host->openedUrls.last())).queryItemValue("state");
        QElapsedTimer timer;
        timer.start();
        m_host->callbackSlot = QStringLiteral("http://127.0.0.1:51234/callback?code=c&state=") + state;
        QTRY_COMPARE(ok.page(), StartupFlow::Page::SignedIn);
        QVERIFY(!ok.signingIn());
        // The page may change before the profile is there, so it is waited for on its own.
        QTRY_VERIFY(ok.authStore()->hasUser());
        qInfo("callback taken to profile shown (fake host, 20 ms poll): %lld ms", timer.elapsed());
        // After signing out the screen is idle again, not waiting.
        QCoro::waitFor(ok.signOut());
        QCOMPARE(ok.page(), StartupFlow::Page::SignIn);
        QVERIFY(!ok.signingIn());
        QCOMPARE(ok.instanceField(), m_server->baseUrl());
    }

    void historyLabels_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::newRow("https") << "https://chat.example.org" << "chat.example.org";
        QTest::newRow("http with port") << "http://localhost:3000" << "localhost:3000";
        QTest::newRow("no scheme") << "chat.example.org/" << "chat.example.org/";
        QTest::newRow("scheme only at start") << "team.example/https://x" << "team.example/https://x";
    }
    void historyLabels()
    {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(StartupFlow::historyLabel(url), label);
    }
};

// Unlike the guiless form, this macro creates a GUI application when the test is linked with Qt's
// GUI module.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
