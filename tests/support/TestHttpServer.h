#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <functional>

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // raw path and query, as sent
    QByteArray path;
    QByteArray query; // raw, without "?"
    bool hasQuery = false;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct CannedResponse {
    CannedResponse(int status_ = 200, QByteArray body_ = {}, QByteArray contentType_ = "application/json",
                   int headDelayMs_ = 0)
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)), headDelayMs(headDelayMs_)
    {
    }
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int headDelayMs = 0; // wait this long before sending anything
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 declaredLength = -1; // Content-Length to announce instead of the body's (a cut transfer)
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request and
// answers with whatever the handler returns.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<CannedResponse(const RecordedRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    bool listen();
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

private:
    void onConnection();
    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
};
