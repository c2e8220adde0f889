#pragma once

#include "ChannelPageState.h"
#include "ChannelSync.h"
#include "MessageOperations.h"
#include "ReadTracker.h"
#include "TypingLine.h"
#include "models/MessageListModel.h"
#include "records/Channel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>

class AppContext;
class ChannelStream;

// The channel page's facade, the one object its view talks to. It opens the
// channel, holds its message model and hands the work to its parts: loading
// and keeping messages in step with the server (ChannelSync), the message
// operations (MessageOperations), how far the person has read (reading), the
// typing line (typing) and what the page shows (pageState).
//
// Services come from the current AppContext; the page works without them
// (nothing loads) until the signed-in application offers them.
class ChannelController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(ReadTracker *reading READ reading CONSTANT)
    Q_PROPERTY(TypingLine *typing READ typing CONSTANT)
    Q_PROPERTY(ChannelPageState *pageState READ pageState CONSTANT)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY channelChanged)
    Q_PROPERTY(Channel channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(bool isDirect READ isDirect NOTIFY channelChanged)
    // A mission channel that carries a mission shows the mission workspace.
    Q_PROPERTY(QString missionId READ missionId NOTIFY channelChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(QString editingMessageId READ editingMessageId WRITE setEditingMessageId NOTIFY editingMessageIdChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY servicesChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY servicesChanged)
    Q_PROPERTY(bool hasActiveProject READ hasActiveProject NOTIFY activeProjectChanged)
    Q_PROPERTY(int attachmentsVersion READ attachmentsVersion NOTIFY attachmentsVersionChanged)
    // The last operation the server refused on a message, shown under that row.
    Q_PROPERTY(QString refusedMessageId READ refusedMessageId NOTIFY refusalChanged)
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY refusalChanged)
    // A deletion in its undo window ("Message supprimé · Annuler").
    Q_PROPERTY(DeleteUndo *deleteUndo READ deleteUndo CONSTANT)
    // The last answer to a block the server did not take: messageId,
    // blockId, text, and a count that tells one failure from the next.
    Q_PROPERTY(QVariantMap interactionFailure READ interactionFailure NOTIFY interactionFailureChanged)
    // Why a send was not taken (it returned false).
    Q_PROPERTY(QString sendRefusal READ sendRefusal CONSTANT)

public:
    static constexpr int PageSize = ChannelSync::PageSize;
    static constexpr int RefusalShownMs = 6000;

    explicit ChannelController(QObject *parent = nullptr);
    ~ChannelController() override;

    void classBegin() override {}
    void componentComplete() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    MessageListModel *messages() { return &m_model; }
    ReadTracker *reading() { return &m_reading; }
    TypingLine *typing() { return &m_typing; }
    ChannelPageState *pageState() { return &m_page; }
    bool hasChannel() const;
    Channel channel() const;
    bool isDirect() const { return channel().isDirect(); }
    QString missionId() const;
    bool loading() const { return m_sync.loading(); }
    bool hasMore() const { return m_sync.hasMore(); }
    bool loadingMore() const { return m_sync.loadingMore(); }
    QString editingMessageId() const { return m_editingId; }
    void setEditingMessageId(const QString &id);
    QString currentUserId() const;
    QString currentUserName() const;
    QString baseUrl() const;
    bool hasActiveProject() const;
    int attachmentsVersion() const;
    QString refusedMessageId() const { return m_refusedId; }
    QString refusalText() const { return m_refusalText; }
    DeleteUndo *deleteUndo() { return m_ops.deleteUndo(); }
    QVariantMap interactionFailure() const { return m_interactionFailure; }
    // Tests and tools: the window counts as focused (or not) whatever it is.
    void setWindowFocused(bool focused) { m_reading.setWindowFocused(focused); }

    // Server-backed operations.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadOlder();
    // `channelId`: where the message goes (empty: the open channel); a send
    // started before a channel switch still goes where it started.
    // False when the message could not be kept on disk (`sendRefusal` says
    // so): nothing is sent and the composer keeps the text.
    Q_INVOKABLE bool send(const QString &text, const QStringList &attachmentIds = {}, const QString &channelId = {});
    // The same with local files the server could not take yet ({path, name,
    // contentType}): the outbox uploads them before the message.
    Q_INVOKABLE bool sendWithFiles(const QString &text, const QStringList &attachmentIds, const QVariantList &files,
                                   const QString &channelId = {});
    QString sendRefusal() const;
    Q_INVOKABLE void retrySend(const QString &messageId);
    Q_INVOKABLE void discardSend(const QString &messageId);
    Q_INVOKABLE void deleteMessage(const QString &messageId);
    Q_INVOKABLE void toggleReaction(const QString &messageId, const QString &emoji);
    Q_INVOKABLE void togglePin(const QString &messageId, bool pinned);
    // Only a changed text reaches the server.
    Q_INVOKABLE void editMessage(const QString &messageId, const QString &text);
    // A refused edit (row metadata `editFailed`): sent again, or given up.
    Q_INVOKABLE void retryEdit(const QString &messageId);
    Q_INVOKABLE void discardEdit(const QString &messageId);
    Q_INVOKABLE void editLastMessage();
    Q_INVOKABLE void blockInteraction(const QString &messageId, const QString &blockId, const QString &actionId,
                                      const QVariant &values);
    Q_INVOKABLE void leave();
    // Whether the row's user reacted with that emoji.
    Q_INVOKABLE bool reactedByMe(const QVariant &reaction) const;

    // A person's presence and custom status {emoji, text}, read when their
    // card opens (rows take their presence from the model).
    Q_INVOKABLE QString presenceOf(const QString &userId) const;
    Q_INVOKABLE QVariantMap customStatus(const QString &userId) const;

    // Tests drive the clock of temporary ids and edit times.
    void setNowMs(std::function<qint64()> now) { m_ops.setNowMs(std::move(now)); }
    MessageOperations *operations() { return &m_ops; }

Q_SIGNALS:
    void channelIdChanged();
    void channelChanged();
    void loadingChanged();
    void hasMoreChanged();
    void loadingMoreChanged();
    void editingMessageIdChanged();
    void servicesChanged();
    void activeProjectChanged();
    void attachmentsVersionChanged();
    // Leaving succeeded: the page goes to "/".
    void leftChannel();
    // The open channel left the store (archived, deleted, or left elsewhere)
    // while it was shown: the page goes home with a notice.
    void channelGone();
    void refusalChanged();
    void interactionFailureChanged();
    // The user sent a message in the open channel: the list goes to its end.
    void ownMessageSent();

private:
    void bindServices();
    void open();
    void bindParts();
    void onOpened();
    void onChannelsChanged();
    void showRefusal(const QString &channelId, const QString &messageId, const QString &textKey);
    void setupStream();

    QCoro::Task<> activeProjectTask(QString channelId);
    QCoro::Task<> leaveTask(QString channelId);

    QPointer<AppContext> m_context;
    MessageListModel m_model;
    ChannelSync m_sync;
    MessageOperations m_ops;
    ChannelPageState m_page;
    ReadTracker m_reading{m_model, m_sync, m_page};
    TypingLine m_typing;
    std::unique_ptr<ChannelStream> m_stream;
    std::function<void()> m_removeReestablished;
    QString m_channelId;
    bool m_completed = false;
    bool m_opened = false;
    // The open channel was held by the store since it opened.
    bool m_channelHeld = false;
    QString m_editingId;
    QString m_refusedId;
    QString m_refusalText;
    QTimer m_refusalTimer;
    QVariantMap m_interactionFailure;
};
