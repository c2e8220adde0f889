/*
 * Turns each incoming HTTP request into a Request value, picks a handler from a route table and
 * writes the Response it returns. Control starts in handleRequest, which answers WebSocket
 * upgrades first, then applies at most one registered fault, and otherwise calls dispatch for
 * matching, authentication, body parsing and the handler. The result is logged before it is sent,
 * at once or after the fault's delay. Routes, faults and the log are plain members, and the
 * authenticate callback must be set before bearer routes can let anyone in.
 */
#include "HttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace dev {

static QString methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    // No switch case covers the other methods, so on a known path they end as 405 unless a route
    // is registered under "OTHER".
    default: return QStringLiteral("OTHER");
    }
}

// Splits before decoding, so an encoded slash stays inside its segment: "/a/x%2Fy" gives "a" and
// "x/y", not three parts. Empty parts are dropped, which makes "/a//b/" equal to "/a/b".
static QStringList splitPath(const QString &encodedPath)
{
    QStringList out;
    for (const QString &s : encodedPath.split(u'/', Qt::SkipEmptyParts))
        out << QUrl::fromPercentEncoding(s.toUtf8());
    return out;
}

HttpServer::HttpServer(QObject *parent) : QAbstractHttpServer(parent) {}

// Order of registration matters: dispatch takes the first route that fits, so a literal segment
// must be registered before a ":name" segment in the same position, or the latter captures it.
void HttpServer::route(const QString &method, const QString &pattern, Handler handler, Auth auth)
{
    m_routes.append(Route{method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler), auth});
}

// Walks the routes in order and answers from the first one whose path and method both fit. Checks
// run from cheap to costly: token, body size, JSON, then the handler, so a rejected request never
// reaches it.
Response HttpServer::dispatch(Request &req, const QHttpServerRequest &raw)
{
    const QStringList segs = splitPath(req.url.path(QUrl::FullyEncoded));
    // Remembers that some route had this path under another method, which separates the final 405
    // from 404.
    bool pathKnown = false;
    for (const Route &r : m_routes) {
        if (r.segments.size() != segs.size())
            continue;
        QStringList args;
        bool match = true;
        for (int i = 0; i < segs.size() && match; ++i) {
            // A ":name" segment accepts any text and captures it: "/a/:id/b" against "/a/7/b"
            // leaves args holding just "7".
            if (r.segments[i].startsWith(u':'))
                args << segs[i];
            else
                match = r.segments[i] == segs[i];
        }
        if (!match)
            continue;
        pathKnown = true;
        // HEAD is served by GET routes; the handler runs in full and send later leaves out the
        // body.
        const bool head = req.method == QLatin1String("HEAD") && r.method == QLatin1String("GET");
        if (r.method != req.method && !head)
            continue;
        req.args = args;
        try {
            if (r.auth == Auth::Bearer) {
                const QByteArray header = raw.value("Authorization");
                QString token;
                if (header.startsWith("Bearer "))
                    token = QString::fromLatin1(header.mid(7).trimmed());
                // A missing or non-Bearer header passes an empty token on. Without a callback the
                // user id stays empty, so bearer routes answer 401.
                req.userId = authenticate ? authenticate(token) : QString();
                if (req.userId.isEmpty())
                    return Response::error(401, QStringLiteral("unauthorized"), QStringLiteral("Invalid or expired access token"));
            }
            const bool multipart = req.contentType.startsWith("multipart/form-data");
            // The limits are inclusive: a JSON body of exactly 1048576 bytes (1 << 20) still
            // passes, one byte more gives 413.
            if (req.body.size() > (multipart ? kMaxUploadBody : kMaxJsonBody))
                return Response::error(413, QStringLiteral("payload_too_large"), QStringLiteral("Request body too large"));
            // A blank body is allowed and leaves req.json empty, so handlers must cope with absent
            // fields. Multipart bodies stay raw in req.body.
            if (!multipart && !req.body.trimmed().isEmpty()
                && (req.method == QLatin1String("POST") || req.method == QLatin1String("PATCH")
                    || req.method == QLatin1String("PUT") || req.method == QLatin1String("DELETE"))) {
                QJsonParseError err;
                const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
                if (err.error != QJsonParseError::NoError)
                    return Response::error(400, QStringLiteral("invalid_json"), QStringLiteral("Malformed JSON: ") + err.errorString());
                if (!doc.isObject())
                    return Response::error(400, QStringLiteral("invalid_json"), QStringLiteral("The body must be a JSON object"));
                req.json = doc.object();
            }
            return r.handler(req);
        } catch (const HttpError &e) {
            // Handlers can throw HttpError from any depth to choose the status and code of the
            // reply.
            return Response::error(e.status, e.code, e.message);
        } catch (const std::exception &e) {
            // The exception text goes to the console only; the client sees a generic message.
            qWarning("[devinstance] handler failed: %s", e.what());
            return Response::error(500, QStringLiteral("internal_error"), QStringLiteral("Internal error"));
        }
    }
    if (pathKnown)
        return Response::error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    return Response::error(404, QStringLiteral("not_found"), QStringLiteral("No such route"));
}

