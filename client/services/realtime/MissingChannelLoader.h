#pragma once

#include "records/Envelopes.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class ChatStore;
class PresenceStore;

// Loads a channel the user stream speaks of but the store does not hold.
// Only the channel record is kept; its messages are not stored.
class MissingChannelLoader : public QObject {
    Q_OBJECT
public:
    using Show = std::function<QCoro::Task<ChannelPage>(QString channelId)>;
    MissingChannelLoader(Show show, ChatStore *chat, PresenceStore *presence, QObject *parent = nullptr);
    void request(const QString &channelId);
    bool isLoading(const QString &channelId) const { return m_loading.contains(channelId); }

private:
    QCoro::Task<> load(QString channelId);
    Show m_show;
    QPointer<ChatStore> m_chat;
    QPointer<PresenceStore> m_presence;
    QSet<QString> m_loading;
};
