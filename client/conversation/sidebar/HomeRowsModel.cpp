/*
 * Flattens the sidebar's separate models into one list of typed rows. setSidebar() wires
 * everything once: it creates a SectionState per group, follows each group's model and the "now"
 * model, and watches the drafts total. A change in any of these leads to rebuild(), which composes
 * the complete list again and gives it to applyList. data() then answers from the copied row,
 * passing channel roles on to ChannelRowsModel::rowData.
 */
#include "HomeRowsModel.h"

#include "SectionState.h"
#include "SidebarModel.h"

const QStringList &HomeRowsModel::groupKeys()
{
    static const QStringList keys{QStringLiteral("favorites"), QStringLiteral("channels"), QStringLiteral("projects"),
                                  QStringLiteral("missions"), QStringLiteral("dms")};
    return keys;
}

HomeRowsModel::HomeRowsModel(QObject *parent) : DiffListModel(parent) {}

void HomeRowsModel::setSidebar(SidebarModel *sidebar)
{
    if (!sidebar || m_sidebar) {
        if (sidebar != m_sidebar)
            qWarning("HomeRowsModel: the sidebar is set once; change ignored");
        return;
    }
    m_sidebar = sidebar;
    // Paired by index with groupKeys(), so both lists must keep the same order and length. A
    // mismatch would show one group's channels under another group's key and collapsed state.
    ChannelRowsModel *models[] = {sidebar->favorites(), sidebar->channels(), sidebar->projects(), sidebar->missions(),
                                  sidebar->dms()};
    for (int i = 0; i < groupKeys().size(); ++i) {
        Group g;
        g.key = groupKeys().at(i);
        g.rows = models[i];
        g.hiddenWhenEmpty = g.key == u"projects" || g.key == u"missions";
        g.emptyRow = g.key == u"favorites";
        g.state = new SectionState(this);
        g.state->setKey(g.key);
        // Favourites start collapsed when the person has none; that is known
        // only once the channels have loaded, so the default waits for it.
        if (g.key == u"favorites") {
            g.state->setDefaultCollapsed(g.rows->count() == 0);
            g.state->setReady(sidebar->loaded());
        }
        // These states are made in C++, so the QML engine does not make this call. It comes after
        // the key, default and readiness are set, because it triggers the first read from storage,
        // and before the connect, so the setup causes no rebuild.
        g.state->componentComplete();
        connect(g.state, &SectionState::collapsedChanged, this, &HomeRowsModel::rebuild);
        follow(g.rows);
        m_groups << g;
    }
    connect(sidebar, &SidebarModel::loadedChanged, this, [this] {
        for (const Group &g : std::as_const(m_groups)) {
            if (g.key != u"favorites")
                continue;
            // The default must be set before ready. setReady(true) stores the current default when
            // nothing is stored yet, so the reverse order would save the value from before the
            // load.
            g.state->setDefaultCollapsed(g.rows->count() == 0);
            g.state->setReady(true);
        }
    });
    follow(sidebar->now());
    m_hasDrafts = sidebar->draftCount() > 0;
    connect(sidebar, &SidebarModel::totalsChanged, this, [this] {
        // Totals change with every count; only the drafts row comes and goes.
        if (m_sidebar && (m_sidebar->draftCount() > 0) != m_hasDrafts) {
            // The condition has just shown that the two differ, so flipping is the same as
            // assigning. A draft count going from 1 to 2 does nothing here, while 1 to 0 removes
            // the row.
            m_hasDrafts = !m_hasDrafts;
            rebuild();
        }
    });
    Q_EMIT sidebarChanged();
    rebuild();
}

void HomeRowsModel::follow(QAbstractItemModel *model)
{
    // Data changes need a rebuild too, because each HomeRow holds a copy of its channel or "now"
    // item and would otherwise keep old values.
    connect(model, &QAbstractItemModel::dataChanged, this, &HomeRowsModel::rebuild);
    connect(model, &QAbstractItemModel::rowsInserted, this, &HomeRowsModel::rebuild);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &HomeRowsModel::rebuild);
    connect(model, &QAbstractItemModel::rowsMoved, this, &HomeRowsModel::rebuild);
    connect(model, &QAbstractItemModel::modelReset, this, &HomeRowsModel::rebuild);
}

