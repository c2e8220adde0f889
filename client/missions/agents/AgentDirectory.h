#pragma once

#include "AgentListModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class AppContext;

// The agents directory: loads the agents each time it opens (a failed load
// shows the list of the previous opening) and starts one direct conversation
// at a time. A started conversation is added to the chat store and reported
// through conversationStarted(); the view navigates and closes.
class AgentDirectory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(AgentListModel *agents READ agents CONSTANT)
    Q_PROPERTY(QString startingId READ startingId NOTIFY startingIdChanged)

public:
    explicit AgentDirectory(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    AgentListModel *agents() { return &m_agents; }
    QString startingId() const { return m_starting; }

    Q_INVOKABLE void open();
    // Ignored while any start is running.
    Q_INVOKABLE void start(const QString &agentId);

    // Forgets the list kept between openings (tests).
    static void forgetKeptList();

Q_SIGNALS:
    void loadingChanged();
    void startingIdChanged();
    void conversationStarted(const QString &channelId);

private:
    QCoro::Task<> load();
    QCoro::Task<> startTask(QString agentId);
    void setStarting(const QString &agentId);

    QPointer<AppContext> m_context;
    AgentListModel m_agents;
    bool m_loading = false;
    QString m_starting;
};
