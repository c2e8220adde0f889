/*
 * Loads a mission's deliverables and turns them into rows for the panel. The setters only store
 * their values until load() has run once; after that, a new mission id or status fetches again.
 * Each fetch carries a generation number, so only the answer to the latest request is applied.
 * Signals go out only for values that changed, with shown compared before and after.
 */
#include "MissionDeliverablesState.h"

#include "Guarded.h"

#include "MissionRules.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// The backend is picked once, here; a later MissionBackend::setCurrent() does not affect this
// object.
MissionDeliverablesState::MissionDeliverablesState(QObject *parent)
    : MissionDeliverablesState(MissionBackend::current(), parent)
{
}

MissionDeliverablesState::MissionDeliverablesState(std::shared_ptr<MissionBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

void MissionDeliverablesState::setMissionId(const QString &id)
{
    if (id == m_missionId)
        return;
    m_missionId = id;
    Q_EMIT missionIdChanged();
    if (m_started)
        load();
}

void MissionDeliverablesState::setChannelSiteUrl(const QString &url)
{
    if (url == m_channelSiteUrl)
        return;
    // shown() is derived from the files and the site address, so it has to be read before the
    // change to tell whether it flips.
    const bool wasShown = shown();
    m_channelSiteUrl = url;
    Q_EMIT siteUrlChanged();
    if (wasShown != shown())
        Q_EMIT shownChanged();
}

void MissionDeliverablesState::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
    if (m_started)
        load();
}

QString MissionDeliverablesState::heading() const
{
    return m_files.isEmpty() ? u" Livrables"_s : u" Livrables (%1)"_s.arg(m_files.size());
}

void MissionDeliverablesState::load()
{
    // Set even when the id is still empty, so that setMissionId() loads as soon as one arrives.
    m_started = true;
    if (m_missionId.isEmpty())
        return;
    // If a status change starts request 2 while request 1 is still out, the answer to 1 finds
    // m_generation at 2 and is dropped.
    fetch(++m_generation, m_missionId);
}

QCoro::Task<> MissionDeliverablesState::fetch(quint64 generation, QString missionId)
{
    // The local pointer keeps the backend alive across the suspension, and it is used again below
    // for the base address.
    std::shared_ptr<MissionBackend> backend = m_backend;
    MissionDeliverables answer;
    try {
        auto loading = backend->deliverables(missionId);
        answer = co_await guarded(this, std::move(loading));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[API] mission deliverables failed:" << e.what();
        co_return;
    }
    if (m_generation != generation)
        co_return;
    const bool wasShown = shown();
    const QString base = backend->baseUrl();
    QVariantList files;
    for (const Document &d : std::as_const(answer.files)) {
        // The path is preferred as the visible name, but the icon is still chosen from the plain
        // name and content type.
        files.append(QVariantMap{
            {u"name"_s, d.path.isEmpty() ? d.name : d.path},
            {u"icon"_s, MissionRules::fileIcon(d.name, d.contentType)},
            {u"size"_s, d.hasSize() ? MissionRules::sizeText(d.size) : QString()},
            {u"url"_s, MissionRules::documentUrl(base, d.id)},
        });
    }
    if (files != m_files) {
        m_files = files;
        Q_EMIT filesChanged();
    }
    if (!answer.siteUrl.isEmpty() && answer.siteUrl != m_serverSiteUrl) {
        m_serverSiteUrl = answer.siteUrl;
        Q_EMIT siteUrlChanged();
    }
    // Compared once, after both files and site are stored, so one answer gives at most one
    // shownChanged().
    if (wasShown != shown())
        Q_EMIT shownChanged();
}
