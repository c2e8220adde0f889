#include "LoopbackListener.h"

#include "HostBridge.h"

// Placeholder until the listener lands.
LoopbackListener::LoopbackListener() = default;
LoopbackListener::~LoopbackListener() = default;

quint16 LoopbackListener::start() { throw HostError(QStringLiteral("start_oauth_server not available")); }

std::optional<QString> LoopbackListener::poll() { return std::nullopt; }
