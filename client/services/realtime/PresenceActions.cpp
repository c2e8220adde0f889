#include "PresenceActions.h"

#include "stores/PresenceStore.h"

PresenceActions::PresenceActions(CableConnection *connection, PresenceStore *presence, QObject *parent)
    : QObject(parent), m_presence(presence)
{
    m_subscription = connection->subscribe(QStringLiteral("Elvent::PresenceChannel"));
}

PresenceActions::~PresenceActions()
{
    m_subscription->unsubscribe();
}

void PresenceActions::setAway()
{
    m_subscription->perform(QStringLiteral("set_away"));
    if (m_presence)
        m_presence->setMyStatus(QStringLiteral("away"));
}

void PresenceActions::setAvailable()
{
    m_subscription->perform(QStringLiteral("set_available"));
    if (m_presence)
        m_presence->setMyStatus(QStringLiteral("online"));
}

void PresenceActions::updateCustomStatus(const QString &emoji, const QString &text)
{
    const auto field = [](const QString &v) { return v.isNull() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(v); };
    m_subscription->perform(QStringLiteral("update_custom_status"),
                            {{QStringLiteral("emoji"), field(emoji)}, {QStringLiteral("text"), field(text)}});
    if (m_presence)
        m_presence->setMyCustomStatus(emoji, text);
}

void PresenceActions::clearCustomStatus()
{
    m_subscription->perform(QStringLiteral("update_custom_status"),
                            {{QStringLiteral("emoji"), QJsonValue::Null}, {QStringLiteral("text"), QJsonValue::Null}});
    if (m_presence)
        m_presence->clearMyCustomStatus();
}
