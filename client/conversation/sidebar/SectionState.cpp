#include "SectionState.h"

#include "LocalStorage.h"

void SectionState::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    if (m_complete)
        load();
}

void SectionState::setDefaultCollapsed(bool value)
{
    // Read once, when the group is first shown: a later default changes nothing.
    if (value == m_defaultCollapsed)
        return;
    m_defaultCollapsed = value;
    Q_EMIT defaultCollapsedChanged();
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
        setCollapsed(*stored == u"true");
        return;
    }
    setCollapsed(m_defaultCollapsed);
    if (storage)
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
    if (LocalStorage *storage = LocalStorage::shared())
        storage->set(storageKey(m_key), m_collapsed ? QStringLiteral("true") : QStringLiteral("false"));
}
