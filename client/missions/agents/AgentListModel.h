#pragma once

#include "models/DiffListModel.h"
#include "records/Participants.h"

#include <QQmlEngine>

struct AgentRowTraits {
    static QString key(const Agent &a) { return a.id; }
    static bool same(const Agent &a, const Agent &b) { return a == b; }
};

// The agents of the directory as rows ready to draw, with the one being
// started marked.
class AgentListModel : public DiffListModel<Agent, AgentRowTraits> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        AgentIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        ModelRole,
        DescriptionRole,
        ToolsTextRole, // empty without tools
        StartingRole,
    };

    explicit AgentListModel(QObject *parent = nullptr);

    void setAgents(const QList<Agent> &agents);
    void setStarting(const QString &agentId);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "{{count}} outils" for one tool or more, nothing without.
    static QString toolsText(int toolCount);

Q_SIGNALS:
    void countChanged();

private:
    QString m_starting;
};
