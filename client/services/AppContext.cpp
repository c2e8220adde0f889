/*
 * Gives views one process-wide context whose accessors forward to the signed-in session, yielding
 * null, or false for offline(), when there is none.
 */
#include "AppContext.h"

#include "SignedInSession.h"

namespace {
QPointer<AppContext> s_current;
}

AppContext::~AppContext()
{
    // A context that has already been replaced must not clear its successor.
    if (s_current == this)
        s_current = nullptr;
}

AppContext *AppContext::current()
{
    return s_current;
}

void AppContext::setCurrent(AppContext *context)
{
    s_current = context;
}

void AppContext::setSession(SignedInSession *session)
{
    if (session == m_session)
        return;
    // Read before the session changes, for the comparison at the end: replacing an offline session
    // with none emits offlineChanged, swapping two online ones does not.
    const bool wasOffline = offline();
    disconnect(m_offlineFollower);
    m_session = session;
    if (m_session)
        m_offlineFollower =
            connect(m_session, &SignedInSession::offlineChanged, this, &AppContext::offlineChanged);
    Q_EMIT sessionChanged();
    if (offline() != wasOffline)
        Q_EMIT offlineChanged();
}

SignedInSession *AppContext::session() const { return m_session; }

ApiCatalogue *AppContext::catalogue() const { return m_session ? m_session->catalogue() : nullptr; }

ApplicationConnection *AppContext::connection() const { return m_session ? m_session->connection() : nullptr; }

Outbox *AppContext::outbox() const { return m_session ? m_session->outbox() : nullptr; }

LocalCopyKeeper *AppContext::localCopy() const { return m_session ? m_session->copyKeeper() : nullptr; }

bool AppContext::offline() const { return m_session && m_session->offline(); }
