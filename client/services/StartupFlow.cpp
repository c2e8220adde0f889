#include "StartupFlow.h"

#include "Guarded.h"

#include "AppContext.h"
#include "Appearance.h"

#include "AuthStore.h"
#include "SignedInSession.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"
#include "HostBridge.h"
#include "LocalStorage.h"
#include "SecureStore.h"
#include "Session.h"
#include "offline/LocalCopy.h"
#include "offline/LocalCopyKeeper.h"
#include "offline/Outbox.h"
#include "realtime/ApplicationConnection.h"
#include "StorageFiles.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QTimer>
#include <QVariantMap>

namespace {

// Signals the end of a race between a task and a timer.
class RaceLatch : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    bool timedOut = false;
    std::exception_ptr error;
    // The first caller decides the outcome and a later call returns at once. With a limit of 5000
    // ms and a task ending at 6000 ms, the timer sets timedOut and the task's own call changes
    // nothing.
    void finish(bool byTimer)
    {
        if (finished)
            return;
        finished = true;
        timedOut = byTimer;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// Holds the latch by shared_ptr, so it still exists when a task ends long after withinLimit() has
// thrown. An exception is turned into latch->error here, because nobody awaits this coroutine.
QCoro::Task<void> runInto(std::shared_ptr<RaceLatch> latch, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Once the timer has won, the waiter has already thrown "timeout", so a late error is
        // dropped.
        if (!latch->finished)
            latch->error = std::current_exception();
    }
    latch->finish(false);
}

// Waits for `task` at most `ms`; throws ElventError("timeout") when the timer
// wins. The task is not stopped: it runs on and its result is dropped. While
// `extend` says so when the time is up, the wait starts again.
QCoro::Task<void> withinLimit(QCoro::Task<void> task, int ms, std::function<bool()> extend = {})
{
    auto latch = std::make_shared<RaceLatch>();
    auto *timer = new QTimer(latch.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, latch.get(), [l = latch.get(), timer, ms, extend] {
        if (extend && extend())
            timer->start(ms);
        else
            l->finish(true);
    });
    timer->start(ms);
    runInto(latch, std::move(task));
    if (!latch->finished)
        co_await qCoro(latch.get(), &RaceLatch::done);
    if (latch->timedOut)
        throw ElventError(QStringLiteral("timeout"));
    if (latch->error)
        std::rethrow_exception(latch->error);
}

// Puts the answer of `task` where the caller finds it, also after the caller
// stopped waiting.
QCoro::Task<void> resultInto(QCoro::Task<bool> task, std::shared_ptr<bool> result)
{
    *result = co_await std::move(task);
}

// Gives an empty string for exceptions not derived from std::exception; signIn() replaces an empty
// text with its general message.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

} // namespace

StartupFlow::StartupFlow(QObject *parent) : StartupFlow(Options{HostBridge::current()}, parent) {}

StartupFlow::StartupFlow(Options options, QObject *parent) : QObject(parent), m_options(options)
{
    // Application-wide stores, in their fixed order.
    m_chat = new ChatStore(this);
    m_presence = new PresenceStore({}, this);
    m_auth = new AuthStore(this);
    m_projectActivity = new ProjectActivityStore(this);
    m_context = new AppContext(this);
    m_context->chat = m_chat;
    m_context->presence = m_presence;
    m_context->auth = m_auth;
    m_context->projects = m_projectActivity;
    AppContext::setCurrent(m_context);
    m_secureStore = new SecureStore(SecureStore::Options{m_options.host, nullptr, SecureStore::defaultPassphrase(),
                                                         m_options.vaultOpenLimitMs},
                                    this);
    connect(m_secureStore, &SecureStore::fileProtectionOnlyChanged, this, &StartupFlow::credentialsFileOnlyChanged);
    connect(m_secureStore, &SecureStore::vaultReopenable, this, [this] { restoreAfterUnlock(); });
    m_session = new Session(Session::Options{m_options.host, m_secureStore, m_options.pollIntervalMs}, this);
    m_lastPage = page();

    // Drafts, unsent rows and the outbox follow the signed-in account.
    connect(m_auth, &AuthStore::userChanged, this, &StartupFlow::updateAccount);
    connect(m_auth, &AuthStore::authenticatedChanged, this, [this] {
        // The callback was handled: the pending sign-in is over.
        if (m_auth->isAuthenticated())
            setSigningIn(false);
        else if (m_lastPage == Page::SignedIn)
            forgetLocalCopy(); // signed out, or the server ended the session
        updatePage();
    });
    // The browser leg failed (refused in the browser, or by the instance):
    // the screen says why and offers "Se connecter" again.
    connect(m_session, &Session::signInFailed, this, [this](const QString &message) {
        if (!m_signingIn)
            return;
        ++m_signInGeneration;
        setError(message);
        setSigningIn(false);
    });
    connect(m_context, &AppContext::offlineChanged, this, &StartupFlow::offlineChanged);
}

