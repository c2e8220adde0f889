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
    // The link under a long message's beginning that shows more of it.
    Q_PROPERTY(QString showMoreLink READ showMoreLink CONSTANT)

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
    // costly to format comes in its plain form unless `formatted` is set;
    // a long one shows its beginning (`shown`: 0 at first, then the counts
    // nextShown gives). `dark` picks the look's colours (a view passes
    // Theme.dark, so it renders again when the look changes).
    Q_INVOKABLE QString render(const QString &text, bool deleted = false, bool formatted = false, int shown = 0,
                               bool dark = false) const;
    QString showFormattedLink() const;
    QString showMoreLink() const;
    Q_INVOKABLE int nextShown(int shown) const;
    // Puts a message row's selection on the clipboard, without the drawing's
    // own characters; `wholeRow` (all of the row selected) copies the whole
    // message even when only its beginning is shown.
    Q_INVOKABLE void copy(const QString &text, const QString &selected, bool wholeRow) const;
    Q_INVOKABLE QString channelPreview(const QString &text) const;
    Q_INVOKABLE QString notificationBody(const QString &text) const;
    Q_INVOKABLE bool mentionsUser(const QString &text, const QString &userId) const;
    Q_INVOKABLE QString narrativeForm(const QString &text) const;
    // What a screen reader says for a message body.
    Q_INVOKABLE QString spokenForm(const QString &text, bool deleted = false, int shown = 0) const;

    Q_INVOKABLE static LinkKind linkKind(const QString &link);
    // The channel id of a "/channels/<id>" link, else empty.
    Q_INVOKABLE static QString channelIdOf(const QString &link);
};
