/*
 * Reads projects and tickets, with the steps nested in a ticket, from JSON, and hands a ticket's
 * steps to QML as a list of variants.
 */
#include "Project.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

Subtask Subtask::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Subtask s;
    s.id = text(o, "id"_L1);
    s.title = text(o, "title"_L1);
    s.status = text(o, "status"_L1);
    return s;
}

Ticket Ticket::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Ticket t;
    t.id = text(o, "id"_L1);
    t.title = text(o, "title"_L1);
    t.status = text(o, "status"_L1);
    t.assigneeType = text(o, "assigneeType"_L1);
    t.subtasks = list<Subtask>(o, "subtasks"_L1);
    return t;
}

// Wraps a copy of each step, in order, because the `subtasks` property is typed QVariantList.
// Changing an entry of the result does not change the ticket.
QVariantList Ticket::subtasksVariant() const
{
    QVariantList out;
    for (const Subtask &s : subtasks)
        out.append(QVariant::fromValue(s));
    return out;
}

Project Project::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Project p;
    p.id = text(o, "id"_L1);
    p.label = text(o, "label"_L1);
    p.status = text(o, "status"_L1);
    // The two counts sit one level down, in the `progress` object.
    const QJsonObject progress = object(o, "progress"_L1);
    p.progressDone = integer(progress, "done"_L1);
    p.progressTotal = integer(progress, "total"_L1);
    p.completedAt = text(o, "completedAt"_L1);
    return p;
}
