/*
 * Collects the children that have a non-negative integer `index`, sorts them by it and stacks each
 * one right after its predecessor; other children are not restacked, and a null content item does
 * nothing.
 */
#include "TabOrder.h"

#include <QQuickItem>

#include <algorithm>

void TabOrder::sortByIndex(QQuickItem *content) const
{
    if (!content)
        return;
    QList<QPair<int, QQuickItem *>> rows;
    for (QQuickItem *child : content->childItems()) {
        bool ok = false;
        const int index = child->property("index").toInt(&ok);
        if (ok && index >= 0)
            rows.append({index, child});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 1; i < rows.size(); ++i)
        rows.at(i).second->stackAfter(rows.at(i - 1).second);
}
