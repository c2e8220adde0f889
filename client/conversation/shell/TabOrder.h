#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// Tab moves focus in the order items stand among their siblings, and a list
// view does not always keep its delegates in the order of their rows: rows the
// model inserts, and rows built ahead of the view in the background, can end
// up last.
class TabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Restacks the children of `content` that carry an `index` (the
    // delegates of a list view's content item) in the order of that index.
    Q_INVOKABLE void sortByIndex(QQuickItem *content) const;
};
