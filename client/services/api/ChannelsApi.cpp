/*
 * Maps channel, message, project, document and search operations to requests on ApiClient. A call
 * builds its path, adds a JSON body or query where needed, awaits the client and either decodes
 * the reply into a record or drops it. Identifiers placed in paths and queries pass through
 * ApiPath::id, which throws for unusable ones before anything is sent; free text there goes
 * through component instead. Paths and optional fields are put into named locals, which live in
 * the coroutine frame while the request runs. The borrowed client is the only state, so calls do
 * not depend on each other here.
 */
#include "ChannelsApi.h"

#include "ApiClient.h"
#include "api/ApiPath.h"
#include "records/JsonRead.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;
using ApiPath::component;
using ApiPath::prefix;
using ApiPath::Query;

namespace {

// Bodies are built outside co_await expressions: GCC 12 miscompiles braced
// temporaries there.
QJsonObject oneField(const QString &key, const QString &value)
{
    QJsonObject o;
    o.insert(key, value);
    return o;
}

// Throws InvalidIdentifierError for "", "." and "..". Inside the coroutines below the exception
// reaches the caller when the task is awaited. An id of "42" gives the prefix followed by
// "/channels/42".
QString channelPath(const QString &id) { return prefix + "/channels/"_L1 + ApiPath::id(id); }

QString messagePath(const QString &id, const QString &messageId)
{
    // Built on channelPath, so both identifiers are checked and encoded.
    return channelPath(id) + "/messages/"_L1 + ApiPath::id(messageId);
}

} // namespace

QCoro::Task<QList<Channel>> ChannelsApi::list()
{
    co_return Envelope::channels(co_await m_client->get(prefix + "/channels"_L1));
}

QCoro::Task<ChannelPage> ChannelsApi::show(QString id)
{
    const QString path = channelPath(id);
    co_return ChannelPage::fromJson(co_await m_client->get(path));
}

QCoro::Task<Channel> ChannelsApi::create(NewChannel channel)
{
    QJsonObject body{{u"name"_s, channel.name}, {u"channel_type"_s, channel.channelType}};
    // Optionals separate "not given" from "given but empty": an unset description leaves the key
    // out, while a set empty one is sent as "". Likewise an empty member list goes out as [].
    if (channel.description)
        body.insert(u"description"_s, *channel.description);
    if (channel.memberIds)
        body.insert(u"member_ids"_s, QJsonArray::fromStringList(*channel.memberIds));
    co_return Channel::fromJson(co_await m_client->post(prefix + "/channels"_L1, body));
}

// Uses its own endpoint and sends no channel_type or member list; of the fields here only the name
// is always present.
QCoro::Task<Channel> ChannelsApi::createProjectChannel(NewProjectChannel channel)
{
    QJsonObject body{{u"name"_s, channel.name}};
    if (channel.description)
        body.insert(u"description"_s, *channel.description);
    if (channel.agentId)
        body.insert(u"agent_id"_s, *channel.agentId);
    if (channel.projectTypeId)
        body.insert(u"project_type_id"_s, *channel.projectTypeId);
    co_return Channel::fromJson(co_await m_client->post(prefix + "/project_channels"_L1, body));
}

QCoro::Task<> ChannelsApi::update(QString id, QJsonObject record)
{
    const QString path = channelPath(id);
    co_await m_client->patch(path, record);
}

QCoro::Task<> ChannelsApi::destroy(QString id)
{
    const QString path = channelPath(id);
    co_await m_client->del(path);
}

QCoro::Task<> ChannelsApi::join(QString id)
{
    const QString path = channelPath(id) + "/join"_L1;
    co_await m_client->post(path);
}

QCoro::Task<> ChannelsApi::leave(QString id)
{
    const QString path = channelPath(id) + "/leave"_L1;
    // Leaving is a DELETE on "/leave", whereas joining is a POST on "/join"; the two differ in
    // verb as well as path.
    co_await m_client->del(path);
}

