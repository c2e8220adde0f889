#pragma once

#include "Document.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One event of a mission's stream; kept whole, with its sequence number and
// type read out (repeats are recognised by `seq`).
struct MissionEvent {
    std::optional<qint64> seq;
    QString type;
    QJsonObject data;

    static MissionEvent fromJson(const QJsonValue &value);
    bool operator==(const MissionEvent &) const = default;
};

struct MissionStream {
    QList<MissionEvent> events;
    QString status;
    QString wsUrl;            // ws_url, when live updates are offered
    QString signedStreamName; // signed_stream_name

    static MissionStream fromJson(const QJsonValue &value);
    bool offersLiveUpdates() const { return !wsUrl.isEmpty() && !signedStreamName.isEmpty(); }
    bool operator==(const MissionStream &) const = default;
};

struct WakeResult {
    bool woken = false;
    QString status;

    static WakeResult fromJson(const QJsonValue &value);
    bool operator==(const WakeResult &) const = default;
};

struct MissionDeliverables {
    QList<Document> files;
    QString siteUrl; // site_url

    static MissionDeliverables fromJson(const QJsonValue &value);
    bool operator==(const MissionDeliverables &) const = default;
};
