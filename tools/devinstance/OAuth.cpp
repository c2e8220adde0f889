/*
 * Runs the authorization code flow and keeps the tokens it hands out. authorize() checks the
 * browser's request and stores a one-use code; token() trades that code, or a refresh token, for a
 * new pair made by issue(); userFor() then maps an access token to its user. The three hashes for
 * codes, access tokens and refresh tokens are the shared state. The two token hashes are copied to
 * disk by saveTokens() after each change, but only once keepTokensIn() has named a file. Pending
 * codes live in memory alone, so a restart drops them.
 */
#include "OAuth.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace dev {

// The generator fills whole 32-bit words, so bytes must be a multiple of 4. A call with 32 fills 8
// words and gives 43 characters of base64url, which need no escaping in a query.
static QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

static qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

// A SHA-256 digest has 32 bytes, which makes 43 characters without padding. The alphabet and the
// missing "=" must match what the client sends as code_challenge, since token() compares the two
// as plain text.
QString OAuth::challengeOf(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool OAuth::redirectAllowed(const QString &uri)
{
    const QUrl u(uri, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("http") && u.host() == QLatin1String("127.0.0.1")
        && u.port() > 0 && u.path() == QLatin1String("/callback") && u.userInfo().isEmpty() && !u.hasFragment();
}

// The order of checks decides how a failure travels. Until client_id and redirect_uri have passed,
// the result holds only an error text; after that, failures go back to the client as query items
// on the redirect.
OAuth::AuthorizeResult OAuth::authorize(const QUrl &requestUrl, const QString &userId)
{
    // The query is form-encoded: "+" stands for a space.
    QString rawQuery = requestUrl.query(QUrl::FullyEncoded);
    // QUrlQuery leaves "+" alone, so it is replaced before parsing: "read+write" becomes
    // "read%20write" and decodes to two scopes. A literal plus arrives as %2B and is not touched.
    rawQuery.replace(u'+', QStringLiteral("%20"));
    const QUrlQuery q(rawQuery);
    // A missing parameter reads as an empty string, which each check below refuses.
    auto value = [&](const char *key) { return q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const QString clientId = value("client_id");
    const QString redirectUri = value("redirect_uri");
    if (clientId != QLatin1String(kClientId))
        return {{}, QStringLiteral("Unknown client_id")};
    if (!redirectAllowed(redirectUri))
        return {{}, QStringLiteral("redirect_uri must be http://127.0.0.1:<port>/callback")};

    QUrl redirect(redirectUri);
    QUrlQuery back;
    const QString state = value("state");
    // Adds to the shared query object, so it may run only once per request; each caller returns
    // its result at once. The state is echoed when there is one, so the client can match the
    // answer to its request.
    auto error = [&](const QString &code, const QString &description) {
        back.addQueryItem(QStringLiteral("error"), code);
        back.addQueryItem(QStringLiteral("error_description"), description);
        if (!state.isEmpty())
            back.addQueryItem(QStringLiteral("state"), state);
        redirect.setQuery(back);
        return AuthorizeResult{redirect, {}};
    };
    if (value("response_type") != QLatin1String("code"))
        return error(QStringLiteral("unsupported_response_type"), QStringLiteral("response_type must be code"));
    if (value("code_challenge_method") != QLatin1String("S256"))
        return error(QStringLiteral("invalid_request"), QStringLiteral("code_challenge_method must be S256"));
    const QString challenge = value("code_challenge");
    // 43 is the length challengeOf() produces. Only the length is tested here; the comparison with
    // the verifier comes in token().
    if (challenge.size() < 43 || challenge.size() > 128)
        return error(QStringLiteral("invalid_request"), QStringLiteral("code_challenge is missing or malformed"));
    if (state.isEmpty())
        return error(QStringLiteral("invalid_request"), QStringLiteral("state is required"));
    const QString scope = value("scope");
    // Skipping empty parts lets doubled spaces pass. An empty scope gives an empty list, which the
    // loop accepts and the check after it refuses.
    const QStringList scopes = scope.split(u' ', Qt::SkipEmptyParts);
    for (const QString &s : scopes) {
        if (s != QLatin1String("read") && s != QLatin1String("write"))
            return error(QStringLiteral("invalid_scope"), QStringLiteral("Unknown scope ") + s);
    }
    if (scopes.isEmpty())
        return error(QStringLiteral("invalid_scope"), QStringLiteral("scope is required"));

    const QString code = randomToken(32);
    // The code is valid for 600 seconds. The redirect URI and challenge are stored with it because
    // token() must compare them with what the client sends later.
    m_codes.insert(code, Code{userId, clientId, redirectUri, challenge, scope, nowSecs() + 600});
    back.addQueryItem(QStringLiteral("code"), code);
    back.addQueryItem(QStringLiteral("state"), state);
    redirect.setQuery(back);
    return {redirect, {}};
}

OAuth::TokenResult OAuth::oauthError(int status, const QString &code, const QString &description)
{
    return {status, QJsonObject{{"error", code}, {"error_description", description}}};
}

// Both tokens are stored and saved before the answer is built. With a lifetime of 7200 and now at
// 1000, the access token ends at 8200, while the answer gives created_at 1000 and expires_in 7200.
// The refresh token is stored without an expiry.
OAuth::TokenResult OAuth::issue(const QString &userId, const QString &scope)
{
    const QString access = randomToken(32);
    const QString refresh = randomToken(32);
    const qint64 now = nowSecs();
    m_access.insert(access, Access{userId, now + m_lifetime});
    m_refresh.insert(refresh, userId);
    saveTokens();
    return {200, QJsonObject{{"access_token", access}, {"refresh_token", refresh}, {"token_type", "Bearer"},
                             {"created_at", now}, {"expires_in", m_lifetime}, {"scope", scope}}};
}

OAuth::TokenResult OAuth::token(const QJsonObject &body)
{
    const QString grant = body.value("grant_type").toString();
    const QString clientId = body.value("client_id").toString();
    // The client is checked before the grant, so an unknown client gets 401 and does not spend a
    // code or a refresh token.
    if (clientId != QLatin1String(kClientId))
        return oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Unknown client"));

    if (grant == QLatin1String("authorization_code")) {
        const QString code = body.value("code").toString();
        // A code is spent by its first use, whatever the outcome.
        auto it = m_codes.find(code);
        if (code.isEmpty() || it == m_codes.end())
            return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Unknown or used code"));
        // Copied out before the erase, which invalidates the iterator; the checks below read the
        // copy.
        const Code c = it.value();
        m_codes.erase(it);
        if (c.expiresAt < nowSecs())
            return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Code expired"));
        // Compared as exact text with the value given to authorize(), with no normalising of the
        // URL.
        if (body.value("redirect_uri").toString() != c.redirectUri)
            return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("redirect_uri differs"));
        const QJsonValue verifier = body.value("code_verifier");
        // The type test matters: a missing verifier would otherwise be hashed as an empty string.
        if (!verifier.isString() || challengeOf(verifier.toString()) != c.challenge)
            return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("code_verifier does not match"));
        return issue(c.userId, c.scope);
    }
    if (grant == QLatin1String("refresh_token")) {
        const QString refresh = body.value("refresh_token").toString();
        auto it = m_refresh.find(refresh);
        if (refresh.isEmpty() || it == m_refresh.end())
            return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Unknown or rotated refresh token"));
        const QString userId = it.value();
        // Rotation: the old refresh token is gone before the new pair exists, so sending it twice
        // gives invalid_grant the second time. Earlier access tokens stay valid until their own
        // expiry.
        m_refresh.erase(it);
        return issue(userId, QStringLiteral("read write"));
    }
    return oauthError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Unsupported grant_type"));
}

// A token is refused from the very second it expires. Expired entries stay in the hash; they are
// only ignored here.
QString OAuth::userFor(const QString &accessToken) const
{
    auto it = m_access.find(accessToken);
    if (accessToken.isEmpty() || it == m_access.end() || it->expiresAt <= nowSecs())
        return {};
    return it->userId;
}

// A zero expiry makes userFor() refuse every current access token, while refresh tokens stay, so
// clients can still obtain a new pair.
void OAuth::expireAll()
{
    for (auto &a : m_access)
        a.expiresAt = 0;
    saveTokens();
}

// Unlike expireAll(), this leaves nothing to refresh with and drops pending codes too, so each
// client must go through authorize() again.
void OAuth::revokeAll()
{
    m_access.clear();
    m_refresh.clear();
    m_codes.clear();
    saveTokens();
}

void OAuth::keepTokensIn(const QString &file)
{
    // Set before the file is opened, so a first run without a file loads nothing but still writes
    // one at the next change.
    m_tokenFile = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Text that is not a JSON object gives an empty object here, so nothing is loaded and no error
    // is raised.
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject access = o.value("access").toObject();
    for (auto it = access.begin(); it != access.end(); ++it) {
        const QJsonObject a = it.value().toObject();
        m_access.insert(it.key(), Access{a.value("user").toString(), qint64(a.value("expiresAt").toDouble())});
    }
    const QJsonObject refresh = o.value("refresh").toObject();
    for (auto it = refresh.begin(); it != refresh.end(); ++it)
        m_refresh.insert(it.key(), it.value().toString());
}

void OAuth::saveTokens() const
{
    // An empty path means that tokens are kept in memory only.
    if (m_tokenFile.isEmpty())
        return;
    QJsonObject access;
    for (auto it = m_access.begin(); it != m_access.end(); ++it)
        access.insert(it.key(), QJsonObject{{"user", it.value().userId}, {"expiresAt", double(it.value().expiresAt)}});
    QJsonObject refresh;
    for (auto it = m_refresh.begin(); it != m_refresh.end(); ++it)
        refresh.insert(it.key(), it.value());
    // The file is rewritten whole from the hashes, so removed tokens disappear from it as well.
    // The key names must stay in step with those read in keepTokensIn().
    QFile f(m_tokenFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(QJsonObject{{"access", access}, {"refresh", refresh}}).toJson(QJsonDocument::Compact));
}

} // namespace dev
