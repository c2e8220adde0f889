/*
 * Settles a group's collapsed flag from storage or the default. Setters only record values until
 * componentComplete(); from then on they call load(), where a stored "true" or "false" wins.
 * m_settled then shuts out later defaults until the key changes.
 */
#include "SectionState.h"

#include "LocalStorage.h"

void SectionState::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    m_settled = false;
    Q_EMIT keyChanged();
    if (m_complete)
        load();
}

void SectionState::setDefaultCollapsed(bool value)
{
    if (value == m_defaultCollapsed)
        return;
    m_defaultCollapsed = value;
    Q_EMIT defaultCollapsedChanged();
    // Once settled a later default changes nothing.
    if (m_complete && !m_settled)
        load();
}

void SectionState::setReady(bool value)
{
    if (value == m_ready)
        return;
    m_ready = value;
    Q_EMIT readyChanged();
    if (m_complete && !m_settled)
        load();
}

void SectionState::componentComplete()
{
    m_complete = true;
    load();
}

void SectionState::load()
{
    if (m_key.isEmpty())
        return;
    LocalStorage *storage = LocalStorage::shared();
    const auto stored = storage ? storage->get(storageKey(m_key)) : std::nullopt;
    if (stored && (*stored == u"true" || *stored == u"false")) {
        m_settled = true;
        setCollapsed(*stored == u"true");
        return;
    }
    // While not ready, the default is shown without being stored, and a later setDefaultCollapsed
    // or setReady comes through here again.
    setCollapsed(m_defaultCollapsed);
    if (m_ready)
        store();
}

void SectionState::store()
{
    m_settled = true;
    if (LocalStorage *storage = LocalStorage::shared())
        storage->set(storageKey(m_key), m_collapsed ? QStringLiteral("true") : QStringLiteral("false"));
}

void SectionState::setCollapsed(bool value)
{
    if (value == m_collapsed)
        return;
    m_collapsed = value;
    Q_EMIT collapsedChanged();
}

void SectionState::toggle()
{
    setCollapsed(!m_collapsed);
    // Stored even before the group is ready, so the user's choice outranks a default that arrives
    // later.
    store();
}
