#include "ChannelsLoader.h"

#include "Guarded.h"

#include "ChatStore.h"
#include "PresenceStore.h"
#include "realtime/CableConnection.h"

#include <QGuiApplication>
#include <QSet>

ChannelsLoader::ChannelsLoader(Options options, QObject *parent) : QObject(parent), m_opt(std::move(options))
{
    if (!m_opt.clock)
        m_opt.clock = CableClock::system();
}

ChannelsLoader::~ChannelsLoader() = default;

void ChannelsLoader::start(CableConnection *cable)
{
    if (cable) {
        QObject::disconnect(m_reestablished);
        m_reestablished = connect(cable, &CableConnection::reestablished, this, [this] {
            qInfo().noquote() << "[ELVENT-RT] connection reestablished -> refetching channels + counts";
            fullLoad();
        });
    }
    fullLoad();
}

void ChannelsLoader::watchForeground()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                foregroundRefresh();
        });
    }
}

void ChannelsLoader::applyCounts(const UnreadCounts &counts)
{
    // Set together: a count shown (from the local copy, or an older answer)
    // moves once to the new one, and the total with it.
    m_opt.chat->setCounts(counts.unreadCounts, counts.mentionCounts);
}

QCoro::Task<bool> ChannelsLoader::fullLoad()
{
    const quint64 generation = ++m_generation;
    QList<Channel> channels, directs;
    UnreadCounts counts;
    try {
        // All three are in flight at once; the tasks start when created.
        auto channelsTask = m_opt.channels();
        auto directsTask = m_opt.directs();
        auto countsTask = m_opt.unreadCounts();
        channels = co_await guarded(this, std::move(channelsTask));
        directs = co_await guarded(this, std::move(directsTask));
        counts = co_await guarded(this, std::move(countsTask));
    } catch (const std::exception &e) {
        qWarning().noquote() << "Failed to load channels:" << e.what();
        co_return false;
    } catch (const Elvent::ObjectGone &) {
        throw; // the loader went: no failure of the load
    } catch (...) {
        qWarning().noquote() << "Failed to load channels:" << "unknown error";
        co_return false;
    }
    // Only a newer load that succeeded supersedes this one: a newer one that
    // failed (or has not answered yet) leaves this answer the best there is.
    if (m_appliedGeneration > generation || !m_opt.chat)
        co_return false;
    m_appliedGeneration = generation;
    ChannelList joined;
    joined.reserve(directs.size() + channels.size());
    QSet<QString> seen;
    for (const QList<Channel> *list : {&directs, &channels}) {
        for (const Channel &c : *list) {
            if (seen.contains(c.id))
                continue;
            seen.insert(c.id);
            joined.append(c);
        }
    }
    // The list and its counts in one change: the copy's (or an older
    // load's) counts never show against the new list for a moment.
    m_opt.chat->setChannels(joined, counts.unreadCounts, counts.mentionCounts);
    if (m_opt.presence)
        m_opt.presence->registerAgentsFromChannels(joined);
    m_lastLoadAt = m_opt.clock->now();
    co_return true;
}

QCoro::Task<> ChannelsLoader::foregroundRefresh()
{
    const qint64 now = m_opt.clock->now();
    if (!m_lastLoadAt || now - *m_lastLoadAt > ForegroundReloadAfterMs) {
        auto loading = fullLoad();
        co_await std::move(loading);
        co_return;
    }
    UnreadCounts counts;
    bool ok = true;
    try {
        const auto unreadCounts = m_opt.unreadCounts;
        auto counting = unreadCounts();
        counts = co_await guarded(this, std::move(counting));
    } catch (...) {
        ok = false; // counts only: failures are ignored
    }
    if (ok && m_opt.chat)
        applyCounts(counts);
}