QCoro::Task<QList<Member>> ChannelsApi::members(QString id)
{
    const QString path = channelPath(id) + "/members"_L1;
    co_return Envelope::members(co_await m_client->get(path));
}

QCoro::Task<> ChannelsApi::markRead(QString id, QString messageId)
{
    const QString path = channelPath(id) + "/mark_read"_L1;
    // The message id travels in the JSON body, so it needs no percent-encoding; only the channel
    // id goes through ApiPath::id.
    co_await m_client->post(path, oneField(u"message_id"_s, messageId));
}

QCoro::Task<MessagePage> ChannelsApi::messages(QString id, MessagesQuery query)
{
    Query q;
    // The emptiness checks here and for parentId are required, because ApiPath::id throws on an
    // empty string. With before "m9" and limit 50 the query is "?before=m9&limit=50"; with nothing
    // set the path has no "?" at all.
    if (!query.before.isEmpty())
        q.add("before"_L1, ApiPath::id(query.before));
    if (query.limit != 0)
        q.add("limit"_L1, QString::number(query.limit));
    if (!query.parentId.isEmpty())
        q.add("parent_id"_L1, ApiPath::id(query.parentId));
    const QString path = channelPath(id) + "/messages"_L1 + q.toString();
    co_return MessagePage::fromJson(co_await m_client->get(path));
}

QCoro::Task<Message> ChannelsApi::sendMessage(QString id, OutgoingMessage message)
{
    const QString path = channelPath(id) + "/messages"_L1;
    // Content is sent even when empty; the other fields appear only when their optionals are set.
    QJsonObject body{{u"content"_s, message.content}};
    if (message.parentId)
        body.insert(u"parent_id"_s, *message.parentId);
    if (message.attachmentIds)
        body.insert(u"attachment_ids"_s, QJsonArray::fromStringList(*message.attachmentIds));
    if (message.clientId)
        body.insert(u"client_id"_s, *message.clientId);
    co_return Message::fromJson(co_await m_client->post(path, body));
}

QCoro::Task<> ChannelsApi::updateMessage(QString id, QString messageId, QString content)
{
    const QString path = messagePath(id, messageId);
    co_await m_client->patch(path, oneField(u"content"_s, content));
}

QCoro::Task<> ChannelsApi::deleteMessage(QString id, QString messageId)
{
    const QString path = messagePath(id, messageId);
    co_await m_client->del(path);
}

QCoro::Task<> ChannelsApi::addReaction(QString id, QString messageId, QString emoji)
{
    const QString path = messagePath(id, messageId) + "/reactions"_L1;
    co_await m_client->post(path, oneField(u"emoji"_s, emoji));
}

QCoro::Task<> ChannelsApi::removeReaction(QString id, QString messageId, QString emoji)
{
    // Adding a reaction puts the emoji in the body, but removal names it in the path, so it has to
    // be encoded: a thumbs up (U+1F44D) becomes "%F0%9F%91%8D". A slash would be encoded too and
    // stay within the segment.
    const QString path = messagePath(id, messageId) + "/reactions/"_L1 + component(emoji);
    co_await m_client->del(path);
}

QCoro::Task<> ChannelsApi::pinMessage(QString id, QString messageId)
{
    const QString path = messagePath(id, messageId) + "/pin"_L1;
    co_await m_client->post(path);
}

QCoro::Task<> ChannelsApi::unpinMessage(QString id, QString messageId)
{
    // Same path as pinMessage; only the verb, DELETE instead of POST, tells the two apart.
    const QString path = messagePath(id, messageId) + "/pin"_L1;
    co_await m_client->del(path);
}

QCoro::Task<QList<Pin>> ChannelsApi::pins(QString id)
{
    const QString path = channelPath(id) + "/pins"_L1;
    co_return Envelope::pins(co_await m_client->get(path));
}

QCoro::Task<QList<Attachment>> ChannelsApi::attachments(QString id)
{
    const QString path = channelPath(id) + "/attachments"_L1;
    co_return Envelope::attachments(co_await m_client->get(path));
}

