#pragma once

#include <QString>
#include <optional>

// One-shot loopback listener that receives the sign-in redirect.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    // Binds 127.0.0.1 on a free port and serves one connection on its own
    // thread; returns the port. Throws HostError when it cannot listen.
    quint16 start();
    // The captured callback URL, or nothing; taking it empties the slot.
    std::optional<QString> poll();
};
