#include "DesktopServices.h"

#include "AppContext.h"
#include "AuthStore.h"
#include "ApplicationConnection.h"
#include "ChatStore.h"

DesktopServices::DesktopServices(QObject *parent) : QObject(parent)
{
    m_context = AppContext::current();
    if (m_context)
        connect(m_context, &AppContext::changed, this, &DesktopServices::follow);
    follow();
}

DesktopServices::~DesktopServices()
{
    m_notifications.stop();
    m_badge.stop();
    m_updates.stop();
}

void DesktopServices::follow()
{
    const bool ready = m_context && m_context->connection && m_context->chat;
    if (ready == m_running)
        return;
    m_running = ready;
    if (!ready) {
        m_notifications.stop();
        m_badge.stop();
        m_updates.stop();
        return;
    }
    const QString userId = m_context->auth && m_context->auth->user() ? m_context->auth->user()->id : QString();
    m_notifications.start(m_context->connection->connection(), m_context->chat, userId);
    m_badge.start(m_context->chat);
    m_updates.start();
}
