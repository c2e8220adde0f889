/*
 * Sends the first notice at once and drops input that follows too soon; no timer runs, so nothing
 * is sent later on its own.
 */
#pragma once

#include "CableClock.h"

#include <functional>
#include <memory>

// At most one typing notice per 3000 ms while the user types.
class TypingThrottle {
public:
    static constexpr qint64 IntervalMs = 3000;
    TypingThrottle(std::function<void()> send, std::shared_ptr<CableClock> clock = {})
        : m_send(std::move(send)), m_clock(clock ? std::move(clock) : CableClock::system())
    {
    }
    void input()
    {
        const qint64 now = m_clock->now();
        // After a notice at 1000, input at 4000 is dropped and at 4001 is sent.
        if (m_sent && now - m_last <= IntervalMs)
            return;
        m_sent = true;
        m_last = now;
        m_send();
    }

private:
    std::function<void()> m_send;
    std::shared_ptr<CableClock> m_clock;
    bool m_sent = false;
    qint64 m_last = 0;
};
