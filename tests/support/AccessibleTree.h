#pragma once

#include <QObject>
#include <QVariantList>

class QQuickItem;

// The accessibility tree as assistive technology walks it (from the window),
// for tests: the interfaces Qt Quick gives under an item, depth first in the
// tree's order.
// Creating one switches accessibility on, as a screen reader does.
class AccessibleTree : public QObject {
    Q_OBJECT
public:
    explicit AccessibleTree(QObject *parent = nullptr);

    // Switches accessibility off or on, as a screen reader's leaving or
    // arriving does (items then take up their accessible state again).
    Q_INVOKABLE static void setActive(bool active);
    // One map per node: name, description, role (QAccessible::Role), invisible, checked,
    // checkable, selected, pressed, focused, focusable, disabled, item.
    Q_INVOKABLE static QVariantList nodes(QQuickItem *item);
    // The names of the nodes under `item`, in the tree's order.
    Q_INVOKABLE static QStringList names(QQuickItem *item);
    // The node whose item is `item`, or an empty map when it is not in the tree.
    Q_INVOKABLE static QVariantMap node(QQuickItem *item);
    // Texts drawn under `item` (visible, not transparent, not empty) that
    // assistive technology cannot read: neither the text item nor an item
    // around it is a named node of the tree.
    Q_INVOKABLE static QStringList unreadTexts(QQuickItem *item);
    // Nodes under `item` whose item is hidden: what a screen reader would
    // list although nobody sees it.
    Q_INVOKABLE static QStringList hiddenNodes(QQuickItem *item);
    // The node the window reports as focused (its focus child, followed
    // down), or an empty map when none. (Focus events themselves are not
    // sent on the offscreen platform: it has no accessibility bridge.)
    Q_INVOKABLE static QVariantMap focusNode(QQuickItem *anyItem);
};
