#pragma once

#include "ApiCatalogue.h"
#include "ElventError.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The OAuth settings of one sign-in flow (or of a refresh).
struct OAuthConfig {
    QString baseUrl; // normalised instance URL
    QString clientId;
    QString redirectUri;
    QString scopes = QStringLiteral("read write");
};

// ServerOAuthConfig (what the instance serves at /elvent/api/v1/oauth_config)
// lives with the catalogue's call that reads it.

// The token endpoint's answer; other fields are ignored.
struct TokenResponse {
    QString accessToken;
    QString refreshToken;
    std::optional<qint64> createdAt; // seconds since the epoch
    std::optional<qint64> expiresIn; // seconds

    static TokenResponse fromJson(const QJsonObject &object);
};

// The tokens as kept under "elvent_tokens".
struct StoredTokens {
    QString accessToken;
    QString refreshToken;
    // Seconds since the epoch; none when the server gave no lifetime, in which
    // case the tokens are used until the server refuses them.
    std::optional<qint64> expiresAt;

    static StoredTokens fromResponse(const TokenResponse &response);
    // Nothing when the text is not a JSON object.
    static std::optional<StoredTokens> fromJsonText(const QString &text);
    QString toJsonText() const;
};

// A token endpoint call answered with a non-success status.
class OAuthTokenError : public ElventError {
public:
    OAuthTokenError(int status, QString message) : ElventError(std::move(message)), m_status(status) {}
    int status() const noexcept { return m_status; }
    static QString name() { return QStringLiteral("OAuthTokenError"); }

private:
    int m_status;
};
