#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// The window's in-app history of paths, with back and forward. A path that no
// route takes is replaced by "/".
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the shell")
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)
    // "home", "channel", "drafts" or "unread"
    Q_PROPERTY(QString route READ route NOTIFY pathChanged)
    // The ":channelId" of the channel route (empty elsewhere).
    Q_PROPERTY(QString routeChannelId READ routeChannelId NOTIFY pathChanged)
    // The message the channel route opens at ("?message=<id>"; empty otherwise).
    Q_PROPERTY(QString routeMessageId READ routeMessageId NOTIFY pathChanged)
    // The message whose thread the channel route opens beside it (empty: none).
    Q_PROPERTY(QString routeThreadId READ routeThreadId NOTIFY pathChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY pathChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY pathChanged)
public:
    explicit Router(QObject *parent = nullptr);

    QString path() const { return m_stack.at(m_index); }
    QString route() const;
    QString routeChannelId() const;
    QString routeMessageId() const;
    QString routeThreadId() const;
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < m_stack.size(); }

    Q_INVOKABLE void navigate(const QString &path);
    Q_INVOKABLE void replace(const QString &path);
    Q_INVOKABLE void back();
    Q_INVOKABLE void forward();

Q_SIGNALS:
    void pathChanged();
    // Someone asked to go to `path` (a row, a result, a link), also when it
    // is the page that shows already; not sent for replace, back or forward.
    void opened(const QString &path);
    // Every path the location passes through, the ones the catch-all then
    // replaces included (the page history records those too).
    void visited(const QString &path);

private:
    bool settle();
    QStringList m_stack{QStringLiteral("/")};
    qsizetype m_index = 0;
};
