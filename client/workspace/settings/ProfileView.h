#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// The signed-in user as the Profil tab shows them: initials, and the name
// columns with "—" for an empty name.
class ProfileView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {firstName, lastName, displayName, email, avatarUrl}
    Q_PROPERTY(QVariantMap user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY userChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY userChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
public:
    using QObject::QObject;

    const QVariantMap &user() const { return m_user; }
    void setUser(const QVariantMap &user);
    QString initials() const;
    QString firstName() const;
    QString lastName() const;
    QString displayName() const { return field("displayName"); }
    QString email() const { return field("email"); }
    QString avatarUrl() const { return field("avatarUrl"); }

Q_SIGNALS:
    void userChanged();

private:
    QString field(const char *key) const;
    QVariantMap m_user;
};