StartupFlow::~StartupFlow()
{
    // Quitting: what changed since the last write is kept.
    if (m_signedIn)
        m_signedIn->copyKeeper()->flush();
    dropSignedInSession(true);
    m_retired.clear();
    m_session->cancelSignIn();
    if (LocalStorage::shared() == m_localStorage.get()) {
        LocalStorage::setShared(nullptr);
        Appearance::instance()->useStorage(nullptr);
    }
}

bool StartupFlow::credentialsFileOnly() const { return m_secureStore->fileProtectionOnly(); }

bool StartupFlow::offline() const { return m_context->offline(); }

StartupFlow::Page StartupFlow::page() const
{
    if (m_loading)
        return Page::Loading;
    if (m_auth->isAuthenticated())
        return Page::SignedIn;
    return Page::SignIn;
}

QString StartupFlow::historyLabel(const QString &url)
{
    // The match is case-sensitive and removes one scheme at most; text with neither prefix comes
    // back whole.
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (url.startsWith(scheme))
            return url.mid(scheme.size());
    }
    return url;
}

QVariantList StartupFlow::historyChips() const
{
    // "current" is an exact comparison with the field, so a trailing slash or space is enough to
    // make it false. This dependence on the field is why setInstanceField() also emits
    // historyChipsChanged().
    QVariantList chips;
    for (const QString &url : m_serverHistory)
        chips << QVariantMap{{QStringLiteral("url"), url},
                             {QStringLiteral("label"), historyLabel(url)},
                             {QStringLiteral("current"), url == m_instanceField}};
    return chips;
}

void StartupFlow::setInstanceField(const QString &text)
{
    if (text == m_instanceField)
        return;
    m_instanceField = text;
    Q_EMIT instanceFieldChanged();
    Q_EMIT historyChipsChanged();
    if (m_sessionUrl.isEmpty())
        updateSignedInSession();
}

void StartupFlow::setServerHistory(const QStringList &history)
{
    if (history == m_serverHistory)
        return;
    m_serverHistory = history;
    Q_EMIT serverHistoryChanged();
    Q_EMIT historyChipsChanged();
}

void StartupFlow::setLoading(bool value)
{
    if (value == m_loading)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
    updatePage();
}

void StartupFlow::setSigningIn(bool value)
{
    if (value == m_signingIn)
        return;
    m_signingIn = value;
    Q_EMIT signingInChanged();
}

void StartupFlow::setError(const QString &text)
{
    if (text == m_error)
        return;
    m_error = text;
    Q_EMIT errorChanged();
}

void StartupFlow::setSessionUrl(const QString &url)
{
    if (url == m_sessionUrl)
        return;
    m_sessionUrl = url;
    Q_EMIT sessionUrlChanged();
    updateSignedInSession();
}

void StartupFlow::updatePage()
{
    const Page now = page();
    if (now == m_lastPage)
        return;
    m_lastPage = now;
    updateSignedInSession();
    Q_EMIT pageChanged();
}

void StartupFlow::dropSignedInSession(bool now)
{
    if (!m_signedIn)
        return;
    m_context->setSession(nullptr);
    m_signedIn->stop();
    std::unique_ptr<SignedInSession> going = std::move(m_signedIn);
    Q_EMIT signedInChanged();
    if (now)
        return;
    SignedInSession *key = going.get();
    m_retired.push_back(std::move(going));
    QTimer::singleShot(0, this, [this, key] {
        std::erase_if(m_retired, [key](const auto &retired) { return retired.get() == key; });
    });
}

void StartupFlow::updateSignedInSession()
{
    if (page() != Page::SignedIn) {
        dropSignedInSession();
        return;
    }
    const QString base =
        Session::normaliseInstanceUrl(m_sessionUrl.isEmpty() ? m_instanceField : m_sessionUrl);
    if (m_signedIn && base == m_baseUrl)
        return;
    // A new instance: everything that depends on it is rebuilt.
    dropSignedInSession();
    if (base != m_baseUrl) {
        m_baseUrl = base;
        Q_EMIT baseUrlChanged();
    }
    if (m_appVersion.isEmpty())
        fetchAppVersion();

    SignedInSession::Options options;
    options.baseUrl = base;
    options.auth = m_auth;
    options.session = m_session;
    options.chat = m_chat;
    options.presence = m_presence;
    options.storage = m_localStorage.get();
    options.copy = m_localCopy.get();
    options.recent = m_copyRecent;
    options.copySettleMs = m_options.copySettleMs;
    // A refused refresh: the session goes after the current event.
    options.onUnauthorized = [self = QPointer<StartupFlow>(this)] {
        if (self)
            self->logout();
    };
    m_signedIn = std::make_unique<SignedInSession>(std::move(options));
    m_context->setSession(m_signedIn.get());
    updateAccount();
    m_signedIn->outbox()->resume();
    Q_EMIT signedInChanged();
}

