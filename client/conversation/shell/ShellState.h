#pragma once

#include "DraftsModel.h"
#include "LayoutState.h"
#include "PageHistory.h"
#include "Router.h"
#include "ActivityFeed.h"
#include "SidebarModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <functional>

#include "StartupFlow.h"

class AuthStore;
class ChatStore;
class PresenceStore;

// The signed-in frame's state: routes and history, the layout state, the
// sidebar's models, the drafts page, the window title and the signed-in user
// as the rail shows them. QML draws it; every rule lives here or below.
class ShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StartupFlow *flow READ flow WRITE setFlow NOTIFY flowChanged)
    Q_PROPERTY(QObject *chatStore READ chatStoreObject NOTIFY flowChanged)
    Q_PROPERTY(Router *router READ router CONSTANT)
    Q_PROPERTY(LayoutState *layout READ layout CONSTANT)
    Q_PROPERTY(SidebarModel *sidebar READ sidebar CONSTANT)
    Q_PROPERTY(DraftsModel *drafts READ drafts CONSTANT)
    Q_PROPERTY(ActivityFeed *activity READ activity CONSTANT)
    Q_PROPERTY(QVariantList historyEntries READ historyEntries NOTIFY historyChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)
    Q_PROPERTY(QString activeChannelId READ activeChannelId NOTIFY activeChannelIdChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
    Q_PROPERTY(QString userDisplayName READ userDisplayName NOTIFY userChanged)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY userChanged)
    Q_PROPERTY(QString userAvatarUrl READ userAvatarUrl NOTIFY userChanged)
    // A short notice the frame shows for a few seconds (a channel that went away).
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
public:
    explicit ShellState(QObject *parent = nullptr);
    ~ShellState() override;

    StartupFlow *flow() const { return m_flow; }
    void setFlow(StartupFlow *flow);
    // Without a start-up flow (tests): the stores themselves.
    void setStores(ChatStore *chat, PresenceStore *presence, AuthStore *auth);
    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

    QObject *chatStoreObject() const;
    Router *router() { return &m_router; }
    LayoutState *layout() { return &m_layout; }
    SidebarModel *sidebar() { return &m_sidebar; }
    DraftsModel *drafts() { return &m_drafts; }
    ActivityFeed *activity() { return &m_activity; }
    const PageHistory &history() const { return m_history; }
    QVariantList historyEntries() const { return m_history.menuEntries(); }
    const QString &windowTitle() const { return m_title; }
    const QString &activeChannelId() const { return m_activeChannelId; }
    int channelCount() const;
    QString userId() const;
    QString userDisplayName() const;
    QString userInitials() const;
    QString userAvatarUrl() const;

    // A link a view hands up (MessageText.linkRequested), routed by
    // LinkRouter: a channel link is shown in the window.
    Q_INVOKABLE void followLink(const QString &target);
    // Takes Control/Command+K on the window and sets its icon; lets go of it
    // when the shell goes.
    Q_INVOKABLE void watchWindow(QQuickWindow *window);
    Q_INVOKABLE QString channelName(const QString &channelId) const;
    // The open channel is being left, deleted or archived, or went away: the
    // home page no longer leads to it (while the store still lists it), and
    // a non-empty notice is shown. The page navigates home itself.
    Q_INVOKABLE void channelClosing(const QString &channelId, const QString &notice = {});
    const QString &notice() const { return m_notice; }
    Q_INVOKABLE void clearNotice();

Q_SIGNALS:
    void flowChanged();
    void historyChanged();
    void windowTitleChanged();
    void activeChannelIdChanged();
    void channelCountChanged();
    void userChanged();
    void noticeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onVisited(const QString &path);
    void onPathChanged();
    void onChannelsChanged();
    void redirectHome();
    void updateTitle();
    void followCatalogue();

    QPointer<StartupFlow> m_flow;
    QPointer<ChatStore> m_chat;
    QPointer<PresenceStore> m_presence;
    QPointer<AuthStore> m_auth;
    QPointer<QQuickWindow> m_window;
    Router m_router;
    LayoutState m_layout;
    SidebarModel m_sidebar;
    DraftsModel m_drafts;
    ActivityFeed m_activity;
    PageHistory m_history;
    QString m_lastRecorded;
    bool m_recordedOnce = false;
    QString m_title = QStringLiteral("Elvent");
    QString m_activeChannelId;
    QString m_baseUrl;
    int m_channelCount = 0;
    std::function<qint64()> m_nowMs;
    QSet<QString> m_closing; // channels the home page skips
    QString m_resumeChannelId; // where the first home redirect goes, if listed
    QString m_notice;
};
