/*
 * Puts a QWebSocket behind the CableSocket interface by turning its signals into opened,
 * textReceived, closed and errorOccurred. The open flag follows the connected and disconnected
 * signals and is what isOpen reports, so it stays false while a connection is still being made.
 */
#include "CableSocket.h"

#include <QWebSocket>

struct WebSocketCableSocket::Impl {
    QWebSocket socket;
    bool open = false;
};

WebSocketCableSocket::WebSocketCableSocket(QObject *parent) : CableSocket(parent), d(std::make_unique<Impl>())
{
    auto *ws = &d->socket;
    // A realtime message is a small JSON envelope; anything near this size is
    // a broken or hostile peer, and the socket closes instead of buffering it.
    ws->setMaxAllowedIncomingMessageSize(MaxIncomingMessageBytes);
    ws->setMaxAllowedIncomingFrameSize(MaxIncomingMessageBytes);
    // The flag changes before the signal goes out, here and on disconnect, so a listener that asks
    // isOpen gets the new state.
    connect(ws, &QWebSocket::connected, this, [this] {
        d->open = true;
        Q_EMIT opened();
    });
    connect(ws, &QWebSocket::textMessageReceived, this, &CableSocket::textReceived);
    connect(ws, &QWebSocket::disconnected, this, [this] {
        d->open = false;
        if (d->socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            qWarning("[ELVENT-RT] realtime message over %lld bytes: connection closed", MaxIncomingMessageBytes);
        Q_EMIT closed(int(d->socket.closeCode()), d->socket.closeReason());
    });
    connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        Q_EMIT errorOccurred(d->socket.errorString());
    });
}

WebSocketCableSocket::~WebSocketCableSocket()
{
    // Detach first: abort can make the socket report a disconnect, which would otherwise emit
    // closed from an object already being destroyed.
    d->socket.disconnect(this);
    d->socket.abort();
}

void WebSocketCableSocket::open(const QUrl &url)
{
    d->socket.open(url);
}

void WebSocketCableSocket::sendText(const QString &text)
{
    d->socket.sendTextMessage(text);
}

void WebSocketCableSocket::close()
{
    d->socket.close();
}

bool WebSocketCableSocket::isOpen() const
{
    return d->open;
}

CableSocketFactory WebSocketCableSocket::factory()
{
    return [] { return std::make_unique<WebSocketCableSocket>(); };
}
