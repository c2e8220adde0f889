#pragma once

#include "records/Mission.h"
#include "realtime/CableConnection.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <functional>
#include <memory>

// A mission's live link, open until close() or destruction.
class MissionLiveLink {
public:
    virtual ~MissionLiveLink() = default;
    virtual void close() = 0;
};

// The server side of one mission workspace. The default one uses the
// signed-in catalogue and a live stream of its own; tests put theirs in place.
class MissionBackend {
public:
    virtual ~MissionBackend() = default;
    virtual QCoro::Task<MissionStream> stream(QString missionId) = 0;
    virtual QCoro::Task<> respondInteraction(QString missionId, QString interactionId, QJsonObject answer) = 0;
    virtual QCoro::Task<> cancel(QString missionId) = 0;
    virtual QCoro::Task<WakeResult> wake(QString missionId) = 0;
    virtual QCoro::Task<MissionDeliverables> deliverables(QString missionId) = 0;
    virtual QCoro::Task<> sendMessage(QString channelId, QString text, QStringList attachmentIds,
                                      QString clientId) = 0;
    virtual std::unique_ptr<MissionLiveLink> openLive(const QString &wsUrl, const QString &signedStreamName,
                                                      std::function<void(CableState)> onState,
                                                      std::function<void(const QJsonValue &)> onValue) = 0;
    virtual QString baseUrl() const = 0;

    // The backend views use unless a test set another (the signed-in one).
    static std::shared_ptr<MissionBackend> current();
    static void setCurrent(std::shared_ptr<MissionBackend> backend);

    // What happened to each mission while this backend lives, beyond one
    // workspace: a mission wakes by itself once, and never after the person
    // cancelled it, however often its channel is opened again.
    struct WakeMemory {
        QSet<QString> woken;
        QSet<QString> cancelled;
    };
    WakeMemory &wakeMemory() { return m_wakeMemory; }

private:
    WakeMemory m_wakeMemory;
};
