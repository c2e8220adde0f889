/*
 * Watches the sequence numbers of live events and fetches what was skipped. A live event is
 * dispatched at once, and when it reveals a gap a coroutine then pages through the events after
 * the last known number. One run works at a time: a start that comes meanwhile waits in queued,
 * and a range that was cut short or failed waits in deferred until the next live event. All of
 * this sits in a shared State that a suspended run keeps alive after the controller is gone, with
 * cancelled telling it to stop.
 */
#include "CatchUpController.h"

#include <QJsonValue>

namespace {
// The smaller start covers the larger: with 8 waiting and 5 arriving, a fetch from 5 also brings
// what follows 8.
void keepSmaller(std::optional<qint64> &slot, qint64 value)
{
    slot = slot ? std::min(*slot, value) : value;
}
} // namespace

CatchUpController::CatchUpController(Fetch fetch, Dispatch dispatch, std::function<qint64()> initialSeq,
                                     std::function<void()> resetRequest)
    : m_state(std::make_shared<State>())
{
    m_state->fetch = std::move(fetch);
    m_state->dispatch = std::move(dispatch);
    m_state->initialSeq = std::move(initialSeq);
    m_state->resetRequest = std::move(resetRequest);
}

CatchUpController::~CatchUpController()
{
    cancel();
}

void CatchUpController::cancel()
{
    m_state->cancelled = true;
}

// Zero means no number is known yet, and onEvent then sees no gap whatever number comes first.
qint64 CatchUpController::State::baseline() const
{
    return std::max(highest, initialSeq ? initialSeq() : qint64(0));
}

std::optional<qint64> CatchUpController::seqOf(const QJsonObject &event)
{
    const QJsonValue v = event.value(QLatin1String("seq"));
    if (!v.isDouble() || !(v.toDouble() > 0))
        return std::nullopt;
    return qint64(v.toDouble());
}

void CatchUpController::onEvent(const QJsonObject &event)
{
    // A local copy, because a dispatch may lead to the destruction of this controller.
    const auto state = m_state;
    if (state->cancelled)
        return;
    if (state->deferred && !state->catchingUp) {
        const qint64 start = *state->deferred;
        // Cleared before the run, which may defer a new start of its own.
        state->deferred.reset();
        run(state, start);
        if (state->cancelled)
            return;
    }
    if (const auto seq = seqOf(event)) {
        const qint64 before = state->baseline();
        // With baseline 5, event 6 is next in line, while 9 is a gap and starts a run from 5. The
        // baseline must be read before highest moves up to 9.
        const bool gap = before > 0 && *seq > before + 1;
        state->highest = std::max(state->highest, *seq);
        state->dispatch(event);
        if (gap && !state->cancelled)
            run(state, before);
        return;
    }
    state->dispatch(event);
}

// The task starts running when called, so catchingUp is already set when onEvent gets control
// back. The state is taken by value to live in the coroutine frame.
QCoro::Task<> CatchUpController::run(std::shared_ptr<State> state, qint64 start)
{
    if (state->catchingUp) {
        keepSmaller(state->queued, start);
        co_return;
    }
    state->catchingUp = true;
    qint64 cursor = start;
    try {
        for (int page = 0;; ++page) {
            // After ten pages the rest is left for the next live event, which resumes from this
            // cursor.
            if (page == PageLimit) {
                keepSmaller(state->deferred, cursor);
                break;
            }
            const EventsPage answer = co_await state->fetch(cursor);
            if (state->cancelled)
                break;
            if (answer.resetRequired) {
                // The view reloads its latest page; the highest number seen (at
                // least the event that revealed the gap) is the new baseline, so
                // the next live events do not ask again.
                state->queued.reset();
                state->deferred.reset();
                if (state->resetRequest)
                    state->resetRequest();
                break;
            }
            qint64 high = cursor;
            for (const QJsonObject &event : answer.events) {
                if (state->cancelled)
                    break;
                state->dispatch(event);
                if (const auto seq = seqOf(event); seq && *seq > high)
                    high = *seq;
            }
            state->highest = std::max(state->highest, high);
            // A page that brings no higher number ends the run even if it claims more, or the same
            // page would be fetched forever.
            if (state->cancelled || !answer.hasMore || high == cursor)
                break;
            cursor = high;
        }
    } catch (...) {
        // Redo the whole range at the next live event.
        keepSmaller(state->deferred, start);
    }
    state->catchingUp = false;
    // Gaps reported during the run are served now, with a page allowance of their own.
    if (state->queued && !state->cancelled) {
        const qint64 next = *state->queued;
        state->queued.reset();
        co_await run(state, next);
    }
}
