/*
 * Turns the chat and presence stores into the rows of five channel groups and the "now" block.
 * refresh() builds everything anew and serves changes to channels, drafts, the active channel and
 * direct members' presence. countsChanged() is the lighter path: it compares the stores' counts
 * with the copies in m_unread and m_mentions and patches only the affected rows. Both paths end in
 * updateTotals(), which signals only on a real difference.
 */
#include "SidebarModel.h"

#include "PlainTextForms.h"
#include "SidebarRules.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

SidebarModel::SidebarModel(QObject *parent)
    : QObject(parent), m_favorites(this), m_channels(this), m_projects(this), m_missions(this), m_dms(this),
      m_now(this)
{
}

void SidebarModel::setStores(ChatStore *chat, PresenceStore *presence)
{
    // The old stores are disconnected first, so they no longer drive this model and setting the
    // same store again does not double its connections. Null is accepted: the refresh below then
    // shows empty groups.
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    if (m_presence)
        disconnect(m_presence, nullptr, this, nullptr);
    m_chat = chat;
    m_presence = presence;
    if (m_chat) {
        connect(m_chat, &ChatStore::channelsChanged, this, &SidebarModel::refresh);
        connect(m_chat, &ChatStore::unreadCountsChanged, this, &SidebarModel::countsChanged);
        connect(m_chat, &ChatStore::mentionCountsChanged, this, &SidebarModel::countsChanged);
        connect(m_chat, &ChatStore::draftsChanged, this, &SidebarModel::refresh);
        // Only the total moved, so the present draft set is passed back unchanged.
        connect(m_chat, &ChatStore::totalUnreadCountChanged, this, [this] { updateTotals(m_draftChannels); });
    }
    if (m_presence) {
        connect(m_presence, &PresenceStore::onlineUsersChanged, this, &SidebarModel::presenceChanged);
        connect(m_presence, &PresenceStore::awayUsersChanged, this, &SidebarModel::presenceChanged);
        connect(m_presence, &PresenceStore::agentUserIdsChanged, this, &SidebarModel::presenceChanged);
    }
    refresh();
}

void SidebarModel::setActiveChannelId(const QString &id)
{
    if (id == m_activeChannelId)
        return;
    m_activeChannelId = id;
    Q_EMIT activeChannelIdChanged();
    // The active mark is written only while rows are built, so the rows have to be built again.
    refresh();
}

void SidebarModel::presenceChanged(const QStringList &userIds)
{
    for (const QString &id : userIds) {
        // Presence is drawn on direct rows alone, so users who are not the other member of one are
        // ignored. One refresh covers the whole batch, hence the return.
        if (m_directMembers.contains(id)) {
            refresh();
            return;
        }
    }
}

void SidebarModel::countsChanged()
{
    if (!m_chat)
        return;
    const QHash<QString, int> &unread = m_chat->unreadCounts();
    const QHash<QString, int> &mentions = m_chat->mentionCounts();
    QSet<QString> changed;
    auto collect = [&changed](const QHash<QString, int> &now, const QHash<QString, int> &was) {
        // Two passes are needed, one for new or altered counts and one for entries that vanished.
        // From {a: 2, b: 0} to {c: 1} the set becomes c and a; b is left out because missing and 0
        // mean the same.
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (was.value(it.key()) != it.value())
                changed.insert(it.key());
        for (auto it = was.cbegin(); it != was.cend(); ++it)
            if (!now.contains(it.key()) && it.value() != 0)
                changed.insert(it.key());
    };
    collect(unread, m_unread);
    const bool mentionsChanged = mentions != m_mentions;
    if (mentionsChanged)
        collect(mentions, m_mentions);
    // The copies are the baseline for the next comparison. Left old, they would report the same
    // channels as changed again and miss a count that returns to its earlier value.
    m_unread = unread;
    m_mentions = mentions;
    // One pass over each group's rows, not one per changed channel.
    for (ChannelRowsModel *group : {&m_favorites, &m_channels, &m_projects, &m_missions, &m_dms})
        group->setCounts(changed, unread, mentions);
    // The "now" items are built from channels and mentions, so a change in unread counts alone
    // leaves them as they are.
    if (mentionsChanged)
        m_now.show(SidebarRules::nowItems(m_chat->channels(), mentions));
    updateTotals(m_draftChannels);
}

void SidebarModel::updateTotals(const QSet<QString> &drafts)
{
    const int total = m_chat ? m_chat->totalUnreadCount() : 0;
    if (total == m_totalUnread && drafts == m_draftChannels)
        return;
    // Both values are stored before the signal, so a listener that reads them back gets the new
    // state.
    m_totalUnread = total;
    m_draftChannels = drafts;
    Q_EMIT totalsChanged();
}

