#include "SingleInstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// A directory of `uid` that nobody else can enter or write to.
bool isPrivateDirectoryOf(const QByteArray &path, uid_t uid)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent, uid_t account)
    : QObject(parent), m_path(std::move(socketPath)), m_account(account)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsAccount(socket->socketDescriptor())) {
                qWarning("[init] refused a launch message from another account");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                // One line, capped: a local peer gets no more than that.
                const QByteArray line = socket->readLine(4096).trimmed();
                Q_EMIT messageReceived(QString::fromUtf8(line));
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::peerIsAccount(qintptr descriptor) const
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == m_account;
}

bool SingleInstance::forwardToRunning(const QString &message, int timeoutMs)
{
    if (m_path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Whoever answers must be this account's instance: a launch URL is not
    // handed to anyone else, and this process carries on as the instance.
    if (!peerIsAccount(socket.socketDescriptor())) {
        qWarning("[init] the instance socket is held by another account; not forwarding");
        socket.abort();
        return false;
    }
    socket.write(message.toUtf8().replace('\n', ' ') + '\n');
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    if (m_path.isEmpty())
        return false;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_path))
        return true;
    // A stale name left by a crashed instance: nobody answered above, so take it.
    QLocalServer::removeServer(m_path);
    return m_server.listen(m_path);
}

void SingleInstance::release()
{
    // close() also removes the socket file.
    m_server.close();
}

QString SingleInstance::runtimeDirectory(const QString &xdgRuntimeDir, const QString &tempDir,
                                         const QString &identifier)
{
    const uid_t uid = ::geteuid();
    if (!xdgRuntimeDir.isEmpty() && isPrivateDirectoryOf(QFile::encodeName(xdgRuntimeDir), uid))
        return QDir::cleanPath(xdgRuntimeDir);
    if (tempDir.isEmpty() || identifier.isEmpty())
        return {};
    const QString fallback = QDir::cleanPath(tempDir) + u'/' + identifier + u'-' + QString::number(uid);
    const QByteArray native = QFile::encodeName(fallback);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) {
        // Someone else made that name first (or it is a link): no single instance
        // rather than talking through a place another account controls.
        qWarning().noquote() << "[init] cannot use" << fallback << "for the instance socket";
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return fallback;
}

QString SingleInstance::socketPath(const QString &identifier)
{
    const QString dir = runtimeDirectory(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), identifier);
    return dir.isEmpty() ? QString() : dir + u'/' + identifier + QStringLiteral(".instance");
}
