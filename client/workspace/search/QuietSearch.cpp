/*
 * Each new text restarts a single-shot timer, and both scheduling and cancelling bump a counter
 * that outdates answers to earlier searches.
 */
#include "QuietSearch.h"

QuietSearch::QuietSearch(int quietMs, QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(quietMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Q_EMIT fired(m_text, m_generation); });
}

void QuietSearch::schedule(const QString &text)
{
    ++m_generation;
    m_text = text;
    m_timer.start();
}

void QuietSearch::cancel()
{
    ++m_generation;
    m_timer.stop();
}
