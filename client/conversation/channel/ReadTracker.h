#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ApiCatalogue;
class AuthStore;
class ChannelPageState;
class ChannelSync;
class ChatStore;
class MessageListModel;

// How far the person has read the channel the message model shows: the last read message the
// server gave, the "Nouveaux messages" marker, the count of messages that
// arrived below the view, and the report of the newest message once it is
// seen (window focused, list at its end on the Messages tab, or any mission
// channel).
class ReadTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the channel page's controller")
    Q_PROPERTY(QString lastReadMessageId READ lastReadMessageId NOTIFY lastReadMessageIdChanged)
    // The row the "Nouveaux messages" marker stands above; fixed once the channel has loaded.
    Q_PROPERTY(QString unreadMarkerId READ unreadMarkerId NOTIFY unreadMarkerIdChanged)
    Q_PROPERTY(bool atBottom READ atBottom WRITE setAtBottom NOTIFY atBottomChanged)
    Q_PROPERTY(int newMessageCount READ newMessageCount NOTIFY newMessageCountChanged)
    Q_PROPERTY(bool windowFocused READ windowFocused WRITE setWindowFocused NOTIFY windowFocusedChanged)

public:
    ReadTracker(const MessageListModel &model, const ChannelSync &sync, const ChannelPageState &page,
                QObject *parent = nullptr);

    void setServices(ApiCatalogue *catalogue, ChatStore *chat, AuthStore *auth);

    QString lastReadMessageId() const { return m_lastReadId; }
    QString unreadMarkerId() const { return m_markerId; }
    bool atBottom() const { return m_atBottom; }
    void setAtBottom(bool atBottom);
    int newMessageCount() const { return m_newCount; }
    bool windowFocused() const { return m_windowFocused; }
    // Set from outside (tests, tools), the window's own focus no longer counts.
    void setWindowFocused(bool focused);

    // The list reached its bottom for the first time.
    Q_INVOKABLE void firstReachedBottom() { check(); }
    // Reports the newest message read when the person can see it.
    Q_INVOKABLE void check();

    // Another channel is about to show (before the model switches to it):
    // nothing read, no marker, no count.
    void reset(const QString &channelId);
    // Its first page answered: the last read message and the marker above
    // the first unread row.
    void placeMarker();

Q_SIGNALS:
    void lastReadMessageIdChanged();
    void unreadMarkerIdChanged();
    void atBottomChanged();
    void newMessageCountChanged();
    void windowFocusedChanged();
    // The window took the focus back (not when set from outside).
    void windowFocusRegained();
    // A message was reported read (tests and diagnostics).
    void readReported(const QString &messageId);

private:
    void setMarker(const QString &id);
    void countNewMessages(int first, int last);
    QString currentUserId() const;
    bool missionChannel() const;
    static QCoro::Task<> markReadTask(ApiCatalogue *catalogue, QString channelId, QString messageId);

    const MessageListModel &m_model;
    const ChannelSync &m_sync;
    const ChannelPageState &m_page;
    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<AuthStore> m_auth;
    QString m_lastReadId;
    QString m_markerId;
    bool m_atBottom = false;
    int m_newCount = 0;
    qint64 m_newestOthersMs = 0;
    QString m_lastReportedId;
    bool m_windowFocused = false;
    bool m_focusOverridden = false;
};
