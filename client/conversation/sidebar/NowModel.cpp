/*
 * Serves the "now" items to views by role and reports countChanged when rows are added, removed or
 * reset, since those are the changes that can alter the count.
 */
#include "NowModel.h"

NowModel::NowModel(QObject *parent) : DiffListModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &NowModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &NowModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &NowModel::countChanged);
}

QVariant NowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const SidebarRules::NowItem &i = m_items.at(index.row());
    switch (role) {
    case ChannelIdRole:
        return i.channelId;
    case KindRole:
        return i.kind;
    // The title doubles as the display text, so a plain view without custom roles still shows
    // something readable.
    case Qt::DisplayRole:
    case TitleRole:
        return i.title;
    case SubtitleRole:
        return i.subtitle;
    }
    return {};
}

QHash<int, QByteArray> NowModel::roleNames() const
{
    return {{ChannelIdRole, "channelId"}, {KindRole, "kind"}, {TitleRole, "itemTitle"}, {SubtitleRole, "itemSubtitle"}};
}
