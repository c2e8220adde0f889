/*
 * Keeps a sorted list of stored drafts as view rows, each joined with the name and type of its
 * channel. A change of drafts or of channels leads to a full rebuild in refresh(), which hands the
 * new rows to the base class through applyList(). Removal only asks the store; the rows themselves
 * change through a later refresh().
 */
#include "DraftsModel.h"

#include "ShellRules.h"
#include "stores/ChatStore.h"

DraftsModel::DraftsModel(QObject *parent) : DiffListModel(parent)
{
    // The count is read from the rows, so these relays keep bindings current whichever of the
    // signals the base class sends.
    connect(this, &QAbstractItemModel::rowsInserted, this, &DraftsModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &DraftsModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &DraftsModel::countChanged);
}

void DraftsModel::setStore(ChatStore *store)
{
    // Also needed when the same store is set again: without it each store signal would run
    // refresh() twice.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &ChatStore::draftsChanged, this, &DraftsModel::refresh);
        connect(m_store, &ChatStore::channelsChanged, this, &DraftsModel::refresh);
    }
    refresh();
}

void DraftsModel::refresh()
{
    QList<DraftRow> rows;
    if (m_store) {
        // Keys in a stable order (the store's map has none).
        QStringList keys = m_store->drafts().keys();
        keys.sort();
        for (const QString &key : keys) {
            const QString id = ChatStore::draftChannelId(key);
            if (id.isEmpty())
                continue;
            const Channel *c = m_store->channel(id);
            // A draft whose channel the store does not know keeps its row: the id stands in for
            // the name, and the empty type makes data() give the hash icon.
            rows.append({key, id, c ? c->name : id, c ? c->channelType : QString(), m_store->drafts().value(key)});
        }
    }
    applyList(rows);
}

void DraftsModel::remove(const QString &key)
{
    if (m_store)
        m_store->removeDraft(key);
}

QVariant DraftsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const DraftRow &r = m_items.at(index.row());
    switch (role) {
    case KeyRole:
        return r.key;
    case ChannelIdRole:
        return r.channelId;
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case IconRole:
        // Missions and pages have no draft icon of their own: a hash.
        return r.channelType == u"direct" || r.channelType == u"private" || r.channelType == u"project"
                   ? ShellRules::typeIcon(r.channelType)
                   : QStringLiteral("hash");
    case IconToneRole:
        return r.channelType == u"project" ? QStringLiteral("amber") : QString();
    case TextRole:
        return r.text;
    }
    return {};
}

QHash<int, QByteArray> DraftsModel::roleNames() const
{
    return {{KeyRole, "draftKey"},     {ChannelIdRole, "channelId"}, {NameRole, "channelName"},
            {IconRole, "typeIcon"},    {IconToneRole, "iconTone"},   {TextRole, "draftText"}};
}
