/*
 * Runs the search overlay: a change of the query rebuilds one flat list from four groups,
 * channels, people, messages and documents. Channels come from the chat store at once; the others
 * are asked of the server when the two QuietSearch timers fire, and an answer is applied only
 * while its generation is current. While offline, channels and messages come from the store and
 * the other two groups stay empty. rebuild() alone writes m_results, so code that changes a group
 * must call it afterwards. activate() acts on an entry by its kind, then asks the overlay to
 * close.
 */
#include "SearchController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ConversationOpening.h"
#include "HostAccess.h"
#include "LocalStorage.h"
#include "PlainTextForms.h"
#include "SearchRules.h"
#include "ShellState.h"
#include "stores/ChatStore.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// activate() reads kind and id back from this map, so a new kind needs a branch there as well; the
// heading is put in by rebuild().
QVariantMap entry(const char *kind, const QString &id, const QString &label, const QString &detail,
                  const QString &icon)
{
    return {{u"kind"_s, QString::fromLatin1(kind)}, {u"id"_s, id}, {u"label"_s, label},
            {u"detail"_s, detail}, {u"icon"_s, icon}};
}

} // namespace

SearchController::SearchController(QObject *parent)
    : QObject(parent), m_peopleSearch(SearchRules::QuietMs), m_contentSearch(SearchRules::QuietMs)
{
    connect(&m_peopleSearch, &QuietSearch::fired, this, &SearchController::searchPeople);
    connect(&m_contentSearch, &QuietSearch::fired, this, &SearchController::searchContent);
    // Going offline or coming back changes where the open text is searched.
    if (AppContext *context = AppContext::current())
        connect(context, &AppContext::offlineChanged, this, [this] {
            // With no asked text, search() takes the unchanged query as new and schedules the
            // server searches again if the text qualifies.
            m_askedText.clear();
            search();
            setCurrent(0);
        });
}

namespace {

// Without a context the client counts as online.
bool offline()
{
    const AppContext *context = AppContext::current();
    return context && context->offline();
}

} // namespace

QObject *SearchController::shell() const { return m_shell; }

void SearchController::setShell(QObject *shell)
{
    // An object of another type casts to null, which drops the current shell.
    auto *typed = qobject_cast<ShellState *>(shell);
    if (typed == m_shell)
        return;
    m_shell = typed;
    Q_EMIT shellChanged();
}

bool SearchController::blank() const { return SearchRules::isBlank(m_query); }

void SearchController::open()
{
    ++m_openings;
    // Cancelling also makes answers under way stale, so a late one cannot fill the groups emptied
    // below.
    m_peopleSearch.cancel();
    m_contentSearch.cancel();
    m_query.clear();
    m_askedText.clear();
    m_channels.clear();
    m_people.clear();
    m_messages.clear();
    m_documents.clear();
    m_local = offline();
    m_recent = RecentSearches(LocalStorage::shared()).read();
    Q_EMIT queryChanged();
    Q_EMIT recentChanged();
    rebuild();
    setCurrent(0);
    // The shot emits only if no later opening came: with openings at 0 and 30 ms, the first shot
    // at 50 ms finds a newer count and stays silent, and the second at 80 ms asks for the focus.
    const quint64 opening = m_openings;
    QTimer::singleShot(FocusDelayMs, this, [this, opening] {
        if (m_openings == opening)
            Q_EMIT focusRequested();
    });
}

void SearchController::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    search();
    // A new text is a new list: its first entry is the current one.
    setCurrent(0);
}

void SearchController::search()
{
    if (offline()) {
        searchLocally();
        return;
    }
    m_local = false;
    filterChannels();
    // The timers get the trimmed text, so a space typed after an already asked "ana" does not
    // restart the quiet time.
    const QString trimmed = m_query.trimmed();
    const bool server = SearchRules::wantsServer(m_query);
    // The server groups belong to the text they were asked for: a new text
    // drops them at once, so nothing listed (nor Enter) acts on an older
    // text's answer. Spaces around the same text keep them.
    if (!server || trimmed != m_askedText) {
        m_people.clear();
        m_messages.clear();
        m_documents.clear();
        if (server) {
            m_askedText = trimmed;
            m_peopleSearch.schedule(trimmed);
            m_contentSearch.schedule(trimmed);
        } else {
            m_askedText.clear();
            m_peopleSearch.cancel();
            m_contentSearch.cancel();
        }
    }
    rebuild();
}

