/*
 * Searches for actors and adds the picked ones to a channel, one request after the other. setQuery
 * restarts a single-shot timer whose timeout sends the request, and m_generation numbers the
 * requests so that an answer overtaken by a later search, an emptied field or a pick is ignored.
 * Result rows are worked out at each read from the hits, the member list and the picks. The
 * additions run in the free coroutine addEach, which holds only weak pointers to the model, list
 * and store and reports its first success through firstAdded.
 */
#include "AddPeopleModel.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "DetailsRules.h"
#include "MemberList.h"
#include "stores/ChatStore.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {
// Fields shared by the result rows and the chips. The initial of "anna" is "A"; an empty name
// gives an empty initial.
QVariantMap actorMap(const ActorSearchHit &a)
{
    return {{u"id"_s, a.id},
            {u"displayName"_s, a.displayName},
            {u"initial"_s, a.displayName.left(1).toUpper()},
            {u"isAgent"_s, DetailsRules::searchHitIsAgent(a.type)}};
}
} // namespace

AddPeopleModel::AddPeopleModel(QObject *parent) : QObject(parent)
{
    if (AppContext *context = AppContext::current())
        m_chat = context->chat;
    m_pause.setSingleShot(true);
    m_pause.setInterval(SearchPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &AddPeopleModel::search);
}

AddPeopleModel::~AddPeopleModel() = default;

void AddPeopleModel::setServices(ApiCatalogue *catalogue, ChatStore *chat)
{
    m_catalogue = catalogue;
    // The flag, not the pointer, marks services as given: a null catalogue set here stays null and
    // does not fall back to the AppContext.
    m_ownServices = true;
    m_chat = chat;
}

ApiCatalogue *AddPeopleModel::catalogue() const
{
    if (m_ownServices)
        return m_catalogue;
    AppContext *context = AppContext::current();
    return context ? context->catalogue() : nullptr;
}

void AddPeopleModel::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
}

void AddPeopleModel::setMembers(MemberList *members)
{
    if (members == m_members)
        return;
    // Without this the former list would go on signalling changes here. The pointer is null when
    // that list has been destroyed, and its connections went with it.
    if (m_members)
        disconnect(m_members, nullptr, this, nullptr);
    m_members = members;
    // The alreadyMember flag in the rows comes from this list's ids, so its changes make the rows
    // stale.
    if (members)
        connect(members, &MemberList::groupsChanged, this, &AddPeopleModel::resultsChanged);
    Q_EMIT resultsChanged();
}

void AddPeopleModel::setQuery(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    Q_EMIT queryChanged();
    if (text.trimmed().isEmpty()) {
        m_pause.stop();
        ++m_generation; // an answer on its way is no longer wanted
        m_searching = false;
        m_results.clear();
        Q_EMIT resultsChanged();
        return;
    }
    // Starting a running timer restarts it: changes at 0, 200 and 400 ms give one search, at 700
    // ms. Until then the earlier results stay, and an earlier answer may still come in.
    m_pause.start();
}

void AddPeopleModel::search()
{
    if (!catalogue())
        return;
    m_searching = true;
    Q_EMIT resultsChanged();
    // Raising the number makes every earlier request outdated at once.
    searchTask(++m_generation, m_query);
}

QCoro::Task<> AddPeopleModel::searchTask(quint64 generation, QString text)
{
    // Stays unset when the call fails, which keeps the previous results; an answer with no hits is
    // set and empties them.
    std::optional<QList<ActorSearchHit>> answer;
    try {
        auto searching = catalogue()->channels.searchActors(text);
        answer = co_await guarded(this, std::move(searching));
    } catch (const std::exception &e) {
        qInfo("[members] actor search failed: %s", e.what());
    }
    // The searching flag is left alone here: whatever raised the generation has already set it for
    // its own state.
    if (generation != m_generation)
        co_return;
    m_searching = false;
    if (answer)
        m_results = *answer;
    Q_EMIT resultsChanged();
}

QVariantList AddPeopleModel::results() const
{
    const QStringList memberIds = m_members ? m_members->memberIds() : QStringList();
    QVariantList out;
    for (const ActorSearchHit &a : m_results) {
        QVariantMap row = actorMap(a);
        row.insert(u"alreadyMember"_s, memberIds.contains(a.id));
        row.insert(u"picked"_s, std::any_of(m_picked.cbegin(), m_picked.cend(),
                                             [&](const ActorSearchHit &p) { return p.id == a.id; }));
        out.append(row);
    }
    return out;
}

