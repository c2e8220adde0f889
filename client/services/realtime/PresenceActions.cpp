/*
 * Sends the user's status changes over a subscription and mirrors each one in the presence store.
 * Every action follows the same order: perform first, then the local change, and only if the send
 * was accepted. The store may vanish earlier than this object; the action is then still sent and
 * reported as true.
 */
#include "PresenceActions.h"

#include "stores/PresenceStore.h"

PresenceActions::PresenceActions(CableConnection *connection, PresenceStore *presence, QObject *parent)
    : QObject(parent), m_presence(presence)
{
    // The connection is used at once, so it must not be null.
    m_subscription = connection->subscribe(QStringLiteral("Elvent::PresenceChannel"));
}

PresenceActions::~PresenceActions()
{
    m_subscription->unsubscribe();
}

bool PresenceActions::setAway()
{
    if (!m_subscription->perform(QStringLiteral("set_away")))
        return false;
    if (m_presence)
        m_presence->setMyStatus(QStringLiteral("away"));
    return true;
}

bool PresenceActions::setAvailable()
{
    if (!m_subscription->perform(QStringLiteral("set_available")))
        return false;
    if (m_presence)
        m_presence->setMyStatus(QStringLiteral("online"));
    return true;
}

bool PresenceActions::updateCustomStatus(const QString &emoji, const QString &text)
{
    // Null and empty differ here: a null string becomes Undefined, while an empty one is sent as
    // an empty text.
    const auto field = [](const QString &v) { return v.isNull() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(v); };
    if (!m_subscription->perform(QStringLiteral("update_custom_status"),
                                 {{QStringLiteral("emoji"), field(emoji)}, {QStringLiteral("text"), field(text)}}))
        return false;
    if (m_presence)
        m_presence->setMyCustomStatus(emoji, text);
    return true;
}

bool PresenceActions::clearCustomStatus()
{
    // Explicit JSON nulls are sent for both fields, which updateCustomStatus cannot do with its
    // arguments.
    if (!m_subscription->perform(QStringLiteral("update_custom_status"),
                                 {{QStringLiteral("emoji"), QJsonValue::Null}, {QStringLiteral("text"), QJsonValue::Null}}))
        return false;
    if (m_presence)
        m_presence->clearMyCustomStatus();
    return true;
}
