#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// A member coroutine awaits through this guard, and goes on only while its
// object lives:
//
//     auto loading = api->channels.list();
//     const QList<Channel> list = co_await guarded(this, std::move(loading));
//     m_channels = list; // `this` is alive here
//
// When the object is gone by the time the awaited task ends, the coroutine is
// not resumed: it ends where it waits, and its frame is freed as soon as no one
// holds its task (at once for a coroutine started and let go). A coroutine
// that another coroutine awaits unwinds instead (with ObjectGone, which no
// `catch (const std::exception &)` takes), so that its awaiter goes on. One
// whose caller waits for its result may pass what to throw instead, so that
// the caller hears of it as of any failure:
//
//     co_await guarded(this, std::move(sending), [] { return clientClosed(); });
//
// Start the awaited task in its own statement, as everywhere (GCC 12 and the
// temporaries of a co_await expression). The guard itself holds nothing that
// its destructor frees, so it is safe as such a temporary.
namespace Elvent {

// Thrown into a guarded coroutine whose object went while another coroutine
// awaits it. On purpose no std::exception: handlers for failures of the work
// (which touch the object) do not run; a `catch (...)` does, and must not.
struct ObjectGone {
};

template<typename T>
class [[nodiscard]] Guarded {
    struct State {
        QPointer<QObject> context;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        std::function<std::exception_ptr()> gone;
        bool suspending = false;
        bool finished = false;
    };

public:
    Guarded(const QObject *context, QCoro::Task<T> &&task, std::function<std::exception_ptr()> gone = {})
        : m_context(const_cast<QObject *>(context)), m_task(std::move(task)), m_gone(std::move(gone))
    {
    }

    bool await_ready() const noexcept { return false; }

    template<typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> waiting)
    {
        m_state = new State{m_context, {}, {}, std::move(m_gone)};
        m_state->suspending = true;
        relay(m_state, std::move(m_task), waiting);
        m_state->suspending = false;
        // A task that ended without waiting: go on at once, without suspending.
        return !m_state->finished;
    }

    T await_resume()
    {
        State *state = std::exchange(m_state, nullptr);
        std::exception_ptr error = state->error;
        if (!error && !state->context && state->gone)
            error = state->gone();
        if constexpr (std::is_void_v<T>) {
            delete state;
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<T> value = std::move(state->value);
            delete state;
            if (error)
                std::rethrow_exception(error);
            return std::move(*value);
        }
    }

private:
    template<typename Promise>
    static QCoro::Task<void> relay(State *state, QCoro::Task<T> task, std::coroutine_handle<Promise> waiting)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace(true);
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        if (state->suspending)
            co_return; // still inside await_suspend, which goes on by itself
        if (state->context || state->gone) {
            waiting.resume();
            co_return;
        }
        if (waiting.promise().hasAwaitingCoroutine()) {
            // Another coroutine awaits this one: it unwinds instead, so that
            // its awaiter goes on (or unwinds in turn).
            state->error = std::make_exception_ptr(ObjectGone{});
            waiting.resume();
            co_return;
        }
        // The object went while the task ran: the waiting coroutine never runs
        // again, and its frame goes now or when its task is let go of.
        delete state;
        if (waiting.promise().setDestroyHandle())
            waiting.destroy();
    }

    QObject *m_context;
    QCoro::Task<T> m_task;
    std::function<std::exception_ptr()> m_gone;
    State *m_state = nullptr;
};

template<typename T>
Guarded<T> guarded(const QObject *context, QCoro::Task<T> &&task)
{
    return Guarded<T>(context, std::move(task));
}

// `gone` returns the exception to throw in the waiting coroutine when the
// object went while the task ran (for coroutines whose callers await them).
template<typename T, typename Gone>
Guarded<T> guarded(const QObject *context, QCoro::Task<T> &&task, Gone gone)
{
    return Guarded<T>(context, std::move(task), [gone]() { return std::make_exception_ptr(gone()); });
}

// A callback that calls `method` only while `object` lives: for operations that
// take a plain callback rather than a signal.
template<typename Object, typename... Args>
std::function<void(Args...)> bound(Object *object, void (Object::*method)(Args...))
{
    return [watch = QPointer<Object>(object), method](Args... args) {
        if (watch)
            (watch.data()->*method)(std::forward<Args>(args)...);
    };
}

} // namespace Elvent

using Elvent::bound;
using Elvent::guarded;
