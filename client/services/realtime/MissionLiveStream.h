#pragma once

#include "CableConnection.h"

#include <QObject>
#include <memory>

// A mission's live stream: a connection of its own (empty token) to the
// mission's address, subscribed to "$pubsub" with the signed stream name.
class MissionLiveStream : public QObject {
    Q_OBJECT
public:
    explicit MissionLiveStream(CableConnection::Options options = {}, QObject *parent = nullptr);
    ~MissionLiveStream() override;

    void open(const QString &wsUrl, const QString &signedStreamName, std::function<void(CableState)> onState,
              std::function<void(const QJsonValue &)> onValue);
    void close();
    CableConnection *connection() const { return m_cable.get(); }

private:
    CableConnection::Options m_options;
    std::unique_ptr<CableConnection> m_cable;
    std::shared_ptr<CableSubscription> m_subscription;
};
