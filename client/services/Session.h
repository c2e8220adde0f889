#pragma once

#include "OAuthTypes.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class AuthStore;
struct CurrentUser;
class HostBridge;
class SecureStore;

// Sign-in with OAuth 2 (authorisation code with PKCE S256) through the system
// browser and the host's loopback listener; token refresh; session restore at
// start; the stored instance URL, client id and server history.
class Session : public QObject {
    Q_OBJECT
public:
    struct Options {
        HostBridge *host = nullptr;
        SecureStore *storage = nullptr;
        int pollIntervalMs = 500;
        int tokenTimeoutMs = 30000;
        // Limit of the oauth_config read when no other is given.
        int configTimeoutMs = 30000;
    };

    explicit Session(Options options, QObject *parent = nullptr);
    ~Session() override;

    static QString normaliseInstanceUrl(const QString &url);
    static QString authorizationUrl(const OAuthConfig &config, const QString &challenge, const QString &state);
    static QString fixedRedirectUri() { return QStringLiteral("http://127.0.0.1:0/callback"); }

    // Fails with a text for the sign-in screen: the address could not be
    // reached (also when no answer came within `timeoutMs`, the options'
    // limit when none), it answers but is not an instance, or the instance
    // refused.
    QCoro::Task<ServerOAuthConfig> fetchOAuthConfig(QString instanceUrl, std::optional<int> timeoutMs = {});

    // Starts a browser sign-in; completes once the browser was asked to open
    // the authorisation page. The callback is handled later, by the poll.
    // Cancelled meanwhile (cancelSignIn, or another signIn), it returns
    // without opening anything.
    QCoro::Task<void> signIn(AuthStore *store, QString instanceUrl);
    void cancelSignIn();
    bool isSignInPending() const;

    QCoro::Task<bool> restoreSession(AuthStore *store, QString instanceUrl);
    // The refresh callback of the main ApiClient; never throws.
    QCoro::Task<bool> refreshForClient(AuthStore *store, QString baseUrl);
    // Nothing when no refresh was possible: no refresh token, refused with a
    // 4xx (which ends the session: the store's logout and the stored tokens
    // cleared), or the store no longer holds the refresh token the call was
    // made with (signed out meanwhile: the answer is dropped). Network and
    // server failures are thrown.
    QCoro::Task<std::optional<TokenResponse>> refreshTokens(OAuthConfig config, AuthStore *store);

    QCoro::Task<void> persistTokens(TokenResponse response);
    QCoro::Task<std::optional<StoredTokens>> readStoredTokens();
    QCoro::Task<void> clearStoredTokens();
    QCoro::Task<QString> readInstanceUrl();
    QCoro::Task<QString> readClientId();
    QCoro::Task<QStringList> readServerHistory();
    QCoro::Task<void> addToServerHistory(QString url);
    // The store's logout, then the stored tokens are cleared.
    QCoro::Task<void> logout(AuthStore *store);

    // Server history: the URL first, earlier copies removed, at most 5.
    static QStringList withHistoryEntry(QStringList history, const QString &url);

Q_SIGNALS:
    // A callback was handled: the user is signed in, or the attempt failed
    // and `message` says why, for the sign-in screen.
    void signInSucceeded();
    void signInFailed(const QString &message);

private:
    struct Flow;
    static QCoro::Task<void> pollTick(QPointer<Session> self, std::shared_ptr<Flow> flow);
    // The loopback listener; closed again when `owner` went while it started.
    static QCoro::Task<quint16> startListener(HostBridge *host, QString state, QPointer<Session> owner);
    // False when the flow was cancelled before the tokens were applied.
    // Keeps a signed-in instance: its address, client id and place in the history.
    QCoro::Task<void> rememberInstance(QString instanceUrl, QString clientId);
    QCoro::Task<bool> handleCallback(AuthStore *store, std::shared_ptr<Flow> flow, QString url);
    QCoro::Task<TokenResponse> tokenCall(QString baseUrl, QJsonObject body, QString failurePrefix);
    QCoro::Task<std::shared_ptr<const CurrentUser>> loadProfileWithToken(QString baseUrl, QString token);

    Options m_options;
    QNetworkAccessManager m_network;
    std::shared_ptr<Flow> m_flow;
    // Bumped by every signIn and cancelSignIn: a start-up still awaiting
    // with an older number was cancelled.
    quint64 m_attempt = 0;
};
