#pragma once
// Authorisation codes (PKCE S256) and bearer tokens with refresh rotation.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace dev {

class OAuth
{
public:
    static constexpr auto kClientId = "elvent-desktop-dev";

    explicit OAuth(qint64 tokenLifetimeSeconds) : m_lifetime(tokenLifetimeSeconds) {}

    // Outcome of GET /oauth/authorize: where to send the browser, or a 400 message
    // when no redirect is safe.
    struct AuthorizeResult {
        QUrl redirect;
        QString error;
    };
    AuthorizeResult authorize(const QUrl &requestUrl, const QString &userId);

    // POST /oauth/token. status 200 with the token answer, or 400/401 with an OAuth error body.
    struct TokenResult {
        int status;
        QJsonObject body;
    };
    TokenResult token(const QJsonObject &body);

    // The user behind a valid, unexpired access token, or an empty text.
    QString userFor(const QString &accessToken) const;

    void expireAll();
    void revokeAll();
    // Tokens survive a restart in this file (as a real server's sessions do):
    // those it holds are accepted now, and every change is written back.
    void keepTokensIn(const QString &file);
    qint64 lifetime() const { return m_lifetime; }

    static bool redirectAllowed(const QString &uri);
    static QString challengeOf(const QString &verifier);

private:
    struct Code {
        QString userId, clientId, redirectUri, challenge, scope;
        qint64 expiresAt;
    };
    struct Access {
        QString userId;
        qint64 expiresAt;
    };
    TokenResult issue(const QString &userId, const QString &scope);
    static TokenResult oauthError(int status, const QString &code, const QString &description);
    void saveTokens() const;

    qint64 m_lifetime;
    QHash<QString, Code> m_codes;
    QHash<QString, Access> m_access;
    QHash<QString, QString> m_refresh; // refresh token -> user id
    QString m_tokenFile;
};

} // namespace dev
