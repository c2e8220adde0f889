/*
 * Serves agents to QML views through named roles and marks the one being started. The mark is held
 * as an id, apart from the rows, so it follows its agent when setAgents() replaces or reorders the
 * list; data() compares ids when a view asks.
 */
#include "AgentListModel.h"

#include "TextCatalogue.h"

using namespace Qt::Literals::StringLiterals;

AgentListModel::AgentListModel(QObject *parent) : DiffListModel(parent) {}

void AgentListModel::setAgents(const QList<Agent> &agents)
{
    // Taken before applyList() because countChanged depends on the size alone: swapping one agent
    // for another at equal length does not emit it.
    const int before = rowCount();
    applyList(agents);
    if (rowCount() != before)
        Q_EMIT countChanged();
}

void AgentListModel::setStarting(const QString &agentId)
{
    if (agentId == m_starting)
        return;
    // Two rows can change: going from "a" to "b", a must lose its mark and b must gain it.
    const QString previous = m_starting;
    m_starting = agentId;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &id = m_items.at(i).id;
        if (id == previous || id == agentId)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {StartingRole});
    }
}

QString AgentListModel::toolsText(int toolCount)
{
    if (toolCount <= 0)
        return {};
    return TextCatalogue::text(u"common.agentModal.tools"_s, {{u"count"_s, toolCount}});
}

QVariant AgentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Agent &a = m_items.at(index.row());
    switch (role) {
    case AgentIdRole:
        return a.id;
    case DisplayNameRole:
        return a.displayName;
    case ModelRole:
        return a.model;
    case DescriptionRole:
        return a.description;
    case ToolsTextRole:
        return toolsText(a.toolCount);
    case StartingRole:
        // The empty check keeps a row with an empty id from being marked when nothing is starting.
        return !m_starting.isEmpty() && a.id == m_starting;
    }
    return {};
}

QHash<int, QByteArray> AgentListModel::roleNames() const
{
    return {{AgentIdRole, "agentId"},   {DisplayNameRole, "displayName"}, {ModelRole, "model"},
            {DescriptionRole, "description"}, {ToolsTextRole, "toolsText"}, {StartingRole, "starting"}};
}
