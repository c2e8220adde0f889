/*
 * Ties the router, the stores and the sub-models of the signed-in frame together. A flow supplies
 * the stores through setFlow(), or setStores() takes them directly; from then on store and router
 * signals drive the state. Path changes and channel list changes both end in updateTitle() and
 * redirectHome(), while visits go to the page history. The stores, the flow and the window are
 * held in QPointers and tested before use, so the getters give empty values without them. An event
 * filter on the watched window handles the search shortcut and Escape.
 */
#include "ShellState.h"

#include "ApiCatalogue.h"
#include "AuthStore.h"
#include "ElventError.h"
#include "LinkRouter.h"
#include "ShellRules.h"
#include "SignedInSession.h"
#include "StartupFlow.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QDateTime>
#include <QIcon>
#include <QKeyEvent>

#include <utility>

// The clock defaults to the system time in milliseconds; setClock() replaces it, which fixes the
// times handed to the history. The activity feed is active only while the layout shows the
// "activity" section.
ShellState::ShellState(QObject *parent)
    : QObject(parent), m_router(this), m_layout(this), m_sidebar(this), m_drafts(this), m_activity(this),
      m_nowMs(&QDateTime::currentMSecsSinceEpoch)
{
    connect(&m_router, &Router::visited, this, &ShellState::onVisited);
    connect(&m_router, &Router::pathChanged, this, &ShellState::onPathChanged);
    connect(&m_layout, &LayoutState::sectionChanged, this,
            [this] { m_activity.setActive(m_layout.section() == u"activity"); });
}

ShellState::~ShellState()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void ShellState::setFlow(StartupFlow *flow)
{
    if (flow == m_flow)
        return;
    // Drops every connection from the old flow to this object, so its later signals cannot
    // overwrite the base URL or the activity fetch.
    if (m_flow)
        disconnect(m_flow, nullptr, this, nullptr);
    m_flow = flow;
    if (m_flow) {
        connect(m_flow, &StartupFlow::signedInChanged, this, &ShellState::followCatalogue);
        connect(m_flow, &StartupFlow::baseUrlChanged, this, [this] { m_baseUrl = m_flow->baseUrl(); });
        m_baseUrl = m_flow->baseUrl();
        // The frame opens where the person left it: the first home redirect
        // goes to the channel last read, when the store still lists it.
        m_resumeChannelId = m_flow->lastChannelId();
        // Has to follow the assignment of the resume id: setStores() runs onChannelsChanged(),
        // which may redirect from home at once and use that id up.
        setStores(m_flow->chatStore(), m_flow->presenceStore(), m_flow->authStore());
        followCatalogue();
    } else {
        setStores(nullptr, nullptr, nullptr);
    }
    Q_EMIT flowChanged();
}

void ShellState::followCatalogue()
{
    if (!m_flow || !m_flow->signedIn()) {
        m_activity.setFetch({});
        return;
    }
    // The fetch function can outlive the flow, so it holds a guarded pointer that turns null
    // instead of a plain one.
    QPointer<StartupFlow> flow(m_flow);
    // Looked up at each call: the catalogue goes when the session ends.
    m_activity.setFetch([flow](int limit) -> QCoro::Task<QList<ActivityItem>> {
        SignedInSession *session = flow ? flow->signedIn() : nullptr;
        ApiCatalogue *c = session ? session->catalogue() : nullptr;
        if (!c)
            throw ElventError(QStringLiteral("signed out"));
        // The captured flow is read only before the co_await. Captures of a coroutine lambda live
        // in the lambda object, not in the coroutine's frame, so using them after a suspension
        // would depend on that object still existing.
        auto listing = c->activity.list(limit);
        co_return co_await std::move(listing);
    });
}

void ShellState::setStores(ChatStore *chat, PresenceStore *presence, AuthStore *auth)
{
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_chat = chat;
    m_presence = presence;
    m_auth = auth;
    if (m_chat)
        connect(m_chat, &ChatStore::channelsChanged, this, &ShellState::onChannelsChanged);
    if (m_auth)
        connect(m_auth, &AuthStore::userChanged, this, &ShellState::userChanged);
    // Drafts written since start-up (or by another window) come back first.
    if (m_chat)
        m_chat->loadDraftsFromStorage();
    // The sub-models get their stores before onChannelsChanged() below, which may already move the
    // router to a channel.
    m_sidebar.setStores(chat, presence);
    m_drafts.setStore(chat);
    Q_EMIT userChanged();
    onChannelsChanged();
    // The location as it stands counts as the first visit.
    onVisited(m_router.path());
}

QObject *ShellState::chatStoreObject() const
{
    return m_chat;
}

int ShellState::channelCount() const
{
    return m_chat ? int(m_chat->channels().size()) : 0;
}

QString ShellState::channelName(const QString &channelId) const
{
    const Channel *c = m_chat ? m_chat->channel(channelId) : nullptr;
    return c ? c->name : QString();
}

QString ShellState::userId() const
{
    auto user = m_auth ? m_auth->user() : nullptr;
    return user ? user->id : QString();
}

QString ShellState::userDisplayName() const
{
    return m_auth ? m_auth->displayName() : QString();
}

QString ShellState::userInitials() const
{
    auto user = m_auth ? m_auth->user() : nullptr;
    if (!user)
        return QStringLiteral("?");
    return ShellRules::avatarInitials(user->firstName, user->lastName, user->derived().displayName);
}