void HttpServer::send(QHttpServerResponder &responder, const Response &r, bool headOnly)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(r.status));
    responder.writeHeader("Content-Type", r.contentType);
    for (const auto &h : r.headers)
        responder.writeHeader(h.first, h.second);
    // The length is that of the full body even for HEAD, which must announce what GET would have
    // sent.
    responder.writeHeader("Content-Length", QByteArray::number(r.body.size()));
    responder.writeBody(headOnly ? QByteArray() : r.body);
}

// Test control requests are skipped, so reading or clearing the log doesn't add to it.
void HttpServer::log(const Request &req, int status)
{
    if (req.path.startsWith(QLatin1String("/__test/")))
        return;
    QJsonObject entry{{"method", req.method}, {"path", req.path}, {"status", status}, {"at", nowIso()}};
    // Sign-in traffic carries codes, verifiers and tokens: keep it out of the log.
    const bool secret = req.path.startsWith(QLatin1String("/oauth/"));
    if (!secret) {
        if (!req.query.isEmpty())
            entry.insert("query", req.query.toString(QUrl::FullyDecoded));
        if (!req.json.isEmpty())
            entry.insert("body", req.json);
        else if (!req.body.isEmpty())
            entry.insert("bodySize", qint64(req.body.size()));
    }
    m_log.append(entry);
    // Drops the oldest entry once the 5001st is added, which bounds memory in long runs.
    if (m_log.size() > 5000)
        m_log.removeFirst();
    qInfo("[devinstance] %s %s -> %d", qPrintable(req.method), qPrintable(req.path), status);
}

// Returns false only for an upgrade on a path not listed in upgradePaths; missingHandler then
// writes the 404.
bool HttpServer::handleRequest(const QHttpServerRequest &raw, QTcpSocket *socket)
{
    // WebSocket upgrades come through here first: accepting one means writing
    // nothing and returning true, after which the socket becomes a QWebSocket.
    if (raw.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        Request req;
        req.method = QStringLiteral("GET");
        req.path = raw.url().path();
        const bool accepted = upgradePaths.contains(req.path);
        log(req, accepted ? 101 : 404); // the query holds the token: left out
        return accepted;
    }
    Request req;
    req.method = methodName(raw.method());
    req.url = raw.url();
    req.path = req.url.path(QUrl::FullyDecoded);
    req.query = QUrlQuery(req.url);
    req.body = raw.body();
    req.contentType = raw.value("Content-Type");

    int delayMs = 0;
    int failStatus = 0;
    if (!req.path.startsWith(QLatin1String("/__test/"))) {
        for (int i = 0; i < m_faults.size(); ++i) {
            Fault &f = m_faults[i];
            const bool pathMatch = f.path.endsWith(u'*') ? req.path.startsWith(f.path.chopped(1)) : req.path == f.path;
            if (!pathMatch || (!f.method.isEmpty() && f.method != req.method))
                continue;
            // Copy the values out first: removeAt below invalidates f. Only the first matching
            // fault is used up; with remaining = 2 it serves two requests and is removed on the
            // second.
            delayMs = f.delayMs;
            failStatus = f.status;
            if (--f.remaining <= 0)
                m_faults.removeAt(i);
            break;
        }
    }

    // A request failed on purpose is still logged with what it carried.
    if (failStatus) {
        const QJsonDocument doc = QJsonDocument::fromJson(req.body);
        if (doc.isObject())
            req.json = doc.object();
    }
    // An injected status bypasses dispatch, so neither authentication nor the handler runs. With a
    // delay alone the handler runs now, and only its reply is held back.
    const Response response = failStatus
        ? Response::error(failStatus, QStringLiteral("injected_failure"), QStringLiteral("Failure injected by the test control"))
        : dispatch(req, raw);
    log(req, response.status);

    const bool head = req.method == QLatin1String("HEAD");
    // Shared ownership keeps the responder alive until the timer fires.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(raw, socket));
    if (delayMs <= 0) {
        send(*responder, response, head);
        return true;
    }
    // The client may hang up during the delay; QPointer turns null if the socket is deleted, and
    // the reply is then dropped.
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(delayMs, this, [this, responder, alive, response, head]() mutable {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            send(*responder, response, head);
    });
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, Response::error(404, QStringLiteral("not_found"), QStringLiteral("No such route")));
}

} // namespace dev
