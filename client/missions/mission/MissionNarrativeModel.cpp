/*
 * Serves narrative events to a view as rows, keeping each event whole and working out its kind and
 * text anew on each read. Events without a narrative kind are left out on both ways in, `append`
 * and `reset`, so a row number counts kept entries and is no index into the full event list. The
 * last result's row is tracked on the way in, and the highlight is a separate row number set from
 * outside.
 */
#include "MissionNarrativeModel.h"

#include "MissionRules.h"
#include "PlainTextForms.h"

using namespace Qt::Literals::StringLiterals;

int MissionNarrativeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MissionNarrativeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject &e = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return MissionRules::narrativeKind(e);
    case TextRole: {
        const QString text = MissionRules::entryText(e);
        // People's words stay plain, with mention tokens reduced to sign and name.
        return MissionRules::narrativeKind(e) == "user"_L1 ? PlainTextForms::narrativeForm(text) : text;
    }
    case HighlightedRole:
        return index.row() == m_highlighted;
    }
    return {};
}

QHash<int, QByteArray> MissionNarrativeModel::roleNames() const
{
    return {{KindRole, "kind"}, {TextRole, "text"}, {HighlightedRole, "highlighted"}};
}

void MissionNarrativeModel::append(const QJsonObject &event)
{
    if (MissionRules::narrativeKind(event).isEmpty())
        return;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(event);
    if (MissionRules::type(event) == "result"_L1)
        m_lastResult = row;
    endInsertRows();
}

void MissionNarrativeModel::reset(const QList<QJsonObject> &events)
{
    beginResetModel();
    m_rows.clear();
    // Old row numbers mean nothing in the new list, so the highlight is dropped and the caller has
    // to set it again. The model reset already makes views re-read everything.
    m_highlighted = -1;
    m_lastResult = -1;
    for (const QJsonObject &e : events) {
        if (MissionRules::narrativeKind(e).isEmpty())
            continue;
        // Taken before the append, the size equals the index this entry is about to get.
        if (MissionRules::type(e) == "result"_L1)
            m_lastResult = int(m_rows.size());
        m_rows.append(e);
    }
    endResetModel();
}

void MissionNarrativeModel::setHighlightedEvent(int row)
{
    if (row == m_highlighted)
        return;
    const int old = m_highlighted;
    m_highlighted = row;
    // Both the row losing the highlight and the one gaining it must repaint. Going from -1 to 4
    // with six rows signals row 4 only.
    for (int r : {old, row})
        if (r >= 0 && r < m_rows.size())
            Q_EMIT dataChanged(index(r), index(r), {HighlightedRole});
}