QString ShellState::userAvatarUrl() const
{
    auto user = m_auth ? m_auth->user() : nullptr;
    return user ? user->avatarUrl : QString();
}

void ShellState::onVisited(const QString &path)
{
    // Going from "/channels/a1" to "/channels/a1?thread=b2" leaves the bare path equal, so opening
    // a thread adds no history entry.
    const QString bare = ShellRules::barePath(path);
    // A change of query or fragment alone is no new visit.
    if (m_recordedOnce && bare == m_lastRecorded)
        return;
    // The flag is needed because m_lastRecorded starts out empty: without it a first visit with an
    // empty path would look like a repeat.
    m_recordedOnce = true;
    m_lastRecorded = bare;
    if (m_history.record(bare, m_chat ? m_chat->channels() : ChannelList(), m_nowMs()))
        Q_EMIT historyChanged();
}

void ShellState::onPathChanged()
{
    // The query is cut off first because channelIdInPath() finds its marker anywhere:
    // "/unread?from=/channels/a1" would otherwise make "a1" the active channel.
    const QString active = ShellRules::channelIdInPath(ShellRules::barePath(m_router.path()));
    if (active != m_activeChannelId) {
        m_activeChannelId = active;
        m_sidebar.setActiveChannelId(active);
        Q_EMIT activeChannelIdChanged();
    }
    // Runs even when the active id is unchanged; updateTitle() itself stays silent if the title
    // comes out the same.
    updateTitle();
    redirectHome();
}

void ShellState::onChannelsChanged()
{
    // A channel left behind stops being skipped once the store drops it (it
    // may come back later, joined again).
    if (m_chat)
        m_closing.removeIf([this](const QString &id) { return !m_chat->channel(id); });
    // m_channelCount serves only to detect a change; the channelCount() getter reads the store
    // directly.
    const int count = channelCount();
    if (count != m_channelCount) {
        m_channelCount = count;
        Q_EMIT channelCountChanged();
    }
    // The active channel may have been renamed, or listed only now after its path was already
    // open.
    updateTitle();
    redirectHome();
}

// The home page goes straight to a channel once there is one: the first time
// to the channel last read (see setFlow), otherwise to the first one; never
// to a channel being left or removed.
void ShellState::redirectHome()
{
    if (m_router.route() != u"home") {
        m_resumeChannelId.clear(); // the person went elsewhere first
        return;
    }
    // Returns before the resume id is touched, so it survives until the store has channels to look
    // it up in.
    if (!m_chat || m_chat->channels().isEmpty())
        return;
    // Taken and cleared in one step, so the id is tried once. If that channel is not listed or is
    // closing, the choice falls to the loop below.
    const QString resume = std::exchange(m_resumeChannelId, QString());
    if (!resume.isEmpty() && m_chat->channel(resume) && !m_closing.contains(resume)) {
        m_router.replace(QStringLiteral("/channels/") + resume);
        return;
    }
    // When every listed channel is closing, the loop ends without a match and the window stays on
    // the home page.
    for (const Channel &c : m_chat->channels()) {
        if (m_closing.contains(c.id))
            continue;
        m_router.replace(QStringLiteral("/channels/") + c.id);
        return;
    }
}

void ShellState::channelClosing(const QString &channelId, const QString &notice)
{
    // With a store present, an id it no longer lists is not added, as redirectHome() could not
    // pick it anyway. Without a store the id is kept unchecked until onChannelsChanged() can
    // compare it.
    if (!channelId.isEmpty() && (!m_chat || m_chat->channel(channelId)))
        m_closing.insert(channelId);
    // Repeating the notice already shown emits nothing; after clearNotice() the same text counts
    // as new again.
    if (!notice.isEmpty() && notice != m_notice) {
        m_notice = notice;
        Q_EMIT noticeChanged();
    }
}

void ShellState::clearNotice()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    Q_EMIT noticeChanged();
}

void ShellState::updateTitle()
{
    // An id in the path that the store does not list gives a null channel, and so the plain
    // application title.
    const Channel *active = m_chat && !m_activeChannelId.isEmpty() ? m_chat->channel(m_activeChannelId) : nullptr;
    const QString title = ShellRules::windowTitle(active);
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT windowTitleChanged();
}

void ShellState::followLink(const QString &target)
{
    const QString path = LinkRouter::follow(target, m_baseUrl);
    if (!path.isEmpty())
        m_router.navigate(path);
}

void ShellState::watchWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Passing null just lets go of the previous window, whose filter was removed above.
    if (!m_window)
        return;
    m_window->installEventFilter(this);
    m_window->setIcon(QIcon(QStringLiteral(":/Elvent/Conversation/resources/mark.svg")));
}

bool ShellState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (ShellRules::isSearchShortcut(key->key(), key->modifiers())) {
            // Auto-repeat events are swallowed but do not toggle, so holding the keys down does
            // not make the search flicker open and shut.
            if (!key->isAutoRepeat())
                m_layout.toggleSearch();
            return true;
        }
        // Escape closes the open menu wherever the keyboard focus is.
        if (key->key() == Qt::Key_Escape && !m_layout.openMenu().isEmpty()) {
            m_layout.closeMenu();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
