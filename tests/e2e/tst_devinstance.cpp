// Protocol tests of the dev instance over real sockets: sign-in with PKCE,
// REST behaviour and bad input, the realtime session with sequence numbers
// and replay, mission live streams, the demo agent and the test control API.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <functional>
#include <memory>

namespace {

// Uses the URL-safe alphabet and drops the padding, the form PKCE requires for verifier and
// challenge. 32 bytes give 44 characters with padding, so 43 here.
QString b64url(const QByteArray &b)
{
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Encodes 32 random bytes as 43 characters, the shortest verifier PKCE accepts. Shortening the
// buffer would take the verifier below that limit.
QString randomVerifier()
{
    // The contents are undefined until the loop has written each byte, so nothing may read the
    // buffer before then.
    QByteArray raw(32, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return b64url(raw);
}

// Hashes the verifier's text, not the raw bytes behind it, because the text is what the server
// receives and hashes again at the exchange. The 32-byte digest also encodes to 43 characters.
QString challengeOf(const QString &verifier)
{
    return b64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

// Holds copies of what a test needs from an HTTP answer, so call() can release the network reply
// before it returns.
struct Reply {
    // Stays 0 when no HTTP answer came, for example on a refused connection or a timeout, so a
    // comparison with a real status code fails.
    int status = 0;
    // Null when the body is not JSON, as with a file download. Lookups then give default values
    // instead of failing.
    QJsonDocument json;
    // The raw bytes are kept beside the parsed form for comparing downloads and for printing the
    // start of an unexpected answer.
    QByteArray body;
    // Filled from the header of a redirect, which call() does not follow. authorize() reads the
    // code and the state from it.
    QByteArray location;
    // Gives an empty object when the answer is a JSON array. Routes that answer with a top-level
    // array, such as the actor search, must be read through json.array().
    QJsonObject obj() const { return json.object(); }
};

// One realtime connection that records every frame it receives.
class Cable : public QObject
{
public:
    // Public so that a test can send text that send() could not produce, such as a frame that is
    // not JSON.
    QWebSocket ws;
    // Frames are appended and not removed, so an index is also a point in time: a test stores
    // frames.size() as a mark and later searches from there. Text that does not parse is stored as
    // an empty object and still takes a place.
    QList<QJsonObject> frames;
    // Set from a signal, so it changes only while the event loop runs. Tests poll it with
    // QTRY_VERIFY_WITH_TIMEOUT instead of reading it once.
    bool closed = false;

    // The handlers are connected before the socket opens, so the first frame cannot slip past.
    // Opening is asynchronous and the constructor returns before the handshake is done, which is
    // why tests wait for the welcome frame before they send.
    explicit Cable(const QUrl &url)
    {
        // Runs whenever the event loop runs, including while call() waits for an HTTP answer. An
        // event may therefore already be recorded when the request that caused it returns.
        QObject::connect(&ws, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
            frames << QJsonDocument::fromJson(t.toUtf8()).object();
        });
        QObject::connect(&ws, &QWebSocket::disconnected, this, [this]() { closed = true; });
        ws.open(url);
    }

    void send(const QJsonObject &o) { ws.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))); }

    // Builds the text that names a subscription. Replies and events are matched against it as
    // plain text, not as parsed JSON. QJsonObject keeps its keys sorted, so the same fields give
    // the same text whatever order they are written in.
    static QString identifier(const QJsonObject &id) { return QString::fromUtf8(QJsonDocument(id).toJson(QJsonDocument::Compact)); }

    // Only sends the request. The confirmation or rejection comes later as a frame with the same
    // identifier. The identifier travels as a string, so even broken JSON can be sent to test the
    // rejection.
    void subscribe(const QString &identifier) { send(QJsonObject{{"command", "subscribe"}, {"identifier", identifier}}); }

    // The data is JSON inside a JSON string: {"action":"typing"} travels as
    // "{\"action\":\"typing\"}". The identifier must be the exact text used to subscribe.
    void perform(const QString &identifier, const QJsonObject &data)
    {
        send(QJsonObject{{"command", "message"}, {"identifier", identifier},
                         {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}});
    }