QCoro::Task<> ChannelsApi::messageInteraction(QString id, QString messageId, QString blockId, QString actionId,
                                              QJsonValue values)
{
    const QString path = messagePath(id, messageId) + "/interactions"_L1;
    QJsonObject body{{u"block_id"_s, blockId}, {u"action_id"_s, actionId}};
    // Only undefined and null are left out. Values such as false, 0, "" or an empty object are
    // still sent.
    if (!values.isUndefined() && !values.isNull())
        body.insert(u"values"_s, values);
    co_await m_client->post(path, body);
}

QCoro::Task<MembershipChange> ChannelsApi::updateMembership(QString id, QJsonObject record)
{
    const QString path = channelPath(id) + "/membership"_L1;
    co_return MembershipChange::fromJson(co_await m_client->patch(path, record));
}

QCoro::Task<MembershipChange> ChannelsApi::toggleFavorite(QString id)
{
    const QString path = channelPath(id) + "/membership/favorite"_L1;
    // The request carries no wanted state, so the caller learns the outcome from the returned
    // MembershipChange.
    co_return MembershipChange::fromJson(co_await m_client->post(path));
}

QCoro::Task<Member> ChannelsApi::addMember(QString id, QString memberId)
{
    const QString path = channelPath(id) + "/add_member"_L1;
    co_return Envelope::addedMember(co_await m_client->post(path, oneField(u"member_id"_s, memberId)));
}

QCoro::Task<> ChannelsApi::removeMember(QString id, QString memberId)
{
    // The DELETE is sent without a body, so the member id goes into the query, as in
    // "/remove_member?member_id=m7", and is checked by ApiPath::id. addMember sends its id in the
    // body instead.
    const QString path =
        channelPath(id) + "/remove_member"_L1 + Query().add("member_id"_L1, ApiPath::id(memberId)).toString();
    co_await m_client->del(path);
}

QCoro::Task<> ChannelsApi::archive(QString id)
{
    const QString path = channelPath(id) + "/archive"_L1;
    co_await m_client->patch(path);
}

QCoro::Task<QList<ActorSearchHit>> ChannelsApi::searchActors(QString q)
{
    // Same endpoint as MeApi::searchActors, but without any include_agents parameter.
    const QString path = prefix + "/actors/search"_L1 + Query().add("q"_L1, component(q)).toString();
    co_return JsonRead::list<ActorSearchHit>(co_await m_client->get(path));
}

QCoro::Task<UnreadCounts> ChannelsApi::unreadCounts()
{
    co_return UnreadCounts::fromJson(co_await m_client->get(prefix + "/unread_counts"_L1));
}

QCoro::Task<EventsPage> ChannelsApi::events(QString id, qint64 sinceSeq)
{
    // The number is always sent, so 0 goes out as "since_seq=0" and is not treated as unset.
    const QString path =
        channelPath(id) + "/events"_L1 + Query().add("since_seq"_L1, QString::number(sinceSeq)).toString();
    co_return EventsPage::fromJson(co_await m_client->get(path));
}

QCoro::Task<UploadResult> ChannelsApi::uploadFile(QString fileName, QByteArray data, QString contentType)
{
    // The parameters belong to this coroutine, so the file bytes are moved, not copied; data,
    // fileName and contentType must not be read after this line. An empty contentType is passed on
    // as it is.
    FormData form{FormPart{u"file"_s, std::move(data), std::move(fileName), std::move(contentType)}};
    co_return UploadResult::fromJson(co_await m_client->postForm(prefix + "/uploads"_L1, std::move(form)));
}

QCoro::Task<QList<SlashCommand>> ChannelsApi::slashCommands()
{
    co_return JsonRead::list<SlashCommand>(co_await m_client->get(prefix + "/commands"_L1));
}

QCoro::Task<QList<MentionableActor>> ChannelsApi::mentionableActors(QString id, QString q, bool alwaysSendQ)
{
    Query query;
    // For an empty q, alwaysSendQ decides between "?q=" and no query string.
    if (!q.isEmpty() || alwaysSendQ)
        query.add("q"_L1, component(q));
    const QString path = channelPath(id) + "/mentionable_actors"_L1 + query.toString();
    co_return JsonRead::list<MentionableActor>(co_await m_client->get(path));
}