void StartupFlow::updateAccount()
{
    AccountScope scope;
    if (const auto user = m_auth->user()) {
        scope.instance = Session::normaliseInstanceUrl(m_sessionUrl.isEmpty() ? m_instanceField : m_sessionUrl);
        scope.userId = user->id;
    }
    m_chat->setAccount(scope);
    if (m_signedIn)
        m_signedIn->outbox()->setScope(scope);
}

bool StartupFlow::applyLocalCopy(const QString &instance)
{
    if (!m_localCopy)
        return false;
    const std::optional<LocalCopySnapshot> copy = m_localCopy->read(instance);
    // A copy without a valid user is refused before any store is touched, so a false result leaves
    // the stores as they were.
    if (!copy || !copy->user.isValid())
        return false;
    LocalCopyKeeper::fill(*copy, m_chat, m_presence);
    m_auth->setUser(std::make_shared<const CurrentUser>(copy->user));
    m_copyRecent = copy->recent;
    // value(0) gives an empty id when the list is empty, which stands for no channel.
    m_lastChannelId = m_copyRecent.value(0);
    Q_EMIT lastChannelIdChanged();
    return true;
}

void StartupFlow::forgetLocalCopy()
{
    if (m_signedIn)
        m_signedIn->copyKeeper()->stop();
    if (m_localCopy)
        m_localCopy->drop();
    // Local storage files moved aside hold this person's drafts and messages too.
    if (m_localStorage)
        StorageFiles::removeAside(m_localStorage->filePath());
    m_copyRecent.clear();
    if (!m_lastChannelId.isEmpty()) {
        m_lastChannelId.clear();
        Q_EMIT lastChannelIdChanged();
    }
}

QCoro::Task<void> StartupFlow::fetchAppVersion()
{
    QString version;
    try {
        if (m_options.host) {
            auto asking = m_options.host->appVersion();
            version = co_await guarded(this, std::move(asking));
        }
    } catch (const std::exception &) {
    }
    if (version != m_appVersion) {
        m_appVersion = version;
        Q_EMIT appVersionChanged();
    }
}

QCoro::Task<void> StartupFlow::readStoredInstance(std::shared_ptr<std::pair<QString, QStringList>> out)
{
    if (m_options.host && !m_localStorage) {
        auto asking = m_options.host->appDataDir();
        // Runs on past the time limit of `run`: the flow may be gone by then.
        const QString dir = co_await guarded(this, std::move(asking));
        if (!m_localStorage) {
            m_localStorage = std::make_unique<LocalStorage>(dir + u'/' + LocalStorage::defaultFileName());
            LocalStorage::setShared(m_localStorage.get());
            Appearance::instance()->useStorage(m_localStorage.get());
            m_secureStore->setMirror(m_localStorage.get());
            // Drafts of earlier runs come back; new ones are kept as typed.
            m_chat->setStorage(m_localStorage.get());
            m_chat->loadDraftsFromStorage();
            m_localCopy = std::make_unique<LocalCopy>(dir + u'/' + LocalCopy::defaultFileName());
        }
    }
    // Both reads run at once.
    auto url = m_session->readInstanceUrl();
    auto history = m_session->readServerHistory();
    out->first = co_await std::move(url);
    out->second = co_await std::move(history);
}

