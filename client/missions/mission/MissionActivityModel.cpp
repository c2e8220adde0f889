/*
 * Keeps raw mission events and turns one into drawable fields when a view asks for it. append()
 * lets in just the events that give a kind, and rows leave only through clear(), so a row number
 * stays tied to its event. The open state relies on this, being a set of row numbers.
 */
#include "MissionActivityModel.h"

#include "MissionRules.h"

int MissionActivityModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MissionActivityModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == ExpandedRole)
        return m_expanded.contains(index.row());
    // Built on demand: rows hold only the shared event.
    const MissionRules::ActivityRow r = MissionRules::activityRow(m_rows.at(index.row()));
    switch (role) {
    case KindRole: return r.kind;
    case IconRole: return r.icon;
    case IconColorRole: return r.iconColor;
    case TitleRole: return r.title;
    case BodyRole: return r.body;
    // Whitespace alone is no body, the same test as in toggle(), though BodyRole still returns the
    // untrimmed text.
    case HasBodyRole: return !r.body.trimmed().isEmpty();
    case MutedRole: return r.muted;
    }
    return {};
}

QHash<int, QByteArray> MissionActivityModel::roleNames() const
{
    return {{KindRole, "kind"},   {IconRole, "icon"},   {IconColorRole, "iconColor"}, {TitleRole, "title"},
            {BodyRole, "body"},   {HasBodyRole, "hasBody"}, {MutedRole, "muted"},     {ExpandedRole, "expanded"}};
}

void MissionActivityModel::append(const QJsonObject &event)
{
    if (MissionRules::activityRow(event).kind.isEmpty())
        return;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(event);
    endInsertRows();
}

void MissionActivityModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    // Must go with the rows, or a new event landing at row 2 would start open because an old row 2
    // was.
    m_expanded.clear();
    endResetModel();
}

void MissionActivityModel::toggle(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    if (MissionRules::activityRow(m_rows.at(row)).body.trimmed().isEmpty())
        return;
    if (!m_expanded.remove(row))
        m_expanded.insert(row);
    Q_EMIT dataChanged(index(row), index(row), {ExpandedRole});
}