void SearchController::searchLocally()
{
    // Nothing is asked of a server that cannot answer; what it answered
    // before belongs to another text.
    m_peopleSearch.cancel();
    m_contentSearch.cancel();
    m_askedText.clear();
    m_people.clear();
    m_documents.clear();
    m_channels.clear();
    m_messages.clear();
    m_local = true;
    if (ChatStore *chat = ConversationOpening::chatStore(m_shell)) {
        for (const Channel *c : SearchRules::localChannels(chat->channels(), m_query))
            m_channels.append(*c);
        m_messages = SearchRules::localMessages(
            chat->channels(), [chat](const QString &id) { return chat->messages(id); }, m_query);
    }
    rebuild();
}

void SearchController::filterChannels()
{
    m_channels.clear();
    // Copies of the channels are kept, not the pointers, so the group stays valid when the store
    // changes its own list.
    if (ChatStore *chat = ConversationOpening::chatStore(m_shell))
        for (const Channel *c : SearchRules::matchingChannels(chat->channels(), m_query))
            m_channels.append(*c);
}

void SearchController::searchPeople(const QString &query, quint64 generation)
{
    askPeople(query, generation);
}

// Both requests are under way together under one generation, and each fills its own group, so
// messages can show before documents or the other way round.
void SearchController::searchContent(const QString &query, quint64 generation)
{
    askMessages(query, generation);
    askDocuments(query, generation);
}

// The text is taken by value: the coroutine goes on after the signal's reference may have ended,
// and its frame must own the copy.
QCoro::Task<> SearchController::askPeople(QString query, quint64 generation)
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    QList<ActorSearchHit> found;
    try {
        auto asking = api->me.searchActors(query, false);
        found = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] people search failed:" << e.what();
        found.clear();
    }
    // An answer for "an" that arrives after "ana" was scheduled stops here, before it can touch
    // m_people. A failed search passes with an empty result, which leaves the group out of the
    // list.
    if (!m_peopleSearch.isCurrent(generation))
        co_return;
    m_people = found.mid(0, SearchRules::PeopleLimit);
    rebuild();
}

QCoro::Task<> SearchController::askMessages(QString query, quint64 generation)
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    QList<MessageSearchHit> found;
    try {
        auto asking = api->channels.searchMessages(query);
        found = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] message search failed:" << e.what();
        found.clear();
    }
    // Messages and documents share m_contentSearch, so one cancel or new schedule makes both
    // answers stale.
    if (!m_contentSearch.isCurrent(generation))
        co_return;
    m_messages = found.mid(0, SearchRules::MessageLimit);
    rebuild();
}

QCoro::Task<> SearchController::askDocuments(QString query, quint64 generation)
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    QList<Document> found;
    try {
        auto asking = api->channels.searchDocuments(query);
        found = co_await guarded(this, std::move(asking));
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] document search failed:" << e.what();
        found.clear();
    }
    if (!m_contentSearch.isCurrent(generation))
        co_return;
    m_documents = found.mid(0, SearchRules::DocumentLimit);
    rebuild();
}

