#pragma once

#include "AccountScope.h"
#include "records/Channel.h"
#include "records/Message.h"
#include "records/MessagePatch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class LocalStorage;

using MessagePtr = std::shared_ptr<const Message>;
using MessageList = QList<MessagePtr>;

// What one change of a channel's message list did, carried with its signal so
// that a list model can apply it without diffing. Unknown: diff the lists.
struct MessagesChange {
    enum Kind { Unknown, Insert, Replace } kind = Unknown;
    int row = 0;
    int count = 0;
    bool operator==(const MessagesChange &) const = default;
};
Q_DECLARE_METATYPE(MessagesChange)

// Conversations in memory: channels, loaded messages, counts, read cursors,
// thread lists, change counters and drafts.
//
// Every part is a value that readers may copy and keep: a message is an
// immutable shared record (an edit swaps in a new record), and the containers
// are implicitly shared, so a change never shows through a copy a reader
// holds. Each operation signals exactly the parts it changed.
class ChatStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int totalUnreadCount READ totalUnreadCount NOTIFY totalUnreadCountChanged)
    Q_PROPERTY(int unreadThreadCount READ unreadThreadCount NOTIFY unreadThreadsChanged)
public:
    static inline const QString DraftPrefix = QStringLiteral("elvent_draft_");
    // The text a deleted message keeps.
    static inline const QString DeletedContent = QStringLiteral("[deleted]");

    explicit ChatStore(QObject *parent = nullptr);
    ~ChatStore() override;

    // Drafts persist here when set (otherwise they live in memory only).
    void setStorage(LocalStorage *storage);
    // Whose drafts and unsent messages the store holds. Drafts are kept in
    // local storage under their key and the account's key suffix, and only
    // the signed-in account's are read (none while no account is known).
    // When the account changes (or goes), its unsent rows leave the message
    // lists and its drafts leave the store; drafts typed before the account
    // was known are kept as its own.
    void setAccount(const AccountScope &scope);
    const AccountScope &account() const { return m_account; }
    // Current time text for removeMessage (tests pin it).
    void setNowText(std::function<QString()> now) { m_nowText = std::move(now); }

    // Parts
    const ChannelList &channels() const { return m_channels; }
    // Whether a whole channel list has been set: before it, an empty list
    // says only that nothing has arrived yet.
    bool channelsLoaded() const { return m_channelsLoaded; }
    MessageList messages(const QString &channelId) const { return m_messages.value(channelId); }
    bool hasMessages(const QString &channelId) const { return m_messages.contains(channelId); }
    const QHash<QString, int> &unreadCounts() const { return m_unread; }
    const QHash<QString, int> &mentionCounts() const { return m_mentions; }
    const QHash<QString, QString> &readCursors() const { return m_readCursors; }
    MessageList threadReplies(const QString &parentId) const { return m_threads.value(parentId); }
    bool hasThreadReplies(const QString &parentId) const { return m_threads.contains(parentId); }
    const QHash<QString, int> &attachmentsVersions() const { return m_attachmentsVersion; }
    const QHash<QString, int> &membersVersions() const { return m_membersVersion; }
    const QHash<QString, QString> &drafts() const { return m_drafts; }

    // Lookups
    const Channel *channel(const QString &channelId) const;
    MessagePtr message(const QString &channelId, const QString &messageId) const;
    Q_INVOKABLE int unreadCount(const QString &channelId) const { return m_unread.value(channelId); }
    Q_INVOKABLE int mentionCount(const QString &channelId) const { return m_mentions.value(channelId); }
    Q_INVOKABLE int attachmentsVersion(const QString &channelId) const { return m_attachmentsVersion.value(channelId); }
    Q_INVOKABLE int membersVersion(const QString &channelId) const { return m_membersVersion.value(channelId); }
    QString readCursor(const QString &channelId) const { return m_readCursors.value(channelId); }

    void setChannels(const ChannelList &channels);
    // A whole channel list with the counts that came with it, as one change:
    // the counts given are set (others kept), and each count and the total
    // move once, straight to their new value.
    void setChannels(const ChannelList &channels, const QHash<QString, int> &unread,
                     const QHash<QString, int> &mentions);
    void updateChannel(const QString &channelId, const Channel &partial);
    void addChannel(const Channel &channel);
    Q_INVOKABLE void removeChannel(const QString &channelId);

    void setMessages(const QString &channelId, const QList<Message> &messages);
    void setMessageList(const QString &channelId, MessageList messages);
    void addMessage(const QString &channelId, const Message &message);
    void addMessage(const QString &channelId, MessagePtr message);
    // Applies a partial update to a held message (none held: nothing).
    void updateMessage(const QString &channelId, const QString &messageId, const MessagePatch &patch);
    // Replace a held message by a changed copy (reactions, pins); false when not held.
    bool editMessage(const QString &channelId, const QString &messageId, const std::function<void(Message &)> &edit);
    Q_INVOKABLE void removeMessage(const QString &channelId, const QString &messageId);
    void prependMessages(const QString &channelId, const QList<Message> &messages);

    Q_INVOKABLE void setUnreadCount(const QString &channelId, int count);
    Q_INVOKABLE void setMentionCount(const QString &channelId, int count);
    Q_INVOKABLE void clearUnreadCount(const QString &channelId);
    // The counts of one answer, set together (others kept).
    void setCounts(const QHash<QString, int> &unread, const QHash<QString, int> &mentions);
    // Unread messages of the held channels only: a count kept for a channel not
    // (or no longer) in the list leads nowhere.
    int totalUnreadCount() const { return m_total; }
    void setReadCursor(const QString &channelId, const QString &time);

    void setThreadReplies(const QString &parentId, const QList<Message> &replies);
    void setThreadReplyList(const QString &parentId, MessageList replies);
    // Held lists only. A reply with a client id replaces its pending copy;
    // replies stay ordered by time, as in a channel.
    void addThreadReply(const QString &parentId, const Message &reply);
    // An older page of a held thread, minus the replies already held.
    void prependThreadReplies(const QString &parentId, const QList<Message> &replies);
    bool editThreadReply(const QString &parentId, const QString &replyId, const std::function<void(Message &)> &edit);
    void clearThreadReplies(const QString &parentId);

    // Threads the person took part in (wrote the parent or a reply) that got
    // replies from others since they last had them open.
    int unreadThreadCount() const { return int(m_unreadThreads.size()); }
    const QHash<QString, int> &unreadThreads() const { return m_unreadThreads; }
    // The thread on screen: its replies are seen as they come.
    void setOpenThread(const QString &parentId);
    QString openThread() const { return m_openThread; }
    void markThreadSeen(const QString &parentId);
    // A reply arrived (live or from a send), whether or not the thread's list is held.
    void noteThreadReply(const QString &channelId, const Message &reply);
    bool tookPartIn(const QString &parentId) const { return m_threadsTakenPart.contains(parentId); }
    // How many threads taken part in are remembered for an account: the newest ones.
    static constexpr int ThreadsTakenPartKept = 500;
    static QString threadsTakenPartKey();
    // The channel of a thread with unread replies.
    QString threadChannel(const QString &parentId) const { return m_threadChannels.value(parentId); }

    Q_INVOKABLE void bumpAttachmentsVersion(const QString &channelId);
    Q_INVOKABLE void bumpMembersVersion(const QString &channelId);

    // False when the storage refused to keep it (the store holds it all the same).
    Q_INVOKABLE bool setDraft(const QString &key, const QString &text);
    Q_INVOKABLE void removeDraft(const QString &key);
    Q_INVOKABLE QStringList getDraftChannelIds() const;
    Q_INVOKABLE void loadDraftsFromStorage();
    static QString draftKey(const QString &channelId, const QString &parentId = QString());
    static QString draftChannelId(const QString &key);

