#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// Keeps one running instance per user. A later launch hands its arguments
// (an elvent: URL) to the running one, which brings its window forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString key, QObject *parent = nullptr);

    // True when another instance took the message; this process should exit.
    bool forwardToRunning(const QString &message, int timeoutMs = 500);
    // Starts answering later launches. False when the name cannot be held.
    bool listen();

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    QString m_key;
    QLocalServer m_server;
};
