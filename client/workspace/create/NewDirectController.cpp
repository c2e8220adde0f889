/*
 * Runs a dialog that searches for actors, gathers the chosen ones and creates a direct
 * conversation with them. Text set through setQuery goes to QuietSearch, whose fired signal starts
 * the search coroutine with a generation number, and an answer whose generation is no longer
 * current is dropped. Hits are filtered against the user's own id and the people picked, so
 * changes to the picks go through setPicked, which filters again and restarts the search. submit
 * leads to create, which holds busy during the call and ends with closeRequested or an error text.
 */
#include "NewDirectController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "ConversationOpening.h"
#include "CreateRules.h"
#include "ShellState.h"
#include "stores/ChatStore.h"

using namespace Qt::Literals::StringLiterals;

NewDirectController::NewDirectController(QObject *parent) : QObject(parent), m_search(CreateRules::DirectQuietMs)
{
    connect(&m_search, &QuietSearch::fired, this,
            [this](const QString &query, quint64 generation) { search(query, generation); });
}

QObject *NewDirectController::shell() const { return m_shell; }

void NewDirectController::setShell(QObject *shell)
{
    // An object of another type casts to null, so passing one clears the shell just as passing
    // null does.
    auto *typed = qobject_cast<ShellState *>(shell);
    if (typed == m_shell)
        return;
    m_shell = typed;
    Q_EMIT shellChanged();
}

void NewDirectController::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    restartSearch();
}

void NewDirectController::restartSearch()
{
    // Untrimmed on purpose: two spaces are enough to search.
    if (m_query.size() < CreateRules::MinQuery) {
        m_search.cancel();
        // An outdated answer returns from search without touching this flag, so it has to be
        // lowered here.
        setSearching(false);
        // Keeps showNoResults false until a new search has been answered.
        m_searched = false;
        m_found.clear();
        Q_EMIT resultsChanged();
        return;
    }
    m_search.schedule(m_query);
    // The hits have not changed yet, but showNoResults shares this signal and depends on the
    // search being pending.
    Q_EMIT resultsChanged();
}

QVariantList NewDirectController::results() const
{
    QVariantList out;
    for (const ActorSearchHit &a : m_found)
        out.append(QVariantMap{{u"id"_s, a.id},
                               {u"displayName"_s, a.displayName},
                               {u"isAgent"_s, a.isAgent()},
                               {u"avatarUrl"_s, a.avatarUrl},
                               {u"initial"_s, CreateRules::initial(a.displayName)}});
    return out;
}

QVariantList NewDirectController::picked() const
{
    QVariantList out;
    for (const ActorSearchHit &a : m_picked)
        out.append(QVariantMap{{u"id"_s, a.id}, {u"displayName"_s, a.displayName}, {u"isAgent"_s, a.isAgent()}});
    return out;
}

bool NewDirectController::showNoResults() const
{
    return m_query.size() >= CreateRules::MinQuery && m_searched && !m_searching && !m_search.isPending()
        && m_found.isEmpty();
}

QString NewDirectController::selfId() const
{
    // The shell's user comes first, then the signed-in user of the AppContext; without either the
    // id is empty.
    if (m_shell && !m_shell->userId().isEmpty())
        return m_shell->userId();
    AppContext *context = AppContext::current();
    if (context && context->auth && context->auth->user())
        return context->auth->user()->id;
    return {};
}

void NewDirectController::setPicked(QList<ActorSearchHit> picked)
{
    // canSubmit is derived from the picks, so it is compared before and after: going from no pick
    // to one signals a change, going from one to two does not.
    const bool could = canSubmit();
    m_picked = std::move(picked);
    Q_EMIT pickedChanged();
    if (could != canSubmit())
        Q_EMIT canSubmitChanged();
    // The answer depends on who is picked: search again.
    m_found = CreateRules::directCandidates(m_found, selfId(), m_picked);
    restartSearch();
}

void NewDirectController::pick(const QString &id)
{
    for (const ActorSearchHit &a : m_found) {
        if (a.id == id) {
            // The hit is copied before setPicked replaces m_found, the list this loop walks, and
            // the return below ends the loop before it could go on over the new list.
            QList<ActorSearchHit> next = m_picked;
            next.append(a);
            // The field is for the next person: its text searched this one.
            if (!m_query.isEmpty()) {
                // Cleared directly, since setQuery would restart the search with the old picks.
                // setPicked restarts it once, with both query and picks up to date.
                m_query.clear();
                Q_EMIT queryChanged();
            }
            setPicked(std::move(next));
            return;
        }
    }
}

void NewDirectController::unpick(const QString &id)
{
    QList<ActorSearchHit> next;
    for (const ActorSearchHit &a : m_picked)
        if (a.id != id)
            next.append(a);
    // An id that was not picked leaves the size unchanged, so no signal goes out and no search
    // starts.
    if (next.size() != m_picked.size())
        setPicked(std::move(next));
}

bool NewDirectController::backspace()
{
    if (!m_query.isEmpty() || m_picked.isEmpty())
        return false;
    QList<ActorSearchHit> next = m_picked;
    next.removeLast();
    setPicked(std::move(next));
    return true;
}

bool NewDirectController::pickFirst()
{
    if (m_found.isEmpty())
        return false;
    pick(m_found.first().id);
    return true;
}

// The query is taken by value because the coroutine still runs after the signal that supplied the
// reference has returned.
QCoro::Task<> NewDirectController::search(QString query, quint64 generation)
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    setSearching(true);
    QList<ActorSearchHit> found;
    try {
        auto asking = api->me.searchActors(query, true);
        found = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] actor search failed:" << e.what();
        found.clear();
    }
    // Failures pass through here too, so an old request that fails late cannot wipe the results of
    // a newer one.
    if (!m_search.isCurrent(generation))
        co_return;
    // Filtered with the picks as they are now, which may differ from those at the time of asking.
    m_found = CreateRules::directCandidates(found, selfId(), m_picked);
    m_searched = true;
    setSearching(false);
    Q_EMIT resultsChanged();
}

void NewDirectController::submit()
{
    // Also false while busy, and create raises busy before it first suspends, so a second call
    // cannot start a second creation.
    if (!canSubmit())
        return;
    create();
}

QCoro::Task<> NewDirectController::create()
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    setError(QString());
    setBusy(true);
    try {
        // Opened even when this dialog has gone meanwhile.
        auto creating = ConversationOpening::created(m_shell, api->directs.create(CreateRules::ids(m_picked)));
        co_await guarded(this, std::move(creating));
        setBusy(false);
        Q_EMIT closeRequested();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] direct conversation not created:" << e.what();
        // Set before busy falls, so a view reacting to busyChanged already finds the text.
        setError(ConversationOpening::failureText(e, Fallback));
        setBusy(false);
    }
}

void NewDirectController::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
    // showNoResults reads m_searching but is announced by resultsChanged.
    Q_EMIT resultsChanged();
}

void NewDirectController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    Q_EMIT canSubmitChanged();
}

void NewDirectController::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}
