/*
 * Holds a snapshot of one channel's project and derives labels, colours, progress and actions from
 * it through ProjectRules. Store signals, a new store and a new channel all lead to reread(),
 * which refreshes the tickets and the snapshot; the project getters read that snapshot alone.
 * Expansion stays outside it and is asked from the store each time, so it has its own signal. A
 * decision leaves the snapshot as it is until the store reports a change.
 */
#include "ProjectView.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ProjectRules.h"
#include "stores/ProjectActivityStore.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

ProjectView::ProjectView(QObject *parent) : QObject(parent)
{
    if (AppContext *context = AppContext::current())
        setStore(context->projects);
}

void ProjectView::setStore(ProjectActivityStore *store)
{
    // Old links go first: a replaced store would otherwise keep triggering rereads, and setting
    // the same store twice would run each handler twice.
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_store = store;
    if (store) {
        m_links << connect(store, &ProjectActivityStore::projectsChanged, this, [this](const QString &channelId) {
            if (channelId == m_channelId)
                reread();
        });
        m_links << connect(store, &ProjectActivityStore::ticketsChanged, this, [this](const QString &projectId) {
            // This signal names a project, not a channel, so it is matched against the snapshot.
            // m_has keeps the id of a default Project from counting as a match.
            if (m_has && projectId == m_project.id)
                reread();
        });
        m_links << connect(store, &ProjectActivityStore::expandedChanged, this, [this](const QString &channelId) {
            if (channelId == m_channelId)
                Q_EMIT expandedChanged();
        });
    }
    reread();
    Q_EMIT expandedChanged();
}

void ProjectView::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    Q_EMIT channelIdChanged();
    reread();
    Q_EMIT expandedChanged();
}

void ProjectView::reread()
{
    std::optional<Project> project;
    if (m_store && !m_channelId.isEmpty())
        project = m_store->project(m_channelId);
    const bool has = project.has_value();
    const Project next = project.value_or(Project());
    // Set before the early return below, because tickets can change while the project itself
    // compares equal. Without a project the list is emptied.
    m_tickets.setTickets(has ? m_store->ticketsOf(next.id) : QList<Ticket>());
    // m_has is compared as well, so a stored project equal to a default Project still counts as
    // appearing or vanishing.
    if (has == m_has && next == m_project)
        return;
    m_has = has;
    m_project = next;
    Q_EMIT projectChanged();
}

QString ProjectView::statusLabel() const
{
    return ProjectRules::statusLabel(m_project.status);
}

QString ProjectView::badgeColour() const
{
    return ProjectRules::badgeColour(m_project.status);
}

bool ProjectView::pendingApproval() const
{
    return ProjectRules::pendingApproval(m_project.status);
}

QString ProjectView::barIcon() const
{
    return ProjectRules::barIcon(m_project.status);
}

QString ProjectView::barColour() const
{
    return ProjectRules::barColour(m_project.status);
}

bool ProjectView::pulses() const
{
    return ProjectRules::barPulses(m_project.status);
}

int ProjectView::percent() const
{
    return ProjectRules::percent(m_project.progressDone, m_project.progressTotal);
}

QString ProjectView::progressText() const
{
    return ProjectRules::progressText(m_project.progressDone, m_project.progressTotal);
}

QVariantList ProjectView::actions() const
{
    QVariantList out;
    if (!m_has)
        return out;
    for (const ProjectDecision::Kind kind : ProjectRules::actions(m_project.status))
        out.append(QVariantMap{{u"decision"_s, int(kind)},
                               {u"name"_s, ProjectDecision::name(kind)},
                               {u"text"_s, ProjectRules::actionText(kind)},
                               {u"icon"_s, ProjectRules::actionIcon(kind)},
                               {u"colour"_s, ProjectRules::actionColour(kind)},
                               {u"enabled"_s, ProjectDecision::available(kind)}});
    return out;
}

bool ProjectView::expanded() const
{
    return m_store && !m_channelId.isEmpty() && m_store->isExpanded(m_channelId);
}

void ProjectView::toggleExpanded()
{
    if (m_store && !m_channelId.isEmpty())
        m_store->toggleExpanded(m_channelId);
}

void ProjectView::act(ProjectDecision::Kind decision)
{
    // actions() also lists decisions that are not available, with enabled false, so being offered
    // and being available are checked separately. The test uses the status at the time of the
    // press.
    if (!m_has || !ProjectRules::actions(m_project.status).contains(decision) || !ProjectDecision::available(decision))
        return;
    AppContext *context = AppContext::current();
    ProjectDecision::send(context ? context->catalogue() : nullptr, m_channelId, m_project.id, decision);
    Q_EMIT decided(decision, m_project.id);
}
