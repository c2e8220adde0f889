/*
 * Holds the state of a document picker with two tabs, a delayed text search and a browser of
 * places. Each request takes a new number from its own generation counter and carries it through
 * the coroutine; a reply whose number is no longer current is dropped without touching the state.
 * Changing the query, or leaving a running search, raises the search counter, and that is how old
 * requests are abandoned. The two sides end differently on failure: search keeps its earlier
 * results, browsing shows an empty place.
 */
#include "DocumentPickerController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"

#include <QPointer>

namespace {
QVariantMap documentMap(const Document &d)
{
    return {{QStringLiteral("id"), d.id},
            {QStringLiteral("name"), d.name},
            {QStringLiteral("path"), d.path},
            {QStringLiteral("contentType"), d.contentType},
            {QStringLiteral("size"), d.size}};
}

QVariantList entryList(const QList<BrowseEntry> &entries)
{
    QVariantList out;
    for (const auto &e : entries)
        out.append(QVariantMap{{QStringLiteral("id"), e.id}, {QStringLiteral("name"), e.name},
                               {QStringLiteral("kind"), e.kind}});
    return out;
}

// Null when there is no current context; both tasks check for it and then end as they do after a
// failed request.
ApiCatalogue *catalogue()
{
    AppContext *context = AppContext::current();
    return context ? context->catalogue() : nullptr;
}
} // namespace

DocumentPickerController::DocumentPickerController(QObject *parent) : QObject(parent)
{
    // One shot, and starting it again restarts the wait, so a burst of typing leads to one search,
    // SearchDelayMs after the last change.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(SearchDelayMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &DocumentPickerController::search);
}

DocumentPickerController::~DocumentPickerController() = default;

void DocumentPickerController::reset()
{
    m_searchTimer.stop();
    // Requests under way are not stopped; raising both counters makes their replies stale, so they
    // cannot refill the cleared picker.
    ++m_searchGeneration;
    ++m_browseGeneration;
    m_tab = QStringLiteral("search");
    m_query.clear();
    m_searching = false;
    m_results.clear();
    m_placeId.clear();
    m_placeKind.clear();
    m_browsing = false;
    m_browsed = false;
    m_breadcrumb.clear();
    m_entries.clear();
    m_files.clear();
    // Signals go out only once all fields are cleared, so a handler never reads a half-reset
    // state.
    Q_EMIT tabChanged();
    Q_EMIT queryChanged();
    Q_EMIT resultsChanged();
    Q_EMIT placeChanged();
}

void DocumentPickerController::setTab(const QString &tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    m_searchTimer.stop();
    // The abandoned reply will not clear m_searching itself, so it is cleared here.
    if (m_searching) {
        ++m_searchGeneration;
        m_searching = false;
        Q_EMIT resultsChanged();
    }
    Q_EMIT tabChanged();
    // Opening the browse tab loads the current place again; coming back to a search with a query
    // runs it again after the delay.
    if (m_tab == u"browse")
        browse();
    else if (!m_query.isEmpty())
        m_searchTimer.start();
}

void DocumentPickerController::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    m_searchTimer.stop();
    // Done at each change, before the delay starts, so a reply for the older text cannot land
    // while the timer waits.
    ++m_searchGeneration;
    // A blank query empties the results at once and starts no search. For other text the earlier
    // results stay until the new ones arrive.
    if (query.trimmed().isEmpty()) {
        m_searching = false;
        m_results.clear();
        Q_EMIT resultsChanged();
        return;
    }
    if (m_searching) {
        m_searching = false;
        Q_EMIT resultsChanged();
    }
    m_searchTimer.start();
}

void DocumentPickerController::search()
{
    const quint64 generation = ++m_searchGeneration;
    m_searching = true;
    Q_EMIT resultsChanged();
    // The query is passed by value, so the coroutine keeps its own copy while m_query goes on
    // changing.
    searchTask(generation, m_query);
}

QCoro::Task<> DocumentPickerController::searchTask(quint64 generation, QString query)
{
    ApiCatalogue *api = catalogue();
    bool ok = false;
    QVariantList found;
    if (api) {
        try {
            auto searching = api->channels.searchDocuments(query);
            const QList<Document> docs = co_await guarded(this, std::move(searching));
            for (const auto &d : docs)
                found.append(documentMap(d));
            ok = true;
        } catch (const std::exception &e) {
            qInfo() << "[ChannelPage] document search failed:" << e.what();
        }
    }
    // Checked before m_searching is touched, since by now that flag may belong to a newer search.
    if (generation != m_searchGeneration)
        co_return;
    m_searching = false;
    if (ok) // a failure leaves the previous results
        m_results = found;
    Q_EMIT resultsChanged();
}

void DocumentPickerController::openPlace(const QString &id, const QString &kind)
{
    m_placeId = id;
    // An empty id means no chosen place, so a kind left with it must not steer the next browse.
    m_placeKind = id.isEmpty() ? QString() : kind;
    browse();
}

void DocumentPickerController::browse()
{
    const quint64 generation = ++m_browseGeneration;
    m_browsing = true;
    Q_EMIT placeChanged();
    // The place id goes into one argument only: "w1" of kind "workspace" is sent as folder "" and
    // workspace "w1", while "f1" of another kind is sent as folder "f1" and workspace "". With no
    // place chosen both are empty.
    const bool workspace = m_placeKind == u"workspace";
    browseTask(generation, workspace ? QString() : m_placeId, workspace ? m_placeId : QString());
}

QCoro::Task<> DocumentPickerController::browseTask(quint64 generation, QString folderId, QString workspaceId)
{
    ApiCatalogue *api = catalogue();
    // Stays empty without a catalogue or after a failure, and is then applied like a reply,
    // replacing the previous place's lists.
    BrowseResult result;
    if (api) {
        try {
            auto browsing = api->channels.browseDocuments(folderId, workspaceId);
            result = co_await guarded(this, std::move(browsing));
        } catch (const std::exception &e) {
            qInfo() << "[ChannelPage] document browse failed:" << e.what();
            result = {};
        }
    }
    if (generation != m_browseGeneration)
        co_return;
    m_browsing = false;
    // Set after a failure too: it tells that a browse has ended, not that it succeeded.
    m_browsed = true;
    m_breadcrumb = entryList(result.breadcrumb);
    m_entries = entryList(result.entries);
    QVariantList files;
    for (const auto &d : result.files)
        files.append(documentMap(d));
    m_files = files;
    Q_EMIT placeChanged();
}