QCoro::Task<QList<Document>> ChannelsApi::mentionableDocuments(QString id, QString q)
{
    Query query;
    // Unlike mentionableActors there is no way to force an empty q; it is simply omitted.
    if (!q.isEmpty())
        query.add("q"_L1, component(q));
    const QString path = channelPath(id) + "/mentionable_documents"_L1 + query.toString();
    co_return JsonRead::list<Document>(co_await m_client->get(path));
}

QCoro::Task<QList<MentionableChannel>> ChannelsApi::mentionableChannels(QString id, QString q)
{
    // An empty q still yields "?q=" here.
    const QString path =
        channelPath(id) + "/mentionable_channels"_L1 + Query().add("q"_L1, component(q)).toString();
    co_return JsonRead::list<MentionableChannel>(co_await m_client->get(path));
}

QCoro::Task<QList<Document>> ChannelsApi::searchDocuments(QString q)
{
    const QString path = prefix + "/documents/search"_L1 + Query().add("q"_L1, component(q)).toString();
    co_return JsonRead::list<Document>(co_await m_client->get(path));
}

QCoro::Task<BrowseResult> ChannelsApi::browseDocuments(QString folderId, QString workspaceId)
{
    Query query;
    // At most one parameter is sent: folder "f1" with workspace "w1" gives "?folder_id=f1". As in
    // messages, the checks keep empty strings away from ApiPath::id, which would throw.
    if (!folderId.isEmpty())
        query.add("folder_id"_L1, ApiPath::id(folderId));
    else if (!workspaceId.isEmpty())
        query.add("workspace_id"_L1, ApiPath::id(workspaceId));
    const QString path = prefix + "/documents/browse"_L1 + query.toString();
    co_return BrowseResult::fromJson(co_await m_client->get(path));
}

QCoro::Task<QList<MessageSearchHit>> ChannelsApi::searchMessages(QString q)
{
    const QString path = prefix + "/messages/search"_L1 + Query().add("q"_L1, component(q)).toString();
    co_return JsonRead::list<MessageSearchHit>(co_await m_client->get(path));
}

QCoro::Task<Document> ChannelsApi::createSnippet(QString name, QString content)
{
    // Content is always part of the body, even when empty; only the name is optional.
    QJsonObject body{{u"content"_s, content}};
    if (!name.isEmpty())
        body.insert(u"name"_s, name);
    co_return Document::fromJson(co_await m_client->post(prefix + "/snippets"_L1, body));
}

QCoro::Task<ActiveProject> ChannelsApi::activeProject(QString id)
{
    const QString path = channelPath(id) + "/active_project"_L1;
    co_return ActiveProject::fromJson(co_await m_client->get(path));
}

QCoro::Task<ChannelProjects> ChannelsApi::projects(QString id)
{
    const QString path = channelPath(id) + "/projects"_L1;
    co_return ChannelProjects::fromJson(co_await m_client->get(path));
}

// Approve, modify and reject differ only in the last path segment and send the project id in the
// body. None of them returns a record, so a caller that needs the resulting state has to ask
// again, for example through activeProject or projects.
QCoro::Task<> ChannelsApi::approveProject(QString id, QString projectId)
{
    const QString path = channelPath(id) + "/approve_project"_L1;
    co_await m_client->post(path, oneField(u"project_id"_s, projectId));
}

QCoro::Task<> ChannelsApi::modifyProject(QString id, QString projectId)
{
    const QString path = channelPath(id) + "/modify_project"_L1;
    co_await m_client->post(path, oneField(u"project_id"_s, projectId));
}

QCoro::Task<> ChannelsApi::rejectProject(QString id, QString projectId)
{
    const QString path = channelPath(id) + "/reject_project"_L1;
    co_await m_client->post(path, oneField(u"project_id"_s, projectId));
}
