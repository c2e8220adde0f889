#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

// Where one of the person's own messages stands on its way to the server.
// Only this client knows it: every message the server gives is Delivered.
namespace SendState {
Q_NAMESPACE
QML_NAMED_ELEMENT(SendState)

enum State {
    Delivered, // on the server (or never ours to send)
    Pending,   // being sent now
    Waiting,   // the server was out of reach; sent again on its own
    Failed,    // refused, or given up: the person retries or discards it
};
Q_ENUM_NS(State)

// The word kept with a stored unsent message ("pending", "waiting",
// "failed"; empty for Delivered).
QString text(State state);
// Reads that word back; an unknown one is Failed, so the person still sees
// the message and decides (it never passes as delivered).
State fromText(QStringView text);
} // namespace SendState
