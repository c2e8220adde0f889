#pragma once

#include "records/Envelopes.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <optional>

// Keeps one channel stream complete: numbered events reveal gaps, and the
// missed events are fetched page by page and dispatched in order.
class CatchUpController {
public:
    static constexpr int PageLimit = 10;
    using Fetch = std::function<QCoro::Task<EventsPage>(qint64 sinceSeq)>;
    using Dispatch = std::function<void(const QJsonObject &event)>;

    // `initialSeq` and `resetRequest` are read at the time of use.
    CatchUpController(Fetch fetch, Dispatch dispatch, std::function<qint64()> initialSeq,
                      std::function<void()> resetRequest);
    ~CatchUpController();

    void onEvent(const QJsonObject &event);
    // Stops all further dispatch; a fetch in flight finishes and is dropped.
    void cancel();

    qint64 highestSeen() const { return m_state->highest; }
    bool isCatchingUp() const { return m_state->catchingUp; }
    std::optional<qint64> queuedStart() const { return m_state->queued; }
    std::optional<qint64> deferredStart() const { return m_state->deferred; }

    // The sequence number of an event: a positive number, or none.
    static std::optional<qint64> seqOf(const QJsonObject &event);

private:
    struct State {
        Fetch fetch;
        Dispatch dispatch;
        std::function<qint64()> initialSeq;
        std::function<void()> resetRequest;
        qint64 highest = 0;
        bool catchingUp = false;
        std::optional<qint64> queued;
        std::optional<qint64> deferred;
        bool cancelled = false;
        qint64 baseline() const;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state, qint64 start);
    std::shared_ptr<State> m_state;
};
