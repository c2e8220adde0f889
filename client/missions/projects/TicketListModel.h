#pragma once

#include "models/DiffListModel.h"
#include "records/Project.h"

#include <QQmlEngine>

struct TicketRowTraits {
    static QString key(const Ticket &t) { return t.id; }
    static bool same(const Ticket &a, const Ticket &b) { return a == b; }
};

// A project's tickets as rows ready to draw: icons, colours and the text at
// the right are derived here. Follows each new list by diffing it.
class TicketListModel : public DiffListModel<Ticket, TicketRowTraits> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TicketIdRole = Qt::UserRole + 1,
        TitleRole,
        StatusRole,
        StatusIconRole,
        StatusColourRole,
        SpinsRole,
        AssigneeIconRole,
        AssigneeColourRole,
        InProgressRole,
        HasSubtasksRole,
        TrailingRole,
        SubtasksRole, // list of {title, icon, colour, spins, label}
    };

    explicit TicketListModel(QObject *parent = nullptr);

    void setTickets(const QList<Ticket> &tickets);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
};
