#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>

// Time and timers for the realtime layer and the stores. Everything that waits
// takes its time from here, so tests can drive hours of back-off in microseconds.
class CableClock {
public:
    using TimerId = quint64;
    virtual ~CableClock() = default;
    // Milliseconds on a monotonic scale (only differences are meaningful).
    virtual qint64 now() const = 0;
    // Calls `fn` after `ms` (every `ms` when repeating) until stopped.
    virtual TimerId start(int ms, bool repeating, std::function<void()> fn) = 0;
    // Stopping an unknown or finished timer does nothing.
    virtual void stop(TimerId id) = 0;

    // The process-wide clock on QTimer and a monotonic timer.
    static std::shared_ptr<CableClock> system();
};

// A clock that moves only when told: `advance` fires every timer due on the
// way, in time order, with now() set to each timer's due time.
class ManualCableClock : public CableClock {
public:
    explicit ManualCableClock(qint64 start = 1'000'000) : m_now(start) {}
    qint64 now() const override { return m_now; }
    TimerId start(int ms, bool repeating, std::function<void()> fn) override;
    void stop(TimerId id) override;
    void advance(qint64 ms);
    int pendingTimers() const { return int(m_timers.size()); }

private:
    struct Timer {
        qint64 due;
        int interval;
        bool repeating;
        std::function<void()> fn;
    };
    qint64 m_now;
    TimerId m_next = 1;
    std::map<TimerId, Timer> m_timers;
};
