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

private:
    using QObject::QObject;
};
