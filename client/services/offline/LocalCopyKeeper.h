#pragma once

#include "LocalCopy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class AuthStore;
class PresenceStore;

// Keeps the local copy in step with the stores: after changes settle (or at
// the latest `maxWaitMs` after the first of a busy run), a snapshot of the
// channel list, counts, user and the recently opened channels' messages goes
// to the copy's writer thread. Taking the snapshot only copies shared lists.
class LocalCopyKeeper : public QObject {
    Q_OBJECT
public:
    struct Options {
        LocalCopy *copy = nullptr;
        ChatStore *chat = nullptr;
        AuthStore *auth = nullptr;
        QString instance;
        int settleMs = 1500;
        int maxWaitMs = 10000;
    };

    explicit LocalCopyKeeper(Options options, QObject *parent = nullptr);
    ~LocalCopyKeeper() override;

    // Most recently opened first.
    const QStringList &recent() const { return m_recent; }
    void setRecent(const QStringList &recent) { m_recent = recent; }
    // The person opened this channel: its messages are kept from now on.
    void noteOpened(const QString &channelId);

    LocalCopySnapshot snapshot() const;
    // Writes what is held now (before quitting) unless nothing changed.
    void flush();
    // No more writes (sign-out): a pending one is dropped.
    void stop();

    // The stores as the copy left them, before any server answer. Messages
    // only for channels the store holds none for.
    static void fill(const LocalCopySnapshot &snapshot, ChatStore *chat, PresenceStore *presence);

private:
    void changed();
    void save();

    Options m_opt;
    QPointer<ChatStore> m_chat;
    QPointer<AuthStore> m_auth;
    QStringList m_recent;
    QTimer m_settle;
    QElapsedTimer m_firstChange;
    bool m_dirty = false;
    bool m_stopped = false;
};
