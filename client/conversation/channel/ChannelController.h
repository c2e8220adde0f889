#pragma once

#include "ChannelSync.h"
#include "MessageOperations.h"
#include "models/MessageListModel.h"
#include "records/Channel.h"

#include <QCoroTask>
#include <QJsonArray>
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

// The channel page's logic and the one object its view talks to: the view
// state (tabs, panel, marker, counters, typing line, drop layer) and the read
// report live here; loading and keeping messages in step with the server is
// ChannelSync's job, the message operations are MessageOperations'.
//
// Services come from the current AppContext; the page works without them
// (nothing loads) until the signed-in application offers them.
class ChannelController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY channelChanged)
    Q_PROPERTY(Channel channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(bool isDirect READ isDirect NOTIFY channelChanged)
    Q_PROPERTY(bool isMissionChannel READ isMissionChannel NOTIFY channelChanged)
    // A mission channel that carries a mission shows the mission workspace.
    Q_PROPERTY(QString missionId READ missionId NOTIFY channelChanged)
    Q_PROPERTY(QString missionAgentName READ missionAgentName NOTIFY channelChanged)
    Q_PROPERTY(QString missionSiteUrl READ missionSiteUrl NOTIFY channelChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(QString lastReadMessageId READ lastReadMessageId NOTIFY lastReadMessageIdChanged)
    // The row the "Nouveaux messages" marker stands above; fixed once the channel has loaded.
    Q_PROPERTY(QString unreadMarkerId READ unreadMarkerId NOTIFY unreadMarkerIdChanged)
    Q_PROPERTY(QString activeTab READ activeTab WRITE setActiveTab NOTIFY activeTabChanged)
    Q_PROPERTY(QString activePanel READ activePanel WRITE setActivePanel NOTIFY activePanelChanged)
    Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY detailsOpenChanged)
    Q_PROPERTY(bool atBottom READ atBottom WRITE setAtBottom NOTIFY atBottomChanged)
    Q_PROPERTY(int newMessageCount READ newMessageCount NOTIFY newMessageCountChanged)
    Q_PROPERTY(QString editingMessageId READ editingMessageId WRITE setEditingMessageId NOTIFY editingMessageIdChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY servicesChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY servicesChanged)
    Q_PROPERTY(bool windowFocused READ windowFocused WRITE setWindowFocused NOTIFY windowFocusedChanged)
    Q_PROPERTY(bool hasActiveProject READ hasActiveProject NOTIFY activeProjectChanged)
    Q_PROPERTY(int attachmentsVersion READ attachmentsVersion NOTIFY attachmentsVersionChanged)
    Q_PROPERTY(QString typingText READ typingText NOTIFY typingTextChanged)
    Q_PROPERTY(int typingCount READ typingCount NOTIFY typingTextChanged)
    Q_PROPERTY(bool dropLayerShown READ dropLayerShown NOTIFY dropLayerShownChanged)
    // The last operation the server refused on a message, shown under that row.
    Q_PROPERTY(QString refusedMessageId READ refusedMessageId NOTIFY refusalChanged)
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY refusalChanged)
    // The last answer to a block the server did not take: messageId,
    // blockId, text, and a count that tells one failure from the next.
    Q_PROPERTY(QVariantMap interactionFailure READ interactionFailure NOTIFY interactionFailureChanged)
    // Why a send was not taken (it returned false).
    Q_PROPERTY(QString sendRefusal READ sendRefusal CONSTANT)