    // Waits for a frame (arrived since `from`) that satisfies pred; returns it or an empty object.
    QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &pred, int timeoutMs = 5000, int from = 0)
    {
        // The recorded frames are scanned before the deadline is looked at, so a frame that is
        // already there is found at once, even with a very short timeout.
        QElapsedTimer t;
        t.start();
        // Kept outside the loop so that each round goes on where the last one stopped. The
        // predicate sees a frame once, in order of arrival, and the first match wins.
        int i = from;
        while (true) {
            for (; i < frames.size(); ++i) {
                if (pred(frames[i]))
                    return frames[i];
            }
            // Checked after the scan, so frames that arrived during the last pause are still
            // examined before giving up. The empty object returned here is what callers test with
            // isEmpty().
            if (t.elapsed() > timeoutMs)
                return {};
            // qWait runs the event loop, which delivers the socket's signals. A plain sleep would
            // block them, and no new frame would ever be recorded.
            QTest::qWait(20);
        }
    }

    // Looks at the type of the outer frame, as in welcome, ping or confirm_subscription. Event
    // types sit one level deeper and need waitEvent(). With from left at 0, a frame received long
    // ago also matches.
    QJsonObject waitType(const QString &type, int timeoutMs = 5000, int from = 0)
    {
        return waitFor([&](const QJsonObject &f) { return f.value("type").toString() == type; }, timeoutMs, from);
    }

    // A message addressed to identifier whose event type is `type`.
    QJsonObject waitEvent(const QString &identifier, const QString &type, int from = 0, int timeoutMs = 5000)
    {
        // Both the subscription and the inner type must match, since one connection can carry
        // several streams. Here from comes before timeoutMs, the reverse of waitFor(), so
        // waitEvent(stream, "typing", mark, 300) searches from mark for 300 ms.
        const QJsonObject f = waitFor([&](const QJsonObject &o) {
            return o.value("identifier").toString() == identifier
                && o.value("message").toObject().value("type").toString() == type;
        }, timeoutMs, from);
        // Returns the event without its envelope, so callers read seq and the other fields
        // directly. After a timeout this is an empty object too.
        return f.value("message").toObject();
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one server process.
// Messages, read marks and project decisions made by one test are therefore still there for the
// next. cleanup() resets only faults, pings and whether the agent is enabled. A test that needs
// untouched starting data must come before those that change it.
class TestDevInstance : public QObject
{
    Q_OBJECT

private:
    // One process for the whole run. Its standard output carries the base address as the first
    // line, and its error output goes to the test's own.
    QProcess m_server;
    // Has no trailing slash, because paths are appended with their own. The helpers read it at
    // each call, so changing it sends them to another server.
    QString m_base;
    QNetworkAccessManager m_net;
    // Read from the server at start. Tests use it to tell the signed-in user apart from other
    // members.
    QString m_demoUser;
    // Maps channel names to ids. Ids are read from the running server, so tests name channels only
    // by their visible name. An unknown name gives an empty id.
    QHash<QString, QString> m_channelByName;

    // Sends one request and blocks until it ends, by running the event loop inside the wait. Open
    // Cable objects go on recording meanwhile, so a mark for a coming event must be taken before
    // this is called.
    Reply call(const QByteArray &method, const QString &path, const QByteArray &body = {}, const QString &token = {},
               const QByteArray &contentType = "application/json")
    {
        QNetworkRequest req(QUrl(m_base + path));
        // Qt 6 follows redirects by default. The authorize step must see the 302 itself, and its
        // target on port 4567 is a callback address where these tests run no listener.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Shorter than the 25 seconds of the wait below, so a stalled transfer is aborted and
        // reported as finished before the wait runs out.
        req.setTransferTimeout(20000);
        if (!contentType.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        // An empty token leaves the header out completely, which is how tests make an
        // unauthenticated request.
        if (!token.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *r = m_net.sendCustomRequest(req, method, body);
        QSignalSpy done(r, &QNetworkReply::finished);
        // A spy sees only signals sent after it was made. If the reply had already finished,
        // waiting would cost the full 25 seconds.
        if (!r->isFinished())
            done.wait(25000);
        Reply out;
        // The attribute is invalid when no HTTP answer arrived, and toInt() then gives 0.
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = r->readAll();
        out.json = QJsonDocument::fromJson(out.body);
        out.location = r->rawHeader("Location");
        r->deleteLater();
        return out;
    }

    // An empty object is sent as the two bytes {}, not as an empty body. Tests that need a request
    // without a body use call() directly.
    Reply json(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &token = {})
    {
        return call(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }

    // Passes an empty content type so that no such header is set on a request without a body.
    Reply get(const QString &path, const QString &token = {}) { return call("GET", path, {}, token, {}); }

    // The defaults together make a valid request, so a test can replace one value and be sure that
    // this value caused the refusal.
    QString authorizeQuery(const QString &challenge, const QString &redirect = QStringLiteral("http://127.0.0.1:4567/callback"),
                           const QString &clientId = QStringLiteral("elvent-desktop-dev"), const QString &method = QStringLiteral("S256"),
                           const QString &responseType = QStringLiteral("code"))
    {
        QUrlQuery q;
        q.addQueryItem("client_id", clientId);
        q.addQueryItem("redirect_uri", QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
        q.addQueryItem("response_type", responseType);
        // QUrlQuery leaves the plus sign alone, and form decoding reads it as a space, so this
        // asks for the two scopes read and write.
        q.addQueryItem("scope", "read+write");
        q.addQueryItem("code_challenge", challenge);
        q.addQueryItem("code_challenge_method", method);
        // The server must hand this value back unchanged in the redirect. Both authorize() and the
        // refusal tests compare it with the same text.
        q.addQueryItem("state", "etat-123");
        return QStringLiteral("/oauth/authorize?") + q.toString(QUrl::FullyEncoded);
    }

    // Runs the browser leg and returns the code of the redirect.
    QString authorize(const QString &verifier)
    {
        // A single GET without credentials is enough here: the instance answers directly with the
        // redirect that carries the code, so no login form has to be filled in.
        const Reply r = get(authorizeQuery(challengeOf(verifier)));
        // Any other status, like a wrong state below, gives an empty code. Callers see this as a
        // failed check or a refused exchange.
        if (r.status != 302)
            return {};
        const QUrlQuery back(QUrl(QString::fromUtf8(r.location)));
        if (back.queryItemValue("state") != QLatin1String("etat-123"))
            return {};
        // Fully decoded because the code goes into a JSON body next, where percent codes would be
        // taken literally.
        return back.queryItemValue("code", QUrl::FullyDecoded);
    }

    // The client id and redirect address repeat those of the authorize request, as OAuth requires
    // at this step. The whole reply is returned whatever its status, so refusals can be tested
    // with the same helper.
    Reply exchange(const QString &code, const QString &verifier)
    {
        return json("POST", "/oauth/token",
                    QJsonObject{{"grant_type", "authorization_code"}, {"code", code}, {"client_id", "elvent-desktop-dev"},
                                {"redirect_uri", "http://127.0.0.1:4567/callback"}, {"code_verifier", verifier}});
    }

    // Goes through the full flow with a new verifier and returns the token answer. If a step
    // fails, the result has no access_token, and token() gives an empty string.
    QJsonObject signIn()
    {
        const QString verifier = randomVerifier();
        const Reply r = exchange(authorize(verifier), verifier);
        return r.obj();
    }

    // Signs in anew at each call, which costs two requests. A test that uses several calls under
    // one session must keep the result in a variable.
    QString token() { return signIn().value("access_token").toString(); }

    QUrl cableUrl(const QString &tok)
    {
        QString ws = m_base;
        ws.replace(0, 4, QStringLiteral("ws"));
        return QUrl(ws + QStringLiteral("/cable?token=") + tok);
    }

    // Names the stream of one channel, which carries its numbered events. The id goes into the
    // identifier, so two channels give two separate subscriptions on one connection.
    static QString streamId(const QString &channelId)
    {
        return Cable::identifier(QJsonObject{{"channel", "Elvent::ChannelStreamChannel"}, {"channel_id", channelId}});
    }
    // Carries no user id: the server takes the user from the token of the connection. Besides
    // presence, this stream brings the user's unread counts and newly added channels.
    static QString presenceId() { return Cable::identifier(QJsonObject{{"channel", "Elvent::PresenceChannel"}}); }

    // Calls a control route and checks its status. A mismatch marks the test as failed but returns
    // only from this helper, so the calling test goes on to its next line.
    void control(const QString &path, const QJsonObject &body = {}, int expect = 200)
    {
        const Reply r = json("POST", "/__test/" + path, body);
        QCOMPARE(r.status, expect);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The path of the server program comes from the environment. When it is missing the check
        // fails here, and Qt Test then runs none of the tests.
        const QString exe = qEnvironmentVariable("ELVENT_DEVINSTANCE");
        QVERIFY2(!exe.isEmpty(), "ELVENT_DEVINSTANCE is not set");
        // Only the error output is passed through. Standard output must stay readable here, since
        // the address is taken from it.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0 lets the system choose a free port, which avoids clashes between parallel runs.
        // The second option opens the /__test/ routes, which answer 404 without it.
        m_server.start(exe, {"--port", "0", "--test-control"});
        QVERIFY(m_server.waitForStarted(10000));
        // Waits for a complete line, not just for some output, so that half an address is not
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 30000);
        m_base = QString::fromUtf8(m_server.readLine()).trimmed();
        // The rest of the class depends on this form: paths bring their own slash, and cableUrl()
        // replaces the first four letters.
        QVERIFY2(m_base.startsWith("http://127.0.0.1:") && !m_base.endsWith('/'), qPrintable(m_base));
        const Reply state = get("/__test/state");
        QCOMPARE(state.status, 200);
        m_demoUser = state.obj().value("demoUserId").toString();
        for (const QJsonValue &c : state.obj().value("channels").toArray())
            m_channelByName.insert(c.toObject().value("name").toString(), c.toObject().value("id").toString());
        // Fast agent for the agent test; everything else does not depend on it.
        control("agent", QJsonObject{{"pace_percent", 20}});
    }

    void cleanupTestCase()
    {
        // Waiting after the kill lets the process really end before the QProcess object is
        // destroyed.
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    // Qt Test calls this after each test and each data row, even when a check has failed. A test
    // that stops early therefore leaves no fault, stopped pings or disabled agent for the next
    // one. The agent's pace, set once at start, is not sent again.
    void cleanup()
    {
        call("DELETE", "/__test/faults", {}, {}, {});
        control("cable/pings", QJsonObject{{"enabled", true}});
        control("agent", QJsonObject{{"enabled", true}});
    }

    // Asked without a token, because a client needs these values before it can sign in.
    void oauthConfigIsPublic()
    {
        const Reply r = get("/elvent/api/v1/oauth_config");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.obj().value("clientId").toString(), QStringLiteral("elvent-desktop-dev"));
        QCOMPARE(r.obj().value("cableUrl").toString(), QStringLiteral("/cable"));
    }

    void pkceCodeExchange()
    {
        const QString verifier = randomVerifier();
        const QString code = authorize(verifier);
        QVERIFY(!code.isEmpty());

        // Wrong verifier: refused, and the code is spent.
        Reply r = exchange(code, randomVerifier());
        QCOMPARE(r.status, 400);
        QCOMPARE(r.obj().value("error").toString(), QStringLiteral("invalid_grant"));
        // Now with the right verifier: the failed attempt alone must have used up the code, so it
        // cannot be tried again with other guesses.
        QCOMPARE(exchange(code, verifier).status, 400);

        // A fresh code works once.
        const QString verifier2 = randomVerifier();
        const QString code2 = authorize(verifier2);
        r = exchange(code2, verifier2);
        QCOMPARE(r.status, 200);
        const QJsonObject tokens = r.obj();
        QVERIFY(!tokens.value("access_token").toString().isEmpty());
        QVERIFY(!tokens.value("refresh_token").toString().isEmpty());
        QVERIFY(tokens.value("expires_in").toInteger() > 0);
        // The value is in seconds and must lie within a minute of this machine's clock. A value in
        // milliseconds would fail here.
        QVERIFY(qAbs(tokens.value("created_at").toInteger() - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(exchange(code2, verifier2).status, 400);

        r = get("/elvent/api/v1/me", tokens.value("access_token").toString());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.obj().value("id").toString(), m_demoUser);
        QVERIFY(!r.obj().value("displayName").toString().isEmpty());
    }

    void refreshRotates()
    {
        const QJsonObject first = signIn();
        const QString refresh = first.value("refresh_token").toString();
        // Kept unchanged so that the same request can be sent a second time to show that the old
        // token no longer works.
        const QJsonObject body{{"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", "elvent-desktop-dev"}};
        Reply r = json("POST", "/oauth/token", body);
        QCOMPARE(r.status, 200);
        const QString rotated = r.obj().value("refresh_token").toString();
        QVERIFY(rotated != refresh);
        QCOMPARE(get("/elvent/api/v1/me", r.obj().value("access_token").toString()).status, 200);
        // The old refresh token is gone; the new one works.
        QCOMPARE(json("POST", "/oauth/token", body).status, 400);
        QJsonObject again = body;
        again.insert("refresh_token", rotated);
        QCOMPARE(json("POST", "/oauth/token", again).status, 200);
        // Unknown client.
        again.insert("client_id", "someone-else");
        // The rotated token was already spent by the call before. The answer is still 401 and not
        // 400, so the client is checked before the token.
        QCOMPARE(json("POST", "/oauth/token", again).status, 401);
    }

    // Two kinds of refusal. With an unknown client or redirect address the server answers 400
    // itself, since it must not send the browser to an address it does not accept. Once both are
    // accepted, other errors travel back through the redirect. Each row changes one value of a
    // valid request.
    void authorizeRefusals_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("responseType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString ok = QStringLiteral("http://127.0.0.1:4567/callback");
        QTest::newRow("unknown client") << ok << "intrus" << "S256" << "code" << 400 << "";
        // Refused although the name usually leads to the same machine: the host has to be written
        // as the numeric loopback address.
        QTest::newRow("localhost redirect") << "http://localhost:4567/callback" << "elvent-desktop-dev" << "S256" << "code" << 400 << "";
        QTest::newRow("other path") << "http://127.0.0.1:4567/steal" << "elvent-desktop-dev" << "S256" << "code" << 400 << "";
        QTest::newRow("https redirect") << "https://127.0.0.1:4567/callback" << "elvent-desktop-dev" << "S256" << "code" << 400 << "";
        QTest::newRow("plain method") << ok << "elvent-desktop-dev" << "plain" << "code" << 302 << "invalid_request";
        QTest::newRow("token response") << ok << "elvent-desktop-dev" << "S256" << "token" << 302 << "unsupported_response_type";
    }

    void authorizeRefusals()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, clientId);
        QFETCH(QString, method);
        QFETCH(QString, responseType);
        QFETCH(int, status);
        QFETCH(QString, error);
        const Reply r = get(authorizeQuery(challengeOf(randomVerifier()), redirect, clientId, method, responseType));
        QCOMPARE(r.status, status);
        // Only a redirect has more to check: it names the error, returns the state and must not
        // contain a code. The rows with 400 leave the error column empty because it is not read.
        if (status == 302) {
            const QUrlQuery back(QUrl(QString::fromUtf8(r.location)));
            QCOMPARE(back.queryItemValue("error"), error);
            QCOMPARE(back.queryItemValue("state"), QStringLiteral("etat-123"));
            QVERIFY(!back.hasQueryItem("code"));
        }
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("authorised");
        QTest::addColumn<int>("status");
        // Data functions run after initTestCase(), so the map is already filled when this path is
        // built.
        const QString general = QStringLiteral("/elvent/api/v1/channels/%1").arg(m_channelByName.value(QStringLiteral("général")));
        QTest::newRow("no token") << QByteArray("GET") << "/elvent/api/v1/channels" << QByteArray() << false << 401;
        // A body that cannot be parsed, or is not an object, gives 400. A proper object with a
        // missing or wrongly typed field gives 422, as in the rows below.
        QTest::newRow("malformed json") << QByteArray("POST") << general + "/messages" << QByteArray("{\"content\":") << true << 400;
        QTest::newRow("array body") << QByteArray("POST") << general + "/messages" << QByteArray("[1,2]") << true << 400;
        QTest::newRow("wrong type") << QByteArray("POST") << general + "/messages" << QByteArray("{\"content\":42}") << true << 422;
        QTest::newRow("missing content") << QByteArray("POST") << general + "/messages" << QByteArray("{}") << true << 422;
        QTest::newRow("attachment ids not a list") << QByteArray("POST") << general + "/messages"
                                                   << QByteArray("{\"content\":\"x\",\"attachment_ids\":\"a\"}") << true << 422;
        // A fresh UUID has a valid form but belongs to no channel, so the 404 comes from the
        // lookup and not from a check of the format.
        QTest::newRow("unknown channel") << QByteArray("GET") << "/elvent/api/v1/channels/" + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                         << QByteArray() << true << 404;
        QTest::newRow("unknown message") << QByteArray("PATCH") << general + "/messages/" + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                         << QByteArray("{\"content\":\"x\"}") << true << 404;
        QTest::newRow("bad limit") << QByteArray("GET") << general + "/messages?limit=abc" << QByteArray() << true << 422;
        QTest::newRow("bad since_seq") << QByteArray("GET") << general + "/events?since_seq=-4" << QByteArray() << true << 422;
        QTest::newRow("unknown route") << QByteArray("GET") << "/elvent/api/v1/nothing/here" << QByteArray() << true << 404;
        // The path exists and only the method is wrong, hence 405 and not the 404 of the unknown
        // route.
        QTest::newRow("wrong method") << QByteArray("PUT") << "/elvent/api/v1/channels" << QByteArray("{}") << true << 405;
        // Has the shape of a time but lies out of range, so checking for digits and a colon alone
        // would not catch it.
        QTest::newRow("bad setting") << QByteArray("PATCH") << "/elvent/api/v1/settings" << QByteArray("{\"dnd_start\":\"25:99\"}") << true << 422;
        // 2 << 20 is 2,097,152 letters. With the 14 characters of JSON around them the body has
        // 2,097,166 bytes and must be refused for its size.
        QTest::newRow("oversized") << QByteArray("POST") << general + "/messages"
                                   << QByteArray("{\"content\":\"" + QByteArray(2 << 20, 'a') + "\"}") << true << 413;
    }

    void badInput()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, authorised);
        QFETCH(int, status);
        const Reply r = call(method, path, body, authorised ? token() : QString());
        QCOMPARE(r.status, status);
        // Refusals must explain themselves in an error field. On failure the first 200 bytes of
        // the answer are printed to show what came instead.
        QVERIFY2(!r.obj().value("error").toString().isEmpty(), r.body.left(200).constData());
        // And the server is still answering.
        QCOMPARE(get("/elvent/api/v1/oauth_config").status, 200);
    }

    void channelsAndUnread()
    {
        const QString tok = token();
        Reply r = get("/elvent/api/v1/channels", tok);
        QCOMPARE(r.status, 200);
        QSet<QString> types;
        for (const QJsonValue &v : r.obj().value("channels").toArray())
            types << v.toObject().value("channelType").toString();
        QVERIFY(types.contains("public") && types.contains("private") && types.contains("project") && types.contains("mission"));
        r = get("/elvent/api/v1/directs", tok);
        bool agentDirect = false;
        for (const QJsonValue &v : r.obj().value("channels").toArray())
            agentDirect |= v.toObject().value("otherMemberType").toString() == QLatin1String("Agents::Agent");
        QVERIFY(agentDirect);

        const QString general = m_channelByName.value(QStringLiteral("général"));
        r = get("/elvent/api/v1/unread_counts", tok);
        // Depends on the unread messages and mentions the instance starts with in this channel.
        // The mark_read call below clears them for the rest of the run.
        QVERIFY(r.obj().value("unreadCounts").toObject().value(general).toInt() > 0);
        QVERIFY(r.obj().value("mentionCounts").toObject().value(general).toInt() > 0);

        const Reply page = get("/elvent/api/v1/channels/" + general, tok);
        // Messages come oldest first, so the last one is the newest. Marking that one as read must
        // bring both counters to 0.
        const QJsonArray msgs = page.obj().value("messages").toArray();
        QCOMPARE(json("POST", "/elvent/api/v1/channels/" + general + "/mark_read",
                      QJsonObject{{"message_id", msgs.last().toObject().value("id")}}, tok).status, 200);
        r = get("/elvent/api/v1/unread_counts", tok);
        QCOMPARE(r.obj().value("unreadCounts").toObject().value(general).toInt(), 0);
        QCOMPARE(r.obj().value("mentionCounts").toObject().value(general).toInt(), 0);
    }

    void messagePagingWalksTheBusyChannel()
    {
        const QString tok = token();
        const QString busy = m_channelByName.value(QStringLiteral("support-clients"));
        const Reply first = get("/elvent/api/v1/channels/" + busy, tok);
        QCOMPARE(first.status, 200);
        QJsonArray msgs = first.obj().value("messages").toArray();
        // Without a limit the channel route gives 50 messages. The loop below asks for 100 at a
        // time.
        QCOMPARE(msgs.size(), 50);
        QVERIFY(first.obj().value("hasMore").toBool());
        // The number of the channel's latest event, from which a client can ask for a replay.
        // cableSession() uses it in this way.
        QVERIFY(first.obj().contains("eventsSeq"));
        QSet<QString> seen;
        QString previousOldest;
        int total = 0;
        bool hasMore = true;
        // The oldest message known so far is the cursor: the next page must hold only messages
        // before it.
        QString before = msgs.first().toObject().value("id").toString();
        for (const QJsonValue &v : msgs)
            seen << v.toObject().value("id").toString();
        total = msgs.size();
        int pages = 0;
        // The page limit ends the test even if the server kept reporting more. 200 pages of 100
        // allow 20,000 further messages, well above the 4,000 required.
        while (hasMore && pages++ < 200) {
            const Reply r = get(QStringLiteral("/elvent/api/v1/channels/%1/messages?before=%2&limit=100").arg(busy, before), tok);
            QCOMPARE(r.status, 200);
            const QJsonArray page = r.obj().value("messages").toArray();
            hasMore = r.obj().value("hasMore").toBool();
            // An announced page must not be empty. The cursor taken from page.first() below needs
            // at least one message too.
            QVERIFY(!page.isEmpty());
            // Oldest first, and all older than the previous page.
            for (int i = 1; i < page.size(); ++i)
                QVERIFY(page[i - 1].toObject().value("createdAt").toString() <= page[i].toObject().value("createdAt").toString());
            for (const QJsonValue &v : page) {
                const QString id = v.toObject().value("id").toString();
                QVERIFY2(!seen.contains(id), "a message came twice");
                // Thread replies carry a parentId and must not appear in the channel's main list.
                // They are fetched separately by parent.
                QVERIFY(!v.toObject().contains("parentId"));
                seen << id;
            }
            total += page.size();
            before = page.first().toObject().value("id").toString();
        }
        // The loop can also end through its page limit. This check makes sure it ended because the
        // history was exhausted.
        QVERIFY(!hasMore);
        // After the first 50 messages, 39 full pages of 100 reach 3,950, so at least 40 are
        // needed. The walk thus covers many page borders.
        QVERIFY2(total >= 4000, qPrintable(QString::number(total)));
    }

    void threadsAndClientId()
    {
        const QString tok = token();
        const QString ch = m_channelByName.value(QStringLiteral("design"));
        // An id chosen by the sender and returned with the saved message, so that a client can
        // match the answer to what it sent.
        const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Reply r = json("POST", "/elvent/api/v1/channels/" + ch + "/messages",
                       QJsonObject{{"content", "Question du jour"}, {"client_id", clientId}}, tok);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.obj().value("clientId").toString(), clientId);
        const QString parent = r.obj().value("id").toString();
        QCOMPARE(json("POST", "/elvent/api/v1/channels/" + ch + "/messages",
                      QJsonObject{{"content", "Réponse"}, {"parent_id", parent}}, tok).status, 201);
        r = get(QStringLiteral("/elvent/api/v1/channels/%1/messages?parent_id=%2").arg(ch, parent), tok);
        // Asking by parent gives the replies without the parent itself, hence exactly one.
        QCOMPARE(r.obj().value("messages").toArray().size(), 1);
        r = get(QStringLiteral("/elvent/api/v1/channels/%1/messages?limit=1").arg(ch), tok);
        const QJsonObject last = r.obj().value("messages").toArray().first().toObject();
        // The reply is newer, yet the latest entry of the main list is still the parent. The reply
        // shows only in its counter.
        QCOMPARE(last.value("id").toString(), parent);
        QCOMPARE(last.value("threadRepliesCount").toInt(), 1);
    }

    void cableSession()
    {
        const QString tok = token();
        Cable cable(cableUrl(tok));
        // The connection is ready for commands once this frame has arrived.
        QVERIFY(!cable.waitType("welcome").isEmpty());
        QElapsedTimer sinceWelcome;
        sinceWelcome.start();

        const QString presence = presenceId();
        cable.subscribe(presence);
        // Several subscriptions share this connection, so the identifier is compared as well.
        // waitType() alone would return the first confirmation again for the second subscription.
        QVERIFY(!cable.waitFor([&](const QJsonObject &f) {
            return f.value("type") == QLatin1String("confirm_subscription") && f.value("identifier") == presence;
        }).isEmpty());
        // Sent by the server after the subscription, without a further request.
        const QJsonObject snapshot = cable.waitEvent(presence, "presence_snapshot");
        QVERIFY(!snapshot.value("users").toArray().isEmpty());

        const QString general = m_channelByName.value(QStringLiteral("général"));
        const QString stream = streamId(general);
        cable.subscribe(stream);
        QVERIFY(!cable.waitFor([&](const QJsonObject &f) {
            return f.value("type") == QLatin1String("confirm_subscription") && f.value("identifier") == stream;
        }).isEmpty());

        // Unknown channel, unknown class: both rejected; the session goes on.
        for (const QString &bad : {streamId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                                   Cable::identifier(QJsonObject{{"channel", "Elvent::NoSuchChannel"}})}) {
            cable.subscribe(bad);
            QVERIFY(!cable.waitFor([&](const QJsonObject &f) {
                return f.value("type") == QLatin1String("reject_subscription") && f.value("identifier") == bad;
            }).isEmpty());
        }

        // Garbage on the wire is ignored and the session carries on.
        cable.ws.sendTextMessage(QStringLiteral("pas du JSON"));
        // The envelope is valid here and only the inner data is broken. The next two lines try a
        // stream that was not subscribed to and a command that does not exist.
        cable.send(QJsonObject{{"command", "message"}, {"identifier", stream}, {"data", "{pas du JSON"}});
        cable.send(QJsonObject{{"command", "message"}, {"identifier", "{}"}, {"data", "{\"action\":\"typing\"}"}});
        cable.send(QJsonObject{{"command", "danse"}});
        // Even an unreadable identifier gets a rejection that repeats its text. Its arrival also
        // shows that the connection survived the frames before it.
        cable.subscribe(QStringLiteral("{cassé"));
        QVERIFY(!cable.waitFor([&](const QJsonObject &f) {
            return f.value("type") == QLatin1String("reject_subscription") && f.value("identifier") == QStringLiteral("{cassé");
        }).isEmpty());

        // Searches from the first frame, so a ping that came during the steps above counts too.
        // The next line sets the real limit, 3.5 seconds after the welcome.
        QVERIFY(!cable.waitType("ping", 3500).isEmpty());
        QVERIFY(sinceWelcome.elapsed() <= 3500);

        // The numbers expected below are counted from here: the two own messages take +1 and +2,
        // the other user's message +3, the reaction +4 and its removal +5. Another numbered event
        // in this channel would shift them, so add new steps with care.
        const qint64 base = get("/elvent/api/v1/channels/" + general, tok).obj().value("eventsSeq").toInteger();
        // Taken before the request, because the event can arrive while the request is still
        // waiting for its answer. A mark taken afterwards could miss it.
        int mark = cable.frames.size();
        Reply posted = json("POST", "/elvent/api/v1/channels/" + general + "/messages", QJsonObject{{"content", "Premier"}}, tok);
        QCOMPARE(posted.status, 201);
        QJsonObject ev = cable.waitEvent(stream, "new_message", mark);
        QCOMPARE(ev.value("message").toObject().value("id").toString(), posted.obj().value("id").toString());
        QCOMPARE(ev.value("seq").toInteger(), base + 1);
        // The user stream hears of it too, with the unread state.
        QVERIFY(!cable.waitEvent(presence, "new_message", mark).isEmpty());
        const QJsonObject unread = cable.waitEvent(presence, "unread_update", mark);
        QCOMPARE(unread.value("channelId").toString(), general);
        QVERIFY(unread.value("lastMessage").toObject().value("preview").toString().contains("Premier"));
        QVERIFY(unread.contains("muted"));
        QVERIFY(!unread.contains("notification")); // own message

        mark = cable.frames.size();
        // This reply is kept: its id is the target of the reaction further down.
        posted = json("POST", "/elvent/api/v1/channels/" + general + "/messages", QJsonObject{{"content", "Second"}}, tok);
        ev = cable.waitEvent(stream, "new_message", mark);
        QCOMPARE(ev.value("seq").toInteger(), base + 2);

        // Someone else's message carries a notification.
        mark = cable.frames.size();
        const Reply members = get("/elvent/api/v1/channels/" + general + "/members", tok);
        QString other;
        for (const QJsonValue &v : members.obj().value("members").toArray()) {
            const QJsonObject m = v.toObject();
            // Agents are members too and are skipped by type. If several people match, the last
            // one is used.
            if (m.value("type") == QLatin1String("User") && m.value("id").toString() != m_demoUser)
                other = m.value("id").toString();
        }
        // A control route that writes in another user's name, so no second sign-in is needed. It
        // takes number base + 3.
        QCOMPARE(json("POST", "/__test/messages", QJsonObject{{"channel_id", general}, {"sender_id", other}, {"content", "Coucou"}}).status, 201);
        const QJsonObject notified = cable.waitEvent(presence, "unread_update", mark);
        QCOMPARE(notified.value("notification").toObject().value("senderId").toString(), other);
        QVERIFY(notified.value("count").toInt() >= 1);

        // A reaction and a pin are numbered too.
        mark = cable.frames.size();
        const QString mid = posted.obj().value("id").toString();
        QCOMPARE(json("POST", QStringLiteral("/elvent/api/v1/channels/%1/messages/%2/reactions").arg(general, mid),
                      QJsonObject{{"emoji", "👍"}}, tok).status, 200);
        QCOMPARE(cable.waitEvent(stream, "reaction_added", mark).value("seq").toInteger(), base + 4);
        // The emoji is part of the path and is sent as %F0%9F%91%8D. All three values are filled
        // in by one arg() call, so the %9 and %91 in that text are not mistaken for place markers.
        QCOMPARE(call("DELETE", QStringLiteral("/elvent/api/v1/channels/%1/messages/%2/reactions/%3")
                                    .arg(general, mid, QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("👍")))),
                      {}, tok, {}).status, 200);
        QCOMPARE(cable.waitEvent(stream, "reaction_removed", mark).value("seq").toInteger(), base + 5);

        // Replay from the base gives the same events in order.
        const Reply page = get(QStringLiteral("/elvent/api/v1/channels/%1/events?since_seq=%2").arg(general).arg(base), tok);
        QCOMPARE(page.status, 200);
        const QJsonArray events = page.obj().value("events").toArray();
        // since_seq is exclusive: the replay starts at base + 1 and holds the three messages, the
        // reaction and its removal.
        QCOMPARE(events.size(), 5);
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(events[i].toObject().value("seq").toInteger(), base + 1 + i);
        QCOMPARE(events[0].toObject().value("type").toString(), QStringLiteral("new_message"));
        // The history still reaches back to the requested number, so the client can catch up
        // without reloading the channel.
        QVERIFY(!page.obj().value("resetRequired").toBool());

        // Typing goes to the others, not back to the typist.
        mark = cable.frames.size();
        cable.perform(stream, QJsonObject{{"action", "typing"}});
        // Gives a wrongly returned event time to arrive. The search after it would find it from
        // the mark on, or wait up to 300 ms more.
        QTest::qWait(300);
        QVERIFY(cable.waitEvent(stream, "typing", mark, 300).isEmpty());
    }

    void cableRefusesBadToken()
    {
        Cable cable(cableUrl(QStringLiteral("pas-un-jeton")));
        // The socket is accepted first and the refusal comes as a frame with a reason, after which
        // the server closes the connection.
        const QJsonObject f = cable.waitType("disconnect");
        QCOMPARE(f.value("reason").toString(), QStringLiteral("unauthorized"));
        // The default is true, so a missing field fails the check as well. The client must be told
        // clearly not to try again.
        QCOMPARE(f.value("reconnect").toBool(true), false);
        QTRY_VERIFY_WITH_TIMEOUT(cable.closed, 5000);
        // Searches all the frames received, so a welcome sent before the refusal would be noticed
        // too.
        QVERIFY(cable.waitType("welcome", 200).isEmpty());
    }

    void eventPagingAndReset()
    {
        const QString tok = token();
        const QString ch = m_channelByName.value(QStringLiteral("annonces"));
        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        const QString stream = streamId(ch);
        cable.subscribe(stream);
        // There is only one subscription on this connection, so the type alone identifies the
        // confirmation.
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());

        const qint64 base = get("/elvent/api/v1/channels/" + ch, tok).obj().value("eventsSeq").toInteger();
        for (int i = 0; i < 45; ++i)
            control("events", QJsonObject{{"channel_id", ch}, {"event", QJsonObject{{"type", "member_joined"}, {"channelId", ch}}}});

        // Pages are small and follow each other.
        qint64 cursor = base;
        int pages = 0;
        int seen = 0;
        bool more = true;
        while (more) {
            const Reply r = get(QStringLiteral("/elvent/api/v1/channels/%1/events?since_seq=%2").arg(ch).arg(cursor), tok);
            const QJsonArray events = r.obj().value("events").toArray();
            more = r.obj().value("hasMore").toBool();
            // A page holds at most 20 events, so the 45 come as 20, 20 and 5, which gives the
            // three pages checked below.
            QVERIFY(events.size() <= 20);
            for (const QJsonValue &e : events) {
                // Numbers must follow without a gap, also from the last event of one page to the
                // first of the next, because the cursor is carried over.
                QCOMPARE(e.toObject().value("seq").toInteger(), cursor + 1);
                cursor = e.toObject().value("seq").toInteger();
                ++seen;
            }
            // Counts the page and at the same time stops a loop in which the server would keep
            // announcing more.
            QVERIFY(++pages < 10);
        }
        QCOMPARE(seen, 45);
        QCOMPARE(pages, 3);

        // A forced number makes a gap that the live stream shows as is.
        int mark = cable.frames.size();
        // Skips the numbers cursor + 1 to cursor + 4. A client can recognise missed events by such
        // a gap.
        control("events", QJsonObject{{"channel_id", ch}, {"seq", cursor + 5},
                                      {"event", QJsonObject{{"type", "message_pinned"}, {"channelId", ch}, {"messageId", "x"}}}});
        QCOMPARE(cable.waitEvent(stream, "message_pinned", mark).value("seq").toInteger(), cursor + 5);
        mark = cable.frames.size();
        control("events", QJsonObject{{"channel_id", ch}, {"event", QJsonObject{{"type", "member_left"}, {"channelId", ch}}}});
        // Numbering goes on from the forced number and does not return to fill the gap.
        QCOMPARE(cable.waitEvent(stream, "member_left", mark).value("seq").toInteger(), cursor + 6);

        // History trimmed: replay from before it is impossible; from the end is fine.
        control("events/trim", QJsonObject{{"channel_id", ch}, {"keep", 1}});
        // Only the event numbered cursor + 6 is left. Those after base are gone, so the server
        // must ask for a reset and send no partial list.
        Reply r = get(QStringLiteral("/elvent/api/v1/channels/%1/events?since_seq=%2").arg(ch).arg(base), tok);
        QVERIFY(r.obj().value("resetRequired").toBool());
        QVERIFY(r.obj().value("events").toArray().isEmpty());
        // The client has seen everything up to cursor + 5 and needs only the one event that was
        // kept, so no reset is required.
        r = get(QStringLiteral("/elvent/api/v1/channels/%1/events?since_seq=%2").arg(ch).arg(cursor + 5), tok);
        QVERIFY(!r.obj().value("resetRequired").toBool());
        QCOMPARE(r.obj().value("events").toArray().size(), 1);
        // A number this instance never gave out.
        r = get(QStringLiteral("/elvent/api/v1/channels/%1/events?since_seq=%2").arg(ch).arg(cursor + 1000), tok);
        QVERIFY(r.obj().value("resetRequired").toBool());
    }

    void missionLiveStream()
    {
        // The agent could add events of its own and disturb the exact number checked below. The
        // last check, that nothing wakes up, needs it off as well. cleanup() turns it on again.
        control("agent", QJsonObject{{"enabled", false}});
        const QString tok = token();
        const Reply state = get("/__test/state");
        QString missionId;
        for (const QJsonValue &v : state.obj().value("missions").toArray()) {
            if (v.toObject().value("status") == QLatin1String("done"))
                missionId = v.toObject().value("id").toString();
        }
        QVERIFY(!missionId.isEmpty());
        const Reply stream = get("/elvent/api/v1/missions/" + missionId + "/stream", tok);
        QCOMPARE(stream.status, 200);
        QVERIFY(!stream.obj().value("events").toArray().isEmpty());
        const QString wsUrl = stream.obj().value("ws_url").toString();
        const QString signedName = stream.obj().value("signed_stream_name").toString();
        QVERIFY(wsUrl.startsWith("ws://127.0.0.1:"));
        QVERIFY(!signedName.isEmpty());

        // Connects with an empty token. The right to follow a mission lies in the signed stream
        // name, not in the connection.
        Cable live(QUrl(wsUrl + "?token="));
        QVERIFY(!live.waitType("welcome").isEmpty());
        const QString good = Cable::identifier(QJsonObject{{"channel", "$pubsub"}, {"signed_stream_name", signedName}});
        QString forgedName = signedName;
        // Changes the last character to one that surely differs: a final 0 becomes 1 and anything
        // else becomes 0. The name keeps its length, so only the signature check can reject it.
        forgedName[forgedName.size() - 1] = forgedName.endsWith('0') ? QChar('1') : QChar('0');
        const QString forged = Cable::identifier(QJsonObject{{"channel", "$pubsub"}, {"signed_stream_name", forgedName}});
        const QString userStream = presenceId();
        live.subscribe(forged);
        live.subscribe(userStream); // not without a token
        // Sent after the two refused requests, so its confirmation also shows that rejections do
        // not end the session.
        live.subscribe(good);
        QVERIFY(!live.waitFor([&](const QJsonObject &f) { return f.value("type") == QLatin1String("confirm_subscription") && f.value("identifier") == good; }).isEmpty());
        QVERIFY(!live.waitFor([&](const QJsonObject &f) { return f.value("type") == QLatin1String("reject_subscription") && f.value("identifier") == forged; }).isEmpty());
        QVERIFY(!live.waitFor([&](const QJsonObject &f) { return f.value("type") == QLatin1String("reject_subscription") && f.value("identifier") == userStream; }).isEmpty());

        // The last number of the history fetched over REST. The live event must continue directly
        // from it, which lets a client join both without loss or repetition.
        const qint64 lastSeq = stream.obj().value("events").toArray().last().toObject().value("seq").toInteger();
        const int mark = live.frames.size();
        QCOMPARE(json("POST", "/elvent/api/v1/missions/" + missionId + "/inputs", QJsonObject{{"text", "Encore un détail"}}, tok).status, 200);
        const QJsonObject ev = live.waitEvent(good, "message", mark);
        QCOMPARE(ev.value("text").toString(), QStringLiteral("Encore un détail"));
        QCOMPARE(ev.value("seq").toInteger(), lastSeq + 1);

        const Reply deliverables = get("/elvent/api/v1/missions/" + missionId + "/deliverables", tok);
        QVERIFY(!deliverables.obj().value("files").toArray().isEmpty());
        // Without the agent nothing wakes up.
        const Reply wake = call("POST", "/elvent/api/v1/missions/" + missionId + "/wake", {}, tok);
        QCOMPARE(wake.status, 200);
        // The default is true, so an answer without this field would fail.
        QCOMPARE(wake.obj().value("woken").toBool(true), false);
    }

    void agentAnswersInItsDirectConversation()
    {
        const QString tok = token();
        QString direct;
        for (const QJsonValue &v : get("/elvent/api/v1/directs", tok).obj().value("channels").toArray()) {
            if (v.toObject().value("otherMemberType") == QLatin1String("Agents::Agent"))
                direct = v.toObject().value("id").toString();
        }
        QVERIFY(!direct.isEmpty());
        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        const QString stream = streamId(direct);
        cable.subscribe(stream);
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());
        QCOMPARE(json("POST", "/elvent/api/v1/channels/" + direct + "/messages", QJsonObject{{"content", "Bonjour !"}}, tok).status, 201);
        const QJsonObject typing = cable.waitEvent(stream, "typing");
        QVERIFY(!typing.value("status").toString().isEmpty());
        // The user's own message arrives as new_message as well, so the event type is not enough.
        // The predicate looks one level deeper for a message marked as the agent's answer.
        const QJsonObject answer = cable.waitFor([&](const QJsonObject &f) {
            const QJsonObject m = f.value("message").toObject();
            return m.value("type") == QLatin1String("new_message")
                && m.value("message").toObject().value("messageType") == QLatin1String("agent_response");
        }, 8000);
        QVERIFY(!answer.isEmpty());
    }

    void uploadRoundTrip()
    {
        const QString tok = token();
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        // The file name contains directory parts on purpose. The server must keep only the last
        // part, as checked below.
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"file\"; filename=\"../../point.png\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
        part.setBody(png);
        multi->append(part);
        // Built without call(), because QHttpMultiPart chooses the boundary and sets the matching
        // content type itself.
        QNetworkRequest req(QUrl(m_base + "/elvent/api/v1/uploads"));
        req.setRawHeader("Authorization", "Bearer " + tok.toUtf8());
        QNetworkReply *r = m_net.post(req, multi);
        // The form must exist until it has been sent. As a child of the reply it is deleted
        // together with it.
        multi->setParent(r);
        QSignalSpy done(r, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        const QJsonObject upload = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        QCOMPARE(upload.value("name").toString(), QStringLiteral("point.png")); // no path kept
        QCOMPARE(upload.value("size").toInt(), png.size());
        QCOMPARE(upload.value("contentType").toString(), QStringLiteral("image/png"));
        QVERIFY(upload.value("url").toString().startsWith('/'));
        QVERIFY(!upload.value("previewUrl").toString().isEmpty());
        // Fetched without a token: the address in the answer is enough to read the file.
        const Reply file = get(upload.value("url").toString());
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, png);

        const QString ch = m_channelByName.value(QStringLiteral("design"));
        const Reply posted = json("POST", "/elvent/api/v1/channels/" + ch + "/messages",
                                  QJsonObject{{"content", "Un point"}, {"attachment_ids", QJsonArray{upload.value("id")}}}, tok);
        QCOMPARE(posted.status, 201);
        QCOMPARE(posted.obj().value("attachments").toArray().first().toObject().value("id"), upload.value("id"));
        const Reply files = get("/elvent/api/v1/channels/" + ch + "/attachments", tok);
        // Expects the attachment just posted at the head of the list.
        QCOMPARE(files.obj().value("attachments").toArray().first().toObject().value("id"), upload.value("id"));
        // An unknown attachment id is refused; a form without "file" too.
        QCOMPARE(json("POST", "/elvent/api/v1/channels/" + ch + "/messages",
                      QJsonObject{{"content", "x"}, {"attachment_ids", QJsonArray{QUuid::createUuid().toString(QUuid::WithoutBraces)}}},
                      tok).status, 422);
        // A form written by hand with the boundary b. It is well formed, but its only field has
        // another name, so the refusal is about the missing file and not about the syntax.
        QCOMPARE(call("POST", "/elvent/api/v1/uploads", "--b\r\nContent-Disposition: form-data; name=\"autre\"\r\n\r\nx\r\n--b--\r\n",
                      tok, "multipart/form-data; boundary=b").status, 422);
    }

    void membershipAndMembers()
    {
        const QString tok = token();
        const QString ch = m_channelByName.value(QStringLiteral("direction")); // the demo user owns it
        const QString base = "/elvent/api/v1/channels/" + ch;
        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        const QString stream = streamId(ch);
        cable.subscribe(stream);
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());

        // Each call switches the mark over: on with the first, off again with the second, which
        // restores the starting state.
        QCOMPARE(json("POST", base + "/membership/favorite", {}, tok).obj().value("isFavorite").toBool(), true);
        QCOMPARE(json("POST", base + "/membership/favorite", {}, tok).obj().value("isFavorite").toBool(), false);
        QCOMPARE(json("PATCH", base + "/membership", QJsonObject{{"notification_preference", "muted"}}, tok)
                     .obj().value("notificationPreference").toString(), QStringLiteral("muted"));
        QCOMPARE(json("PATCH", base + "/membership", QJsonObject{{"notification_preference", "jamais"}}, tok).status, 422);
        // The refused value above must not have changed anything, so the earlier setting is still
        // in place.
        QCOMPARE(get(base, tok).obj().value("channel").toObject().value("notificationPreference").toString(), QStringLiteral("muted"));

        QString newcomer;
        for (const QJsonValue &v : get("/__test/state").obj().value("actors").toArray()) {
            if (v.toObject().value("displayName") == QStringLiteral("Léa Martin"))
                newcomer = v.toObject().value("id").toString();
        }
        int mark = cable.frames.size();
        const Reply added = json("POST", base + "/add_member", QJsonObject{{"member_id", newcomer}}, tok);
        QCOMPARE(added.status, 201);
        QCOMPARE(added.obj().value("member").toObject().value("id").toString(), newcomer);
        QVERIFY(!cable.waitEvent(stream, "member_joined", mark).isEmpty());
        QCOMPARE(json("POST", base + "/add_member", QJsonObject{{"member_id", newcomer}}, tok).status, 422);
        mark = cable.frames.size();
        // Takes the new member out again, so the channel has its former members when the test
        // ends.
        QCOMPARE(call("DELETE", base + "/remove_member?member_id=" + newcomer, {}, tok, {}).status, 200);
        QVERIFY(!cable.waitEvent(stream, "member_left", mark).isEmpty());

        mark = cable.frames.size();
        QCOMPARE(json("PATCH", base, QJsonObject{{"topic", "Budget validé"}}, tok).status, 200);
        QCOMPARE(cable.waitEvent(stream, "channel_updated", mark).value("channel").toObject().value("topic").toString(),
                 QStringLiteral("Budget validé"));
        // Only the owner archives; an ordinary member is refused.
        const QString general = "/elvent/api/v1/channels/" + m_channelByName.value(QStringLiteral("général"));
        QCOMPARE(call("PATCH", general + "/archive", {}, tok).status, 403);
    }

    void projectDecisions()
    {
        // Keeps the agent from acting on the project while its decision is tested.
        control("agent", QJsonObject{{"enabled", false}});
        const QString tok = token();
        const QString ch = m_channelByName.value(QStringLiteral("campagne-printemps"));
        const QString base = "/elvent/api/v1/channels/" + ch;
        Reply r = get(base + "/active_project", tok);
        const QJsonObject project = r.obj().value("project").toObject();
        // Needs the project as the instance starts with it. The approval below is final, so this
        // test can pass only once per server run.
        QCOMPARE(project.value("status").toString(), QStringLiteral("pending_approval"));
        QVERIFY(!r.obj().value("tickets").toArray().isEmpty());

        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        cable.subscribe(streamId(ch));
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());
        // An unknown project is refused first and must leave the pending one undecided, otherwise
        // the approval on the next line would fail.
        QCOMPARE(json("POST", base + "/approve_project", QJsonObject{{"project_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}, tok).status, 404);
        QCOMPARE(json("POST", base + "/approve_project", QJsonObject{{"project_id", project.value("id")}}, tok).status, 200);
        const QJsonObject ev = cable.waitEvent(streamId(ch), "activity_update");
        QCOMPARE(ev.value("activity").toObject().value("projectStatus").toString(), QStringLiteral("active"));
        QVERIFY(ev.value("seq").toInteger() > 0);
        // Decided once: a second decision is refused.
        QCOMPARE(json("POST", base + "/reject_project", QJsonObject{{"project_id", project.value("id")}}, tok).status, 422);
        r = get(base + "/projects", tok);
        QCOMPARE(r.obj().value("activeProject").toObject().value("status").toString(), QStringLiteral("active"));

        const QString refonte = "/elvent/api/v1/channels/" + m_channelByName.value(QStringLiteral("refonte-site"));
        r = get(refonte + "/projects", tok);
        QVERIFY(r.obj().value("completedProjects").toArray().size() >= 2);
        QVERIFY(!r.obj().value("activeTickets").toArray().isEmpty());
    }

    void directoryCalls()
    {
        const QString tok = token();
        Reply r = get("/elvent/api/v1/actors/search?q=a", tok);
        bool agent = false;
        // This route answers with a top-level array, so it is read through json.array() and not
        // through obj().
        for (const QJsonValue &v : r.json.array())
            agent |= v.toObject().value("type") == QLatin1String("Agent");
        QVERIFY(agent);
        r = get("/elvent/api/v1/actors/search?q=a&include_agents=false", tok);
        for (const QJsonValue &v : r.json.array())
            QCOMPARE(v.toObject().value("type").toString(), QStringLiteral("User"));

        r = get("/elvent/api/v1/documents/browse", tok);
        const QJsonArray roots = r.obj().value("entries").toArray();
        QVERIFY(!roots.isEmpty());
        r = get("/elvent/api/v1/documents/browse?workspace_id=" + roots.first().toObject().value("id").toString(), tok);
        QCOMPARE(r.obj().value("breadcrumb").toArray().size(), 1);
        QVERIFY(!r.obj().value("files").toArray().isEmpty() || !r.obj().value("entries").toArray().isEmpty());
        QCOMPARE(get("/elvent/api/v1/documents/browse?folder_id=" + QUuid::createUuid().toString(QUuid::WithoutBraces), tok).status, 404);

        const Reply snippet = json("POST", "/elvent/api/v1/snippets", QJsonObject{{"content", "int main() {}"}}, tok);
        QCOMPARE(snippet.status, 201);
        r = get("/elvent/api/v1/documents/search?q=" + snippet.obj().value("name").toString(), tok);
        // The snippet was stored as a document and is found under the name the server gave it,
        // exactly once.
        QCOMPARE(r.json.array().size(), 1);

        // Settings: a partial change keeps the rest; a bad value changes nothing.
        QCOMPARE(json("PATCH", "/elvent/api/v1/settings", QJsonObject{{"dnd_enabled", true}, {"dnd_start", "21:30"}}, tok).status, 200);
        // One of the two fields is valid and the other has the wrong type. Nothing may be saved,
        // so the end time read below is still 08:00 and not 07:00.
        QCOMPARE(json("PATCH", "/elvent/api/v1/settings", QJsonObject{{"dnd_end", "07:00"}, {"dnd_enabled", "oui"}}, tok).status, 422);
        r = get("/elvent/api/v1/settings", tok);
        QCOMPARE(r.obj().value("dndEnabled").toBool(), true);
        QCOMPARE(r.obj().value("dndStart").toString(), QStringLiteral("21:30"));
        QCOMPARE(r.obj().value("dndEnd").toString(), QStringLiteral("08:00"));
        QVERIFY(r.obj().contains("emailDigestInterval"));

        r = get("/elvent/api/v1/activity?limit=50", tok);
        QVERIFY(!r.obj().value("items").toArray().isEmpty());
        r = get("/elvent/api/v1/actors/agents", tok);
        QVERIFY(!r.json.array().first().toObject().value("model").toString().isEmpty());

        // Opening a direct conversation twice gives the same one.
        const QString someone = r.json.array().first().toObject().value("id").toString();
        const Reply d1 = json("POST", "/elvent/api/v1/directs", QJsonObject{{"participant_ids", QJsonArray{someone}}}, tok);
        const Reply d2 = json("POST", "/elvent/api/v1/directs", QJsonObject{{"participant_ids", QJsonArray{someone}}}, tok);
        // Both requests name the same participant and must lead to the same conversation instead
        // of creating a second one.
        QCOMPARE(d1.obj().value("id"), d2.obj().value("id"));
        QCOMPARE(d1.obj().value("channelType").toString(), QStringLiteral("direct"));
    }

    void commandLineOptions()
    {
        const QString exe = qEnvironmentVariable("ELVENT_DEVINSTANCE");
        QProcess bad;
        bad.start(exe, {"--port", "soixante"});
        QVERIFY(bad.waitForFinished(30000));
        // A port that is not a number ends the program with code 2. Nothing may appear on standard
        // output, where a caller would expect the address.
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(bad.readAllStandardOutput().isEmpty());

        // The file is deleted with this object, so the object has to live at least until the
        // second server has read it.
        QTemporaryFile seed;
        QVERIFY(seed.open());
        const QString user = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString channel = QUuid::createUuid().toString(QUuid::WithoutBraces);
        seed.write(QJsonDocument(QJsonObject{
            {"users", QJsonArray{QJsonObject{{"id", user}, {"firstName", "Alix"}, {"lastName", "Test"}, {"email", "alix@exemple.fr"}}}},
            {"demoUser", user},
            {"channels", QJsonArray{QJsonObject{{"id", channel}, {"name", "essai"}, {"channelType", "public"},
                                                {"members", QJsonArray{QJsonObject{{"id", user}, {"role", "owner"}}}},
                                                {"messages", QJsonArray{QJsonObject{{"senderId", user}, {"content", "Bonjour"}}}}}}}})
                       .toJson());
        // Closing writes the buffered text to disk, so the server finds the complete file. The
        // file itself stays until the object is destroyed.
        seed.close();

        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(exe, {"--port", "0", "--seed", seed.fileName(), "--no-agent", "--token-lifetime", "2"});
        QVERIFY(other.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), 30000);
        // The helpers take their address from m_base. While it points to the second server,
        // token() and get() work there. The old value is put back at the end for the tests that
        // follow.
        const QString saved = m_base;
        m_base = QString::fromUtf8(other.readLine()).trimmed();
        const QString tok = token();
        const Reply r = get("/elvent/api/v1/channels", tok);
        const QJsonArray channels = r.obj().value("channels").toArray();
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels.first().toObject().value("id").toString(), channel);
        QCOMPARE(get("/elvent/api/v1/me", tok).obj().value("id").toString(), user);
        QCOMPARE(get("/__test/state").status, 404); // no control API without the flag
        // The whole request is repeated until the answer is 401. Tokens live for 2 seconds here,
        // so it must turn within the 5 allowed.
        QTRY_COMPARE_WITH_TIMEOUT(get("/elvent/api/v1/me", tok).status, 401, 5000); // short-lived token
        m_base = saved;
        other.kill();
        other.waitForFinished(5000);
    }

    void agentFormRoundTrip()
    {
        const QString tok = token();
        QString direct;
        for (const QJsonValue &v : get("/elvent/api/v1/directs", tok).obj().value("channels").toArray()) {
            if (v.toObject().value("otherMemberType") == QLatin1String("Agents::Agent"))
                direct = v.toObject().value("id").toString();
        }
        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        const QString stream = streamId(direct);
        cable.subscribe(stream);
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());
        QCOMPARE(json("POST", "/elvent/api/v1/channels/" + direct + "/messages", QJsonObject{{"content", "Un formulaire, s'il te plaît"}}, tok).status, 201);
        // The user's own text also arrives as a message, so the form is recognised by its type
        // system together with a filled block list. The calls after the wait remove the two
        // envelopes, and a timeout passes through them as an empty object.
        const QJsonObject prompt = cable.waitFor([&](const QJsonObject &f) {
            const QJsonObject m = f.value("message").toObject().value("message").toObject();
            return m.value("messageType") == QLatin1String("system") && !m.value("blocks").toArray().isEmpty();
        }, 8000).value("message").toObject().value("message").toObject();
        QVERIFY(!prompt.isEmpty());
        // The form is addressed to one user, which the message records in its metadata.
        QCOMPARE(prompt.value("metadata").toObject().value("visible_to").toString(), m_demoUser);
        QString blockId;
        for (const QJsonValue &b : prompt.value("blocks").toArray()) {
            if (b.toObject().value("type") == QLatin1String("form"))
                blockId = b.toObject().value("blockId").toString();
        }
        QVERIFY(!blockId.isEmpty());
        const QString path = QStringLiteral("/elvent/api/v1/channels/%1/messages/%2/interactions").arg(direct, prompt.value("id").toString());
        // A wrong block id is refused and must not use up the form, which is answered properly
        // just after.
        QCOMPARE(json("POST", path, QJsonObject{{"block_id", "inconnu"}, {"action_id", "submit"}}, tok).status, 404);
        const int mark = cable.frames.size();
        QCOMPARE(json("POST", path, QJsonObject{{"block_id", blockId}, {"action_id", "submit"},
                                                {"values", QJsonObject{{"sujet", "Rapport"}, {"notifier", true}}}}, tok).status, 200);
        // An answered form disappears: its message is deleted for those who follow the stream.
        QCOMPARE(cable.waitEvent(stream, "message_deleted", mark).value("messageId").toString(), prompt.value("id").toString());
        // The reply must contain the submitted subject, which shows that the values reached the
        // agent. The mark keeps older answers out of the search.
        const QJsonObject thanks = cable.waitFor([&](const QJsonObject &f) {
            const QJsonObject m = f.value("message").toObject().value("message").toObject();
            return m.value("messageType") == QLatin1String("agent_response") && m.value("content").toString().contains("Rapport");
        }, 8000, mark);
        QVERIFY(!thanks.isEmpty());
        // Answered once only.
        QCOMPARE(json("POST", path, QJsonObject{{"block_id", blockId}, {"action_id", "submit"}}, tok).status, 422);
    }

    void directFromSomeoneElse()
    {
        const QString tok = token();
        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        cable.subscribe(presenceId());
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());
        QString hugo;
        for (const QJsonValue &v : get("/__test/state").obj().value("actors").toArray()) {
            if (v.toObject().value("displayName") == QLatin1String("Hugo Petit"))
                hugo = v.toObject().value("id").toString();
        }
        const Reply r = json("POST", "/__test/directs", QJsonObject{{"sender_id", hugo}, {"content", "Tu as un moment ?"}});
        QCOMPARE(r.status, 201);
        // The conversation must not exist yet, since this event announces a new one. It comes on
        // the user's own stream, because the client cannot have subscribed to a channel it does
        // not know.
        const QJsonObject added = cable.waitEvent(presenceId(), "channel_added");
        QCOMPARE(added.value("channel").toObject().value("id").toString(), r.obj().value("channelId").toString());
        QCOMPARE(added.value("channel").toObject().value("otherMemberId").toString(), hugo);
        const QJsonObject unread = cable.waitEvent(presenceId(), "unread_update");
        // A new conversation with a single message counts exactly one unread.
        QCOMPARE(unread.value("count").toInt(), 1);
        QCOMPARE(unread.value("notification").toObject().value("content").toString(), QStringLiteral("Tu as un moment ?"));
    }

    void controlFaultsAndDelays()
    {
        const QString tok = token();
        // The fault applies to the next two requests for this path. The call to another path in
        // between must neither be hit nor use one up, so the third request for /me succeeds.
        control("faults", QJsonObject{{"path", "/elvent/api/v1/me"}, {"count", 2}, {"status", 503}});
        QCOMPARE(get("/elvent/api/v1/me", tok).status, 503);
        QCOMPARE(get("/elvent/api/v1/channels", tok).status, 200); // other paths untouched
        QCOMPARE(get("/elvent/api/v1/me", tok).status, 503);
        QCOMPARE(get("/elvent/api/v1/me", tok).status, 200);

        // The asterisk at the end covers paths that begin this way. With only a delay given, the
        // normal answer still comes, just later.
        control("faults", QJsonObject{{"path", "/elvent/api/v1/channels*"}, {"delay_ms", 800}});
        QElapsedTimer t;
        t.start();
        QCOMPARE(get("/elvent/api/v1/channels", tok).status, 200);
        // The limit is 100 ms below the requested delay, which leaves room for coarse timers.
        QVERIFY(t.elapsed() >= 700);

        // A success code is not accepted as a fault, so the control route itself must answer 422.
        control("faults", QJsonObject{{"path", "/x"}, {"status", 200}}, 422);
    }

    void controlTokens()
    {
        const QJsonObject tokens = signIn();
        const QString tok = tokens.value("access_token").toString();
        // Ends access tokens but leaves refresh tokens valid, so a client can recover without a
        // new sign-in.
        control("tokens/expire");
        QCOMPARE(get("/elvent/api/v1/me", tok).status, 401);
        const QJsonObject body{{"grant_type", "refresh_token"}, {"refresh_token", tokens.value("refresh_token")},
                               {"client_id", "elvent-desktop-dev"}};
        const Reply refreshed = json("POST", "/oauth/token", body);
        QCOMPARE(refreshed.status, 200);
        QCOMPARE(get("/elvent/api/v1/me", refreshed.obj().value("access_token").toString()).status, 200);
        // Goes further than expiry: the access token is refused and its refresh token no longer
        // helps, so the user has to sign in again.
        control("tokens/revoke");
        QCOMPARE(get("/elvent/api/v1/me", refreshed.obj().value("access_token").toString()).status, 401);
        QJsonObject again = body;
        again.insert("refresh_token", refreshed.obj().value("refresh_token"));
        QCOMPARE(json("POST", "/oauth/token", again).status, 400);
    }

    void controlCable_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("notice, come back") << "cable/disconnect" << true;
        QTest::newRow("notice, stay away") << "cable/disconnect" << false;
        // The reconnect value has no meaning for this row, since the test reads no notice after a
        // drop.
        QTest::newRow("drop") << "cable/drop" << false;
    }

    void controlCable()
    {
        QFETCH(QString, action);
        QFETCH(bool, reconnect);
        Cable cable(cableUrl(token()));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        control(action, QJsonObject{{"reason", "maintenance"}, {"reconnect", reconnect}});
        if (action == QLatin1String("cable/disconnect")) {
            const QJsonObject f = cable.waitType("disconnect");
            QCOMPARE(f.value("reason").toString(), QStringLiteral("maintenance"));
            // The default is the opposite of the expected value, so a missing field fails for true
            // as well as for false.
            QCOMPARE(f.value("reconnect").toBool(!reconnect), reconnect);
        }
        QTRY_VERIFY_WITH_TIMEOUT(cable.closed, 5000);
    }

    void controlPings()
    {
        Cable cable(cableUrl(token()));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        control("cable/pings", QJsonObject{{"enabled", false}});
        // Taken after the pings were switched off, so those received before do not count.
        const int mark = cable.frames.size();
        // Four seconds of silence are longer than the 3.5 seconds within which a ping must come
        // when they are on, so this is not just a gap between two of them.
        QVERIFY(cable.waitType("ping", 4000, mark).isEmpty());
        control("cable/pings", QJsonObject{{"enabled", true}});
        QVERIFY(!cable.waitType("ping", 3500, mark).isEmpty());
    }

    void controlLog()
    {
        QCOMPARE(call("DELETE", "/__test/log", {}, {}, {}).status, 200);
        // Signs in after the log was emptied, so the sign-in requests are part of what is searched
        // for the token below.
        const QString tok = token();
        QCOMPARE(get("/elvent/api/v1/settings", tok).status, 200);
        Cable cable(cableUrl(tok));
        QVERIFY(!cable.waitType("welcome").isEmpty());
        cable.subscribe(presenceId());
        QVERIFY(!cable.waitType("confirm_subscription").isEmpty());
        cable.perform(presenceId(), QJsonObject{{"action", "set_away"}});
        // The subscription and the set_away action make two entries. The action gets no reply that
        // could be awaited, so the log is polled instead.
        QTRY_VERIFY_WITH_TIMEOUT(get("/__test/log").obj().value("cable").toArray().size() >= 2, 3000);
        const QJsonObject log = get("/__test/log").obj();
        bool sawSettings = false;
        for (const QJsonValue &v : log.value("requests").toArray())
            sawSettings |= v.toObject().value("path") == QLatin1String("/elvent/api/v1/settings");
        QVERIFY(sawSettings);
        bool sawCable = false;
        // The WebSocket handshake is logged as a request with status 101. Its path is recorded
        // without the query, which is where the token travels.
        for (const QJsonValue &v : log.value("requests").toArray())
            sawCable |= v.toObject().value("path") == QLatin1String("/cable") && v.toObject().value("status").toInt() == 101;
        QVERIFY(sawCable);
        // Sign-in traffic is logged without its secrets.
        const QByteArray raw = QJsonDocument(log).toJson();
        // Searches the whole log as text, so the token is found in whatever field it might appear.
        // It was sent in a header and in the cable address, and returned by the sign-in.
        QVERIFY(!raw.contains(tok.toUtf8()));
        bool sawAway = false;
        for (const QJsonValue &v : log.value("cable").toArray())
            sawAway |= v.toObject().value("data").toString().contains("set_away");
        QVERIFY(sawAway);
        QCOMPARE(call("DELETE", "/__test/log", {}, {}, {}).status, 200);
        // Neither the deletion nor this very request may show up, so reading the log does not fill
        // it.
        QVERIFY(get("/__test/log").obj().value("requests").toArray().isEmpty());
    }
};

// Supplies main() with an application object, whose event loop the sockets and waits need. The
// class has Q_OBJECT inside a .cpp file, so the generated moc file must be included after it for
// the test slots to be found.
QTEST_MAIN(TestDevInstance)
#include "tst_devinstance.moc"
