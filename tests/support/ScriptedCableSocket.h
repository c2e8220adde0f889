#pragma once

#include "CableClock.h"
#include "CableConnection.h"
#include "CableSocket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// A socket whose server side is played by code: tests and offline demos
// open it, feed it frames and read what the client sent.
class ScriptedCableSocket : public CableSocket {
    Q_OBJECT
public:
    void open(const QUrl &url) override { openedUrl = url; }
    void sendText(const QString &text) override { sent.append(text); }
    void close() override
    {
        closedByClient = true;
        m_open = false;
    }
    bool isOpen() const override { return m_open; }

    void serverOpen()
    {
        m_open = true;
        Q_EMIT opened();
    }
    void serverSend(const QJsonObject &frame)
    {
        Q_EMIT textReceived(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    void serverDeliver(const QString &identifier, const QJsonValue &message)
    {
        serverSend(QJsonObject{{QStringLiteral("identifier"), identifier}, {QStringLiteral("message"), message}});
    }
    void serverClose()
    {
        m_open = false;
        Q_EMIT closed(1006, QString());
    }
    // Parsed commands the client sent.
    QList<QJsonObject> commands() const
    {
        QList<QJsonObject> out;
        for (const auto &t : sent)
            out.append(QJsonDocument::fromJson(t.toUtf8()).object());
        return out;
    }
    // Identifiers of the commands of one kind ("subscribe", "message", ...), in order.
    QStringList identifiersOf(const QString &command) const
    {
        QStringList out;
        for (const auto &c : commands())
            if (c.value(QStringLiteral("command")).toString() == command)
                out.append(c.value(QStringLiteral("identifier")).toString());
        return out;
    }
    // `data` records of the message commands, parsed.
    QList<QJsonObject> actions() const
    {
        QList<QJsonObject> out;
        for (const auto &c : commands())
            if (c.value(QStringLiteral("command")).toString() == QLatin1String("message"))
                out.append(QJsonDocument::fromJson(c.value(QStringLiteral("data")).toString().toUtf8()).object());
        return out;
    }

    QUrl openedUrl;
    QStringList sent;
    bool closedByClient = false;

private:
    bool m_open = false;
};

// A connection over scripted sockets and a manual clock, brought up on demand.
struct ScriptedCable {
    std::shared_ptr<ManualCableClock> clock = std::make_shared<ManualCableClock>();
    QList<ScriptedCableSocket *> sockets; // owned by the connection
    double randomValue = 0.0;
    std::unique_ptr<CableConnection> cable;

    ScriptedCable()
    {
        CableConnection::Options o;
        o.clock = clock;
        o.random = [this] { return randomValue; };
        o.socketFactory = [this] {
            auto s = std::make_unique<ScriptedCableSocket>();
            sockets.append(s.get());
            return s;
        };
        cable = std::make_unique<CableConnection>(o);
    }
    ScriptedCableSocket *last() const { return sockets.last(); }
    void up(const QString &url = QStringLiteral("ws://h/cable"), const QString &token = QStringLiteral("tok"))
    {
        cable->connect(url, token);
        last()->serverOpen();
        last()->serverSend(QJsonObject{{QStringLiteral("type"), QStringLiteral("welcome")}});
    }
};
