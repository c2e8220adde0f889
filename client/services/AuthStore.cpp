/*
 * Holds the session's user, tokens and instance URL, storing new values before emitting the
 * matching change signals.
 */
#include "AuthStore.h"

QVariantMap AuthStore::userMap() const
{
    return m_user ? m_user->derived().toJson().toVariantMap() : QVariantMap();
}

QString AuthStore::displayName() const { return m_user ? m_user->derived().displayName : QString(); }

void AuthStore::setTokens(const QString &access, const QString &refresh, std::optional<qint64> accessExpiresAt)
{
    // Read before the overwrite: going from "a" to "b" emits accessTokenChanged alone, from empty
    // to "a" both signals.
    const bool wasAuthenticated = isAuthenticated();
    const bool accessChanged = access != m_accessToken;
    m_accessToken = access;
    m_refreshToken = refresh;
    m_accessExpiresAt = access.isEmpty() ? std::nullopt : accessExpiresAt;
    if (accessChanged)
        Q_EMIT accessTokenChanged();
    if (wasAuthenticated != isAuthenticated())
        Q_EMIT authenticatedChanged();
}

void AuthStore::setUser(std::shared_ptr<const CurrentUser> user)
{
    // An equal user in another object keeps the old pointer and emits nothing.
    if (user == m_user || (user && m_user && *user == *m_user))
        return;
    m_user = std::move(user);
    Q_EMIT userChanged();
}

void AuthStore::setInstanceUrl(const QString &url)
{
    if (url == m_instanceUrl)
        return;
    m_instanceUrl = url;
    Q_EMIT instanceUrlChanged();
}

void AuthStore::logout()
{
    // During userChanged the old tokens are still set.
    setUser(nullptr);
    setTokens(QString(), QString());
}