QCoro::Task<void> StartupFlow::run()
{
    if (m_started)
        co_return;
    m_started = true;

    // The keyring's unlock prompt open: the loading screen stays until the
    // person has answered it.
    const auto keyringPrompt = [store = QPointer<SecureStore>(m_secureStore)] {
        return store && store->awaitingKeyring();
    };
    auto stored = std::make_shared<std::pair<QString, QStringList>>();
    bool storageOk = true;
    QString storageError;
    try {
        auto reading = withinLimit(readStoredInstance(stored), m_options.storageLimitMs, keyringPrompt);
        co_await guarded(this, std::move(reading));
    } catch (const std::exception &e) {
        storageOk = false;
        storageError = QString::fromUtf8(e.what());
    }

    if (storageOk) {
        const QString url = stored->first;
        qInfo().noquote() << "[init] stored url:" << url << "history:" << stored->second;
        setInstanceField(url);
        setServerHistory(stored->second);
        if (!url.isEmpty()) {
            // With a copy of what the person last saw, the frame draws from it
            // as soon as the stored tokens are in place (a token that needs a
            // refresh first waits for the fresh one, so that only one refresh
            // runs); the profile and every list follow from the server.
            QMetaObject::Connection early;
            if (applyLocalCopy(Session::normaliseInstanceUrl(url))) {
                early = connect(m_auth, &AuthStore::accessTokenChanged, this, [this, url] {
                    const auto expires = m_auth->accessExpiresAt();
                    const qint64 now = QDateTime::currentSecsSinceEpoch();
                    if (!m_loading || !m_auth->isAuthenticated() || (expires && *expires - 60 < now))
                        return;
                    setSessionUrl(url);
                    setLoading(false);
                });
            }
            auto restored = std::make_shared<bool>(false);
            try {
                // The restore runs on past the limit (its tokens may still
                // arrive): its answer goes to `restored`, never to the flow.
                auto restoring = m_session->restoreSession(m_auth, url);
                auto limited = withinLimit(resultInto(std::move(restoring), restored), m_options.restoreLimitMs,
                                           keyringPrompt);
                co_await guarded(this, std::move(limited));
                qInfo().noquote() << "[init] session restored:" << (*restored ? "true" : "false");
                disconnect(early);
                if (*restored)
                    setSessionUrl(url);
                else if (!m_auth->isAuthenticated())
                    m_auth->logout(); // the copy's user goes with the session
            } catch (const std::exception &e) {
                disconnect(early);
                qWarning().noquote() << "[init] session restore failed:" << e.what();
            }
        }
    } else {
        qWarning().noquote() << "[init] storage error:" << storageError;
    }
    // A restore still running past its token step has put the stored tokens in
    // AuthStore: the signed-in application shows at once and the profile
    // follows; a later failure logs out and brings the sign-in screen back.
    setLoading(false);
}

QCoro::Task<void> StartupFlow::restoreAfterUnlock()
{
    if (m_loading || m_signingIn || m_auth->isAuthenticated())
        co_return;
    auto reading = m_session->readInstanceUrl();
    const QString url = co_await guarded(this, std::move(reading));
    if (url.isEmpty() || m_signingIn || m_auth->isAuthenticated())
        co_return;
    bool restored = false;
    try {
        auto restoring = m_session->restoreSession(m_auth, url);
        restored = co_await guarded(this, std::move(restoring));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[init] session restore failed:" << e.what();
    }
    qInfo().noquote() << "[init] session restored after the keyring was unlocked:" << (restored ? "true" : "false");
    if (restored && !m_signingIn)
        setSessionUrl(url);
}

QCoro::Task<void> StartupFlow::signIn()
{
    if (m_signingIn)
        co_return;
    const QString url = m_instanceField.trimmed();
    if (url.isEmpty()) {
        setError(QStringLiteral("Veuillez entrer l'URL de votre instance"));
        co_return;
    }
    setError(QString());
    setSigningIn(true);
    const quint64 generation = ++m_signInGeneration;
    QString failure;
    bool failed = false;
    try {
        auto starting = m_session->signIn(m_auth, url);
        co_await guarded(this, std::move(starting));
        if (generation == m_signInGeneration) {
            auto adding = m_session->addToServerHistory(url);
            co_await guarded(this, std::move(adding));
            if (generation == m_signInGeneration)
                setSessionUrl(url);
        }
    } catch (const std::exception &) {
        failed = true;
        failure = describe(std::current_exception());
    }
    if (generation != m_signInGeneration)
        co_return; // cancelled or replaced meanwhile
    if (failed) {
        setError(failure.isEmpty() ? QStringLiteral("Erreur de connexion") : failure);
        setSigningIn(false);
    }
}

// The services and the local copy are not dropped here; that follows when AuthStore reports that
// it is no longer authenticated.
QCoro::Task<void> StartupFlow::signOut()
{
    m_session->cancelSignIn();
    setSigningIn(false);
    co_await m_session->logout(m_auth);
}

void StartupFlow::start()
{
    Appearance::instance()->follow(m_options.host);
    run();
}

void StartupFlow::submit() { signIn(); }

void StartupFlow::cancel()
{
    // Raised before the Session is told, so a signIn() that resumes during cancelSignIn() already
    // finds itself out of date and shows no error.
    ++m_signInGeneration;
    m_session->cancelSignIn();
    setSigningIn(false);
    setError(QString());
}

void StartupFlow::logout() { signOut(); }

void StartupFlow::chooseHistoryEntry(const QString &url) { setInstanceField(url); }

#include "StartupFlow.moc"
