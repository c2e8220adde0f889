/*
 * Keeps the view state of the channel page and signals real changes only, so a setter given the
 * current value stays silent. The panel and the thread id share panelChanged(), and the drop layer
 * follows a depth counter that signals only when it leaves or reaches 0.
 */
#include "ChannelPageState.h"

ChannelPageState::ChannelPageState(QObject *parent) : QObject(parent) {}

void ChannelPageState::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void ChannelPageState::setPanel(Panel panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    Q_EMIT panelChanged();
}

void ChannelPageState::togglePanel(Panel panel)
{
    setPanel(m_panel == panel ? NoPanel : panel);
}

void ChannelPageState::openThread(const QString &parentId)
{
    if (parentId.isEmpty() || (m_panel == Thread && parentId == m_threadParentId))
        return;
    m_threadParentId = parentId;
    // From one thread to another the panel value stays Thread and setPanel() would return early,
    // so the new id is signalled here.
    if (m_panel == Thread)
        Q_EMIT panelChanged();
    else
        setPanel(Thread);
}

void ChannelPageState::closeThread()
{
    if (m_panel == Thread)
        setPanel(NoPanel);
}

void ChannelPageState::setDetailsOpen(bool open)
{
    if (open == m_detailsOpen)
        return;
    m_detailsOpen = open;
    Q_EMIT detailsOpenChanged();
}

void ChannelPageState::dragEntered(bool carriesFiles)
{
    if (!carriesFiles || m_tab != Messages)
        return;
    if (++m_dragDepth == 1)
        Q_EMIT dropLayerShownChanged();
}

void ChannelPageState::dragLeft()
{
    if (m_dragDepth == 0)
        return;
    if (--m_dragDepth == 0)
        Q_EMIT dropLayerShownChanged();
}

void ChannelPageState::filesDropped(const QList<QUrl> &urls)
{
    // A drop ends the drag whatever the depth, so the counter goes straight to 0 instead of
    // waiting for matching leaves.
    const bool shown = m_dragDepth > 0;
    m_dragDepth = 0;
    if (shown)
        Q_EMIT dropLayerShownChanged();
    if (!urls.isEmpty() && m_tab == Messages)
        Q_EMIT filesForComposer(urls);
}

void ChannelPageState::reset()
{
    setTab(Messages);
    setPanel(NoPanel);
    setDetailsOpen(false);
}
