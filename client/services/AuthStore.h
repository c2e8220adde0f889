#pragma once

#include "records/Participants.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// The application-wide session state: the signed-in user, the tokens and the
// instance URL. Tokens never leave C++ (no QML property carries them).
class AuthStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the start-up flow")
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY authenticatedChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY userChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString instanceUrl READ instanceUrl NOTIFY instanceUrlChanged)
public:
    using QObject::QObject;

    std::shared_ptr<const CurrentUser> user() const { return m_user; }
    bool hasUser() const { return m_user != nullptr; }
    QVariantMap userMap() const;
    // The user's display name, else e-mail, else "Utilisateur"; empty without a user.
    QString displayName() const;
    const QString &accessToken() const { return m_accessToken; }
    const QString &refreshToken() const { return m_refreshToken; }
    const QString &instanceUrl() const { return m_instanceUrl; }
    bool isAuthenticated() const { return !m_accessToken.isEmpty(); }
    // When the access token stops being accepted (seconds since the epoch);
    // none when the server gave no lifetime.
    std::optional<qint64> accessExpiresAt() const { return m_accessExpiresAt; }

    void setTokens(const QString &access, const QString &refresh, std::optional<qint64> accessExpiresAt = {});
    void setUser(std::shared_ptr<const CurrentUser> user);
    void setInstanceUrl(const QString &url);
    // Clears the user and both tokens; the instance URL stays.
    Q_INVOKABLE void logout();

Q_SIGNALS:
    void userChanged();
    void accessTokenChanged();
    void authenticatedChanged();
    void instanceUrlChanged();

private:
    std::shared_ptr<const CurrentUser> m_user;
    QString m_accessToken;
    QString m_refreshToken;
    std::optional<qint64> m_accessExpiresAt;
    QString m_instanceUrl;
};
