/*
 * Exposes a project's tickets to QML as list rows, one role per drawn value. ProjectView hands
 * over a full list on each reread; the base class diffs it against the current rows, with the
 * ticket id as key and whole-ticket equality as the test for a change. data() then derives icons,
 * colours and text from the stored ticket on each read, so no derived value is kept that could go
 * out of date.
 */
#include "TicketListModel.h"

#include "ProjectRules.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

TicketListModel::TicketListModel(QObject *parent) : DiffListModel(parent) {}

void TicketListModel::setTickets(const QList<Ticket> &tickets)
{
    // The count is taken before the list is applied, so countChanged is raised for a different
    // length and not when one ticket replaces another.
    const int before = rowCount();
    applyList(tickets);
    if (rowCount() != before)
        Q_EMIT countChanged();
}

QVariant TicketListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Ticket &t = m_items.at(index.row());
    switch (role) {
    case TicketIdRole:
        return t.id;
    case TitleRole:
        return t.title;
    case StatusRole:
        return t.status;
    case StatusIconRole:
        return ProjectRules::ticketIcon(t.status);
    case StatusColourRole:
        return ProjectRules::ticketColour(t.status);
    case SpinsRole:
        return ProjectRules::ticketSpins(t.status);
    case AssigneeIconRole:
        return ProjectRules::assigneeIcon(t.assigneeType);
    case AssigneeColourRole:
        return ProjectRules::assigneeColour(t.assigneeType);
    case InProgressRole:
        return t.status == "in_progress"_L1;
    case HasSubtasksRole:
        return !t.subtasks.isEmpty();
    case TrailingRole:
        return ProjectRules::ticketTrailing(t);
    // Subtasks are built as a plain list of maps on each read, not as a nested model, and follow
    // the same status rules as tickets.
    case SubtasksRole: {
        QVariantList out;
        for (const Subtask &s : t.subtasks)
            out.append(QVariantMap{{u"subtaskId"_s, s.id},
                                   {u"title"_s, s.title},
                                   {u"icon"_s, ProjectRules::ticketIcon(s.status)},
                                   {u"colour"_s, ProjectRules::ticketColour(s.status)},
                                   {u"spins"_s, ProjectRules::ticketSpins(s.status)},
                                   {u"label"_s, ProjectRules::ticketLabel(s.status)}});
        return out;
    }
    }
    return {};
}

QHash<int, QByteArray> TicketListModel::roleNames() const
{
    // QML delegates bind to these names. A role added to the enum needs an entry here and a case
    // in data() before a delegate can read it.
    return {{TicketIdRole, "ticketId"},       {TitleRole, "title"},
            {StatusRole, "status"},           {StatusIconRole, "statusIcon"},
            {StatusColourRole, "statusColour"}, {SpinsRole, "spins"},
            {AssigneeIconRole, "assigneeIcon"}, {AssigneeColourRole, "assigneeColour"},
            {InProgressRole, "inProgress"},   {HasSubtasksRole, "hasSubtasks"},
            {TrailingRole, "trailing"},       {SubtasksRole, "subtasks"}};
}
