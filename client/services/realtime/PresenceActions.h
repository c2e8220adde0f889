#pragma once

#include "CableConnection.h"

#include <QObject>
#include <QPointer>
#include <memory>

class PresenceStore;

// The current user's presence actions on a handle of its own on the user stream.
// The local effect happens only when the link could carry the action: an
// action dropped on a broken link is reported (false), never shown as done.
// Events of the user stream reach every handle of it; the application's
// dispatcher applies them, so this handle only sends (a snapshot applied by
// both would cost twice).
class PresenceActions : public QObject {
    Q_OBJECT
public:
    PresenceActions(CableConnection *connection, PresenceStore *presence, QObject *parent = nullptr);
    ~PresenceActions() override;

    Q_INVOKABLE bool setAway();
    Q_INVOKABLE bool setAvailable();
    // A null text leaves that field out of the action.
    Q_INVOKABLE bool updateCustomStatus(const QString &emoji, const QString &text);
    Q_INVOKABLE bool clearCustomStatus();

private:
    QPointer<PresenceStore> m_presence;
    std::shared_ptr<CableSubscription> m_subscription;
};
