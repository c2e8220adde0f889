#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

// The one WebSocket a CableConnection talks through. An interface so tests can
// put a scripted socket under the connection's state machine.
class CableSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CableSocket() override = default;
    virtual void open(const QUrl &url) = 0;
    virtual void sendText(const QString &text) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

Q_SIGNALS:
    void opened();
    void textReceived(const QString &text);
    void closed(int code, const QString &reason);
    void errorOccurred(const QString &error);
};

using CableSocketFactory = std::function<std::unique_ptr<CableSocket>()>;

// CableSocket on QWebSocket (no subprotocol).
class WebSocketCableSocket : public CableSocket {
    Q_OBJECT
public:
    static constexpr qint64 MaxIncomingMessageBytes = 16 * 1024 * 1024;
    explicit WebSocketCableSocket(QObject *parent = nullptr);
    ~WebSocketCableSocket() override;
    void open(const QUrl &url) override;
    void sendText(const QString &text) override;
    void close() override;
    bool isOpen() const override;
    static CableSocketFactory factory();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
