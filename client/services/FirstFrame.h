#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

// Tells once that a window has put its first frame on screen (`drawn`), on
// the main thread whatever the render loop. A window hidden when the event
// loop starts tells it then, one that draws nothing within `limitMs` (never
// exposed) then. The start-up work
// that does not draw the first frame waits for it.
class FirstFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int limitMs READ limitMs WRITE setLimitMs NOTIFY limitMsChanged)

public:
    explicit FirstFrame(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    int limitMs() const { return m_limit.interval(); }
    void setLimitMs(int ms);

Q_SIGNALS:
    void windowChanged();
    void limitMsChanged();
    void drawn();

private:
    void tell();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_swapped;
    QTimer m_limit;
    bool m_told = false;
};
