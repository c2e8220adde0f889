#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

struct LoopbackWake;

// Loopback listener that receives the sign-in redirect. Each start() binds a
// new port and serves it on a detached thread until the request for /callback
// that carries the sign-in's state arrives. Any program of this machine can
// reach the port: a callback with another state is answered 400, anything
// else 404, and neither changes anything. Connections are served side by side
// (a client that connects and stays silent holds up no other), at most
// `connections` at a time. The captured URL waits in one process-wide slot
// until poll() takes it.
class LoopbackListener {
public:
    struct Limits {
        // A browser sign-in can take a while (password managers, second
        // factors), but an abandoned listener should not hold a thread forever.
        std::chrono::milliseconds accept{std::chrono::minutes(30)};
        // Bounds reading the request head of each connection, so a client
        // that connects and stays silent is let go.
        std::chrono::milliseconds read{std::chrono::seconds(10)};
        // Bounds writing the page to a client that stops reading.
        std::chrono::milliseconds write{std::chrono::seconds(10)};
        // What one connection may make the listener read: a browser's request
        // line and head are a few hundred bytes.
        qsizetype requestLineBytes = 8 * 1024;
        qsizetype headBytes = 64 * 1024;
        // Connections served at once; one more makes the one that has waited
        // longest for its request go.
        qsizetype connections = 32;
    };

    LoopbackListener();
    explicit LoopbackListener(Limits limits);
    ~LoopbackListener();

    // Binds 127.0.0.1 on a free port, empties the slot and serves the port on
    // its own thread until the callback whose `state` parameter is
    // `expectedState` arrives; returns the port. Throws HostError with the
    // system's error text when it cannot listen.
    quint16 start(const QString &expectedState);
    // Closes the listener of `port` if it still waits (a cancelled sign-in);
    // nothing for a port that already ended.
    void stop(quint16 port);
    // The captured callback URL, or nothing; taking it empties the slot.
    std::optional<QString> poll();

    // The full answer sent to the browser: status line, headers and page.
    static QByteArray response();
    static QByteArray confirmationPage();

private:
    Limits m_limits;
    // Listeners started here, to stop them on request or with their owner.
    std::map<quint16, std::weak_ptr<LoopbackWake>> m_running;
};
