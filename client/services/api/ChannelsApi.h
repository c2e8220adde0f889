#pragma once

#include "records/Channel.h"
#include "records/Document.h"
#include "records/Envelopes.h"
#include "records/Message.h"
#include "records/Participants.h"
#include "records/Search.h"
#include "records/Settings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

class ApiClient;

// Arguments of `create`; unset optionals stay out of the body.
struct NewChannel {
    QString name;
    std::optional<QString> description;
    QString channelType;
    std::optional<QStringList> memberIds;
};

struct NewProjectChannel {
    QString name;
    std::optional<QString> description;
    std::optional<QString> agentId;
    std::optional<QString> projectTypeId;
};

// Paging of `messages`: empty texts and a zero limit are not sent.
struct MessagesQuery {
    QString before;
    int limit = 0;
    QString parentId;
};

struct OutgoingMessage {
    QString content;
    std::optional<QString> parentId;
    std::optional<QStringList> attachmentIds;
    std::optional<QString> clientId;
};

// Channel, message, reaction, pin, membership, project, document, search and
// event calls. Identifiers go into paths through ApiPath::id.
class ChannelsApi {
public:
    explicit ChannelsApi(ApiClient *client) : m_client(client) {}

    QCoro::Task<QList<Channel>> list();
    QCoro::Task<ChannelPage> show(QString id);
    QCoro::Task<Channel> create(NewChannel channel);
    QCoro::Task<Channel> createProjectChannel(NewProjectChannel channel);
    // `record` is sent unchanged (one of name, topic, description).
    QCoro::Task<> update(QString id, QJsonObject record);
    QCoro::Task<> destroy(QString id);
    QCoro::Task<> join(QString id);
    QCoro::Task<> leave(QString id);
    QCoro::Task<QList<Member>> members(QString id);
    QCoro::Task<> markRead(QString id, QString messageId);

    QCoro::Task<MessagePage> messages(QString id, MessagesQuery query = {});
    QCoro::Task<Message> sendMessage(QString id, OutgoingMessage message);
    QCoro::Task<> updateMessage(QString id, QString messageId, QString content);
    QCoro::Task<> deleteMessage(QString id, QString messageId);
    QCoro::Task<> addReaction(QString id, QString messageId, QString emoji);
    QCoro::Task<> removeReaction(QString id, QString messageId, QString emoji);
    QCoro::Task<> pinMessage(QString id, QString messageId);
    QCoro::Task<> unpinMessage(QString id, QString messageId);
    QCoro::Task<QList<Pin>> pins(QString id);
    QCoro::Task<QList<Attachment>> attachments(QString id);
    // Values are sent only when `values` is neither undefined nor null.
    QCoro::Task<> messageInteraction(QString id, QString messageId, QString blockId, QString actionId,
                                     QJsonValue values = QJsonValue(QJsonValue::Undefined));

    // `record` is sent unchanged: {"notification_preference": ...}.
    QCoro::Task<MembershipChange> updateMembership(QString id, QJsonObject record);
    QCoro::Task<MembershipChange> toggleFavorite(QString id);
    QCoro::Task<Member> addMember(QString id, QString memberId);
    QCoro::Task<> removeMember(QString id, QString memberId);
    QCoro::Task<> archive(QString id);

    QCoro::Task<QList<ActorSearchHit>> searchActors(QString q);
    QCoro::Task<UnreadCounts> unreadCounts();
    QCoro::Task<EventsPage> events(QString id, qint64 sinceSeq);
    // One form field "file".
    QCoro::Task<UploadResult> uploadFile(QString fileName, QByteArray data, QString contentType = {});
    QCoro::Task<QList<SlashCommand>> slashCommands();
    // `q` is sent only when non-empty, unless `alwaysSendQ` (the composer's form).
    QCoro::Task<QList<MentionableActor>> mentionableActors(QString id, QString q = {}, bool alwaysSendQ = false);
    QCoro::Task<QList<Document>> mentionableDocuments(QString id, QString q = {});
    // `q` is always sent.
    QCoro::Task<QList<MentionableChannel>> mentionableChannels(QString id, QString q);
    QCoro::Task<QList<Document>> searchDocuments(QString q);
    // folder_id wins over workspace_id; neither: the root.
    QCoro::Task<BrowseResult> browseDocuments(QString folderId = {}, QString workspaceId = {});
    QCoro::Task<QList<MessageSearchHit>> searchMessages(QString q);
    // A snippet document; an empty name is left out.
    QCoro::Task<Document> createSnippet(QString name, QString content);

    QCoro::Task<ActiveProject> activeProject(QString id);
    QCoro::Task<ChannelProjects> projects(QString id);
    QCoro::Task<> approveProject(QString id, QString projectId);
    QCoro::Task<> modifyProject(QString id, QString projectId);
    QCoro::Task<> rejectProject(QString id, QString projectId);

private:
    ApiClient *m_client;
};
