#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// Window-level events that views subscribe to.
class WindowEvents : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static WindowEvents *instance();
    static WindowEvents *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    // Files dropped onto the window from the desktop.
    void filesDropped(const QList<QUrl> &urls);
    // Another launch asked to bring the window forward (e.g. an elvent: URL).
    void activationRequested(const QString &url);
    // The person acted on a desktop notification about the channel `about`:
    // "open" (the window was brought forward) or "read" ("Marquer comme lu").
    void notificationActivated(const QString &about, const QString &action);

private:
    // Not default-constructible, so that QML takes the one instance through
    // create() rather than making its own.
    struct Only {};
    explicit WindowEvents(Only) {}
};