void SearchController::rebuild()
{
    QVariantList out;
    out.reserve(m_channels.size() + m_people.size() + m_messages.size() + m_documents.size());
    auto add = [&out](QVariantMap e, bool first, const char *heading) {
        e.insert(u"heading"_s, first ? QString::fromLatin1(heading) : QString());
        out.append(e);
    };
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        const Channel &c = m_channels[i];
        add(entry("channel", c.id, c.name, QString(), SearchRules::channelIcon(c.channelType)), i == 0,
            "common.channels");
    }
    for (qsizetype i = 0; i < m_people.size(); ++i)
        add(entry("person", m_people[i].id, m_people[i].displayName, QString(), u"user"_s), i == 0, "common.people");
    const ChatStore *chat = ConversationOpening::chatStore(m_shell);
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const MessageSearchHit &m = m_messages[i];
        // A result row shows one line of text as read: mentions by their
        // names, a long message's beginning. A direct conversation is named
        // by its person, without the channel mark.
        const QString text = PlainTextForms::bounded(PlainTextForms::narrativeForm(PlainTextForms::bounded(m.content, 4096)), 300);
        // A channel that the store does not hold counts as not direct and gets the mark: "Ana ·
        // #general", against "Ana · Ben" for a direct one.
        const Channel *in = chat ? chat->channel(m.channelId) : nullptr;
        const bool direct = in && in->channelType == "direct"_L1;
        QVariantMap e = entry("message", m.id, text, m.senderName + (direct ? u" · "_s : u" · #"_s) + m.channelName,
                              u"message-square"_s);
        // Activating a message opens its channel, so the entry needs that id besides its own.
        e.insert(u"channelId"_s, m.channelId);
        add(e, i == 0, "common.messages");
    }
    for (qsizetype i = 0; i < m_documents.size(); ++i)
        add(entry("document", m_documents[i].id, m_documents[i].name, m_documents[i].path, u"file-text"_s), i == 0,
            "common.documents");
    // Compared before out is moved away. A different size puts the current entry back to the
    // first, which also keeps the index in range: index 4 of 5 would lie past the end of a list
    // that shrinks to 2. An equal size keeps the index, even if the entries differ.
    const bool countChanged = out.size() != m_results.size();
    m_results = std::move(out);
    Q_EMIT resultsChanged();
    if (countChanged)
        setCurrent(0);
}

void SearchController::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    Q_EMIT currentIndexChanged();
}

// Stops at the last entry without wrapping round; on an empty list neither direction moves.
void SearchController::moveNext()
{
    if (m_current + 1 < m_results.size())
        setCurrent(m_current + 1);
}

void SearchController::movePrevious()
{
    if (m_current > 0)
        setCurrent(m_current - 1);
}

void SearchController::activateCurrent() { activate(m_current); }

void SearchController::activate(int index)
{
    // The current index is 0 even on an empty list, so activateCurrent() relies on this check.
    if (index < 0 || index >= m_results.size())
        return;
    const QVariantMap e = m_results[index].toMap();
    // What is recorded is the typed text, not the label of the chosen entry.
    if (!blank())
        m_recent = RecentSearches(LocalStorage::shared()).record(m_query.trimmed());
    const QString kind = e.value(u"kind"_s).toString();
    const QString id = e.value(u"id"_s).toString();
    // Open first, close last: closing unloads the overlay after this event.
    if (kind == "channel"_L1) {
        if (m_shell)
            m_shell->router()->navigate("/channels/"_L1 + id);
    } else if (kind == "message"_L1) {
        if (m_shell)
            m_shell->router()->navigate("/channels/"_L1 + e.value(u"channelId"_s).toString());
    } else if (kind == "document"_L1) {
        if (ApiCatalogue *api = ConversationOpening::catalogue())
            HostAccess().openExternal(SearchRules::documentAddress(api->baseUrl, id));
    } else if (kind == "person"_L1) {
        startDirect(id);
    }
    Q_EMIT closeRequested();
}

QCoro::Task<> SearchController::startDirect(QString actorId)
{
    ApiCatalogue *api = ConversationOpening::catalogue();
    if (!api)
        co_return;
    // The overlay is gone when the answer comes: hold on to the frame only.
    QPointer<ShellState> shell(m_shell);
    QPointer<ChatStore> chat(ConversationOpening::chatStore(m_shell));
    // Unlike the searches, this await is not tied to the controller by guarded(), so the code
    // after it may run once the controller is destroyed. It must use only locals there, never a
    // member.
    try {
        auto creating = api->directs.create(QStringList{actorId});
        const Channel channel = co_await std::move(creating);
        ConversationOpening::open(shell, chat, channel);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[API] direct conversation not created:" << e.what();
    }
}

void SearchController::clearRecent()
{
    // The stored list goes as well as the copy shown, or the next open() would read the old
    // entries back.
    RecentSearches(LocalStorage::shared()).clear();
    m_recent.clear();
    Q_EMIT recentChanged();
}
