#pragma once

#include "records/Participants.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

class ApiCatalogue;
class ChatStore;
class PresenceStore;

// The members of one channel as the details dialog's Members tab and the
// members panel show them: loaded from the server, grouped by presence,
// filtered by name. The panel also reloads when the channel's members version
// in the chat store moves.
class MemberList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    // "tab": the filter applies from non-blank text; "panel": from any text.
    Q_PROPERTY(QString filterRule READ filterRule WRITE setFilterRule NOTIFY groupsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY groupsChanged)
    // Reload whenever the channel's members version changes (the panel).
    Q_PROPERTY(bool followVersion READ followVersion WRITE setFollowVersion NOTIFY followVersionChanged)
    // The current user's role in the channel (owner, admin, member).
    Q_PROPERTY(QString viewerRole READ viewerRole WRITE setViewerRole NOTIFY groupsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY groupsChanged)
    // [{key, title, count, members: [{id, name, initial, isAgent, online, isOwner, isAdmin, removable}]}]
    Q_PROPERTY(QVariantList groups READ groups NOTIFY groupsChanged)
public:
    explicit MemberList(QObject *parent = nullptr);
    ~MemberList() override;

    // Tests give their own services; by default the current AppContext's.
    void setServices(ApiCatalogue *catalogue, ChatStore *chat, PresenceStore *presence, QString viewerId);

    const QString &channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString filterRule() const { return m_panelRule ? QStringLiteral("panel") : QStringLiteral("tab"); }
    void setFilterRule(const QString &rule);
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &text);
    bool followVersion() const { return m_followVersion; }
    void setFollowVersion(bool follow);
    const QString &viewerRole() const { return m_viewerRole; }
    void setViewerRole(const QString &role);
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    int count() const { return int(m_members.size()); }
    QVariantList groups() const;
    const QList<Member> &members() const { return m_members; }
    QStringList memberIds() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void remove(const QString &memberId);
    // A member that the add-people view added.
    void append(const Member &member);

Q_SIGNALS:
    void channelIdChanged();
    void followVersionChanged();
    void loadingChanged();
    void groupsChanged();

private:
    void bindServices();
    QCoro::Task<> loadTask(quint64 generation, QString channelId);
    QCoro::Task<> removeTask(QString channelId, QString memberId);

    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<PresenceStore> m_presence;
    bool m_ownServices = false;
    QString m_viewerId;
    QString m_channelId;
    QString m_filter;
    bool m_panelRule = false;
    bool m_followVersion = false;
    QString m_viewerRole;
    bool m_loading = false;
    bool m_loaded = false;
    quint64 m_generation = 0;
    QList<Member> m_members;
    QList<QMetaObject::Connection> m_links;
};
