#include "SingleInstance.h"

#include <QLocalSocket>

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent), m_key(std::move(key))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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

bool SingleInstance::forwardToRunning(const QString &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message.toUtf8().replace('\n', ' ') + '\n');
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_key))
        return true;
    // A stale name left by a crashed instance: nobody answered above, so take it.
    QLocalServer::removeServer(m_key);
    return m_server.listen(m_key);
}
