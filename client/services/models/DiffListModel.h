#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <algorithm>

// A list model that follows a list held elsewhere by diffing each new version
// against the rows it shows, and announces the difference as row removals,
// moves, inserts and data changes, so views keep their scroll position.
// Traits: `static QString key(const T &)` (stable identity) and
// `static bool same(const T &, const T &)` (nothing to redraw).
template<typename T, typename Traits>
class DiffListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }
    const QList<T> &items() const { return m_items; }

protected:
    // Shows `next`. The rows are edited in place (never shared with the
    // source), so the source can keep growing its own list cheaply.
    void applyList(const QList<T> &next)
    {
        const qsizetype n0 = m_items.size(), n1 = next.size();
        qsizetype p = 0;
        while (p < n0 && p < n1 && Traits::same(m_items.at(p), next.at(p)))
            ++p;
        qsizetype s = 0;
        while (s < n0 - p && s < n1 - p && Traits::same(m_items.at(n0 - 1 - s), next.at(n1 - 1 - s)))
            ++s;
        const qsizetype oldEnd = n0 - s, newEnd = n1 - s;
        if (p == oldEnd && p == newEnd)
            return;
        if (p == oldEnd) {
            insertRange(p, next, p, newEnd - p);
            return;
        }
        if (p == newEnd) {
            removeRange(p, oldEnd - p);
            return;
        }
        if (oldEnd - p == newEnd - p) {
            bool sameKeys = true;
            for (qsizetype i = p; i < oldEnd && sameKeys; ++i)
                sameKeys = Traits::key(m_items.at(i)) == Traits::key(next.at(i));
            if (sameKeys) {
                for (qsizetype i = p; i < oldEnd; ++i)
                    m_items[i] = next.at(i);
                Q_EMIT this->dataChanged(this->index(int(p)), this->index(int(oldEnd - 1)));
                rowsReplaced(p, oldEnd - p);
                return;
            }
        }
        diffMiddle(next, p, oldEnd, newEnd);
    }

    void insertRange(qsizetype row, const QList<T> &from, qsizetype at, qsizetype count)
    {
        this->beginInsertRows(QModelIndex(), int(row), int(row + count - 1));
        if (row == m_items.size()) {
            for (qsizetype i = 0; i < count; ++i)
                m_items.append(from.at(at + i));
        } else {
            m_items.insert(row, count, T());
            for (qsizetype i = 0; i < count; ++i)
                m_items[row + i] = from.at(at + i);
        }
        this->endInsertRows();
        rowsInsertedAt(row, count);
    }
    void removeRange(qsizetype row, qsizetype count)
    {
        this->beginRemoveRows(QModelIndex(), int(row), int(row + count - 1));
        m_items.remove(row, count);
        this->endRemoveRows();
        rowsRemovedAt(row, count);
    }
    void replaceRow(qsizetype row, const T &value)
    {
        m_items[row] = value;
        const QModelIndex i = this->index(int(row));
        Q_EMIT this->dataChanged(i, i);
        rowsReplaced(row, 1);
    }
    void resetTo(const QList<T> &next)
    {
        this->beginResetModel();
        // A private copy with room to grow: copied at its exact size, the
        // first row added after a reset would move every row into a new block.
        QList<T> rows;
        rows.reserve(next.size() + std::max<qsizetype>(next.size() / 4, 16));
        rows.append(next);
        m_items = std::move(rows);
        this->endResetModel();
    }

    // After each step, for models whose rows read their neighbours: rows were
    // inserted at `row`, removed from `row` (count 0: a row left from there
    // by a move), or replaced in place.
    virtual void rowsInsertedAt(qsizetype row, qsizetype count) { Q_UNUSED(row) Q_UNUSED(count) }
    virtual void rowsRemovedAt(qsizetype row, qsizetype count) { Q_UNUSED(row) Q_UNUSED(count) }
    virtual void rowsReplaced(qsizetype row, qsizetype count) { Q_UNUSED(row) Q_UNUSED(count) }

    QList<T> m_items;

private:
    void diffMiddle(const QList<T> &next, qsizetype p, qsizetype oldEnd, qsizetype newEnd)
    {
        QHash<QString, qsizetype> wanted;
        wanted.reserve(newEnd - p);
        for (qsizetype i = p; i < newEnd; ++i)
            wanted.insert(Traits::key(next.at(i)), i);
        // Rows that leave, in runs, from the back.
        qsizetype end = oldEnd;
        for (qsizetype i = oldEnd - 1; i >= p - 1; --i) {
            const bool leaves = i >= p && !wanted.contains(Traits::key(m_items.at(i)));
            if (leaves)
                continue;
            if (end > i + 1) {
                removeRange(i + 1, end - i - 1);
                oldEnd -= end - i - 1;
            }
            end = i;
        }
        // Walk the wanted order: keep, move up, or insert (new rows in runs).
        QHash<QString, int> present;
        for (qsizetype i = p; i < oldEnd; ++i)
            present.insert(Traits::key(m_items.at(i)), 1);
        qsizetype curEnd = oldEnd;
        for (qsizetype i = p; i < newEnd; ++i) {
            const T &want = next.at(i);
            const QString key = Traits::key(want);
            if (!present.contains(key)) {
                qsizetype run = 1;
                while (i + run < newEnd && !present.contains(Traits::key(next.at(i + run))))
                    ++run;
                insertRange(i, next, i, run);
                curEnd += run;
                i += run - 1;
                continue;
            }
            if (i < curEnd && Traits::key(m_items.at(i)) == key) {
                if (!Traits::same(m_items.at(i), want))
                    replaceRow(i, want);
                continue;
            }
            qsizetype j = -1;
            for (qsizetype k = i + 1; k < curEnd; ++k) {
                if (Traits::key(m_items.at(k)) == key) {
                    j = k;
                    break;
                }
            }
            if (j >= 0) {
                this->beginMoveRows(QModelIndex(), int(j), int(j), QModelIndex(), int(i));
                m_items.move(j, i);
                this->endMoveRows();
                rowsRemovedAt(j + 1, 0);
                rowsRemovedAt(i, 0);
                if (!Traits::same(m_items.at(i), want))
                    replaceRow(i, want);
            } else {
                insertRange(i, next, i, 1);
                ++curEnd;
            }
        }
        if (m_items.size() != next.size()) // duplicate keys: nothing better than a reset
            resetTo(next);
    }
};