SectionState *HomeRowsModel::section(const QString &key) const
{
    for (const Group &g : m_groups)
        if (g.key == key)
            return g.state;
    return nullptr;
}

// Rows of collapsed groups are not in m_items, so the walk passes over them.
QString HomeRowsModel::channelAfter(const QString &current, int step, bool unreadOnly) const
{
    QList<SidebarRow> shown;
    for (const HomeRow &r : m_items)
        if (r.kind == HomeRow::Channel)
            shown << r.channel;
    return ChannelRowsModel::stepFrom(shown, current, step, unreadOnly);
}

void HomeRowsModel::rebuild()
{
    // m_sidebar becomes null when the sidebar is destroyed, and the groups hold plain pointers to
    // its models, so this check has to precede any use of them.
    if (!m_sidebar)
        return;
    QList<HomeRow> rows;
    rows.reserve(m_items.size() + 8);
    const QList<SidebarRules::NowItem> &now = m_sidebar->now()->items();
    if (!now.isEmpty()) {
        rows << HomeRow{HomeRow::NowHeading, {}, {}, {}};
        for (const SidebarRules::NowItem &n : now)
            rows << HomeRow{HomeRow::Now, {}, {}, n};
    }
    rows << HomeRow{HomeRow::Unread, {}, {}, {}};
    if (m_hasDrafts)
        rows << HomeRow{HomeRow::Drafts, {}, {}, {}};
    rows << HomeRow{HomeRow::Directory, {}, {}, {}};
    for (const Group &g : std::as_const(m_groups)) {
        const QList<SidebarRow> &items = g.rows->items();
        // An empty projects or missions group loses its header as well. Empty favourites keep the
        // header and, when expanded, get one Empty row.
        if (g.hiddenWhenEmpty && items.isEmpty())
            continue;
        rows << HomeRow{HomeRow::Header, g.key, {}, {}};
        if (g.state->collapsed())
            continue;
        if (items.isEmpty() && g.emptyRow)
            rows << HomeRow{HomeRow::Empty, g.key, {}, {}};
        for (const SidebarRow &r : items)
            rows << HomeRow{HomeRow::Channel, g.key, r, {}};
    }
    applyList(rows);
}

QVariant HomeRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const HomeRow &r = m_items.at(index.row());
    switch (role) {
    case RowKindRole: {
        static const char *const kinds[] = {"nowHeading", "now", "unread", "drafts", "directory", "header", "empty", "channel"};
        // Indexed by HomeRow::Kind, so the names must follow the order of that enum.
        return QString::fromLatin1(kinds[r.kind]);
    }
    case GroupKeyRole:
        return r.group;
    case SectionStateRole:
        return QVariant::fromValue<QObject *>(r.kind == HomeRow::Header ? section(r.group) : nullptr);
    case NowKindRole:
        return r.now.kind;
    case ItemTitleRole:
        return r.now.title;
    case ItemSubtitleRole:
        return r.now.subtitle;
    case ChannelRowsModel::ChannelIdRole:
        // "Now" rows keep their channel in a different member. Kinds without a channel answer with
        // an empty id.
        return r.kind == HomeRow::Now ? r.now.channelId : r.channel.channelId;
    }
    if (r.kind != HomeRow::Channel)
        return {};
    return ChannelRowsModel::rowData(r.channel, role);
}

QHash<int, QByteArray> HomeRowsModel::roleNames() const
{
    static const QHash<int, QByteArray> names = [] {
        // A temporary model supplies the channel role names, so delegates use the same names in
        // both models. This model's own roles start at Qt::UserRole + 100, clear of the channel
        // roles, which start at + 1.
        QHash<int, QByteArray> n = ChannelRowsModel().roleNames();
        n.insert(RowKindRole, "rowKind");
        n.insert(GroupKeyRole, "groupKey");
        n.insert(SectionStateRole, "sectionState");
        n.insert(NowKindRole, "nowKind");
        n.insert(ItemTitleRole, "itemTitle");
        n.insert(ItemSubtitleRole, "itemSubtitle");
        return n;
    }();
    return names;
}
