#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include "ChatStore.h"

class HostBridge;

// Keeps the launcher badge equal to the chat store's total unread count.
class BadgeUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BadgeUpdater(QObject *parent = nullptr);
    ~BadgeUpdater() override;

    void setHost(HostBridge *host) { m_host = host; } // default: the current host

    // Sets the badge once now, then at every change of the total.
    Q_INVOKABLE void start(ChatStore *chat);
    Q_INVOKABLE void stop();

private:
    void update(bool force);

    HostBridge *m_host = nullptr;
    QPointer<ChatStore> m_chat;
    QMetaObject::Connection m_connection;
    int m_last = -1;
};
