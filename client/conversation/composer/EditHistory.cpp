/*
 * Groups changes into undo steps: the first change saves m_base, the content before it, and the
 * end of the pause takes a new m_base from the editor. Undo and redo close an open step first. The
 * caller must pass the snapshot it applied to restored, or the next step would start from outdated
 * content.
 */
#include "EditHistory.h"

EditHistory::EditHistory(Source current, QObject *parent) : QObject(parent), m_current(std::move(current))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(GroupMs);
    connect(&m_pause, &QTimer::timeout, this, &EditHistory::closeStep);
}

void EditHistory::reset()
{
    m_pause.stop();
    m_open = false;
    m_undo.clear();
    m_redo.clear();
    m_base = m_current();
    Q_EMIT changed();
}

void EditHistory::recordChange()
{
    if (!m_open) {
        m_undo.append(m_base);
        if (m_undo.size() > Limit)
            m_undo.removeFirst();
        m_redo.clear();
        m_open = true;
        Q_EMIT changed();
    }
    m_pause.start();
}

void EditHistory::closeStep()
{
    m_pause.stop();
    if (!m_open)
        return;
    m_open = false;
    m_base = m_current();
}

std::optional<EditHistory::Snapshot> EditHistory::undo()
{
    return step(m_undo, m_redo);
}

std::optional<EditHistory::Snapshot> EditHistory::redo()
{
    return step(m_redo, m_undo);
}

std::optional<EditHistory::Snapshot> EditHistory::step(QList<Snapshot> &from, QList<Snapshot> &to)
{
    closeStep();
    if (from.isEmpty())
        return std::nullopt;
    // The text comes from the base, but the caret is asked for now, since it may have moved
    // without a change.
    to.append({m_base.text, m_current().caret});
    const Snapshot snapshot = from.takeLast();
    Q_EMIT changed();
    return snapshot;
}

void EditHistory::restored(const Snapshot &snapshot)
{
    m_base = snapshot;
}
