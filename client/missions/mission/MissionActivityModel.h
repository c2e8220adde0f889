#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The technical entries that draw something, in arrival order, each with its
// icon, title, body and open state.
class MissionActivityModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a MissionFeed")
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        IconRole,
        IconColorRole,
        TitleRole,
        BodyRole,
        HasBodyRole,
        MutedRole,
        ExpandedRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QJsonObject &event);
    void clear();
    // Opens or closes a row with a body; a row without one stays closed.
    Q_INVOKABLE void toggle(int row);

private:
    QList<QJsonObject> m_rows;
    QSet<int> m_expanded;
};
