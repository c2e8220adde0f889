#include "FirstFrame.h"

FirstFrame::FirstFrame(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(5000);
    connect(&m_limit, &QTimer::timeout, this, &FirstFrame::tell);
}

void FirstFrame::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_swapped);
    m_window = window;
    if (m_window && !m_told) {
        // frameSwapped comes from the render thread under a threaded loop.
        m_swapped = connect(m_window, &QQuickWindow::frameSwapped, this, &FirstFrame::tell, Qt::QueuedConnection);
        // Counted from the first pass of the event loop: a hidden window
        // draws nothing and is told then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_told)
                    return;
                if (!m_window || !m_window->isVisible())
                    tell();
                else
                    m_limit.start();
            },
            Qt::QueuedConnection);
    }
    Q_EMIT windowChanged();
}

void FirstFrame::setLimitMs(int ms)
{
    if (ms == m_limit.interval())
        return;
    m_limit.setInterval(ms);
    Q_EMIT limitMsChanged();
}

void FirstFrame::tell()
{
    if (m_told)
        return;
    m_told = true;
    m_limit.stop();
    disconnect(m_swapped);
    Q_EMIT drawn();
}
