#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The message text format for views: rendering and the plain-text forms.
class MessageFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The link in a message's plain form that asks for its formatting.
    Q_PROPERTY(QString showFormattedLink READ showFormattedLink CONSTANT)

public:
    enum LinkKind {
        NoLink,       // refused: any other scheme or path, or a control character
        ChannelLink,  // "/channels/<id>" (exact case): shown inside the window
        DocumentLink, // "/documents/files/<id>" (exact case): server base URL + path, opened outside
        ExternalLink, // explicit http, https, mailto or tel scheme: opened outside
    };
    Q_ENUM(LinkKind)

    explicit MessageFormat(QObject *parent = nullptr);

    // Rich text for a message body (remembered per text). A message too
    // costly to format comes in its plain form unless `formatted` is set.
    Q_INVOKABLE QString render(const QString &text, bool deleted = false, bool formatted = false) const;
    QString showFormattedLink() const;
    Q_INVOKABLE QString channelPreview(const QString &text) const;
    Q_INVOKABLE QString notificationBody(const QString &text) const;
    Q_INVOKABLE bool mentionsUser(const QString &text, const QString &userId) const;
    Q_INVOKABLE QString narrativeForm(const QString &text) const;
    // What a screen reader says for a message body.
    Q_INVOKABLE QString spokenForm(const QString &text, bool deleted = false) const;

    Q_INVOKABLE static LinkKind linkKind(const QString &link);
    // The channel id of a "/channels/<id>" link, else empty.
    Q_INVOKABLE static QString channelIdOf(const QString &link);
};
