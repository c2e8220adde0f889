#pragma once

#include "MissionFeed.h"
#include "models/MessageListModel.h"
#include "records/Message.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QHash>
#include <QJsonObject>
#include <QVariantList>

#include <memory>

// A mission channel's own messages as its workspace uses them: it watches the
// channel page's message model and feeds the mission feed the conversation as
// fallback narrative, and lists the system prompts (invitations) addressed to
// the person. Changes of one turn of the event loop are read once.
class MissionChannel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MessageListModel *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    Q_PROPERTY(MissionFeed *feed READ feed WRITE setFeed NOTIFY feedChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId WRITE setCurrentUserId NOTIFY currentUserIdChanged)
    // Message records, oldest first.
    Q_PROPERTY(QVariantList prompts READ prompts NOTIFY promptsChanged)

public:
    explicit MissionChannel(QObject *parent = nullptr);

    MessageListModel *messages() const { return m_messages; }
    void setMessages(MessageListModel *messages);
    MissionFeed *feed() const { return m_feed; }
    void setFeed(MissionFeed *feed);
    QString currentUserId() const { return m_userId; }
    void setCurrentUserId(const QString &id);
    QVariantList prompts() const;

    // Reads the messages now instead of at the end of this turn.
    void update();

Q_SIGNALS:
    void messagesChanged();
    void feedChanged();
    void currentUserIdChanged();
    void promptsChanged();

private:
    QPointer<MessageListModel> m_messages;
    QPointer<MissionFeed> m_feed;
    QString m_userId;
    QList<std::shared_ptr<const Message>> m_prompts;
    // Each message's narrative entry, by record (records are replaced, never
    // edited): a new message builds one entry, and the feed compares shared
    // entries at no cost.
    QHash<const Message *, std::pair<std::shared_ptr<const Message>, QJsonObject>> m_entries;
    QTimer m_later;
};
