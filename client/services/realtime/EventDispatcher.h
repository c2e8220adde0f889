#pragma once

#include "CableClock.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>

struct Channel;
class ChatStore;
class PresenceStore;
class ProjectActivityStore;
class MissingChannelLoader;

// How one stream's events are applied (the channel stream and the user stream differ).
struct DispatchOptions {
    QString ownChannelId;       // fallback for events without channelId
    QString currentUserId;      // empty: the visibility filter is off
    bool bumpAttachments = false;
    bool bumpMembers = false;
    bool applyReactions = true;
    ProjectActivityStore *projects = nullptr; // none: activity_update is ignored
    MissingChannelLoader *missingChannels = nullptr;

    static DispatchOptions channelStream(const QString &channelId, const QString &currentUserId,
                                         ProjectActivityStore *projects);
    static DispatchOptions userStream(MissingChannelLoader *loader);
};

// Turns realtime events into store operations.
class EventDispatcher {
public:
    static constexpr int ProjectClearDelayMs = 3000;

    EventDispatcher(ChatStore *chat, PresenceStore *presence, std::shared_ptr<CableClock> clock = {});
    void dispatch(const QJsonObject &event, const DispatchOptions &options);

private:
    void newMessage(const QJsonObject &event, const DispatchOptions &options);
    void unreadUpdate(const QJsonObject &event, const DispatchOptions &options);
    void readStateUpdate(const QJsonObject &event);
    void reaction(const QJsonObject &event, bool added);
    void activityUpdate(const QJsonObject &event, const DispatchOptions &options);
    // Fills `change` with the last-message fields unless they would move back in time.
    bool setLastMessage(const QString &channelId, const QString &at, const QString &preview,
                        const QString &senderName, Channel &change) const;

    QPointer<ChatStore> m_chat;
    QPointer<PresenceStore> m_presence;
    std::shared_ptr<CableClock> m_clock;
    // Replies already counted on their parent, so a replayed reply counts once.
    QSet<QString> m_countedReplies;
};
