/*
 * Ties three desktop helpers to the session of the current application context. The constructor
 * runs follow once for a session that already exists, then again at each session change. It
 * rebinds to the auth store, passes on the user id, and starts or stops the helpers only when
 * readiness flips.
 */
#include "DesktopServices.h"

#include "AppContext.h"
#include "AuthStore.h"
#include "ApplicationConnection.h"
#include "ChatStore.h"

DesktopServices::DesktopServices(QObject *parent) : QObject(parent)
{
    m_context = AppContext::current();
    if (m_context)
        connect(m_context, &AppContext::sessionChanged, this, &DesktopServices::follow);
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
    AuthStore *auth = m_context ? m_context->auth : nullptr;
    if (auth != m_auth) {
        disconnect(m_authConnection);
        m_auth = auth;
        if (m_auth)
            m_authConnection = connect(m_auth, &AuthStore::userChanged, this, &DesktopServices::followUser);
    }
    followUser();
    const bool ready = m_context && m_context->connection() && m_context->chat;
    if (ready == m_running)
        return;
    m_running = ready;
    if (!ready) {
        m_notifications.stop();
        m_badge.stop();
        m_updates.stop();
        return;
    }
    // followUser has just set this id, so handing it back keeps start, which overwrites the stored
    // id, from losing it.
    m_notifications.start(m_context->connection()->connection(), m_context->chat, m_notifications.currentUserId());
    m_badge.start(m_context->chat);
    m_updates.start();
}

void DesktopServices::followUser()
{
    m_notifications.setCurrentUserId(m_auth && m_auth->user() ? m_auth->user()->id : QString());
}
