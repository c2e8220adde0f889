#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// Tab moves focus in the order items were created, which in a list view that
// creates rows as they scroll into view is not the order of the rows.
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
