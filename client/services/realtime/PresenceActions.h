#pragma once

#include "CableConnection.h"

#include <QObject>
#include <QPointer>
#include <memory>

class PresenceStore;

// The current user's presence actions on a handle of its own on the user stream.
// The local effect happens whether or not the link could carry the action.
// Events of the user stream reach every handle of it; the application's
// dispatcher applies them, so this handle only sends (a snapshot applied by
// both would cost twice).
class PresenceActions : public QObject {
    Q_OBJECT
public:
    PresenceActions(CableConnection *connection, PresenceStore *presence, QObject *parent = nullptr);
    ~PresenceActions() override;

    Q_INVOKABLE void setAway();
    Q_INVOKABLE void setAvailable();
    // A null text leaves that field out of the action.
    Q_INVOKABLE void updateCustomStatus(const QString &emoji, const QString &text);
    Q_INVOKABLE void clearCustomStatus();

private:
    QPointer<PresenceStore> m_presence;
    std::shared_ptr<CableSubscription> m_subscription;
};