QString SidebarModel::totalUnreadPill() const
{
    return SidebarRules::unreadPill(m_totalUnread, false);
}

QString SidebarModel::draftPill() const
{
    return SidebarRules::unreadPill(draftCount(), false);
}

void SidebarModel::refresh()
{
    const ChannelList channels = m_chat ? m_chat->channels() : ChannelList();
    const QHash<QString, int> unread = m_chat ? m_chat->unreadCounts() : QHash<QString, int>();
    const QHash<QString, int> mentions = m_chat ? m_chat->mentionCounts() : QHash<QString, int>();

    // A set of channel ids, so several drafts that belong to one channel count once. Keys that
    // yield no channel id are left out.
    QSet<QString> drafts;
    if (m_chat)
        for (auto it = m_chat->drafts().cbegin(); it != m_chat->drafts().cend(); ++it) {
            const QString id = ChatStore::draftChannelId(it.key());
            if (!id.isEmpty())
                drafts.insert(id);
        }

    auto rowOf = [&](const Channel &c) {
        SidebarRow r;
        r.channelId = c.id;
        r.name = c.name;
        r.channelType = c.channelType;
        r.unread = unread.value(c.id);
        r.mentions = mentions.value(c.id);
        r.muted = c.isMuted();
        r.hasDraft = drafts.contains(c.id);
        r.active = c.id == m_activeChannelId;
        if (c.channelType == u"mission")
            r.missionStatus = c.mission().tarselStatus;
        if (c.isDirect()) {
            // The server's preview is cut as ours are: a row lays out one short line.
            r.preview = PlainTextForms::bounded(c.lastMessagePreview, 80);
            if (c.otherMemberId.isEmpty() || !m_presence)
                r.presence = QStringLiteral("offline");
            else
                r.presence = m_presence->getBadgeStatus(
                    c.otherMemberId, c.has(Channel::OtherMemberType) ? c.otherMemberType : QString());
        }
        return r;
    };

    QList<SidebarRow> favorites, regular, projects, missions, dms;
    // Pointers into the local channel list, which lives until the function ends. Sorting them
    // avoids building or moving rows before the order is known.
    QList<const Channel *> directs;
    m_directMembers.clear();
    for (const Channel &c : channels) {
        // There is no skip after this, so a favourite is also listed in its own group. That is why
        // count updates visit all the groups.
        if (c.isFavorite)
            favorites.append(rowOf(c));
        switch (SidebarRules::groupOf(c)) {
        case SidebarRules::Group::Regular:
            regular.append(rowOf(c));
            break;
        case SidebarRules::Group::Project:
            projects.append(rowOf(c));
            break;
        case SidebarRules::Group::Mission:
            missions.append(rowOf(c));
            break;
        case SidebarRules::Group::Direct:
            directs.append(&c);
            if (!c.otherMemberId.isEmpty())
                m_directMembers.insert(c.otherMemberId);
            break;
        }
    }
    SidebarRules::sortDirects(directs);
    dms.reserve(directs.size());
    for (const Channel *c : directs)
        dms.append(rowOf(*c));

    m_favorites.show(favorites);
    m_channels.show(regular);
    m_projects.show(projects);
    m_missions.show(missions);
    m_dms.show(dms);
    m_now.show(SidebarRules::nowItems(channels, mentions));

    // Records the counts these rows were built with, so the next countsChanged() finds only what
    // changed since.
    m_unread = unread;
    m_mentions = mentions;
    updateTotals(drafts);
    // Comes last because listeners take the group contents at this signal; HomeRowsModel reads the
    // favourites count to choose a default. The flag is never lowered here, so the signal is sent
    // once.
    if (!m_loaded && m_chat && m_chat->channelsLoaded()) {
        m_loaded = true;
        Q_EMIT loadedChanged();
    }
}

QString SidebarModel::firstUnreadChannel(const QString &except) const
{
    // Groups are searched in a fixed order, favourites first and direct conversations last, and
    // collapsed groups are included. A channel is returned as soon as it qualifies, so the order
    // decides between several.
    for (const ChannelRowsModel *group : {&m_favorites, &m_channels, &m_projects, &m_missions, &m_dms})
        for (const SidebarRow &r : group->items())
            if (r.channelId != except && SidebarRules::needsAttention(r.unread, r.mentions, r.muted))
                return r.channelId;
    return {};
}
