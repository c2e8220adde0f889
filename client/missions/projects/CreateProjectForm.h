#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class AppContext;

// The new-project dialog's state: the agents to choose from, the fields, the
// running request and the last failure. Creating adds the channel to the chat
// store and reports it through created(); the view navigates and closes.
class CreateProjectForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool agentsLoading READ agentsLoading NOTIFY agentsChanged)
    // [{agentId, displayName}] in the server's order.
    Q_PROPERTY(QVariantList agents READ agents NOTIFY agentsChanged)
    Q_PROPERTY(QString agentId READ agentId WRITE setAgentId NOTIFY agentIdChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    explicit CreateProjectForm(QObject *parent = nullptr);

    bool agentsLoading() const { return m_agentsLoading; }
    QVariantList agents() const { return m_agents; }
    QString agentId() const { return m_agentId; }
    void setAgentId(const QString &agentId);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }
    bool canSubmit() const;

    // Loads the agents; called when the dialog opens.
    Q_INVOKABLE void open();
    // Does nothing unless canSubmit.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void agentsChanged();
    void agentIdChanged();
    void nameChanged();
    void descriptionChanged();
    void busyChanged();
    void errorTextChanged();
    void canSubmitChanged();
    void created(const QString &channelId);

private:
    QCoro::Task<> loadAgents();
    QCoro::Task<> create(QString name, QString description, QString agentId);
    void setBusy(bool busy);
    void setError(const QString &text);

    QPointer<AppContext> m_context;
    bool m_agentsLoading = false;
    QVariantList m_agents;
    QString m_agentId;
    QString m_name;
    QString m_description;
    bool m_busy = false;
    QString m_error;
};
