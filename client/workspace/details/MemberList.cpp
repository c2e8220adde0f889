/*
 * Keeps the members of one channel and hands them to QML as ready-made groups. Each load runs as a
 * coroutine, and its answer is applied only if its number still equals m_generation, which a new
 * load or a change of channel raises. groups() computes the rows afresh at each read, so the
 * setters just emit groupsChanged. A removal goes to the server first; on success the chat store's
 * members version is bumped and the row is dropped here.
 */
#include "MemberList.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "DetailsRules.h"
#include "TextCatalogue.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

MemberList::MemberList(QObject *parent) : QObject(parent)
{
    if (AppContext *context = AppContext::current()) {
        m_chat = context->chat;
        m_presence = context->presence;
        if (context->auth && context->auth->user())
            m_viewerId = context->auth->user()->id;
    }
    bindServices();
}

MemberList::~MemberList() = default;

void MemberList::setServices(ApiCatalogue *catalogue, ChatStore *chat, PresenceStore *presence, QString viewerId)
{
    m_catalogue = catalogue;
    // From here on the context's catalogue is out of use: a null catalogue makes load() return
    // instead of falling back to it.
    m_ownServices = true;
    m_chat = chat;
    m_presence = presence;
    m_viewerId = std::move(viewerId);
    bindServices();
}

void MemberList::bindServices()
{
    // Old links go first: a second call with the same store would otherwise leave two connections,
    // and one version change would start two loads.
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (m_presence) {
        m_links << connect(m_presence, &PresenceStore::onlineUsersChanged, this, &MemberList::groupsChanged);
    }
    if (m_chat) {
        m_links << connect(m_chat, &ChatStore::membersVersionChanged, this, [this](const QString &channelId) {
            if (m_followVersion && channelId == m_channelId)
                load();
        });
    }
}

void MemberList::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    m_members.clear();
    m_loaded = false;
    // A load still under way for the former channel carries the old number, so its answer is
    // dropped instead of filling the list now shown.
    ++m_generation;
    Q_EMIT channelIdChanged();
    Q_EMIT groupsChanged();
    if (m_followVersion)
        load();
}

void MemberList::setFilterRule(const QString &rule)
{
    const bool panel = rule == "panel"_L1;
    if (panel == m_panelRule)
        return;
    m_panelRule = panel;
    Q_EMIT groupsChanged();
}

void MemberList::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    Q_EMIT groupsChanged();
}

void MemberList::setFollowVersion(bool follow)
{
    if (follow == m_followVersion)
        return;
    m_followVersion = follow;
    Q_EMIT followVersionChanged();
    // Lets the two properties be set in either order: with followVersion first, load() returns on
    // the empty channel id and setChannelId loads later; with channelId first, the load starts
    // here.
    if (follow && !m_loaded)
        load();
}

void MemberList::setViewerRole(const QString &role)
{
    if (role == m_viewerRole)
        return;
    m_viewerRole = role;
    Q_EMIT groupsChanged();
}

QStringList MemberList::memberIds() const
{
    QStringList out;
    for (const Member &m : m_members)
        out << m.id;
    return out;
}

