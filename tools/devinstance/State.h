#pragma once
// The dev instance's whole world, in memory: actors, channels with their
// members, messages and event history, uploads, documents, projects, missions,
// settings. Mutations that other clients must hear about go through the
// operations here, which number channel events and hand them to the broadcaster.
#include "Json.h"

#include <QHash>
#include <QMap>
#include <QVector>
#include <deque>
#include <functional>
#include <vector>

namespace dev {

struct Actor {
    QString id;
    bool agent = false;
    QString firstName, lastName, displayName, email, avatarUrl;
    QString model, description;
    QJsonArray tools;
    QString presence = QStringLiteral("offline"); // seeded people; the signed-in user follows its sockets
    QString statusEmoji, statusText;
    QString typeName() const { return agent ? QStringLiteral("Agents::Agent") : QStringLiteral("User"); }
};

struct Membership {
    QString role = QStringLiteral("member");
    bool favorite = false;
    QString notificationPreference = QStringLiteral("all_messages");
    QString lastReadMessageId;
    QString lastReadAt;
};

struct Reaction {
    QString emoji;
    QStringList actorIds;
};

struct Message {
    QString id, channelId, senderId, senderType, senderName;
    QString content;
    QString messageType = QStringLiteral("text");
    QString parentId, clientId;
    QString createdAt, editedAt, deletedAt;
    bool pinned = false;
    QString pinnedAt;
    QStringList attachmentIds;
    std::vector<Reaction> reactions;
    QJsonArray blocks;
    QJsonObject metadata;
    QStringList mentionedActorIds, mentionedDocumentIds;
    int threadRepliesCount = 0;
    QString visibleTo() const
    {
        const QString v = metadata.value(QStringLiteral("visible_to")).toString();
        return v.isEmpty() ? metadata.value(QStringLiteral("visibleTo")).toString() : v;
    }
};

struct Channel {
    QString id, name, channelType, description, topic, createdAt, creatorId;
    QJsonObject metadata;
    bool archived = false;
    QMap<QString, Membership> members; // actor id -> membership (people and agents)
    std::vector<Message> messages;      // every message of the channel, oldest first
    QHash<QString, int> indexById;
    qint64 seq = 0;                     // last channel event number
    qint64 trimmedThrough = 0;          // events up to this number are no longer retained
    std::deque<QJsonObject> history;    // retained channel events, oldest first
};

struct Upload {
    QString id, name, contentType, uploaderId, createdAt, channelId, documentId;
    QByteArray data;
};

struct Document {
    QString id, name, path, contentType, folderId, workspaceId, content;
    qint64 size = 0;
};

struct Folder {
    QString id, name, kind; // kind "workspace" or "folder"
    QString parentId;       // empty for workspaces
};

struct Ticket {
    QString id, title, status = QStringLiteral("open"), assigneeType = QStringLiteral("agent");
    QJsonArray subtasks;
};

struct Project {
    QString id, channelId, label, status, completedAt, agentId;
    std::vector<Ticket> tickets;
};

struct Mission {
    QString id, channelId, agentId, status = QStringLiteral("queued"), siteUrl;
    QJsonArray events;
    qint64 seq = 0;
    QString pendingInteractionId;
    QJsonArray files; // deliverable documents
    bool runStarted = false;
};

struct ActivityItem {
    QString id, kind, emoji, actorName, channelId, preview, createdAt, userId;
};

// Receives what the realtime side must deliver.
class Broadcaster
{
public:
    virtual ~Broadcaster() = default;
    virtual void toChannelStream(const QString &channelId, const QJsonObject &event, const QString &exceptUserId) = 0;
    virtual void toUserStream(const QString &userId, const QJsonObject &event) = 0;
    virtual void toAllUserStreams(const QJsonObject &event) = 0;
    virtual void toMissionStream(const QString &missionId, const QJsonObject &event) = 0;
    virtual bool isConnected(const QString &userId) const = 0;
};

class State
{
public:
    State();

