#pragma once

#include <QHash>
#include <QSet>

#include "models/DiffListModel.h"

#include <QQmlEngine>
#include <QString>

// One channel row of the sidebar with everything it draws.
struct SidebarRow {
    QString channelId;
    QString name;
    QString channelType;
    QString preview;     // direct conversations only
    QString presence;    // direct conversations only: badge status of the other member
    QString missionStatus;
    int unread = 0;
    int mentions = 0;
    bool muted = false;
    bool hasDraft = false;
    bool active = false;
    bool operator==(const SidebarRow &) const = default;
};

struct SidebarRowTraits {
    static QString key(const SidebarRow &r) { return r.channelId; }
    static bool same(const SidebarRow &a, const SidebarRow &b) { return a == b; }
};

// The rows of one sidebar group, following the stores row by row.
class ChannelRowsModel : public DiffListModel<SidebarRow, SidebarRowTraits> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the sidebar")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ChannelIdRole = Qt::UserRole + 1,
        NameRole,
        ChannelTypeRole,
        IsDirectRole,
        InitialRole,
        IconRole,
        IconToneRole,
        PreviewRole,
        PresenceRole,
        AttentionRole,
        ActiveRole,
        HasDraftRole,
        ShowDraftRole,
        UnreadPillRole,
        UnreadLabelRole,
        MentionPillRole,
        MentionLabelRole,
        MissionDotRole,
        MissionTooltipRole,
    };

    explicit ChannelRowsModel(QObject *parent = nullptr);
    int count() const { return int(m_items.size()); }
    void show(const QList<SidebarRow> &rows);
    // Sets one channel's counts in place (they never change the order).
    // The counts of the rows whose channel is in `changed`, in one pass over
    // the rows.
    void setCounts(const QSet<QString> &changed, const QHash<QString, int> &unread,
                   const QHash<QString, int> &mentions);
    // The channel `step` rows (1 or -1) from `current` in `rows`, around the
    // ends; with `unreadOnly`, the nearest that way asking for attention. From
    // a channel not in `rows`, a step down starts above the first row and a
    // step up below the last. Empty when there is none (or only `current`).
    static QString stepFrom(const QList<SidebarRow> &rows, const QString &current, int step, bool unreadOnly);
    Q_INVOKABLE QString channelAfter(const QString &current, int step, bool unreadOnly) const
    {
        return stepFrom(m_items, current, step, unreadOnly);
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    static QVariant rowData(const SidebarRow &row, int role);
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
};
