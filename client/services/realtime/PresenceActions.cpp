#include "PresenceActions.h"

#include "stores/PresenceStore.h"

#include <QJsonObject>

PresenceActions::PresenceActions(CableConnection *connection, PresenceStore *presence, QObject *parent)
    : QObject(parent), m_presence(presence)
{
    m_subscription = connection->subscribe(QStringLiteral("Elvent::PresenceChannel"));
    m_subscription->onReceived([this](const QJsonValue &event) { apply(event); });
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

void PresenceActions::apply(const QJsonValue &value)
{
    if (!m_presence)
        return;
    const QJsonObject event = value.toObject();
    const QString type = event.value(QLatin1String("type")).toString();
    const QJsonValue userId = event.value(QLatin1String("userId"));
    if (type == QLatin1String("presence_update") && userId.isString())
        m_presence->applyPresenceUpdate(userId.toString(), event.value(QLatin1String("status")).toString());
    else if (type == QLatin1String("status_update") && userId.isString())
        m_presence->applyStatusUpdate(userId.toString(), event.value(QLatin1String("emoji")),
                                      event.value(QLatin1String("text")));
    else if (type == QLatin1String("presence_snapshot") && event.value(QLatin1String("users")).isArray())
        m_presence->applyPresenceSnapshot(event.value(QLatin1String("users")).toArray());
}
