/*
 * Checks how ApiClient turns HTTP exchanges into JSON values or exceptions, against a
 * TestHttpServer running in the test process. A test sets the server's handler, starts a client
 * call and runs it with waitTask, which rethrows what the coroutine threw, so expected failures
 * are caught with ordinary try blocks. It then looks at the recorded requests to see what went out
 * and how often. The server is shared by the tests: it starts listening once, and its record and
 * handler are reset before a test runs, so request counts start from zero.
 */
#include "ApiClient.h"
#include "TestHttpServer.h"
#include "TestWait.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// ApiClient against a real HTTP server on 127.0.0.1.
class TstApiClient : public QObject {
    Q_OBJECT

    TestHttpServer m_server;

    // The token is captured as a pointer and read anew on every getToken call, so a test can
    // change its own variable between requests or inside a refresh and the next read sees it. The
    // variable must therefore outlive the client. Options not set here keep their defaults until
    // the test overrides them.
    ApiClientOptions options(QString *token)
    {
        ApiClientOptions o;
        o.baseUrl = m_server.baseUrl();
        o.getToken = [token]() -> QCoro::Task<QString> { co_return *token; };
        return o;
    }

private Q_SLOTS:
    // Runs once, before the tests; if it fails, Qt Test runs none of the test functions, which
    // would all need the server's address.
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init()
    {
        // Qt Test calls init() before a test function and again before each of its data rows, so
        // one row's requests do not count towards the next row's.
        m_server.clear();
        m_server.setHandler({});
    }

    // Three requests are refused with the old token while one refresh is under way; they must wait
    // for that refresh, then be sent again with the new token.
    void concurrent401sShareOneRefresh()
    {
        QString token = QStringLiteral("old");
        int refreshes = 0;
        int unauthorized = 0;
        ApiClientOptions o = options(&token);
        o.refreshToken = [&]() -> QCoro::Task<bool> {
            ++refreshes;
            // The pause keeps the refresh pending long enough for the other 401 answers to arrive
            // during it. Without it the refresh could end first, and sharing it would not be put
            // to the test.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            token = QStringLiteral("new");
            co_return true;
        };
        o.onUnauthorized = [&] { ++unauthorized; };
        m_server.setHandler([](const RecordedRequest &r) {
            // The answer depends on the token alone, so a retry that still carried the old one
            // would get a second 401 and fail the test.
            if (r.headers.value("authorization") != "Bearer new")
                return CannedResponse{401, "{}"};
            return CannedResponse{200, "{\"path\":\"" + r.path + "\"}"};
        });
        ApiClient client(o);
        auto all = [&]() -> QCoro::Task<QList<QJsonValue>> {
            // QCoro tasks start running when they are created, so all three requests are under way
            // before the first co_await. Awaiting each call as it is made would send them one
            // after another.
            auto a = client.get(QStringLiteral("/a"));
            auto b = client.get(QStringLiteral("/b"));
            auto c = client.get(QStringLiteral("/c"));
            QList<QJsonValue> out;
            out.append(co_await std::move(a));
            out.append(co_await std::move(b));
            out.append(co_await std::move(c));
            co_return out;
        };
        const QList<QJsonValue> answers = waitTask(all());
        QCOMPARE(refreshes, 1);
        QCOMPARE(unauthorized, 0);
        QCOMPARE(answers.size(), 3);
        // The answers follow the order of awaiting, not of arrival, and echo the path, which shows
        // that a retry's answer went back to its own caller.
        QCOMPARE(answers[0].toObject().value("path").toString(), QStringLiteral("/a"));
        QCOMPARE(answers[2].toObject().value("path").toString(), QStringLiteral("/c"));
        // Three requests with "old" plus three retries with "new" make 6.
        QCOMPARE(m_server.requests().size(), 6);
    }