QVariantList AddPeopleModel::picked() const
{
    QVariantList out;
    for (const ActorSearchHit &a : m_picked)
        out.append(actorMap(a));
    return out;
}

void AddPeopleModel::pick(const QString &actorId)
{
    // People already in the channel or already picked are ignored, and the field keeps its text.
    const QStringList memberIds = m_members ? m_members->memberIds() : QStringList();
    if (memberIds.contains(actorId))
        return;
    for (const ActorSearchHit &p : std::as_const(m_picked)) {
        if (p.id == actorId)
            return;
    }
    for (const ActorSearchHit &a : std::as_const(m_results)) {
        if (a.id == actorId) {
            m_picked.append(a);
            break;
        }
    }
    // Picking empties the field and the results.
    m_query.clear();
    // With the timer stopped and the generation raised, neither a search about to start nor an
    // answer on its way can refill the list emptied here.
    m_pause.stop();
    ++m_generation;
    m_searching = false;
    m_results.clear();
    Q_EMIT queryChanged();
    Q_EMIT pickedChanged();
    Q_EMIT resultsChanged();
}

void AddPeopleModel::unpick(const QString &actorId)
{
    m_picked.removeIf([&](const ActorSearchHit &a) { return a.id == actorId; });
    Q_EMIT pickedChanged();
    // The rows carry a picked flag, so they change along with the chips.
    Q_EMIT resultsChanged();
}

void AddPeopleModel::addAll()
{
    if (m_adding || m_picked.isEmpty() || !catalogue())
        return;
    m_adding = true;
    Q_EMIT addingChanged();
    // Channel and picks are passed by value, so later changes to either do not affect the
    // additions under way.
    addTask(m_channelId, m_picked);
}

namespace {

// Outlives the dialog on purpose: people picked are all added even when it
// closes meanwhile. `model`, while there, hears of the first one at once.
QCoro::Task<bool> addEach(ApiCatalogue *api, bool own, QString channelId, QList<ActorSearchHit> actors,
                         QPointer<MemberList> members, QPointer<ChatStore> chat, QPointer<AddPeopleModel> model)
{
    bool anyAdded = false;
    for (const ActorSearchHit &actor : actors) {
        // The catalogue goes with the session; the remaining calls go with it.
        AppContext *context = AppContext::current();
        // Asked before each call, since the session may end during the wait for the previous one.
        // Services set by hand do not belong to a session, so they skip the test.
        if (!own && !(context && context->catalogue() == api))
            break;
        try {
            auto adding = api->channels.addMember(channelId, actor.id);
            const Member member = co_await std::move(adding);
            // List and store may have been destroyed during the wait, hence the checks after it.
            if (members)
                members->append(member);
            if (chat)
                chat->bumpMembersVersion(channelId);
        } catch (const std::exception &e) {
            qInfo("[members] adding %s failed: %s", qPrintable(actor.id), e.what());
            continue;
        }
        // If the first of three people fails and the others succeed, firstAdded runs after the
        // second, the third is added without another notice, and the result is true.
        if (!anyAdded) {
            anyAdded = true;
            if (model)
                model->firstAdded();
        }
    }
    co_return anyAdded;
}

} // namespace

void AddPeopleModel::firstAdded()
{
    // addEach works on its own copy of the list, so clearing the chips does not stop the remaining
    // additions. m_adding stays true until they end.
    m_picked.clear();
    Q_EMIT pickedChanged();
    Q_EMIT done();
}

QCoro::Task<> AddPeopleModel::addTask(QString channelId, QList<ActorSearchHit> actors)
{
    auto adding = addEach(catalogue(), m_ownServices, channelId, actors, m_members, m_chat, this);
    const bool anyAdded = co_await guarded(this, std::move(adding));
    m_adding = false;
    m_picked.clear();
    Q_EMIT pickedChanged();
    Q_EMIT addingChanged();
    // After a success firstAdded has already sent this signal; sending it again would announce the
    // end twice.
    if (!anyAdded)
        Q_EMIT done();
}
