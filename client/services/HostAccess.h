#pragma once

#include <QObject>
#include <QQmlEngine>

// The host operations that views trigger directly (drag regions, links).
class HostAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void startDragging();
    // Opens an http, https, mailto or tel address outside; other schemes are refused.
    Q_INVOKABLE void openExternal(const QString &url);
};
