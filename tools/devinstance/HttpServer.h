#pragma once
// HTTP front: a small router over QAbstractHttpServer with bearer
// authentication, JSON errors, injected faults (status or delay) and a request log.
#include "Json.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QUrlQuery>
#include <functional>

namespace dev {

struct Request {
    QString method;
    QString path;     // decoded path
    QStringList args; // values of the ":name" segments, in order
    QUrl url;
    QUrlQuery query;
    QByteArray body;
    QByteArray contentType;
    QJsonObject json; // parsed body when it is JSON
    QString userId;   // set for authenticated routes
    QString arg(int i) const { return args.value(i); }
    QString q(const char *key) const { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); }
};

struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    void header(const QByteArray &key, const QByteArray &value) { headers.append(qMakePair(key, value)); }

    static Response json(const QJsonObject &o, int status = 200) { return {status, compact(o), "application/json", {}}; }
    static Response json(const QJsonArray &a, int status = 200) { return {status, compact(a), "application/json", {}}; }
    static Response ok() { return json(QJsonObject{{"ok", true}}); }
    static Response error(int status, const QString &code, const QString &message)
    {
        return json(QJsonObject{{"error", code}, {"message", message}}, status);
    }
};

using Handler = std::function<Response(Request &)>;

class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    enum class Auth { None, Bearer };
    explicit HttpServer(QObject *parent = nullptr);

    void route(const QString &method, const QString &pattern, Handler handler, Auth auth = Auth::Bearer);

    // Paths on which WebSocket upgrades are accepted.
    QStringList upgradePaths;

    // Returns the user id of a valid access token, or an empty text.
    std::function<QString(const QString &token)> authenticate;

    struct Fault {
        QString method;   // empty: any
        QString path;     // exact path, or a prefix when it ends with "*"
        int remaining = 1;
        int status = 0;   // 0: answer normally (after the delay)
        int delayMs = 0;
    };
    void addFault(const Fault &f) { m_faults.append(f); }
    void clearFaults() { m_faults.clear(); }

    QJsonArray requestLog() const { return m_log; }
    void clearLog() { m_log = {}; }

    static constexpr qint64 kMaxJsonBody = 1 << 20;
    static constexpr qint64 kMaxUploadBody = 25 << 20;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QString method;
        QStringList segments;
        Handler handler;
        Auth auth;
    };
    Response dispatch(Request &req, const QHttpServerRequest &raw);
    void send(QHttpServerResponder &responder, const Response &r, bool headOnly = false);
    void log(const Request &req, int status);

    QList<Route> m_routes;
    QList<Fault> m_faults;
    QJsonArray m_log;
};

} // namespace dev
