/*
 * Declares the list model of "now" items, filled through show() with a complete list each time,
 * together with the traits that identify and compare its rows.
 */
#pragma once

#include "SidebarRules.h"
#include "models/DiffListModel.h"

#include <QQmlEngine>

struct NowItemTraits {
    // The kind is part of the key because one channel may be listed under two kinds, and those
    // must count as different rows.
    static QString key(const SidebarRules::NowItem &i) { return i.kind + u':' + i.channelId; }
    static bool same(const SidebarRules::NowItem &a, const SidebarRules::NowItem &b) { return a == b; }
};

// The "now" block: waiting missions and mentioned channels.
class NowModel : public DiffListModel<SidebarRules::NowItem, NowItemTraits> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the sidebar")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ChannelIdRole = Qt::UserRole + 1, KindRole, TitleRole, SubtitleRole };
    explicit NowModel(QObject *parent = nullptr);
    int count() const { return int(m_items.size()); }
    void show(const QList<SidebarRules::NowItem> &items) { applyList(items); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
};