    // Here the refresh reports success but the server goes on answering 401, so the client has to
    // give up after one retry instead of refreshing in a loop.
    void unauthorizedOnRetrySignsOutWithoutSecondRefresh()
    {
        QString token = QStringLiteral("t");
        int refreshes = 0;
        int unauthorized = 0;
        ApiClientOptions o = options(&token);
        o.refreshToken = [&]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return true;
        };
        o.onUnauthorized = [&] { ++unauthorized; };
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{401, "{\"error\":\"x\"}"}; });
        ApiClient client(o);
        try {
            waitTask(client.get(QStringLiteral("/me")));
            // QFAIL returns from the test, so a call that does not throw cannot go on to the count
            // checks below.
            QFAIL("expected ApiError");
        } catch (const ApiError &e) {
            QCOMPARE(e.status(), 401);
            // For this final 401 the error carries a fixed text, not the server's {"error":"x"};
            // other statuses keep the body they came with, as errorStatusKeepsRawBody checks.
            QCOMPARE(e.body(), QStringLiteral("Unauthorized"));
            QCOMPARE(e.message(), QStringLiteral("API Error 401: Unauthorized"));
        }
        QCOMPARE(refreshes, 1);
        QCOMPARE(unauthorized, 1);
        // The first attempt and its single retry.
        QCOMPARE(m_server.requests().size(), 2);
    }

    // A refresh that throws says nothing about whether the session is still valid, so the caller
    // gets that exception and onUnauthorized must not run.
    void failedRefreshReachesCallerWithoutSignOut()
    {
        QString token = QStringLiteral("t");
        int unauthorized = 0;
        ApiClientOptions o = options(&token);
        o.refreshToken = []() -> QCoro::Task<bool> {
            throw std::runtime_error("refresh broke");
            // Not reached, but it makes the lambda a coroutine. Without a co_ keyword it would be
            // a plain function that throws straight out of the call, instead of a task that
            // carries the exception.
            co_return false;
        };
        o.onUnauthorized = [&] { ++unauthorized; };
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{401, {}}; });
        ApiClient client(o);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(client.get(QStringLiteral("/x"))));
        QCOMPARE(unauthorized, 0);
    }

    void emptyAnswersResolveWithNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("204 delete") << 204 << QByteArray("DELETE");
        QTest::newRow("empty 200 get") << 200 << QByteArray("GET");
        QTest::newRow("empty 201 post") << 201 << QByteArray("POST");
    }
    // An empty body is a result of its own, not a JSON syntax error, for a 204 as well as for a
    // 200 or 201.
    void emptyAnswersResolveWithNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QString token;
        ApiClient client(options(&token));
        m_server.setHandler([status](const RecordedRequest &) { return CannedResponse{status, {}}; });
        // A default QJsonValue is null, not undefined, so the final check cannot pass on a value
        // that was left untouched.
        QJsonValue v;
        if (method == "DELETE")
            v = waitTask(client.del(QStringLiteral("/x")));
        else if (method == "GET")
            v = waitTask(client.get(QStringLiteral("/x")));
        else
            v = waitTask(client.post(QStringLiteral("/x")));
        QVERIFY(v.isUndefined());
    }

    // An answer that is not JSON may still carry what people wrote: the log
    // line and the error name the request and the answer's size, not its text.
    void htmlBodyGivesParseLineAndError()
    {
        QString token;
        ApiClient client(options(&token));
        // The é takes two bytes in UTF-8; the size expected in the log line is that of the byte
        // array, not a count of characters.
        const QByteArray html = "<!DOCTYPE html><html>Message privé de Camille : le code est 4417" + QByteArray(300, 'x')
            + "</html>";
        m_server.setHandler([html](const RecordedRequest &) { return CannedResponse{200, html, "text/html"}; });
        // The expected address has no query, although the request below sends "?q=Camille": search
        // words must stay out of both the log line and the error.
        const QString url = m_server.baseUrl() + QStringLiteral("/page");
        // Besides silencing the line, ignoreMessage makes the test fail if exactly this text is
        // not logged.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("[API] JSON parse failed for GET %1 (status 200, %2 bytes)")
                                                           .arg(url)
                                                           .arg(html.size())));
        try {
            waitTask(client.get(QStringLiteral("/page?q=Camille")));
            QFAIL("expected JsonSyntaxError");
        } catch (const JsonSyntaxError &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid JSON from GET %1").arg(url));
        }
    }

    // A validation error's body reaches the caller unparsed, so the caller can read the field
    // errors from it; the message is the status followed by that same text.
    void errorStatusKeepsRawBody()
    {
        QString token;
        ApiClient client(options(&token));
        const QByteArray body = "{\"errors\":{\"name\":[\"is taken\"]}}";
        m_server.setHandler([body](const RecordedRequest &) { return CannedResponse{422, body}; });
        try {
            waitTask(client.post(QStringLiteral("/channels"), QJsonObject{{"name", "x"}}));
            QFAIL("expected ApiError");
        } catch (const ApiError &e) {
            QCOMPARE(e.status(), 422);
            QCOMPARE(e.body(), QString::fromUtf8(body));
            QCOMPARE(e.message(), QStringLiteral("API Error 422: ") + QString::fromUtf8(body));
            QCOMPARE(ApiError::name(), QStringLiteral("ApiError"));
        }
    }

    void headers()
    {
        QString token;
        ApiClient client(options(&token));
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{200, "{}"}; });

        // No token: no Authorization header, the request still goes out.
        waitTask(client.get(QStringLiteral("/a")));
        // POST without body: JSON content type, no body.
        token = QStringLiteral("abc");
        // The client was built while the token was empty; this request carries "Bearer abc"
        // because the token is read per request, not kept from construction.
        waitTask(client.post(QStringLiteral("/b")));
        // A body record is sent as JSON.
        waitTask(client.patch(QStringLiteral("/c"), QJsonObject{{"topic", "é"}}));

        const auto &r = m_server.requests();
        QCOMPARE(r.size(), 3);
        QVERIFY(!r[0].headers.contains("authorization"));
        QCOMPARE(r[0].headers.value("accept"), QByteArray("application/json"));
        // The JSON content type is sent even on a GET, which has no body.
        QCOMPARE(r[0].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r[1].method, QByteArray("POST"));
        QCOMPARE(r[1].headers.value("authorization"), QByteArray("Bearer abc"));
        QCOMPARE(r[1].headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(r[1].body.isEmpty());
        QCOMPARE(r[2].method, QByteArray("PATCH"));
        QCOMPARE(r[2].body, QByteArray("{\"topic\":\"\xc3\xa9\"}"));
    }

    void uploadSendsMultipartWithoutJsonType()
    {
        QString token = QStringLiteral("tok");
        ApiClient client(options(&token));
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{201, "{\"id\":\"f1\"}"}; });
        const QJsonValue v = waitTask(client.postForm(
            QStringLiteral("/uploads"), {FormPart{"file", "hello", "a.txt", "text/plain"}}));
        QCOMPARE(v.toObject().value("id").toString(), QStringLiteral("f1"));
        const RecordedRequest &r = m_server.requests().last();
        // Just the start is compared because the boundary differs between requests. A JSON content
        // type here would leave the server unable to split the parts.
        QVERIFY(r.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(r.body.contains("filename=\"a.txt\""));
        QVERIFY(r.body.contains("hello"));
        QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer tok"));
    }

    void timeoutsBoundTheResponseHead()
    {
        QString token;
        ApiClientOptions o = options(&token);
        o.timeoutMs = 150;
        o.uploadTimeoutMs = 1500;
        ApiClient client(o);
        // The 400 ms delay lies between the two limits, 150 ms for JSON requests and 1500 ms for
        // uploads, so the same slow answer must pass for one and fail for the other.
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{200, "{\"ok\":true}", "application/json", 400}; });

        // A slow upload within its own limit succeeds.
        const QJsonValue v = waitTask(client.postForm(QStringLiteral("/uploads"), {FormPart{"file", "x", "x", {}}}));
        QCOMPARE(v.toObject().value("ok").toBool(), true);

        // A JSON request whose head is later than its limit is aborted.
        try {
            waitTask(client.get(QStringLiteral("/slow")));
            QFAIL("expected an abort");
        } catch (const NetworkError &e) {
            QVERIFY(e.isAbort());
        }
    }

    // The task outlives the client that made it and must still end, with an abort, instead of
    // leaving its caller waiting.
    void destroyingTheClientAbortsRequestsInFlight()
    {
        QString token;
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{200, "{}", "application/json", 3000}; });
        auto *client = new ApiClient(options(&token));
        auto pending = client->get(QStringLiteral("/slow"));
        // Runs the event loop until the server has recorded the request, so that the client is
        // deleted with a request really in flight and not before it was sent.
        QTRY_COMPARE(m_server.requests().size(), 1);
        delete client; // e.g. sign-out while a load is pending
        try {
            // The 2000 ms limit is shorter than the server's 3000 ms delay, so the test cannot be
            // satisfied by waiting for the answer.
            waitTask(std::move(pending), 2000);
            QFAIL("expected an abort");
        } catch (const NetworkError &e) {
            QVERIFY(e.isAbort());
        }
    }

    void oversizedAnswerIsRefused()
    {
        QString token;
        ApiClientOptions o = options(&token);
        o.maxResponseBytes = 1024 * 1024;
        ApiClient client(o);
        // Valid JSON of 2097156 bytes, about twice the limit of 1048576, so that size is the
        // reason for the refusal and not the syntax.
        const QByteArray big = "[\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"]";
        m_server.setHandler([big](const RecordedRequest &) { return CannedResponse{200, big}; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[API\\] answer of .* is larger than 1048576 bytes; refused$"));
        try {
            waitTask(client.get(QStringLiteral("/huge")));
            QFAIL("expected a refusal");
        } catch (const NetworkError &e) {
            // A refusal for size is told apart from a timeout or a destroyed client, which report
            // isAbort() as true.
            QVERIFY(!e.isAbort());
            QCOMPARE(e.message(), QStringLiteral("answer larger than 1048576 bytes"));
        }
        // The client still works afterwards.
        m_server.setHandler([](const RecordedRequest &) { return CannedResponse{200, "[1]"}; });
        QCOMPARE(waitTask(client.get(QStringLiteral("/small"))).toArray().size(), 1);
    }

    // A bearer token goes only to the origin that was asked; redirects within
    // it are still followed.
    void redirectsStayOnTheOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("302 elsewhere") << 302 << false;
        QTest::newRow("307 elsewhere") << 307 << false;
        QTest::newRow("302 same origin") << 302 << true;
    }
    void redirectsStayOnTheOrigin()
    {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        // A second server on the same host but another port, which is enough to make it a
        // different origin.
        TestHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setHandler([](const RecordedRequest &) { return CannedResponse{200, "{\"where\":\"elsewhere\"}"}; });
        const QString target = (sameOrigin ? m_server.baseUrl() : elsewhere.baseUrl()) + QStringLiteral("/moved");
        m_server.setHandler([status, target](const RecordedRequest &r) {
            // The target has to answer with something other than a redirect, or the same-origin
            // row would be sent to /moved again and again.
            if (r.path == "/moved")
                return CannedResponse{200, "{\"where\":\"here\"}"};
            CannedResponse moved{status, {}};
            moved.headers.append({"Location", target.toUtf8()});
            return moved;
        });
        QString token = QStringLiteral("secret");
        ApiClient client(options(&token));
        if (sameOrigin) {
            QCOMPARE(waitTask(client.get(QStringLiteral("/a"))).toObject().value("where").toString(), QStringLiteral("here"));
            QCOMPARE(m_server.requests().last().headers.value("authorization"), QByteArray("Bearer secret"));
        } else {
            try {
                waitTask(client.get(QStringLiteral("/a")));
                QFAIL("expected a failure");
            } catch (const ApiError &e) {
                // A redirect that is not followed comes back as an ApiError carrying the 3xx
                // status itself.
                QCOMPARE(e.status(), status);
            }
        }
        // Holds for all rows: the other server must see no request at all, with or without the
        // token.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void networkFailureIsNotApiError()
    {
        QString token;
        ApiClientOptions o = options(&token);
        // Port 1 normally has no listener, so the connection fails before any HTTP status exists;
        // that is a NetworkError, and not an abort.
        o.baseUrl = QStringLiteral("http://127.0.0.1:1");
        ApiClient client(o);
        try {
            waitTask(client.get(QStringLiteral("/x")));
            QFAIL("expected NetworkError");
        } catch (const NetworkError &e) {
            QVERIFY(!e.isAbort());
        }
    }
};

QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_apiclient.moc"
