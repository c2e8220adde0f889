#pragma once
// Finding view items by objectName and writing what a window shows, for
// tests, benchmarks and screenshot tools. List view delegates are not QObject
// children of their view, so these walk the item tree (childItems()).
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

// The first item named `name` at or below `from`; with `visibleOnly`, the
// first visible one.
inline QQuickItem *findItem(QQuickItem *from, const QString &name, bool visibleOnly = false)
{
    if (from->objectName() == name && (!visibleOnly || from->isVisible()))
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findItem(child, name, visibleOnly))
            return found;
    return nullptr;
}

// Lets the window settle for `settleMs`, then saves what it shows to `path`
// and prints the path (with " (failed)" when it could not be written).
inline bool saveShot(QQuickWindow &window, const QString &path, int settleMs)
{
    QTest::qWait(settleMs);
    const bool ok = window.grabWindow().save(path);
    std::printf("%s%s\n", qPrintable(path), ok ? "" : " (failed)");
    return ok;
}
