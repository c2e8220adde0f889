/*
 * Views read through the getters and follow the signals, each of which names the one key that
 * changed: a channel for projects and open flags, a project for tickets. Changes come in only
 * through the three mutators.
 */
#pragma once

#include "records/Project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The active project of each channel, its tickets and whether its panel is open.
// Parts are implicitly shared values replaced on change.
class ProjectActivityStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QHash<QString, Project> &projects() const { return m_projects; }
    const QHash<QString, QList<Ticket>> &tickets() const { return m_tickets; }
    const QHash<QString, bool> &expandedChannels() const { return m_expanded; }

    std::optional<Project> project(const QString &channelId) const;
    // Empty both for an unknown project and for one without tickets; tickets() tells them apart.
    QList<Ticket> ticketsOf(const QString &projectId) const { return m_tickets.value(projectId); }
    Q_INVOKABLE bool isExpanded(const QString &channelId) const { return m_expanded.value(channelId, false); }

    void setActivity(const QString &channelId, const Project &project, const QList<Ticket> &tickets);
    Q_INVOKABLE void clearActivity(const QString &channelId);
    Q_INVOKABLE void toggleExpanded(const QString &channelId);

Q_SIGNALS:
    void projectsChanged(const QString &channelId);
    void ticketsChanged(const QString &projectId);
    void expandedChanged(const QString &channelId);

private:
    QHash<QString, Project> m_projects;
    QHash<QString, QList<Ticket>> m_tickets;
    // A missing entry reads as closed. Closing by toggle stores false, so clearActivity still
    // finds an entry to remove and signals it.
    QHash<QString, bool> m_expanded;
};
