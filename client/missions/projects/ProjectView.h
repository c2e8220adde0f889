#pragma once

#include "ProjectDecision.h"
#include "TicketListModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class ProjectActivityStore;

// One channel's active project as the bar, the panel and the projects tab
// draw it, and the decisions taken on it. Follows the project store; a
// decision goes to the server, and the project's next state comes back
// through the store.
class ProjectView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(QString projectId READ projectId NOTIFY projectChanged)
    Q_PROPERTY(QString label READ label NOTIFY projectChanged)
    Q_PROPERTY(QString status READ status NOTIFY projectChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY projectChanged)
    Q_PROPERTY(QString badgeColour READ badgeColour NOTIFY projectChanged)
    Q_PROPERTY(bool pendingApproval READ pendingApproval NOTIFY projectChanged)
    Q_PROPERTY(QString barIcon READ barIcon NOTIFY projectChanged)
    Q_PROPERTY(QString barColour READ barColour NOTIFY projectChanged)
    Q_PROPERTY(bool pulses READ pulses NOTIFY projectChanged)
    Q_PROPERTY(int done READ done NOTIFY projectChanged)
    Q_PROPERTY(int total READ total NOTIFY projectChanged)
    Q_PROPERTY(int percent READ percent NOTIFY projectChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY projectChanged)
    // [{decision, name, text, icon, colour, enabled}] in the order shown
    // (`decision` a ProjectDecision.Kind); empty: no row.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY projectChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(TicketListModel *tickets READ tickets CONSTANT)

public:
    explicit ProjectView(QObject *parent = nullptr);

    // Tests hand their own store; views find the application's.
    void setStore(ProjectActivityStore *store);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    bool hasProject() const { return m_has; }
    QString projectId() const { return m_project.id; }
    QString label() const { return m_project.label; }
    QString status() const { return m_project.status; }
    QString statusLabel() const;
    QString badgeColour() const;
    bool pendingApproval() const;
    QString barIcon() const;
    QString barColour() const;
    bool pulses() const;
    int done() const { return m_project.progressDone; }
    int total() const { return m_project.progressTotal; }
    int percent() const;
    QString progressText() const;
    QVariantList actions() const;
    bool expanded() const;
    TicketListModel *tickets() { return &m_tickets; }

    Q_INVOKABLE void toggleExpanded();
    // A press on an action button; only decisions the project offers and
    // the server can carry out are sent.
    Q_INVOKABLE void act(ProjectDecision::Kind decision);

Q_SIGNALS:
    void channelIdChanged();
    void projectChanged();
    void expandedChanged();
    // A decision was taken and sent (when signed in).
    void decided(ProjectDecision::Kind decision, const QString &projectId);

private:
    void reread();

    QPointer<ProjectActivityStore> m_store;
    QList<QMetaObject::Connection> m_links;
    QString m_channelId;
    bool m_has = false;
    Project m_project;
    TicketListModel m_tickets;
};
