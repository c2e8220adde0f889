/*
 * Loads a channel's projects and splits the answer: the active project goes to the shared store,
 * the ended ones become rows for the view. Setting the channel clears the old rows and calls
 * reload(), which numbers each load so that load() can tell whether its answer is still wanted.
 * Whether the tab is empty is worked out on reading, from both the store and the rows, so a change
 * in either has to emit emptyChanged.
 */
#include "ProjectHistory.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ProjectRules.h"
#include "stores/ProjectActivityStore.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

ProjectHistory::ProjectHistory(QObject *parent) : QObject(parent), m_context(AppContext::current())
{
    if (m_context && m_context->projects) {
        m_store = m_context->projects;
        // The store reports changes for any channel; only those of the channel on display can
        // alter empty.
        connect(m_store, &ProjectActivityStore::projectsChanged, this, [this](const QString &channelId) {
            if (channelId == m_channelId)
                Q_EMIT emptyChanged();
        });
    }
}

void ProjectHistory::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    Q_EMIT channelIdChanged();
    // The rows belong to the previous channel and must not show under the new one while its load
    // runs.
    if (!m_completed.isEmpty()) {
        m_completed.clear();
        Q_EMIT completedChanged();
    }
    Q_EMIT emptyChanged();
    reload();
}

bool ProjectHistory::empty() const
{
    const bool active = m_store && !m_channelId.isEmpty() && m_store->project(m_channelId).has_value();
    return !active && m_completed.isEmpty();
}

void ProjectHistory::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ProjectHistory::reload()
{
    // A newer load (or another channel) makes any answer still on its way stale.
    const quint64 generation = ++m_generation;
    // The number was raised before this check, so clearing the channel also discards an answer on
    // its way. That load leaves without touching the flag, which is why loading is ended here.
    if (m_channelId.isEmpty() || !m_context || !m_context->catalogue()) {
        setLoading(false);
        return;
    }
    setLoading(true);
    load(generation, m_channelId);
}

QCoro::Task<> ProjectHistory::load(quint64 generation, QString channelId)
{
    QPointer<ProjectActivityStore> store(m_store);
    try {
        auto asking = m_context->catalogue()->channels.projects(channelId);
        const ChannelProjects answer = co_await guarded(this, std::move(asking));
        // Example: load 1 runs for one channel, a switch starts load 2, then answer 1 arrives,
        // finds 2 and leaves. It must not end loading either, since the flag now belongs to load
        // 2.
        if (generation != m_generation)
            co_return;
        if (answer.activeProject && store)
            store->setActivity(channelId, *answer.activeProject, answer.activeTickets);
        QVariantList completed;
        for (const Project &p : answer.completedProjects)
            completed.append(QVariantMap{{u"projectId"_s, p.id},
                                         {u"label"_s, p.label},
                                         {u"icon"_s, ProjectRules::historyIcon(p.status)},
                                         {u"colour"_s, ProjectRules::historyColour(p.status)},
                                         {u"line"_s, ProjectRules::historyLine(p)}});
        m_completed = completed;
        Q_EMIT completedChanged();
        Q_EMIT emptyChanged();
    } catch (const std::exception &e) {
        // A failed load keeps the rows already there; only the loading flag changes, and only if
        // this load is still the latest.
        qInfo().noquote() << "[ChannelProjects] Failed to fetch projects:" << QString::fromUtf8(e.what());
        if (generation != m_generation)
            co_return;
    }
    setLoading(false);
}
