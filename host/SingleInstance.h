#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// Keeps one running instance per user. A later launch hands its arguments
// (an elvent: URL) to the running one, which brings its window forward. The
// socket lives in a directory only this account can enter, and both ends
// check that the other end runs under this account.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` is a full path (see socketPath()); an empty one disables
    // the single-instance rule. `account` is the user id expected at the
    // other end.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr, uid_t account = ::geteuid());

    // True when another instance took the message; this process should exit.
    bool forwardToRunning(const QString &message, int timeoutMs = 500);
    // Starts answering later launches. False when the name cannot be held.
    bool listen();
    // Stops answering and removes the socket, so that a new process (a
    // restart) becomes the running instance instead of handing over to this one.
    void release();
    bool isListening() const { return m_server.isListening(); }
    const QString &path() const { return m_path; }

    // Where the socket goes: the per-user runtime directory when it is a
    // private directory of this account, otherwise "<tempDir>/<identifier>-<uid>",
    // created 0700 (and refused when it is not a directory of this account).
    // Empty when neither can be used.
    static QString runtimeDirectory(const QString &xdgRuntimeDir, const QString &tempDir, const QString &identifier);
    // The socket path of this account's instance, or empty.
    static QString socketPath(const QString &identifier);

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    bool peerIsAccount(qintptr descriptor) const;

    QString m_path;
    uid_t m_account;
    QLocalServer m_server;
};
