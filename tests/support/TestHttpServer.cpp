/*
 * Accepts connections on the loopback address, collects bytes until a full request is there,
 * records it, and sends back the handler's response. Each connection has its own buffer and serves
 * one request, after which the server closes it. It all runs on the event loop of the object's
 * thread, so a test must keep that loop turning while it waits for an answer.
 */
#include "TestHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Clients go by the number, so a status missing here still works, with a placeholder phrase.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
}

// Port 0 lets the system pick a free port, so tests can run side by side. port() and baseUrl() are
// useful only after this has succeeded.
bool TestHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

quint16 TestHttpServer::port() const { return m_server.serverPort(); }

QString TestHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void TestHttpServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A request may arrive in pieces over several readyRead signals; the handler holds this
        // buffer, so the bytes survive between them.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                RecordedRequest request;
                // For `GET /a?b=1 HTTP/1.1` the method is `GET`, the target `/a?b=1`, the path
                // `/a` and the query `b=1`.
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.target = first.value(1);
                const qsizetype q = request.target.indexOf('?');
                // Tells `/a?` from `/a`, which both have an empty query.
                request.hasQuery = q >= 0;
                request.path = q >= 0 ? request.target.left(q) : request.target;
                request.query = q >= 0 ? request.target.mid(q + 1) : QByteArray();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
                }
                const qsizetype length = request.headers.value("content-length", "0").toLongLong();
                // The 4 is the blank line's `\r\n\r\n`: with the head ending at 40 and a length of
                // 10, 54 bytes are needed. Until then nothing is removed, and the next readyRead
                // parses the head again.
                if (buffer->size() < headEnd + 4 + length)
                    return;
                request.body = buffer->mid(headEnd + 4, length);
                buffer->remove(0, headEnd + 4 + length);

                // Recorded before the handler runs, so the handler already finds this request in
                // requests().
                m_requests.append(request);
                Q_EMIT requestReceived(request);
                // Without a handler the answer is a 200 with an empty body.
                const CannedResponse response = m_handler ? m_handler(request) : CannedResponse{};
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                                 reason(response.status) + "\r\n";
                if (!response.body.isEmpty() && !response.contentType.isEmpty())
                    out += "Content-Type: " + response.contentType + "\r\n";
                for (const auto &h : response.headers)
                    out += h.first + ": " + h.second + "\r\n";
                // A declared length above the body's size makes the client expect bytes that never
                // come before the connection closes.
                out += "Content-Length: "
                       + QByteArray::number(response.declaredLength >= 0 ? response.declaredLength
                                                                         : response.body.size())
                       + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += response.body;
                // The client may hang up during the delay, which deletes the socket; the guard
                // then turns null and nothing is sent.
                QPointer<QTcpSocket> guard(socket);
                auto send = [guard, out] {
                    if (!guard)
                        return;
                    guard->write(out);
                    // Closes only after the pending bytes have been written.
                    guard->disconnectFromHost();
                };
                if (response.headDelayMs > 0)
                    QTimer::singleShot(response.headDelayMs, this, send);
                else
                    send();
                return; // one request per connection
            }
        });
    }
}
