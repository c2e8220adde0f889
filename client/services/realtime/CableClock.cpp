/*
 * Supplies two clocks for the realtime timers: one backed by Qt timers and a monotonic counter,
 * and one whose time moves only through advance(). Both number their timers from 1, which leaves 0
 * free for callers to mean "no timer", and look them up by that id.
 */
#include "CableClock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

class SystemCableClock : public CableClock {
public:
    SystemCableClock() { m_elapsed.start(); }
    ~SystemCableClock() override
    {
        for (auto *t : std::as_const(m_timers))
            delete t;
    }
    qint64 now() const override { return m_elapsed.elapsed(); }
    TimerId start(int ms, bool repeating, std::function<void()> fn) override
    {
        const TimerId id = m_next++;
        auto *timer = new QTimer;
        timer->setSingleShot(!repeating);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeating, fn = std::move(fn)] {
            // Taken out of the map before the callback, so a one-shot that stops its own id finds
            // nothing to stop.
            if (!repeating)
                release(id);
            fn();
        });
        m_timers.insert(id, timer);
        timer->start(ms);
        return id;
    }
    void stop(TimerId id) override { release(id); }

private:
    void release(TimerId id)
    {
        if (auto *t = m_timers.take(id)) {
            t->stop();
            t->deleteLater(); // may be inside its own timeout
        }
    }
    QElapsedTimer m_elapsed;
    TimerId m_next = 1;
    QHash<TimerId, QTimer *> m_timers;
};

} // namespace

std::shared_ptr<CableClock> CableClock::system()
{
    // One per thread is enough: the interface runs on one thread.
    static thread_local std::shared_ptr<CableClock> clock = std::make_shared<SystemCableClock>();
    return clock;
}

CableClock::TimerId ManualCableClock::start(int ms, bool repeating, std::function<void()> fn)
{
    const TimerId id = m_next++;
    // The interval is at least 1 ms: with 0, a repeating timer would stay due and advance() would
    // never end.
    m_timers.emplace(id, Timer{m_now + std::max(ms, 0), std::max(ms, 1), repeating, std::move(fn)});
    return id;
}

void ManualCableClock::stop(TimerId id)
{
    m_timers.erase(id);
}

void ManualCableClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // The strict comparison lets the lowest id, the timer started first, win when two are
            // due together.
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        m_now = std::max(m_now, next->second.due);
        // Copied because the entry may be erased below or by the callback itself. The search
        // starts over after each call, as callbacks may add or stop timers.
        auto fn = next->second.fn;
        if (next->second.repeating)
            next->second.due += next->second.interval;
        else
            m_timers.erase(next);
        fn();
    }
    m_now = target;
}
