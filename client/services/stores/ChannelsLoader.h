#pragma once

#include "realtime/CableClock.h"
#include "records/Channel.h"
#include "records/Settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class CableConnection;
class ChatStore;
class PresenceStore;

// Fills the chat store with channels and counts at start, again after the
// realtime link recovers, and refreshes them when the window comes forward.
class ChannelsLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ForegroundReloadAfterMs = 20000;

    struct Options {
        std::function<QCoro::Task<QList<Channel>>()> channels;
        std::function<QCoro::Task<QList<Channel>>()> directs;
        std::function<QCoro::Task<UnreadCounts>()> unreadCounts;
        ChatStore *chat = nullptr;
        PresenceStore *presence = nullptr;
        std::shared_ptr<CableClock> clock;
    };

    explicit ChannelsLoader(Options options, QObject *parent = nullptr);
    ~ChannelsLoader() override;

    // Full load now, and after every recovery of `cable`.
    void start(CableConnection *cable);
    // true when the load was applied.
    QCoro::Task<bool> fullLoad();
    // Window focused or shown: a full load when the last is older than 20 s, else counts only.
    QCoro::Task<> foregroundRefresh();
    // Follow the application's activation (window focus, becoming visible).
    void watchForeground();

    // Clock time of the last applied full load; none before the first.
    std::optional<qint64> lastLoadAt() const { return m_lastLoadAt; }

private:
    void applyCounts(const UnreadCounts &counts);
    Options m_opt;
    std::optional<qint64> m_lastLoadAt;
    quint64 m_generation = 0;        // of the last load started
    quint64 m_appliedGeneration = 0; // of the last load applied
    QMetaObject::Connection m_reestablished;
};
