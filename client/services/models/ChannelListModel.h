#pragma once

#include "DiffListModel.h"
#include "stores/ChatStore.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <optional>

class PresenceStore;

struct ChannelRowTraits {
    static QString key(const Channel &c) { return c.id; }
    static bool same(const Channel &a, const Channel &b) { return a == b; }
};

// Every channel of ChatStore in store order, with its unread and mention
// counts, whether it has a draft, and for a direct conversation the other
// member's presence; following the stores row by row.
class ChannelListModel : public DiffListModel<Channel, ChannelRowTraits> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built over a chat store in C++")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ChannelRole,
        NameRole,
        ChannelTypeRole,
        TopicRole,
        IsFavoriteRole,
        IsMutedRole,
        NotificationPreferenceRole,
        LastMessageAtRole,
        LastMessagePreviewRole,
        LastMessageSenderNameRole,
        OtherMemberIdRole,
        OtherMemberTypeRole,
        UnreadCountRole,
        MentionCountRole,
        HasDraftRole,
        // Badge status of the other member of a direct conversation
        // ("online", "away", "offline", "agent"); empty for other channels.
        PresenceRole,
    };

    explicit ChannelListModel(QObject *parent = nullptr);
    explicit ChannelListModel(ChatStore *store, QObject *parent = nullptr);
    void setStore(ChatStore *store);
    void setPresenceStore(PresenceStore *presence);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE int indexOfChannel(const QString &channelId) const;

private:
    void syncCounts();
    void syncDrafts();
    void syncPresence(const std::optional<QStringList> &userIds = std::nullopt);
    QString presenceOf(const Channel &c) const;
    QSet<QString> draftChannels() const;
    QPointer<ChatStore> m_store;
    QPointer<PresenceStore> m_presence;
    QHash<QString, int> m_unread;
    QHash<QString, int> m_mentions;
    QSet<QString> m_drafts;
    QHash<QString, QString> m_presenceOf; // direct channel id -> status shown
};
