#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The narrative entries that draw something, in arrival order: user bubbles,
// agent bubbles (one of them maybe the highlighted result) and the lines of
// answered interactions. Rows are inserted and changed one by one.
class MissionNarrativeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a MissionFeed")
public:
    enum Role { KindRole = Qt::UserRole + 1, TextRole, HighlightedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends the entry when it draws something.
    void append(const QJsonObject &event);
    // Replaces every row (the fallback narrative coming or going).
    void reset(const QList<QJsonObject> &events);
    // The row drawn as the result card; -1 for none.
    void setHighlightedEvent(int row);
    int highlightedRow() const { return m_highlighted; }
    // The row of the last `result` entry, -1 when none.
    int lastResultRow() const { return m_lastResult; }
    const QList<QJsonObject> &rows() const { return m_rows; }

private:
    QList<QJsonObject> m_rows;
    int m_highlighted = -1;
    int m_lastResult = -1;
};
