/*
 * Holds one cable connection at a time. open() closes any earlier one and attaches both handlers
 * before it connects, so they are in place for the first event; close() does nothing when no
 * connection is held.
 */
#include "MissionLiveStream.h"

MissionLiveStream::MissionLiveStream(CableConnection::Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

MissionLiveStream::~MissionLiveStream()
{
    close();
}

void MissionLiveStream::open(const QString &wsUrl, const QString &signedStreamName,
                             std::function<void(CableState)> onState, std::function<void(const QJsonValue &)> onValue)
{
    close();
    m_cable = std::make_unique<CableConnection>(m_options);
    if (onState)
        connect(m_cable.get(), &CableConnection::linkStateChanged, this, std::move(onState));
    m_subscription = m_cable->subscribe(QStringLiteral("$pubsub"), {{QStringLiteral("signed_stream_name"), signedStreamName}});
    if (onValue)
        m_subscription->onReceived(std::move(onValue));
    m_cable->connect(wsUrl, QString());
}

void MissionLiveStream::close()
{
    if (!m_cable)
        return;
    if (m_subscription)
        m_subscription->unsubscribe();
    m_subscription.reset();
    // Cut before disconnect(), so the caller's state handler hears nothing of a closing it asked
    // for.
    QObject::disconnect(m_cable.get(), &CableConnection::linkStateChanged, this, nullptr);
    // close() may run inside one of the connection's own callbacks (a value or
    // state handler): it is destroyed once the current event is done.
    std::unique_ptr<CableConnection> cable = std::move(m_cable);
    // m_cable is already null here, so a nested close() returns at once.
    cable->disconnect();
    cable.release()->deleteLater();
}
