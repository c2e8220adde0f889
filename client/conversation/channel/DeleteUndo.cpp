/*
 * Sets and clears the undo notice; an empty message id means hidden, so hiding twice signals only
 * once.
 */
#include "DeleteUndo.h"

void DeleteUndo::show(const QString &channelId, const QString &messageId, int windowMs)
{
    m_channelId = channelId;
    m_messageId = messageId;
    m_windowMs = windowMs;
    Q_EMIT changed();
}

void DeleteUndo::hide()
{
    if (m_messageId.isEmpty())
        return;
    m_channelId.clear();
    m_messageId.clear();
    Q_EMIT changed();
}