QVariantList MemberList::groups() const
{
    using namespace DetailsRules;
    QList<Member> shown;
    // Filtering comes before grouping, so group titles and counts cover only the matching members,
    // while the count property still counts all: with 8 members and 2 matches it stays 8.
    const bool filtering = filterActive(m_filter, m_panelRule ? FilterRule::NonEmpty : FilterRule::NonBlank);
    for (const Member &m : m_members) {
        if (!filtering || matchesFilter(m.name, m_filter))
            shown.append(m);
    }
    QPointer<PresenceStore> presence = m_presence;
    const auto online = [presence](const QString &id) { return presence && presence->isOnline(id); };
    const bool viewerAdmin = isAdmin(m_viewerRole);
    static const QHash<QString, QString> titleKeys{{u"online"_s, u"common.online"_s},
                                                   {u"agents"_s, u"common.agentModal.agents"_s},
                                                   {u"offline"_s, u"common.offline"_s}};
    QVariantList out;
    for (const Group &g : group(shown, online)) {
        QVariantList rows;
        // Rows take their online flag from the group, so an agent reads as online without a
        // presence check here.
        for (const Member &m : g.members) {
            rows.append(QVariantMap{{u"id"_s, m.id},
                                    {u"name"_s, m.name},
                                    {u"initial"_s, m.name.left(1).toUpper()},
                                    {u"isAgent"_s, m.isAgent()},
                                    {u"online"_s, g.key != "offline"_L1},
                                    {u"isOwner"_s, m.role == "owner"_L1},
                                    {u"isAdmin"_s, m.role == "admin"_L1},
                                    {u"removable"_s, canRemove(viewerAdmin, m_viewerId, m)}});
        }
        const QString title = TextCatalogue::text(titleKeys.value(g.key));
        out.append(QVariantMap{{u"key"_s, g.key},
                               {u"title"_s, QString(title.toUpper() + u" — "_s + QString::number(g.members.size()))},
                               {u"count"_s, int(g.members.size())},
                               {u"members"_s, rows}});
    }
    return out;
}

void MemberList::load()
{
    AppContext *context = AppContext::current();
    ApiCatalogue *api = m_ownServices ? m_catalogue : (context ? context->catalogue() : nullptr);
    if (!api || m_channelId.isEmpty())
        return;
    m_loading = true;
    Q_EMIT loadingChanged();
    // Raising the number makes earlier loads stale: if loads 4 and 5 overlap, the answer of 4
    // stops at the check in loadTask and m_loading stays true until 5 ends.
    loadTask(++m_generation, m_channelId);
}

QCoro::Task<> MemberList::loadTask(quint64 generation, QString channelId)
{
    ApiCatalogue *api = m_ownServices ? m_catalogue : AppContext::current()->catalogue();
    std::optional<QList<Member>> answer;
    try {
        auto loading = api->channels.members(channelId);
        answer = co_await guarded(this, std::move(loading));
    } catch (const std::exception &e) {
        qInfo("[members] load failed: %s", e.what());
    }
    if (generation != m_generation)
        co_return;
    m_loading = false;
    // A failed load leaves the answer empty: the members shown before stay and m_loaded keeps its
    // value.
    if (answer) {
        m_members = *answer;
        m_loaded = true;
        Q_EMIT groupsChanged();
    }
    Q_EMIT loadingChanged();
}

void MemberList::remove(const QString &memberId)
{
    AppContext *context = AppContext::current();
    if (!m_ownServices && !(context && context->catalogue()))
        return;
    removeTask(m_channelId, memberId);
}

namespace {

// Uses no member of the list, so it can finish after the list is destroyed; the store is held by
// QPointer because it may go too. When the server call throws, the result is false and the version
// is not bumped.
QCoro::Task<bool> removeMember(ApiCatalogue *api, QPointer<ChatStore> chat, QString channelId, QString memberId)
{
    try {
        auto removing = api->channels.removeMember(channelId, memberId);
        co_await std::move(removing);
    } catch (const std::exception &e) {
        qInfo("[members] remove failed: %s", e.what());
        co_return false;
    }
    if (chat)
        chat->bumpMembersVersion(channelId);
    co_return true;
}

} // namespace

QCoro::Task<> MemberList::removeTask(QString channelId, QString memberId)
{
    ApiCatalogue *api = m_ownServices ? m_catalogue : AppContext::current()->catalogue();
    // The store hears of the removal even when this list has gone meanwhile.
    auto removing = removeMember(api, m_chat, channelId, memberId);
    const bool removed = co_await guarded(this, std::move(removing));
    // If the channel was switched during the wait, m_members belongs to another channel and must
    // not be touched.
    if (!removed || m_channelId != channelId)
        co_return;
    m_members.removeIf([&](const Member &m) { return m.id == memberId; });
    Q_EMIT groupsChanged();
}

void MemberList::append(const Member &member)
{
    // An entry with the same id is replaced and the member moves to the end, so an id added twice
    // yields one row.
    m_members.removeIf([&](const Member &m) { return m.id == member.id; });
    m_members.append(member);
    Q_EMIT groupsChanged();
}
