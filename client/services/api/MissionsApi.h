/*
 * Declares the client-side calls on a mission, each a coroutine that sends one request through the
 * ApiClient it was given.
 */
#pragma once

#include "records/Mission.h"

#include <QCoroTask>
#include <QJsonObject>

#include <optional>

class ApiClient;

class MissionsApi {
public:
    explicit MissionsApi(ApiClient *client) : m_client(client) {}

    // Parameters are taken by value because the coroutine frame must hold its own copies once the
    // caller's arguments are gone.
    QCoro::Task<MissionStream> stream(QString mission);
    QCoro::Task<> sendInput(QString mission, QString text);
    // `answer` is sent unchanged.
    QCoro::Task<> respondInteraction(QString mission, QString interactionId, QJsonObject answer);
    QCoro::Task<> cancel(QString mission);
    // Without a text the POST carries no body.
    QCoro::Task<WakeResult> wake(QString mission, std::optional<QString> text = std::nullopt);
    QCoro::Task<MissionDeliverables> deliverables(QString mission);

private:
    ApiClient *m_client;
};
