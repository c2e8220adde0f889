/*
 * Runs a server as a child process and turns HTTP exchanges with it into blocking calls that
 * return JSON. start() or attach() must supply the base address first, because call() puts it
 * before the path. Controls, lookups, log counts and sign-in all go through call(), which runs an
 * event loop until the answer is there. Lookups and counts fetch the state or log anew, so two
 * calls in a row can differ. Request failures show as empty results, a status outside the expected
 * range or a warning, not as exceptions.
 */
#include "DevInstance.h"

#include "Pkce.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

DevInstance::DevInstance(QStringList args)
    : m_args(std::move(args))
{
}

// Ends a child this object started. After attach() alone the process was never started, so stop()
// leaves the other instance running.
DevInstance::~DevInstance()
{
    stop();
}

bool DevInstance::start(QString *error, const QString &executable)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // An executable passed in wins over the environment variable.
    const QString exe = executable.isEmpty() ? qEnvironmentVariable("ELVENT_DEVINSTANCE") : executable;
    if (exe.isEmpty())
        return fail(QStringLiteral("ELVENT_DEVINSTANCE is not set"));
    // Standard output stays readable here, as the address comes through it, while error output
    // goes straight to the test's own.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port, so several instances can run side by side; the real
    // one is known only from the printed address.
    m_process.start(exe, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + m_args);
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("the dev instance did not start: ") + m_process.errorString());
    // The first line on standard output is the base address.
    QDeadlineTimer deadline(30000);
    // Waits for a complete line, so half an address is not taken. The short waits of 200 ms let
    // the loop notice an early exit instead of sitting out the 30 seconds.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("the dev instance printed no address"));
        m_process.waitForReadyRead(200);
    }
    // The line end has to go, since paths are appended directly to this string.
    m_base = QString::fromUtf8(m_process.readLine()).trimmed();
    return true;
}

void DevInstance::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

// `path` must start with a slash. Other events of this thread are handled while the call waits, so
// slots and timers of the test can run inside it.
QJsonObject DevInstance::call(const QByteArray &method, const QString &path, const QJsonObject &body, int *status,
                              QByteArray *location)
{
    QNetworkRequest req(QUrl(m_base + path));
    // Redirects are handed back, not followed: signIn() needs the 302 and its Location.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // A GET drops `body`. Other methods send it even when empty, as an empty JSON object.
    QNetworkReply *r = m_net.sendCustomRequest(req, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson());
    if (!r->isFinished()) {
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Whichever comes first ends the loop, the answer or 20 seconds.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!r->isFinished())
        qWarning("[devinstance] no answer to %s %s", method.constData(), qPrintable(path));
    // Without an answer the attribute is missing and the status becomes 0, which control() and
    // signIn() both treat as a failure.
    if (status)
        *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (location)
        *location = r->rawHeader("Location");
    // Anything that is not a JSON object, an array included, becomes an empty object.
    const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
    r->deleteLater();
    return out;
}

bool DevInstance::control(const QString &path, const QJsonObject &body)
{
    int status = 0;
    call("POST", QStringLiteral("/__test/") + path, body, &status);
    if (status < 200 || status >= 300)
        qWarning("[devinstance] control %s answered %d", qPrintable(path), status);
    return status >= 200 && status < 300;
}

QString DevInstance::otherUser()
{
    // Fetched once, so the demo user's id and the list of actors come from the same moment.
    const QJsonObject s = state();
    const QString me = s.value(QStringLiteral("demoUserId")).toString();
    for (const QJsonValue &v : s.value(QStringLiteral("actors")).toArray()) {
        const QJsonObject a = v.toObject();
        if (a.value(QStringLiteral("id")).toString() != me && a.value(QStringLiteral("type")).toString() == u"User")
            return a.value(QStringLiteral("id")).toString();
    }
    return {};
}

QJsonObject DevInstance::channelOfType(const QString &type, bool member)
{
    for (const QJsonValue &v : state().value(QStringLiteral("channels")).toArray()) {
        const QJsonObject c = v.toObject();
        // Missing fields read as false: a channel without "member" matches `member` = false, and
        // one without "archived" counts as not archived.
        if (c.value(QStringLiteral("channelType")).toString() == type && c.value(QStringLiteral("member")).toBool() == member
            && !c.value(QStringLiteral("archived")).toBool())
            return c;
    }
    return {};
}

QJsonObject DevInstance::channelNamed(const QString &name)
{
    for (const QJsonValue &v : state().value(QStringLiteral("channels")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return v.toObject();
    return {};
}

int DevInstance::cableCommands(const QString &command, const QString &identifier, const QString &dataPart)
{
    int n = 0;
    for (const QJsonValue &v : log().value(QStringLiteral("cable")).toArray()) {
        const QJsonObject c = v.toObject();
        // The three tests form a bool that adds 0 or 1. The command must be equal, the other two
        // need only contain their part, and an empty `dataPart` is contained in any data.
        n += c.value(QStringLiteral("command")).toString() == command
             && c.value(QStringLiteral("identifier")).toString().contains(identifier)
             && c.value(QStringLiteral("data")).toString().contains(dataPart);
    }
    return n;
}

// Path and method must match exactly: a request to "/a/b" does not count for "/a".
int DevInstance::requestsTo(const QString &path, const QString &method)
{
    int n = 0;
    for (const QJsonValue &r : log().value(QStringLiteral("requests")).toArray())
        if (r.toObject().value(QStringLiteral("path")).toString() == path
            && r.toObject().value(QStringLiteral("method")).toString() == method)
            ++n;
    return n;
}

DevInstance::Tokens DevInstance::signIn(const QString &clientId, const QString &redirectUri)
{
    // Kept for both steps: the authorisation gets only the challenge derived from it, and the
    // exchange later proves itself with the verifier.
    const QString verifier = Pkce::codeVerifier();
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), clientId);
    // Encoded beforehand because QUrlQuery leaves delimiters such as ":" and "/" as they are. ":"
    // goes out as "%3A".
    q.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirectUri)));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    // QUrlQuery does not touch the plus sign, which stands for a space in a form-encoded query, so
    // this asks for two scopes.
    q.addQueryItem(QStringLiteral("scope"), QStringLiteral("read+write"));
    q.addQueryItem(QStringLiteral("code_challenge"), Pkce::codeChallenge(verifier));
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("s1"));
    QByteArray location;
    int status = 0;
    call("GET", QStringLiteral("/oauth/authorize?") + q.toString(QUrl::FullyEncoded), {}, &status, &location);
    Tokens out;
    // Without a redirect there is no code to exchange, so the tokens stay empty.
    if (status != 302) {
        qWarning("[devinstance] authorisation answered %d", status);
        return out;
    }
    // Decoded fully because the code next travels in JSON, where "%2F" would remain three
    // characters instead of "/".
    const QString code =
        QUrlQuery(QUrl(QString::fromUtf8(location))).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // Client and redirect address repeat those of the first step, here in plain form, since JSON
    // needs no percent-encoding.
    out.answer = call("POST", QStringLiteral("/oauth/token"),
                      {{"grant_type", "authorization_code"},
                       {"code", code},
                       {"client_id", clientId},
                       {"redirect_uri", redirectUri},
                       {"code_verifier", verifier}});
    out.access = out.answer.value(QStringLiteral("access_token")).toString();
    out.refresh = out.answer.value(QStringLiteral("refresh_token")).toString();
    // An exchange without a token still returns, with the answer kept for the caller, who can tell
    // from the empty `access`.
    if (out.access.isEmpty())
        qWarning() << "[devinstance] sign-in answer" << location << out.answer;
    return out;
}
