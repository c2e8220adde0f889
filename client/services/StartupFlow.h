#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class AppContext;
class AuthStore;
class ChatStore;
class PresenceStore;
class ProjectActivityStore;
class HostBridge;
class LocalCopy;
class LocalStorage;
struct LocalCopySnapshot;
class SecureStore;
class Session;
class SignedInSession;

// The root of the interface: makes the stores, runs the start-up sequence
// (stored instance, session restore) and drives the sign-in screen. While
// someone is signed in it holds their `SignedInSession`, made when the page
// turns to the signed-in frame and dropped whole when it leaves it or the
// instance changes.
class StartupFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    // What the window shows: start-up, the sign-in screen or the signed-in
    // frame (QML: StartupFlow.Loading, StartupFlow.SignIn, StartupFlow.SignedIn).
    enum class Page { Loading, SignIn, SignedIn };
    Q_ENUM(Page)

private:
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString instanceField READ instanceField WRITE setInstanceField NOTIFY instanceFieldChanged)
    Q_PROPERTY(QString sessionUrl READ sessionUrl NOTIFY sessionUrlChanged)
    Q_PROPERTY(QStringList serverHistory READ serverHistory WRITE setServerHistory NOTIFY serverHistoryChanged)
    // One entry per history URL: {url, label, current}
    Q_PROPERTY(QVariantList historyChips READ historyChips NOTIFY historyChipsChanged)
    Q_PROPERTY(AuthStore *authStore READ authStore CONSTANT)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY baseUrlChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    // The signed-in session's: the server has not been reachable for a
    // moment, what shows is the local copy and what was loaded before.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    // The channel open when the local copy was last written (empty: none).
    Q_PROPERTY(QString lastChannelId READ lastChannelId NOTIFY lastChannelIdChanged)
    // No keyring seals the stored session: the settings say so.
    Q_PROPERTY(bool credentialsFileOnly READ credentialsFileOnly NOTIFY credentialsFileOnlyChanged)
public:
    struct Options {
        HostBridge *host = nullptr;
        int storageLimitMs = 5000;
        int restoreLimitMs = 10000;
        int vaultOpenLimitMs = 2000;
        int pollIntervalMs = 500;
        // Pause after the last change before the local copy is written.
        int copySettleMs = 1500;
    };

    // For QML: talks to the running host.
    explicit StartupFlow(QObject *parent = nullptr);
    StartupFlow(Options options, QObject *parent);
    ~StartupFlow() override;

    Page page() const;
    bool loading() const { return m_loading; }
    bool signingIn() const { return m_signingIn; }
    const QString &error() const { return m_error; }
    const QString &instanceField() const { return m_instanceField; }
    void setInstanceField(const QString &text);
    const QString &sessionUrl() const { return m_sessionUrl; }
    const QStringList &serverHistory() const { return m_serverHistory; }
    void setServerHistory(const QStringList &history);
    QVariantList historyChips() const;
    AuthStore *authStore() const { return m_auth; }
    // The instance the signed-in application talks to (normalised).
    const QString &baseUrl() const { return m_baseUrl; }
    const QString &appVersion() const { return m_appVersion; }
    bool offline() const;
    const QString &lastChannelId() const { return m_lastChannelId; }
    bool credentialsFileOnly() const;
    LocalCopy *localCopy() const { return m_localCopy.get(); }

    ChatStore *chatStore() const { return m_chat; }
    PresenceStore *presenceStore() const { return m_presence; }
    ProjectActivityStore *projectActivityStore() const { return m_projectActivity; }

    // The signed-in account's services, while the signed-in frame shows.
    SignedInSession *signedIn() const { return m_signedIn.get(); }
    AppContext *context() const { return m_context; }
    Session *session() const { return m_session; }
    SecureStore *secureStore() const { return m_secureStore; }

    // A history entry as its chip shows it: without "http://" or "https://".
    static QString historyLabel(const QString &url);

    // Runs the start-up sequence once (QML calls start()).
    QCoro::Task<void> run();
    // Sign-in from the button or Enter; ignored while a sign-in is pending.
    QCoro::Task<void> signIn();
    QCoro::Task<void> signOut();

    Q_INVOKABLE void start();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void logout();
    // A chip puts its full entry in the field; it does not sign in.
    Q_INVOKABLE void chooseHistoryEntry(const QString &url);

Q_SIGNALS:
    void pageChanged();
    void loadingChanged();
    void signingInChanged();
    void errorChanged();
    void instanceFieldChanged();
    void sessionUrlChanged();
    void serverHistoryChanged();
    void historyChipsChanged();
    void baseUrlChanged();
    void appVersionChanged();
    // The signed-in session came or went.
    void signedInChanged();
    void offlineChanged();
    void lastChannelIdChanged();
    void credentialsFileOnlyChanged();

private:
    QCoro::Task<void> readStoredInstance(std::shared_ptr<std::pair<QString, QStringList>> out);
    void setLoading(bool value);
    void setSigningIn(bool value);
    void setError(const QString &text);
    void setSessionUrl(const QString &url);
    void updatePage();
    // Builds or drops the signed-in session to follow the page.
    void updateSignedInSession();
    // Stops the signed-in session now and destroys it after the current
    // event (a sign-out may start inside one of its own callbacks or
    // coroutines); `now` destroys it at once (teardown of the flow).
    void dropSignedInSession(bool now = false);
    QCoro::Task<void> fetchAppVersion();
    // The stored session again, once the keyring that kept the vault closed
    // at start is unlocked, while the sign-in screen shows.
    QCoro::Task<void> restoreAfterUnlock();
    // Fills the stores from the copy of `instance`; false when there is none.
    bool applyLocalCopy(const QString &instance);
    void updateAccount();
    // Sign-out, or the session ended: nothing of it stays on disk.
    void forgetLocalCopy();

    Options m_options;
    ChatStore *m_chat = nullptr;
    PresenceStore *m_presence = nullptr;
    AuthStore *m_auth = nullptr;
    ProjectActivityStore *m_projectActivity = nullptr;
    AppContext *m_context = nullptr;
    SecureStore *m_secureStore = nullptr;
    Session *m_session = nullptr;
    std::unique_ptr<LocalStorage> m_localStorage;
    std::unique_ptr<LocalCopy> m_localCopy;
    QStringList m_copyRecent;
    QString m_lastChannelId;
    std::unique_ptr<SignedInSession> m_signedIn;
    // Sessions stopped and on their way out after the current event.
    std::vector<std::unique_ptr<SignedInSession>> m_retired;
    bool m_started = false;
    bool m_loading = true;
    bool m_signingIn = false;
    quint64 m_signInGeneration = 0;
    QString m_error;
    QString m_instanceField;
    QString m_sessionUrl;
    QStringList m_serverHistory;
    QString m_baseUrl;
    QString m_appVersion;
    Page m_lastPage = Page::Loading;
};
