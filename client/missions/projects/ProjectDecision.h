#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

class ApiCatalogue;

// What a person may decide about a channel's project, and the server calls
// that carry a decision out. Approve, modify and reject answer a proposal;
// pause and cancel stop a running project, which the server cannot do yet.
class ProjectDecision : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Names the decisions on a project")
public:
    enum Kind { Approve, Modify, Reject, Pause, Cancel };
    Q_ENUM(Kind)

    // "approve", "modify", ...: object names and text keys.
    static QString name(Kind kind);
    // Whether the server has a call for it.
    static bool available(Kind kind);
    // Sends an available decision; a refusal is logged and changes nothing
    // here (the project's next state comes from the store).
    static QCoro::Task<> send(ApiCatalogue *catalogue, QString channelId, QString projectId, Kind kind);
};
