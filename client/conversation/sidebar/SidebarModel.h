#pragma once

#include "ChannelRowsModel.h"
#include "NowModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

class ChatStore;
class PresenceStore;

// Everything the sidebar lists, derived from the chat and presence stores:
// the groups, the "now" block and the totals of the top rows. Each change of
// a store is diffed into the group models, so a view sees only the rows that
// changed.
class SidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shell")
    Q_PROPERTY(ChannelRowsModel *favorites READ favorites CONSTANT)
    Q_PROPERTY(ChannelRowsModel *channels READ channels CONSTANT)
    Q_PROPERTY(ChannelRowsModel *projects READ projects CONSTANT)
    Q_PROPERTY(ChannelRowsModel *missions READ missions CONSTANT)
    Q_PROPERTY(ChannelRowsModel *dms READ dms CONSTANT)
    Q_PROPERTY(NowModel *now READ now CONSTANT)
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY totalsChanged)
    Q_PROPERTY(int draftCount READ draftCount NOTIFY totalsChanged)
    Q_PROPERTY(QString totalUnreadPill READ totalUnreadPill NOTIFY totalsChanged)
    Q_PROPERTY(QString draftPill READ draftPill NOTIFY totalsChanged)
    Q_PROPERTY(QString activeChannelId READ activeChannelId WRITE setActiveChannelId NOTIFY activeChannelIdChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
public:
    explicit SidebarModel(QObject *parent = nullptr);

    void setStores(ChatStore *chat, PresenceStore *presence);

    ChannelRowsModel *favorites() { return &m_favorites; }
    ChannelRowsModel *channels() { return &m_channels; }
    ChannelRowsModel *projects() { return &m_projects; }
    ChannelRowsModel *missions() { return &m_missions; }
    ChannelRowsModel *dms() { return &m_dms; }
    NowModel *now() { return &m_now; }
    int totalUnread() const { return m_totalUnread; }
    int draftCount() const { return int(m_draftChannels.size()); }
    QString totalUnreadPill() const;
    QString draftPill() const;
    const QString &activeChannelId() const { return m_activeChannelId; }
    void setActiveChannelId(const QString &id);
    const QSet<QString> &draftChannelIds() const { return m_draftChannels; }
    // Whether the groups hold a loaded channel list (an empty group before
    // that says nothing about the person's channels).
    bool loaded() const { return m_loaded; }

    // The first channel but `except` asking for attention, groups in their
    // order (collapsed ones included); empty when none does.
    Q_INVOKABLE QString firstUnreadChannel(const QString &except = {}) const;

    // Recomputes every list from the stores and shows the difference.
    void refresh();

private:
    // Presence only draws on direct conversations: others' changes are skipped.
    void presenceChanged(const QStringList &userIds);
    // Counts change often and one channel at a time: only the rows whose
    // counts differ are touched, without recomputing the lists.
    void countsChanged();
    void updateTotals(const QSet<QString> &drafts);
public:

Q_SIGNALS:
    void totalsChanged();
    void activeChannelIdChanged();
    // Once, after the groups took the first loaded list.
    void loadedChanged();

private:
    QPointer<ChatStore> m_chat;
    QPointer<PresenceStore> m_presence;
    ChannelRowsModel m_favorites;
    ChannelRowsModel m_channels;
    ChannelRowsModel m_projects;
    ChannelRowsModel m_missions;
    ChannelRowsModel m_dms;
    NowModel m_now;
    QString m_activeChannelId;
    QSet<QString> m_draftChannels;
    QSet<QString> m_directMembers;
    QHash<QString, int> m_unread;
    QHash<QString, int> m_mentions;
    int m_totalUnread = 0;
    bool m_loaded = false;
};