    // Filled by the seed.
    QString demoUserId;
    QHash<QString, Actor> actors;
    QStringList actorOrder;
    QHash<QString, Channel> channels;
    QStringList channelOrder;
    QHash<QString, Upload> uploads;
    QHash<QString, Document> documents;
    QStringList documentOrder;
    QHash<QString, Folder> folders;
    QStringList folderOrder;
    QHash<QString, Project> projects;
    QStringList projectOrder;
    QHash<QString, Mission> missions;
    std::vector<ActivityItem> activity;
    QHash<QString, QJsonObject> settings; // per user
    QString baseUrl;                      // http://127.0.0.1:port, set once listening

    int eventRetention = 500;
    int eventsPageSize = 20;

    Broadcaster *broadcaster = nullptr;
    // Called after a message was stored and announced (the demo agent listens).
    std::function<void(const Channel &, const Message &)> onMessagePosted;

    // Look-ups that throw 404 or 403 HttpError.
    Channel &channel(const QString &id);
    Channel &visibleChannel(const QString &id, const QString &userId);
    Message &message(Channel &c, const QString &messageId);
    const Actor &actor(const QString &id) const;
    bool canSee(const Channel &c, const QString &userId) const;
    bool isMember(const Channel &c, const QString &userId) const { return c.members.contains(userId); }

    // Records as the wire wants them.
    QJsonObject channelJson(const Channel &c, const QString &forUser) const;
    QJsonObject messageJson(const Message &m) const;
    QJsonObject attachmentJson(const Upload &u) const;
    QJsonObject documentJson(const Document &d) const;
    QJsonObject memberJson(const Channel &c, const QString &actorId) const;
    QJsonObject projectJson(const Project &p) const;
    QJsonArray ticketsJson(const Project &p) const;
    QJsonObject userJson(const Actor &a) const;

    int unreadCount(const Channel &c, const QString &userId) const;
    int mentionCount(const Channel &c, const QString &userId) const;
    bool visibleTo(const Message &m, const QString &userId) const;
    QString preview(const QString &content) const;
    const Message *lastTopLevel(const Channel &c, const QString &forUser) const;
    QStringList channelsOf(const QString &userId) const; // member channels in order
    Project *activeProjectOf(const QString &channelId);

    // Mutations that announce themselves.
    Message &postMessage(const QString &channelId, const QString &senderId, const QString &content,
                         const QString &parentId = {}, const QStringList &attachmentIds = {},
                         const QString &clientId = {}, const QString &messageType = QStringLiteral("text"),
                         const QJsonArray &blocks = {}, const QJsonObject &metadata = {});
    Message &appendMessage(Channel &c, Message m); // storage only, for the seed
    void editMessage(const QString &channelId, const QString &messageId, const QString &content);
    void deleteMessage(const QString &channelId, const QString &messageId);
    void addReaction(const QString &channelId, const QString &messageId, const QString &emoji, const QString &actorId);
    void removeReaction(const QString &channelId, const QString &messageId, const QString &emoji, const QString &actorId);
    void setPinned(const QString &channelId, const QString &messageId, bool pinned);
    void markRead(const QString &channelId, const QString &userId, const QString &messageId);
    Channel &createChannel(const QString &name, const QString &type, const QString &description,
                           const QString &creatorId, const QStringList &memberIds, const QJsonObject &metadata = {});
    void updateChannel(const QString &channelId, const QJsonObject &changes);
    void addMember(const QString &channelId, const QString &actorId, const QString &role = QStringLiteral("member"));
    void removeMember(const QString &channelId, const QString &actorId);
    void archiveChannel(const QString &channelId);
    void destroyChannel(const QString &channelId);
    void sendUnread(const Channel &c, const QString &userId, const Message *trigger);
    void announceProject(const Project &p);
    void setMissionStatus(Mission &m, const QString &status);
    QJsonObject addMissionEvent(Mission &m, QJsonObject event);

    // Channel event numbering and history.
    QJsonObject channelEvent(Channel &c, QJsonObject event, const QString &exceptUserId = {});
    QJsonObject recordChannelEvent(Channel &c, QJsonObject event, qint64 seq); // fixed number, for tests
    void userEvent(const QString &userId, const QJsonObject &event);
    void membersEvent(const Channel &c, const QJsonObject &event);

    QStringList parseMentions(const QString &content, QStringList *documentIds = nullptr) const;
};

} // namespace dev
