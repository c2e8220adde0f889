/*
 * Runs the form for a new channel: name, type, members to pick and the final request. Typing a
 * member query schedules a search in m_search, whose fired signal starts searchMembers with a
 * generation number; only the current generation may fill m_found. submit leads to create, which
 * raises busy for the length of the request and ends either in closeRequested or in an error text.
 * Views read member results with the picked actors filtered out.
 */
#include "CreateChannelController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "ConversationOpening.h"
#include "CreateRules.h"
#include "ShellState.h"
#include "stores/ChatStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QVariantList asList(const QList<ActorSearchHit> &actors)
{
    QVariantList out;
    for (const ActorSearchHit &a : actors)
        out.append(QVariantMap{{u"id"_s, a.id}, {u"displayName"_s, a.displayName}});
    return out;
}

} // namespace

CreateChannelController::CreateChannelController(QObject *parent)
    : QObject(parent), m_search(CreateRules::MemberQuietMs)
{
    connect(&m_search, &QuietSearch::fired, this,
            [this](const QString &query, quint64 generation) { searchMembers(query, generation); });
}

QObject *CreateChannelController::shell() const { return m_shell; }

void CreateChannelController::setShell(QObject *shell)
{
    // An object of another type casts to null, so passing one clears the shell.
    auto *typed = qobject_cast<ShellState *>(shell);
    if (typed == m_shell)
        return;
    m_shell = typed;
    Q_EMIT shellChanged();
}

void CreateChannelController::setName(const QString &name)
{
    if (name == m_name)
        return;
    // canSubmit depends on the name, so it is read before and after the change, and its signal
    // fires only when the answer flips, as from blank to "a".
    const bool could = canSubmit();
    m_name = name;
    Q_EMIT nameChanged();
    if (could != canSubmit())
        Q_EMIT canSubmitChanged();
}

QString CreateChannelController::preview() const { return CreateRules::addressPreview(m_name); }

void CreateChannelController::setChannelType(const QString &type)
{
    // Any type but "private" falls back to "public", so the request carries one of these two once
    // a type is set.
    const QString kept = type == "private"_L1 ? type : u"public"_s;
    if (kept == m_type)
        return;
    m_type = kept;
    Q_EMIT channelTypeChanged();
}

void CreateChannelController::setMemberQuery(const QString &query)
{
    if (query == m_memberQuery)
        return;
    m_memberQuery = query;
    Q_EMIT memberQueryChanged();
    const QString trimmed = query.trimmed();
    // A query too short to search also drops the waiting search and the old hits, so no results
    // stay under a text that didn't ask for them.
    if (trimmed.size() < CreateRules::MinQuery) {
        m_search.cancel();
        if (!m_found.isEmpty()) {
            m_found.clear();
            Q_EMIT membersChanged();
        }
        return;
    }
    m_search.schedule(trimmed);
}

QVariantList CreateChannelController::memberResults() const
{
    return asList(CreateRules::withoutPicked(m_found, m_picked));
}

QVariantList CreateChannelController::picked() const { return asList(m_picked); }

bool CreateChannelController::canSubmit() const { return !m_busy && !m_name.trimmed().isEmpty(); }

void CreateChannelController::togglePick(const QString &id)
{
    ActorSearchHit actor;
    // Picked actors are searched too, so one can be unpicked after its search results have gone.
    // An id found in neither list is ignored.
    for (const ActorSearchHit &a : m_found + m_picked) {
        if (a.id == id) {
            actor = a;
            break;
        }
    }
    if (actor.id.isEmpty())
        return;
    m_picked = CreateRules::togglePick(m_picked, actor);
    Q_EMIT membersChanged();
    // Emptying the query takes the short-query path, which clears the remaining hits.
    setMemberQuery(QString());
}

QCoro::Task<> CreateChannelController::searchMembers(QString query, quint64 generation)
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    QList<ActorSearchHit> found;
    try {
        auto asking = api->me.searchActors(query, false);
        found = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] member search failed:" << e.what();
        found.clear();
    }
    // Checked after failures as well, so neither a late answer nor a late error can overwrite the
    // hits of a newer query.
    if (!m_search.isCurrent(generation))
        co_return;
    m_found = found;
    Q_EMIT membersChanged();
}

void CreateChannelController::submit()
{
    // canSubmit is false while busy, and create raises busy before it first waits, so a second
    // press doesn't make a second channel.
    if (!canSubmit())
        return;
    create();
}

QCoro::Task<> CreateChannelController::create()
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    // Left before busy is raised, since nothing would lower it again on this path.
    if (!api)
        co_return;
    setError(QString());
    setBusy(true);
    NewChannel request;
    request.name = m_name.trimmed();
    if (const QString d = m_description.trimmed(); !d.isEmpty())
        request.description = d;
    request.channelType = m_type;
    if (!m_picked.isEmpty())
        request.memberIds = CreateRules::ids(m_picked);
    try {
        // Opened even when this dialog has gone meanwhile.
        auto creating = ConversationOpening::created(m_shell, api->channels.create(request));
        co_await guarded(this, std::move(creating));
        setBusy(false);
        Q_EMIT closeRequested();
    } catch (const std::exception &e) {
        // Name, description and picks are left as they are, so the person can try again.
        qInfo().noquote() << "[API] channel not created:" << e.what();
        setError(ConversationOpening::failureText(e, Fallback));
        setBusy(false);
    }
}

void CreateChannelController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    Q_EMIT canSubmitChanged();
}

void CreateChannelController::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}