public:
    static constexpr int PageSize = ChannelSync::PageSize;
    static constexpr int TypingCleanupMs = 2000;
    static constexpr int RefusalShownMs = 6000;

    explicit ChannelController(QObject *parent = nullptr);
    ~ChannelController() override;

    void classBegin() override {}
    void componentComplete() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    MessageListModel *messages() { return &m_model; }
    bool hasChannel() const;
    Channel channel() const;
    bool isDirect() const { return channel().isDirect(); }
    bool isMissionChannel() const { return channel().channelType == QLatin1String("mission"); }
    QString missionId() const;
    QString missionAgentName() const { return channel().mission().agentName; }
    QString missionSiteUrl() const { return channel().mission().siteUrl; }
    bool loading() const { return m_sync.loading(); }
    bool hasMore() const { return m_sync.hasMore(); }
    bool loadingMore() const { return m_sync.loadingMore(); }
    QString lastReadMessageId() const { return m_lastReadId; }
    QString unreadMarkerId() const { return m_markerId; }
    QString activeTab() const { return m_activeTab; }
    void setActiveTab(const QString &tab);
    QString activePanel() const { return m_activePanel; }
    void setActivePanel(const QString &panel);
    bool detailsOpen() const { return m_detailsOpen; }
    void setDetailsOpen(bool open);
    bool atBottom() const { return m_atBottom; }
    void setAtBottom(bool atBottom);
    int newMessageCount() const { return m_newCount; }
    QString editingMessageId() const { return m_editingId; }
    void setEditingMessageId(const QString &id);
    QString currentUserId() const;
    QString currentUserName() const;
    QString baseUrl() const;
    bool windowFocused() const { return m_windowFocused; }
    void setWindowFocused(bool focused);
    bool hasActiveProject() const;
    int attachmentsVersion() const;
    QString typingText() const { return m_typingText; }
    int typingCount() const { return m_typingCount; }
    bool dropLayerShown() const { return m_dragDepth > 0; }
    QString refusedMessageId() const { return m_refusedId; }
    QString refusalText() const { return m_refusalText; }
    QVariantMap interactionFailure() const { return m_interactionFailure; }

    // Files dragged over the Messages tab: a counter of enters and leaves
    // (never below 0) shows the drop layer; a drop hands the files on.
    Q_INVOKABLE void dragEntered(bool carriesFiles);
    Q_INVOKABLE void dragLeft();
    Q_INVOKABLE void filesDropped(const QList<QUrl> &urls);

    // Header: the members or pins button; pressing the open one closes it.
    Q_INVOKABLE void togglePanel(const QString &panel);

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
    Q_INVOKABLE void projectDecision(const QString &decision, const QString &projectId);
    Q_INVOKABLE void leave();
    // One keystroke in the composer.
    Q_INVOKABLE void typingInput();
    // The list reached its bottom for the first time.
    Q_INVOKABLE void firstReachedBottom() { checkRead(); }
    Q_INVOKABLE void checkRead();
    // Whether the row's user reacted with that emoji.
    Q_INVOKABLE bool reactedByMe(const QVariant &reaction) const;

    // A link from a message, a preview or the Documents tab: returns the route
    // to show inside the window ("/channels/<id>"), or opens it outside (the
    // instance's documents behind its base URL) and returns nothing.
    Q_INVOKABLE QString openLink(const QString &link) const;

    // A person's presence and custom status {emoji, text}, read when their
    // card opens (rows take their presence from the model).
    Q_INVOKABLE QString presenceOf(const QString &userId) const;
    Q_INVOKABLE QVariantMap customStatus(const QString &userId) const;

    // For the mission workspace.
    Q_INVOKABLE QJsonArray fallbackNarrative() const;
    Q_INVOKABLE QVariantList systemPrompts() const;

    // Tests drive the clock of temporary ids and edit times.
    void setNowMs(std::function<qint64()> now) { m_ops.setNowMs(std::move(now)); }
    MessageOperations *operations() { return &m_ops; }

Q_SIGNALS:
    void channelIdChanged();
    void channelChanged();
    void loadingChanged();
    void hasMoreChanged();
    void loadingMoreChanged();
    void lastReadMessageIdChanged();
    void unreadMarkerIdChanged();
    void activeTabChanged();
    void activePanelChanged();
    void detailsOpenChanged();
    void atBottomChanged();
    void newMessageCountChanged();
    void editingMessageIdChanged();
    void servicesChanged();
    void windowFocusedChanged();
    void activeProjectChanged();
    void attachmentsVersionChanged();
    void typingTextChanged();
    void dropLayerShownChanged();
    // For the composer's add-files operation.
    void filesForComposer(const QList<QUrl> &urls);
    // Leaving succeeded: the page goes to "/".
    void leftChannel();
    // The open channel left the store (archived, deleted, or left elsewhere)
    // while it was shown: the page goes home with a notice.
    void channelGone();
    void refusalChanged();
    void interactionFailureChanged();
    // The user sent a message in the open channel: the list goes to its end.
    void ownMessageSent();
    // A message was reported read (tests and diagnostics).
    void readReported(const QString &messageId);

private:
    void bindServices();
    void open();
    void bindParts();
    void onOpened();
    void onChannelsChanged();
    void showRefusal(const QString &channelId, const QString &messageId, const QString &textKey);
    void setMarker(const QString &id);
    void countNewMessages(int first, int last);
    void updateTyping();
    void setupStream();

    QCoro::Task<> activeProjectTask(QString channelId);
    QCoro::Task<> markReadTask(QString channelId, QString messageId);
    QCoro::Task<> leaveTask(QString channelId);

    QPointer<AppContext> m_context;
    MessageListModel m_model;
    ChannelSync m_sync;
    MessageOperations m_ops;
    std::unique_ptr<ChannelStream> m_stream;
    std::function<void()> m_removeReestablished;
    QString m_channelId;
    bool m_completed = false;
    bool m_opened = false;
    // The open channel was held by the store since it opened.
    bool m_channelHeld = false;
    QString m_lastReadId;
    QString m_markerId;
    bool m_markerFixed = false;
    QString m_activeTab = QStringLiteral("messages");
    QString m_activePanel;
    bool m_detailsOpen = false;
    bool m_atBottom = false;
    int m_newCount = 0;
    qint64 m_newestOthersMs = 0;
    QString m_editingId;
    QString m_lastReportedId;
    bool m_windowFocused = false;
    bool m_focusOverridden = false;
    QString m_typingText;
    int m_typingCount = 0;
    int m_dragDepth = 0;
    QTimer m_typingCleanup;
    QString m_refusedId;
    QString m_refusalText;
    QTimer m_refusalTimer;
    QVariantMap m_interactionFailure;
};
