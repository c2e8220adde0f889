/*
 * Holds each channel's project and open flag by channel id, and tickets by project id, so a
 * channel's tickets are reached through the project it holds. Setting equal data emits nothing,
 * while a toggle emits on each call.
 */
#include "ProjectActivityStore.h"

std::optional<Project> ProjectActivityStore::project(const QString &channelId) const
{
    auto it = m_projects.constFind(channelId);
    if (it == m_projects.constEnd())
        return std::nullopt;
    return *it;
}

void ProjectActivityStore::setActivity(const QString &channelId, const Project &project, const QList<Ticket> &tickets)
{
    auto held = m_projects.constFind(channelId);
    if (held == m_projects.constEnd() || !(*held == project)) {
        m_projects.insert(channelId, project);
        Q_EMIT projectsChanged(channelId);
    }
    auto heldTickets = m_tickets.constFind(project.id);
    // An unknown project id counts as a change even when the new list is empty, so the entry is
    // made and signalled.
    if (heldTickets == m_tickets.constEnd() || *heldTickets != tickets) {
        m_tickets.insert(project.id, tickets);
        Q_EMIT ticketsChanged(project.id);
    }
}

void ProjectActivityStore::clearActivity(const QString &channelId)
{
    auto held = m_projects.constFind(channelId);
    if (held != m_projects.constEnd()) {
        // Copied before the removal, which invalidates `held`; the id is still needed to find the
        // tickets.
        const QString projectId = held->id;
        m_projects.remove(channelId);
        Q_EMIT projectsChanged(channelId);
        if (m_tickets.remove(projectId))
            Q_EMIT ticketsChanged(projectId);
    }
    if (m_expanded.remove(channelId))
        Q_EMIT expandedChanged(channelId);
}

void ProjectActivityStore::toggleExpanded(const QString &channelId)
{
    m_expanded.insert(channelId, !m_expanded.value(channelId, false));
    Q_EMIT expandedChanged(channelId);
}