Q_SIGNALS:
    void channelsChanged();
    // `change` describes this change of this channel only: a slot that edits
    // the store again gets its own signal with its own record.
    void messagesChanged(const QString &channelId, const MessagesChange &change);
    void unreadCountsChanged();
    void totalUnreadCountChanged();
    void mentionCountsChanged();
    void readCursorsChanged();
    void threadRepliesChanged(const QString &parentId);
    void unreadThreadsChanged();
    void attachmentsVersionChanged(const QString &channelId);
    void membersVersionChanged(const QString &channelId);
    void draftsChanged();

private:
    // Private lookup aids kept beside each message list; never handed out.
    struct Index {
        QHash<QString, int> ids;       // message id -> 1 (presence)
        QHash<QString, int> clientIds; // clientId -> how many held messages carry it
        void add(const Message &m);
        void remove(const Message &m);
        void rebuild(const MessageList &list);
    };
    int indexOf(const MessageList &list, const QString &messageId) const;
    QHash<QString, QString> storedDrafts() const;
    // Kept in local storage under the account's key, oldest first.
    void noteTookPart(const QString &parentId);
    void loadThreadsTakenPart();
    void replaceChannels(const ChannelList &channels);
    bool recountTotal();

    ChannelList m_channels;
    QHash<QString, MessageList> m_messages;
    QHash<QString, Index> m_index;
    QHash<QString, int> m_unread;
    QHash<QString, int> m_mentions;
    QHash<QString, QString> m_readCursors;
    QHash<QString, MessageList> m_threads;
    QHash<QString, int> m_unreadThreads; // parent id -> replies not seen
    QSet<QString> m_threadsTakenPart;
    QStringList m_threadsTakenPartOrder; // the same ids, the one taken part in last at the end
    QHash<QString, QString> m_threadChannels; // parent id -> channel id, for unread threads
    QString m_openThread;
    QHash<QString, int> m_attachmentsVersion;
    QHash<QString, int> m_membersVersion;
    QHash<QString, QString> m_drafts;
    QPointer<LocalStorage> m_storage;
    AccountScope m_account;
    std::function<QString()> m_nowText;
    int m_total = 0;
    bool m_channelsLoaded = false;
};
