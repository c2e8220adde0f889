/*
 * Turns Qt's accessibility interfaces into plain maps and compares them with the visual item tree.
 * Every query starts at the item's window: the list queries walk all of its nodes and keep those
 * at or below the item, while the focus query follows focused children instead. The name,
 * hidden-node and unread-text checks filter that one node list. Nothing is cached, so each call
 * reflects the tree at that moment.
 */
#include "AccessibleTree.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QHash>
#include <QRegularExpression>

namespace {

QVariantMap describe(QAccessibleInterface *iface)
{
    // The state fields are one-bit integers; the bool casts below make them arrive as true or
    // false rather than as numbers.
    const QAccessible::State s = iface->state();
    return {
        {QStringLiteral("name"), iface->text(QAccessible::Name)},
        {QStringLiteral("description"), iface->text(QAccessible::Description)},
        {QStringLiteral("role"), int(iface->role())},
        {QStringLiteral("invisible"), bool(s.invisible)},
        {QStringLiteral("checked"), bool(s.checked)},
        {QStringLiteral("checkable"), bool(s.checkable)},
        {QStringLiteral("selected"), bool(s.selected)},
        {QStringLiteral("pressed"), bool(s.pressed)},
        {QStringLiteral("focused"), bool(s.focused)},
        {QStringLiteral("focusable"), bool(s.focusable)},
        {QStringLiteral("disabled"), bool(s.disabled)},
        {QStringLiteral("item"), QVariant::fromValue(iface->object())},
    };
}

bool within(QObject *object, QQuickItem *item)
{
    // Climbs visual parents, starting with the object itself, so the item counts as within itself.
    // The window, or a node without an item, fails the cast and gives false.
    for (auto *at = qobject_cast<QQuickItem *>(object); at; at = at->parentItem()) {
        if (at == item)
            return true;
    }
    return false;
}

// Walks the window's tree, as assistive technology does, keeping the nodes
// that stand for `item` or an item inside it.
void collect(QAccessibleInterface *iface, QQuickItem *item, QVariantList &out)
{
    if (within(iface->object(), item))
        out.append(describe(iface));
    // Children are visited even when this node was not kept: the walk begins at the window, above
    // the item sought.
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        if (QAccessibleInterface *child = iface->child(i))
            collect(child, item, out);
    }
}

} // namespace

AccessibleTree::AccessibleTree(QObject *parent)
    : QObject(parent)
{
    QAccessible::setActive(true);
}

void AccessibleTree::setActive(bool active)
{
    QAccessible::setActive(active);
}

QVariantList AccessibleTree::nodes(QQuickItem *item)
{
    QVariantList out;
    // A null item, or one not in a window, gives an empty list, which the callers rely on instead
    // of checking for themselves.
    QAccessibleInterface *window = item && item->window() ? QAccessible::queryAccessibleInterface(item->window()) : nullptr;
    if (window)
        collect(window, item, out);
    return out;
}

QStringList AccessibleTree::names(QQuickItem *item)
{
    QStringList out;
    for (const QVariant &n : nodes(item))
        out.append(n.toMap().value(QStringLiteral("name")).toString());
    return out;
}

QVariantMap AccessibleTree::node(QQuickItem *item)
{
    for (const QVariant &n : nodes(item)) {
        const QVariantMap m = n.toMap();
        if (m.value(QStringLiteral("item")).value<QObject *>() == item)
            return m;
    }
    return {};
}

QVariantMap AccessibleTree::focusNode(QQuickItem *anyItem)
{
    QAccessibleInterface *at = anyItem && anyItem->window() ? QAccessible::queryAccessibleInterface(anyItem->window()) : nullptr;
    QAccessibleInterface *focus = at ? at->focusChild() : nullptr;
    // Followed down as a reader does, while a node names a focused child.
    for (int guard = 0; focus && guard < 64; ++guard) {
        // A null or self-referring child ends the descent; the bound of 64 steps stops it if nodes
        // name each other in a circle.
        QAccessibleInterface *inner = focus->focusChild();
        if (!inner || inner == focus)
            break;
        focus = inner;
    }
    return focus ? describe(focus) : QVariantMap();
}

namespace {

// A text is read when its item is a named node, or a named node around it
// says the same words (a button's label, a row's sender and time).
void collectTexts(QQuickItem *item, QQuickItem *root, const QHash<QObject *, QString> &named, QStringList &out)
{
    // Returning here skips the children too, since they are not drawn either.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const QString text = item->property("text").toString().trimmed();
        // Marks without a letter or digit ("·", "—") are decoration.
        static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{N}]"));
        bool read = !text.contains(words) || item->width() <= 0 || named.contains(item);
        // Climbs no further than the root. Under a node named "Save file", the text "save" counts
        // as read but "Delete" does not. An unnamed ancestor yields an empty string, which cannot
        // contain the text.
        for (QQuickItem *at = item->parentItem(); !read && at; at = at == root ? nullptr : at->parentItem())
            read = named.value(at).contains(text, Qt::CaseInsensitive);
        if (!read)
            out.append(text);
    }
    for (QQuickItem *child : item->childItems())
        collectTexts(child, root, named, out);
}

} // namespace

QStringList AccessibleTree::unreadTexts(QQuickItem *item)
{
    QHash<QObject *, QString> named;
    for (const QVariant &n : nodes(item)) {
        const QVariantMap m = n.toMap();
        const QString name = m.value(QStringLiteral("name")).toString();
        // Nameless nodes stay out, so being a key in the hash means having a name.
        if (!name.isEmpty())
            named.insert(m.value(QStringLiteral("item")).value<QObject *>(), name);
    }
    QStringList out;
    // The text walk dereferences its item at once, so null must stop here.
    if (item)
        collectTexts(item, item, named, out);
    return out;
}

QStringList AccessibleTree::hiddenNodes(QQuickItem *item)
{
    QStringList out;
    for (const QVariant &n : nodes(item)) {
        const QVariantMap m = n.toMap();
        auto *quick = qobject_cast<QQuickItem *>(m.value(QStringLiteral("item")).value<QObject *>());
        // Visibility includes the ancestors': an item under a hidden parent is listed as well.
        if (quick && !quick->isVisible())
            out.append(m.value(QStringLiteral("name")).toString() + QStringLiteral(" (")
                       + QString::fromLatin1(quick->metaObject()->className()) + QLatin1Char(')'));
    }
    return out;
}
